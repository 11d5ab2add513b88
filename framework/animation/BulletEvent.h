#pragma once
// BulletEvent: flies an instance of an object template from the caller to each target, then
// fires a finish event on the target.
//
//     {"$type":"BulletEvent","normalizedTime":0.5,"template":{"assetPath":"fx.bundle,Arrow"},
//      "duration":0.6,"height":2,"mount":"Bow","targetMount":"Chest","ease":21,
//      "targets":{"$type":"VarSceneObjects","useVariable":true,"name":"Hits"},
//      "finishEvent":{"$type":"TemplateEvent","template":{"assetPath":"fx.bundle,Spark"}}}
//
// LoadTemplate starts loading the template handle and the finish event's templates.
// Start(caller): nothing while the handle has no loaded template. from = GetMount(caller,
// mount). For each live target of `targets`, in order:
//   1. to = GetMount(target, targetMount);
//   2. an instance at from's position + position, unrotated; none logs "Bullet - instance
//      template failed. ({0})" (the asset path) and no further target is served;
//   3. end = to's position + targetPosition. With height > 0 the projectile follows the
//      spline through start, start, the midpoint of start and end raised by height on the
//      world up axis, end, end (start: the instance's position), facing along it; otherwise a
//      straight line to end;
//   4. over duration (or, with speed > 0, at that speed: a far target takes longer), the ease
//      number handed to the tweening service unchanged; on arrival OnFinished(instance, target,
//      the firing emitter).
// OnFinished gives the instance back through the handle and starts the finish event with the
// target as caller, AnimatorEventEmitter::current being the emitter that launched it — or none
// when that emitter is gone by then (kinds that need it stop that firing, the others act). An
// arrival after this event itself went (its emitter's data reloaded or dropped) destroys the
// instance instead.
// GetMount(object, mount): the object's child named mount (FindChild), else its own transform.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/EasingCurve.h"
#include "framework/assets/ABObject.h"
#include "platform/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace Basalt {

class AnimatorEventEmitter;

class BulletEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "BulletEvent";

    float duration = 0.5f;
    float speed = 0;
    float height = 0;
    ABObject template_; // "template" in the stored form
    Platform::Vector3 position;
    std::string mount;
    EaseType ease = EaseType::Linear;
    std::shared_ptr<VarSceneObjects> targets = std::make_shared<VarSceneObjects>();
    Platform::Vector3 targetPosition;
    std::string targetMount;
    std::shared_ptr<AnimatorEvent> finishEvent;

    void Start(Platform::GameObject* caller) override;
    void LoadTemplate() override;

    static Platform::Transform* GetMount(Platform::GameObject& object, const std::string& mount);
    void OnFinished(Platform::Transform* instance, Platform::GameObject* target, AnimatorEventEmitter* emitter);

    // The tween ids of the last Start, one per projectile launched.
    const std::vector<int32_t>& Flights() const { return m_flights; }

private:
    std::vector<int32_t> m_flights;
};

} // namespace Basalt

namespace Platform {

// An event of any registered kind: its stored form (AnimatorEvent.h) or null.
template <>
struct FieldCodecFor<std::shared_ptr<Basalt::AnimatorEvent>> {
    static void Write(nlohmann::json& out, const std::shared_ptr<Basalt::AnimatorEvent>& value);
    static bool Read(const nlohmann::json& in, std::shared_ptr<Basalt::AnimatorEvent>& value);
};

} // namespace Platform
