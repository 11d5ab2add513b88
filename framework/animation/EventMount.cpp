/*
 * Works out which transform a template event is placed against, and supplies the emitter name,
 * state name and caller message that go with a firing. LookUpMount keeps its last find in
 * variables owned by the calling code, so each user has its own. Scene mounts and both name
 * helpers depend on AnimatorEventEmitter::current, so they give a result only while an emitter is
 * set there.
 */
#include "framework/animation/EventMount.h"

#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/animation/AnimatorState.h"
#include "framework/assets/SceneUtils.h"
#include "framework/diagnostics/Log.h"
#include "platform/GameObject.h"

namespace Basalt {

bool LookUpMount(Platform::GameObject& caller, TemplateEventSpace space, const std::string& mount, std::string& prevMount,
    Platform::Ref<Platform::Transform>& prevMountTransform, Platform::Transform*& reference)
{
    if (space != TemplateEventSpace::World && !mount.empty()) {
        Platform::Transform* root = &caller.GetTransform();
        std::string name = mount;
        if (space == TemplateEventSpace::Scene) {
            // Only the first dot splits: "Hero.Arm.Hand" looks for "Arm.Hand" under the instance
            // "Hero". Without a dot the whole mount is the instance name, and the search below
            // uses the instance's own object name.
            const size_t dot = mount.find('.');
            const std::string instanceName = mount.substr(0, dot);
            AnimatorEventEmitter* emitter = AnimatorEventEmitter::current;
            AnimatorState* state = emitter ? emitter->fireingState() : nullptr;
            Platform::GameObject* instance = state ? state->FindInstance(instanceName) : nullptr;
            if (!instance) {
                Log::AnimatorEvent().Error("TemplateEvent - not find scene object {0}", instanceName);
                return false;
            }
            const std::string rest = dot == std::string::npos ? std::string() : mount.substr(dot + 1);
            name = rest.empty() ? instance->Name() : rest;
            root = &instance->GetTransform();
        }
        Platform::Transform* cached = prevMountTransform.Get();
        if (!cached || cached != root || mount != prevMount) {
            if (Platform::Transform* found = SceneUtils::FindChild(root, name)) {
                prevMountTransform = found;
                prevMount = mount;
            }
        }
    }
    // A child that is not found is no failure: the caller's own transform serves when no kept one
    // exists. False comes only from a Scene instance that is missing, and then reference is not
    // written.
    Platform::Transform* cached = prevMountTransform.Get();
    reference = cached ? cached : &caller.GetTransform();
    return true;
}

namespace Detail {

// Gives an empty string when no emitter is firing or the current one is no longer alive.
std::string FiringEmitterName()
{
    AnimatorEventEmitter* emitter = AnimatorEventEmitter::current;
    return emitter && emitter->IsAlive() ? emitter->GetGameObject().Name() : std::string();
}

std::string FiringStateName()
{
    AnimatorEventEmitter* emitter = AnimatorEventEmitter::current;
    if (!emitter)
        return {};
    const auto name = emitter->firingStateName();
    return name ? std::string(*name) : std::string();
}

// The object gets the message with itself as the argument. An empty name means no message is
// wanted, and a caller that has gone is skipped.
void SendCallerMessage(const Platform::Ref<Platform::GameObject>& caller, const std::string& name)
{
    if (name.empty())
        return;
    if (Platform::GameObject* go = caller.Get())
        go->SendMessage(name, Platform::Value(static_cast<Platform::Object*>(go)));
}

} // namespace Detail

} // namespace Basalt
