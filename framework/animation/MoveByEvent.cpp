/*
 * Starts a tween that shifts the caller along z. Start reduces every space to one signed distance,
 * adds it to the caller's position at that moment and keeps the tween's id. The owner spaces
 * measure from AnimatorEventEmitter::current, so it must be set while Start runs.
 */
#include "framework/animation/MoveByEvent.h"

#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/animation/EventMount.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/VectorMath.h"

namespace Basalt {

namespace Detail {

// The three named-message callbacks of the moving kinds, on the caller.
Platform::MoveDesc MoveCallbacks(Platform::GameObject* caller, EaseType ease, const std::string& onStart,
    const std::string& onUpdate, const std::string& onComplete)
{
    Platform::MoveDesc desc;
    // The stored number, unchanged: the service numbers its curves its own way.
    desc.ease = static_cast<Platform::Ease>(static_cast<int32_t>(ease));
    // The callbacks run after this function returns, so they hold a Ref and their own copies of
    // the names, not the raw pointer or the event's strings.
    const Platform::Ref<Platform::GameObject> target(caller);
    if (!onStart.empty())
        desc.onStart = [target, onStart] { SendCallerMessage(target, onStart); };
    if (!onUpdate.empty())
        desc.onUpdate = [target, onUpdate](float) { SendCallerMessage(target, onUpdate); };
    if (!onComplete.empty())
        desc.onComplete = [target, onComplete] { SendCallerMessage(target, onComplete); };
    return desc;
}

} // namespace Detail

void MoveByEvent::Start(Platform::GameObject* caller)
{
    if (!caller)
        return;
    Platform::Transform& t = caller->GetTransform();
    const float amountZ = VarVector3::ValueOf(amount.get()).z;
    AnimatorEventEmitter* emitter = AnimatorEventEmitter::current;
    // The switch below dereferences emitter unchecked in these three cases; a further owner space
    // must be listed here too.
    const bool ownerSpace = space == Space::OwnerForward || space == Space::OwnerCenter || space == Space::OwnerCenter2D;
    if (ownerSpace && (!emitter || !emitter->IsAlive()))
        return; // a finish event whose launcher is gone: nothing to measure from
    float a = amountZ;
    switch (space) {
    case Space::OwnerForward: a = (emitter->GetTransform().Rotation() * Platform::Vector3 { 0, 0, 1 }).z * amountZ; break;
    // The whole offset is normalised, so sideways distance shortens the move: offset (3, 0, 4)
    // with amount 2 gives 0.8 × 2 = 1.6.
    case Space::OwnerCenter: a = Platform::Normalize(t.Position() - emitter->GetTransform().Position()).z * amountZ; break;
    // Only the side counts here: that same offset gives the full 2, and a z offset of -4 gives -2.
    case Space::OwnerCenter2D: {
        const float dz = t.Position().z - emitter->GetTransform().Position().z;
        a = (dz > 0 ? 1.0f : dz < 0 ? -1.0f : 0.0f) * amountZ;
        break;
    }
    case Space::Direction: a = Platform::Normalize(VarVector3::ValueOf(direction.get())).z * amountZ; break;
    default: break;
    }
    Platform::MoveDesc desc = Detail::MoveCallbacks(caller, ease, onStart, onUpdate, onComplete);
    if (space == Space::Self)
        m_tween = Platform::Tween::MoveLocal(caller, t.LocalPosition() + Platform::Vector3 { 0, 0, a }, duration, std::move(desc));
    else
        m_tween = Platform::Tween::Move(caller, t.Position() + Platform::Vector3 { 0, 0, a }, duration, std::move(desc));
}

} // namespace Basalt
