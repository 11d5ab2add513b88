#pragma once
// TemplateEvent: places an instance of an object template, on a mount of the caller or in the
// world, for a time or for good.
//
//     {"$type":"TemplateEvent","normalizedTime":0.2,"template":{"assetPath":"fx.bundle,Slash"},
//      "duration":1,"space":2,"mount":"RightHand","attach":true,
//      "position":{"$type":"VarVector3","value":"0,0,0.5"}}
//
// LoadTemplate starts loading the template handle (ABObject.h in framework/assets).
// Start(caller):
//   1. A handle without an asset path logs "TemplateEvent - Template is null, Maybe parse failed!
//      at {0}: {1}"; a handle whose asset has not arrived logs "TemplateEvent - {0} load failed!
//      at {1}: {2}" (the asset path), starts the load and stops: that firing is lost, the next one
//      places the instance ({1}/{0}, {2}/{1}: the firing emitter's scene-object name and its
//      firing state name; empty texts without a firing emitter).
//   2. The reference transform from the mount lookup (EventMount.h; a Scene mount whose instance
//      is missing stops the firing).
//   3. An instance from the handle (its pool); none logs "TemplateEvent - instance template
//      failed. ({0})" (the asset path).
//   4. s = scale, times the caller's world scale component by component with scaleFlowCaller.
//   5. Scene or Self without attach: world position = the reference's transform of position,
//      rotation = reference rotation × rotation, local scale = s. Follow, or Scene/Self with
//      attach: a child of the reference with local position position, local rotation rotation
//      and local scale scale (the caller's scale not applied). World and any other number: world
//      position position, rotation rotation, local scale s.
//   6. With a lookAt object: turned to look at it, then rotated further by rotation.
//   7. duration > 0: given back through the handle after duration seconds of game time.
// FindInstance(name): the instance's object when there is one and the template's name is name
// (the Scene mounts of later events find it this way). Stop gives a live, active instance back.
// Destroy destroys the handle.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/AnimatorEventTypes.h"
#include "framework/assets/ABObject.h"

#include <memory>
#include <string>

namespace Basalt {

class TemplateEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "TemplateEvent";
    using Space = TemplateEventSpace;

    ABObject template_; // "template" in the stored form
    float duration = 0.5f;
    Space space = Space::Self;
    std::string mount;
    bool attach = false;
    bool scaleFlowCaller = false;
    std::shared_ptr<VarVector3> position = std::make_shared<VarVector3>();
    std::shared_ptr<VarQuaternion> rotation = std::make_shared<VarQuaternion>();
    std::shared_ptr<VarVector3> scale = std::make_shared<VarVector3>(Platform::Vector3 { 1, 1, 1 });
    std::shared_ptr<VarSceneObject> lookAt = std::make_shared<VarSceneObject>();

    void Start(Platform::GameObject* caller) override;
    void Stop() override;
    void LoadTemplate() override;
    Platform::GameObject* FindInstance(std::string_view name) override;
    void Destroy() override;

    Platform::Transform* Instance() const { return m_instance.Get(); }
    Platform::Transform* CachedMount() const { return m_prevMountTransform.Get(); }

private:
    Platform::Ref<Platform::Transform> m_instance;
    Platform::Ref<Platform::Transform> m_prevMountTransform;
    std::string m_prevMount;
};

} // namespace Basalt
