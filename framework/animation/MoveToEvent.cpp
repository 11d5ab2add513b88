/*
 * Tweens the caller to an absolute position, using the callbacks built in MoveByEvent.cpp.
 */
#include "framework/animation/MoveToEvent.h"

#include "platform/GameObject.h"
#include "platform/Tween.h"

namespace Basalt {

namespace Detail {
// Must match the definition in MoveByEvent.cpp, or linking fails.
Platform::MoveDesc MoveCallbacks(Platform::GameObject* caller, EaseType ease, const std::string& onStart,
    const std::string& onUpdate, const std::string& onComplete);
}

void MoveToEvent::Start(Platform::GameObject* caller)
{
    if (!caller)
        return;
    // A null position variable yields zero, so the caller moves to the origin of the chosen space.
    const Platform::Vector3 to = VarVector3::ValueOf(position.get());
    Platform::MoveDesc desc = Detail::MoveCallbacks(caller, ease, onStart, onUpdate, onComplete);
    m_tween = space == 0 ? Platform::Tween::Move(caller, to, duration, std::move(desc))
                         : Platform::Tween::MoveLocal(caller, to, duration, std::move(desc));
}

} // namespace Basalt
