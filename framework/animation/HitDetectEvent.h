#pragma once
// HitDetectEvent: fills a target list with the candidates inside a shape.
//
//     {"$type":"HitDetectEvent","normalizedTime":0.35,"space":2,"mount":"RightHand",
//      "position":"0,0,1","damageShape":0,"angle":90,"radius":3,
//      "from":{"$type":"VarSceneObjects","useVariable":true,"name":"Enemies"},
//      "to":{"$type":"VarSceneObjects","useVariable":true,"name":"Hits"}}
//
// Start(caller): nothing without `from` or `to`. The reference transform comes from the mount
// lookup (EventMount.h; a Scene mount whose instance is missing stops the firing). The centre c
// is the reference's transform of `position` into the world; for Box and Sphere, when the
// reference's object has a collider, c moves by (collider bounds centre − reference position).
// Then `to` is emptied and every live candidate of `from` whose position DetectRange accepts is
// added, in `from`'s order. Game code reads the result from `to` (usually a shared variable).
// When `from` and `to` are one list, the candidates are read before it is emptied.
//
// DetectRange(attack, p), with f, r, u the forward, right and up of `attack`:
//   Fan     false for angle <= 0; d = p − c with y = 0; false when |d| > radius; true for
//           angle >= 360; else true when the angle between f (x and z only) and d is below
//           angle / 2 (a candidate at c counts as straight ahead)
//   Line    d = p − c with y = 0, a = d·f: a >= 0, a < boxSize.z and |d·r| < boxSize.x / 2
//   Box     d = p − c: |d·f| < boxSize.z / 2, |d·r| < boxSize.x / 2, |d·u| < boxSize.y / 2
//   Sphere  |p − c| < radius
//   Point and any other number: false
// c is the centre of the last Start (m_center). GetRange(): Fan and Sphere position.z + radius,
// Line and Box position.z + boxSize.z / 2, otherwise 0 (AnimatorEventEmitter::GetDetectRange).
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/AnimatorEventTypes.h"
#include "platform/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform {
class Transform;
}

namespace Basalt {

class HitDetectEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "HitDetectEvent";

    TemplateEventSpace space = TemplateEventSpace::Self;
    std::string mount;
    Platform::Vector3 position;
    std::shared_ptr<VarSceneObjects> from = std::make_shared<VarSceneObjects>();
    std::shared_ptr<VarSceneObjects> to = std::make_shared<VarSceneObjects>();
    DamageShape damageShape = DamageShape::Fan;
    float angle = 0;
    float radius = 0;
    Platform::Vector3 boxSize;

    void Start(Platform::GameObject* caller) override;
    float GetRange() const;
    bool DetectRange(const Platform::Transform& attack, Platform::Vector3 position) const;

    Platform::Vector3 Center() const { return m_center; }
    Platform::Transform* CachedMount() const { return m_prevMountTransform.Get(); }

private:
    struct Axes {
        Platform::Vector3 f, r, u;
    };
    bool Detect(const Axes& axes, Platform::Vector3 p) const;

    Platform::Vector3 m_center;
    std::string m_prevMount;
    Platform::Ref<Platform::Transform> m_prevMountTransform;
    std::vector<Platform::Vector3> m_positions; // the candidates' positions during Start
};

} // namespace Basalt
