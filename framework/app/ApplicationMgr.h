#pragma once
// ApplicationMgr: the framework's per-process application object.
//
// A component on the launcher's entry object (it survives scene loads). It owns the
// frame scheduler, tracks focus and pause, runs the framework-wide reset, quits politely,
// decides the application mode, and hosts frame routines other framework code starts.
//
//     auto* app = Basalt::ApplicationMgr::Get();
//     app->ScheduleCallback(3.0f, false, ScheduledCallback(this, &Splash::Remove, "Splash.Remove"), {});
//     app->ScheduleNextFrame(cb, Platform::UserData::Make(42));
//     app->AddFocusChangedListener(FocusChangedCallback(this, &Hud::OnFocus, "Hud.OnFocus"));
//     app->Resetting() += Platform::Delegate<void()>(this, &Cache::Clear, "Cache.Clear");
//
// Scheduling rules (see Scheduler.h): an equal entry (equal callback, same user data)
// is never pending twice; entries fire in order of estimated target time, equal
// estimates in scheduling order; game-time waits count scaled time, real-time waits
// real time; an error raised by one callback goes to the console and the pass goes on;
// an entry scheduled from inside a callback is not called in the same pass; an entry
// whose target was destroyed is dropped without being called.
//
// Once before its first frame it decides the mode ("Application.Mode" of "client.config":
// exactly "Public" is PUBLIC, anything else INTERNAL; the settings layer above installs the
// reader of that key, and without one the mode is PUBLIC), keeps the application running in
// the background, sets background loading to low priority, and runs the start-up hooks
// that later subsystems add (localization, the string-table reset handler).
// Main thread only, except subscribing to Resetting, Paused and Unpaused.
#include "framework/app/EventListener.h"
#include "framework/app/Scheduler.h"
#include "platform/Component.h"
#include "platform/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Basalt {

enum class ApplicationMode : int32_t { INVALID = 0, INTERNAL = 1, PUBLIC = 2 };

using FocusChangedCallback = Platform::Delegate<void(bool, const Platform::UserData&)>;

class FocusChangedListener : public EventListener<FocusChangedCallback> {
public:
    using EventListener::EventListener;
    void Fire(bool focused) const { m_callback(focused, m_userData); }
};

class ApplicationMgr : public Platform::Component {
public:
    static ApplicationMgr* Get() { return s_instance; }
    // Where framework code starts its frame routines: the application manager, or — in tools
    // and tests that run an engine without one — a hidden host object that survives scene
    // loads. Null without an engine.
    static Platform::Component* RoutineHost();

    static ApplicationMode GetMode();
    static bool IsInternal() { return GetMode() == ApplicationMode::INTERNAL; }
    static bool IsPublic() { return GetMode() == ApplicationMode::PUBLIC; }

    // Scheduling.
    bool ScheduleCallback(float secondsToWait, bool realTime, const ScheduledCallback& cb, const Platform::UserData& userData = {});
    bool ScheduleNextFrame(const ScheduledCallback& cb, const Platform::UserData& userData = {});
    bool CancelScheduledCallback(const ScheduledCallback& cb, const Platform::UserData& userData = {});
    void ClearSchedule();
    const Scheduler& GetScheduler() const { return m_schedulerContexts; }

    // Focus.
    bool HasFocus() const { return m_focused; }
    bool AddFocusChangedListener(const FocusChangedCallback& callback, const Platform::UserData& userData = {});
    bool RemoveFocusChangedListener(const FocusChangedCallback& callback, const Platform::UserData& userData = {});

    // Reset and exit.
    void Reset();
    bool IsResetting() const { return m_resetting; }
    float LastResetTime() const { return m_lastResetTime; }
    void Exit();
    bool IsExiting() const { return m_exiting; }

    Platform::Event<>& Resetting() { return m_resetting_; }
    Platform::Event<>& Paused() { return m_paused; }
    Platform::Event<>& Unpaused() { return m_unpaused; }

    // Start-up hooks run once before the first frame, in the order added (localization
    // and the string tables add theirs).
    static void AddStartupHook(std::function<void(ApplicationMgr&)> hook);
    // Whether the error reporter is sending a report right now (Exit waits a frame then). The
    // error reporter stands above this library and installs the probe when it is created
    // (ErrorReporter.h: it answers whether the live reporter is busy); none: never.
    static void SetReportSendingProbe(std::function<bool()> probe);
    // How the mode's text is read: the "client.config" settings (framework/config) install
    // their reader of "Application.Mode"; none answers "Public".
    static void SetModeTextSource(std::function<std::string()> source);
    // Forget the cached mode (tests).
    static void ResetModeForTests();

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;
    void OnFocusChanged(bool focused) override;
    void OnPauseChanged(bool paused) override;
    void OnQuit() override;

private:
    Platform::Routine ResetRoutine();
    Platform::Routine ExitRoutine();
    void ResetImmediately();
    static bool ReportBeingSent();

    static ApplicationMgr* s_instance;
    static ApplicationMode s_mode;
    bool m_exiting = false;
    bool m_focused = false;
    bool m_resetting = false;
    float m_lastResetTime = 0;
    std::vector<FocusChangedListener> m_focusChangedListeners;
    Scheduler m_schedulerContexts;
    Platform::Event<> m_resetting_;
    Platform::Event<> m_paused;
    Platform::Event<> m_unpaused;
};

void RegisterAppTypes();

} // namespace Basalt
