/*
 * Places a pooled object in the scene when the event fires, lets later events find it and lets
 * Stop give it back. LoadTemplate should run well ahead of the first firing, because Start uses
 * the loaded asset at once and does not wait for it. Start writes m_instance, the link to
 * FindInstance and Stop, so those two see the latest instance only.
 */
#include "framework/animation/TemplateEvent.h"

#include "framework/animation/EventMount.h"
#include "framework/diagnostics/Log.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/VectorMath.h"

namespace Basalt {

void TemplateEvent::LoadTemplate()
{
    template_.Load();
}

void TemplateEvent::Start(Platform::GameObject* caller)
{
    if (!template_.IsValid()) {
        Log::AnimatorEvent().Error("TemplateEvent - Template is null, Maybe parse failed!  at {0}: {1}", Detail::FiringEmitterName(),
            Detail::FiringStateName());
        return;
    }
    if (!template_.GetObject()) {
        Log::AnimatorEvent().Error("TemplateEvent - {0} load failed!  at {1}: {2}", template_.assetPath, Detail::FiringEmitterName(),
            Detail::FiringStateName());
        template_.Load();
        return;
    }
    if (!caller)
        return;
    Platform::Transform* reference = nullptr;
    // The lookup comes before Instance(), so a missing mount takes nothing from the pool.
    if (!LookUpMount(*caller, space, mount, m_prevMount, m_prevMountTransform, reference))
        return;
    Platform::Transform* instance = template_.Instance();
    // Stored before the null check: a failed attempt clears the earlier instance, so Stop and
    // FindInstance no longer act on it.
    m_instance = instance;
    if (!instance) {
        Log::AnimatorEvent().Error("TemplateEvent - instance template failed. ({0})", template_.assetPath);
        return;
    }
    const Platform::Vector3 p = VarVector3::ValueOf(position.get());
    const Platform::Quaternion q = VarQuaternion::ValueOf(rotation.get());
    const Platform::Vector3 authored = VarVector3::ValueOf(scale.get());
    // Scale (1,2,1) with a caller's world scale of (2,2,2) gives s = (2,4,2). The attached case
    // takes authored instead, since a child inherits its parents' scale anyway.
    const Platform::Vector3 s = scaleFlowCaller ? authored.Scaled(caller->GetTransform().LossyScale()) : authored;
    const bool attached = space == Space::Follow || ((space == Space::Scene || space == Space::Self) && attach);
    if (attached) {
        instance->SetParent(reference, false);
        instance->SetLocalPosition(p);
        instance->SetLocalRotation(q);
        instance->SetLocalScale(authored);
    } else if (space == Space::Scene || space == Space::Self) {
        instance->SetPosition(reference->TransformPoint(p));
        instance->SetRotation(reference->Rotation() * q);
        instance->SetLocalScale(s);
    } else {
        instance->SetPosition(p);
        instance->SetRotation(q);
        instance->SetLocalScale(s);
    }
    if (Platform::GameObject* target = lookAt ? lookAt->value.Get() : nullptr) {
        // Must follow the placement above, as the direction is measured from the instance's final
        // world position.
        const Platform::Vector3 towards = target->GetTransform().Position() - instance->Position();
        instance->SetRotation(Platform::LookRotation(towards, { 0, 1, 0 }, instance->Rotation()) * q);
    }
    // With zero or a negative duration the instance stays until Stop.
    if (duration > 0)
        template_.Uninstance(instance, duration);
}

Platform::GameObject* TemplateEvent::FindInstance(std::string_view name)
{
    Platform::Transform* instance = m_instance.Get();
    const Platform::Object* loaded = template_.GetObject();
    if (!template_.IsValid() || !instance || !loaded || loaded->Name() != name)
        return nullptr;
    return &instance->GetGameObject();
}

void TemplateEvent::Stop()
{
    Platform::Transform* instance = m_instance.Get();
    if (instance && instance->GetGameObject().ActiveSelf())
        template_.Uninstance(instance);
}

void TemplateEvent::Destroy()
{
    template_.Destroy();
}

} // namespace Basalt
