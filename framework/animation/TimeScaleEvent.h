#pragma once
// TimeScaleEvent: changes the game's time scale for a time.
//
//     {"$type":"TimeScaleEvent","normalizedTime":0.5,"scale":0.2,"duration":0.3}
//
// Start: scale = max(0, scale), stored back; the time scale becomes scale; this event's pending
// reset, if any, is dropped and a new one set: after `duration` seconds of real time the time
// scale goes back to 1, whatever happened to the scale meanwhile.
// The reset is scheduled on something that lives for the whole run: the application manager's
// real-time scheduling (ApplicationMgr.h), or, in a program without one, a real-time routine on
// the framework's routine host. So a firing emitter that is destroyed or deactivated within
// `duration` (a character dying in slow motion) does not leave the game slowed or frozen; nor
// does the event's own end (the emitter's data reloaded or dropped).
#include "framework/animation/AnimatorEvent.h"
#include "framework/app/ApplicationMgr.h"
#include "platform/Routine.h"

namespace Basalt {

class TimeScaleEvent final : public AnimatorEvent {
public:
    static constexpr const char* TYPE_NAME = "TimeScaleEvent";

    float scale = 1;
    float duration = 0.5f;

    TimeScaleEvent();
    void Start(Platform::GameObject* caller) override;

    // A reset of this event's is waiting.
    bool ResetPending() const;

private:
    // The reset, as the scheduler knows it (one identity per event, so a new firing finds and
    // replaces its own pending entry).
    ScheduledCallback m_reset;
    // Where the pending reset waits: the application manager's schedule, or a routine.
    Platform::Ref<ApplicationMgr> m_scheduledOn;
    Platform::Ref<Platform::Component> m_routineHost;
    Platform::RoutineHandle m_routine;
};

} // namespace Basalt
