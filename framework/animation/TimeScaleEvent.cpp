/*
 * Start applies the scale at once and leaves a reset to 1 waiting on one of two hosts, the
 * application manager or a routine, and the member set for that host tells ResetPending and the
 * next Start where to look.
 */
#include "framework/animation/TimeScaleEvent.h"

#include "platform/Time.h"

#include <algorithm>

namespace Basalt {

namespace {

void ResetTimeScale(const Platform::UserData&)
{
    Platform::Time::SetTimeScale(1);
}

Platform::Routine ResetAfterRealSeconds(float seconds)
{
    // Counted in real time because at scale 0 game time stands still and the wait would not end.
    co_await Platform::Wait::RealSeconds(seconds);
    Platform::Time::SetTimeScale(1);
}

} // namespace

TimeScaleEvent::TimeScaleEvent()
    : m_reset(ScheduledCallback::Lambda(&ResetTimeScale, "TimeScaleEvent.Reset"))
{
}

bool TimeScaleEvent::ResetPending() const
{
    if (ApplicationMgr* app = m_scheduledOn.Get())
        return app->GetScheduler().Contains(m_reset, {});
    return m_routineHost.Get() && m_routine.IsRunning();
}

void TimeScaleEvent::Start(Platform::GameObject*)
{
    scale = std::max(0.0f, scale);
    Platform::Time::SetTimeScale(scale);
    // A new firing replaces this event's pending reset.
    if (ApplicationMgr* app = m_scheduledOn.Get())
        app->CancelScheduledCallback(m_reset);
    if (Platform::Component* host = m_routineHost.Get())
        host->StopRoutine(m_routine);
    // Cleared before a host is chosen, so ResetPending does not report the dropped reset when
    // neither host is available.
    m_scheduledOn.Reset();
    m_routineHost.Reset();
    m_routine = {};
    if (ApplicationMgr* app = ApplicationMgr::Get(); app && app->IsAlive() && !app->IsDestroyRequested()) {
        if (app->ScheduleCallback(duration, true, m_reset))
            m_scheduledOn = app;
        return;
    }
    if (Platform::Component* host = ApplicationMgr::RoutineHost()) {
        m_routineHost = host;
        m_routine = host->StartRoutine(ResetAfterRealSeconds(duration));
    }
}

} // namespace Basalt
