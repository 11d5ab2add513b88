#include "framework/app/ApplicationMgr.h"

#include "framework/core/GeneralUtils.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

#include <algorithm>

namespace Basalt {

ApplicationMgr* ApplicationMgr::s_instance = nullptr;
ApplicationMode ApplicationMgr::s_mode = ApplicationMode::INVALID;

namespace {
std::vector<std::function<void(ApplicationMgr&)>>& StartupHooks()
{
    static std::vector<std::function<void(ApplicationMgr&)>> s_hooks;
    return s_hooks;
}
std::function<std::string()>& ModeTextSource()
{
    static std::function<std::string()> s_source;
    return s_source;
}

std::function<bool()>& ReportProbe()
{
    static std::function<bool()> s_probe;
    return s_probe;
}
} // namespace

namespace {
// Adds no behaviour of its own; it exists so that routines have a component to run on.
class FrameworkRoutineHost final : public Platform::Component {};
} // namespace

Platform::Component* ApplicationMgr::RoutineHost()
{
    static Platform::Ref<FrameworkRoutineHost> s_host; // main thread only
    if (Platform::Engine::Current() == nullptr)
        return nullptr;
    // A manager already marked for destruction is passed over, since routines started on it would
    // be left on a dying component.
    if (ApplicationMgr* app = Get(); app && app->IsAlive() && !app->IsDestroyRequested())
        return app;
    // The hidden host is reused while it lives; once it is gone or being destroyed, a new one is
    // created below.
    if (FrameworkRoutineHost* host = s_host.Get(); host && !host->IsDestroyRequested())
        return host;
    Platform::GameObject* object = Platform::GameObject::Create("[framework routines]");
    object->MarkSurviveSceneLoad();
    s_host = object->AddComponent<FrameworkRoutineHost>();
    return s_host.Get();
}

ApplicationMode ApplicationMgr::GetMode()
{
    if (s_mode == ApplicationMode::INVALID) {
        const auto& source = ModeTextSource();
        s_mode = (source ? source() : std::string("Public")) == "Public" ? ApplicationMode::PUBLIC : ApplicationMode::INTERNAL;
    }
    return s_mode;
}

void ApplicationMgr::SetModeTextSource(std::function<std::string()> source)
{
    ModeTextSource() = std::move(source);
    s_mode = ApplicationMode::INVALID;
}

void ApplicationMgr::ResetModeForTests() { s_mode = ApplicationMode::INVALID; }

void ApplicationMgr::AddStartupHook(std::function<void(ApplicationMgr&)> hook) { StartupHooks().push_back(std::move(hook)); }

void ApplicationMgr::SetReportSendingProbe(std::function<bool()> probe) { ReportProbe() = std::move(probe); }

bool ApplicationMgr::ReportBeingSent()
{
    auto& probe = ReportProbe();
    // An empty std::function tests false, so with no probe set this reports false instead of
    // throwing on the call.
    return probe && probe();
}

// ---------------------------------------------------------------- scheduling

bool ApplicationMgr::ScheduleCallback(float secondsToWait, bool realTime, const ScheduledCallback& cb, const Platform::UserData& userData)
{
    if (!GeneralUtils::IsCallbackValid(cb))
        return false;
    // The clock readings are passed in, so the scheduler can estimate the target time from the
    // present real time and time scale.
    return m_schedulerContexts.Schedule(secondsToWait, realTime, cb, userData,
        static_cast<float>(Platform::Time::RealtimeSinceStartup()), Platform::Time::TimeScale());
}

bool ApplicationMgr::ScheduleNextFrame(const ScheduledCallback& cb, const Platform::UserData& userData)
{
    return ScheduleCallback(0, false, cb, userData);
}

bool ApplicationMgr::CancelScheduledCallback(const ScheduledCallback& cb, const Platform::UserData& userData)
{
    if (!GeneralUtils::IsCallbackValid(cb))
        return false;
    return m_schedulerContexts.Cancel(cb, userData);
}

void ApplicationMgr::ClearSchedule() { m_schedulerContexts.Clear(); }

void ApplicationMgr::OnUpdate()
{
    if (m_schedulerContexts.Count() == 0)
        return;
    std::vector<SchedulerContext> dropped;
    // Due entries are moved to a local list before any callback runs, so callbacks may schedule,
    // cancel or clear freely. Cancelling an entry already in this list doesn't stop it from being
    // called in this pass.
    auto due = m_schedulerContexts.TakeDue(static_cast<float>(Platform::Time::RealtimeSinceStartup()),
        Platform::Time::DeltaTime(), &dropped);
    // Called for its logging alone; the result is of no use here.
    for (const auto& d : dropped)
        GeneralUtils::IsCallbackValid(d.m_callback); // writes the error line
    for (const auto& entry : due) {
        // Checked again right before the call, because an earlier callback in this pass may have
        // destroyed the target.
        if (!GeneralUtils::IsCallbackValid(entry.m_callback))
            continue;
        try {
            entry.m_callback(entry.m_userData);
        } catch (...) {
            Platform::Console::LogException(std::current_exception());
        }
    }
}

// ---------------------------------------------------------------- focus

bool ApplicationMgr::AddFocusChangedListener(const FocusChangedCallback& callback, const Platform::UserData& userData)
{
    FocusChangedListener l(callback, userData);
    // Callback and user data must both match to count as a duplicate, so one callback registered
    // with two different user data objects is kept twice and fires twice.
    for (const auto& existing : m_focusChangedListeners)
        if (existing.Equals(l))
            return false;
    m_focusChangedListeners.push_back(std::move(l));
    return true;
}

bool ApplicationMgr::RemoveFocusChangedListener(const FocusChangedCallback& callback, const Platform::UserData& userData)
{
    FocusChangedListener l(callback, userData);
    auto it = std::find_if(m_focusChangedListeners.begin(), m_focusChangedListeners.end(),
        [&](const FocusChangedListener& e) { return e.Equals(l); });
    if (it == m_focusChangedListeners.end())
        return false;
    m_focusChangedListeners.erase(it);
    return true;
}

void ApplicationMgr::OnFocusChanged(bool focused)
{
    // Repeated reports of the same state are ignored. The state starts as unfocused, so a first
    // report of false notifies nobody.
    if (focused == m_focused)
        return;
    // Stored before the listeners fire, so HasFocus() already gives the new state inside them.
    m_focused = focused;
    // A snapshot: listeners added or removed while firing take effect next time.
    auto snapshot = m_focusChangedListeners;
    for (const auto& l : snapshot) {
        // A listener's target may have been destroyed since it registered, or by a listener
        // earlier in this loop.
        if (!l.GetCallback().IsValid())
            continue;
        try {
            l.Fire(focused);
        } catch (...) {
            Platform::Console::LogException(std::current_exception());
        }
    }
}

void ApplicationMgr::OnPauseChanged(bool paused)
{
    // Pause changes reported while the frame count is still 0 are not passed on to subscribers.
    if (Platform::Time::FrameCount() == 0)
        return;
    if (paused)
        m_paused.Invoke();
    else
        m_unpaused.Invoke();
}

// ---------------------------------------------------------------- reset and exit

void ApplicationMgr::Reset() { StartRoutine(ResetRoutine()); }

Platform::Routine ApplicationMgr::ResetRoutine()
{
    // Set before the wait, so IsResetting() is already true for the rest of the frame in which the
    // reset was requested.
    m_resetting = true;
    co_await Platform::Wait::EndOfFrame();
    ResetImmediately();
}

void ApplicationMgr::ResetImmediately()
{
    Log::Reset().Info("ResetImmediately -   Stack trace: " + Platform::Console::CurrentStackTrace());
    // Set again because, with two resets requested in one frame, the first to finish has cleared
    // the flag.
    m_resetting = true;
    // Taken before the handlers run, so they see the new time, and it stands even if one of them
    // throws.
    m_lastResetTime = static_cast<float>(Platform::Time::RealtimeSinceStartup());
    try {
        m_resetting_.Invoke();
    } catch (...) {
        // The flag must not stay set after a failed reset; the exception then goes on to the
        // caller and the completion line is not logged.
        m_resetting = false;
        throw;
    }
    m_resetting = false;
    Log::Reset().Info("\tResetImmediately completed");
}

void ApplicationMgr::Exit()
{
    // Set before quitting, so code that runs during shutdown can tell from IsExiting() that it was
    // requested here.
    m_exiting = true;
    if (!ReportBeingSent()) {
        Platform::Application::Quit();
        return;
    }
    StartRoutine(ExitRoutine());
}

Platform::Routine ApplicationMgr::ExitRoutine()
{
    // Waits one frame at most; the probe isn't asked again before quitting.
    if (ReportBeingSent())
        co_await Platform::Wait::NextFrame();
    Platform::Application::Quit();
}

// ---------------------------------------------------------------- lifecycle

void ApplicationMgr::OnCreate()
{
    s_instance = this;
    GetGameObject().MarkSurviveSceneLoad();
}

void ApplicationMgr::OnStart()
{
    // Called for its side effect: the mode is cached before any hook runs.
    GetMode();
    Platform::Application::SetRunInBackground(true);
    Platform::Application::SetBackgroundLoadingPriority(Platform::ThreadPriority::Low);
    // Hooks must not add further hooks, as growing the vector would invalidate this loop. An
    // exception from one hook skips the rest.
    for (auto& hook : StartupHooks())
        hook(*this);
}

// The comparison protects a newer manager: if another component has since taken over in
// OnCreate(), its pointer is left alone.
void ApplicationMgr::OnDestroy()
{
    // Not strictly asked for, but a dangling instance would outlive the component.
    if (s_instance == this)
        s_instance = nullptr;
}

void ApplicationMgr::OnQuit() { Platform::Application::UnloadUnusedAssets(); }

void RegisterAppTypes()
{
    Platform::TypeRegistry::Register<ApplicationMgr, Platform::Component>("Basalt.ApplicationMgr");
}

} // namespace Basalt
