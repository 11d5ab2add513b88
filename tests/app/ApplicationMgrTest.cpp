/*
 * Checks ApplicationMgr by stepping a real engine frame by frame with a clock that moves only when
 * told to. Each test registers callbacks or requests a change, runs frames and then looks at what
 * a Probe component recorded or what the engine and console report. Nothing depends on real time,
 * so delays are exact numbers of frames.
 */
#include "framework/app/ApplicationMgr.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "support/TempDir.h"

using namespace Basalt;
using Platform::UserData;

namespace {

// Records what ApplicationMgr calls, in order. Some of its callbacks also act on the manager while
// being called, to test changes made during a pass.
class Probe : public Platform::Component {
public:
    void Scheduled(const UserData& u)
    {
        // The number passed along tells which entry ran; -1 marks a call whose data held no int.
        calls.push_back(u.As<int>() ? *u.As<int>() : -1);
        if (external)
            ++*external;
    }
    // A counter that lives outside the component, so a test can still read it after the Probe has
    // been destroyed.
    int* external = nullptr;
    void Throws(const UserData&) { throw std::runtime_error("callback failed"); }
    void Reschedules(const UserData&)
    {
        // 100 marks this call itself and 101 the entry it schedules, so the recorded order shows
        // in which pass each one ran.
        calls.push_back(100);
        ApplicationMgr::Get()->ScheduleNextFrame(ScheduledCallback(this, &Probe::Scheduled, "Probe.Scheduled"), UserData::Make(101));
    }
    void Focus(bool f, const UserData&) { focus.push_back(f); }
    void FocusAddsAnother(bool f, const UserData&)
    {
        focus.push_back(f);
        ApplicationMgr::Get()->AddFocusChangedListener(FocusChangedCallback(this, &Probe::Focus, "Probe.Focus"));
    }
    std::vector<int> calls;
    std::vector<bool> focus;
};

// Builds a fresh engine for each test, with ApplicationMgr and a Probe on one object. The clock is
// declared before the engine, which holds its address, and so outlives it.
class ApplicationMgrTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    ApplicationMgr* app = nullptr;
    Probe* probe = nullptr;

    void SetUp() override
    {
        // Application and mode state outlive a single engine, so they are reset before the new one
        // and its manager are made.
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath(dir.Str());
        ApplicationMgr::ResetModeForTests();
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        auto* go = Platform::GameObject::Create("Main");
        app = go->AddComponent<ApplicationMgr>();
        probe = go->AddComponent<Probe>();
        // Drops messages from starting up, so tests that search the console see only their own.
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        // The engine goes first, while the application state is still set. After this, app and
        // probe must not be used.
        engine.reset();
        Platform::Application::ResetForTests();
    }
    // One frame: the clock moves first, so the step already sees the new time.
    void Frame(double dt = 0.1)
    {
        clock.Advance(dt);
        engine->Step();
    }
    ScheduledCallback Cb() { return ScheduledCallback(probe, &Probe::Scheduled, "Probe.Scheduled"); }
};

} // namespace

// The manager is reachable through Get() as soon as it is added, but the background settings are
// checked only after a frame.
TEST_F(ApplicationMgrTest, RegistersItselfAndSurvivesSceneLoads)
{
    EXPECT_EQ(ApplicationMgr::Get(), app);
    EXPECT_TRUE(app->GetGameObject().SurvivesSceneLoad());
    Frame();
    EXPECT_TRUE(Platform::Application::RunInBackground());
    EXPECT_EQ(Platform::Application::BackgroundLoadingPriority(), Platform::ThreadPriority::Low);
}

TEST_F(ApplicationMgrTest, ZeroDelayRunsOnTheNextPassAndAnErrorDoesNotStopThePass)
{
    // The throwing callback is scheduled first on purpose: the 1 recorded below then shows that
    // the pass went on after the exception.
    ASSERT_TRUE(app->ScheduleNextFrame(ScheduledCallback(probe, &Probe::Throws, "Probe.Throws"), UserData::Make(0)));
    ASSERT_TRUE(app->ScheduleNextFrame(Cb(), UserData::Make(1)));
    Frame();
    EXPECT_EQ(probe->calls, std::vector<int> { 1 });
    bool logged = false;
    // The exception must not vanish either: its text has to appear in the console as an exception
    // entry.
    for (const auto& m : Platform::Console::Recent())
        logged |= m.type == Platform::LogType::Exception && m.message.find("callback failed") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Guards against a pass that never ends: a callback that keeps scheduling itself would otherwise
// run for ever in one frame.
TEST_F(ApplicationMgrTest, AnEntryScheduledFromACallbackWaitsForTheNextPass)
{
    app->ScheduleNextFrame(ScheduledCallback(probe, &Probe::Reschedules, "Probe.Reschedules"), UserData::Make(0));
    Frame();
    EXPECT_EQ(probe->calls, std::vector<int> { 100 });
    Frame();
    EXPECT_EQ(probe->calls, (std::vector<int> { 100, 101 }));
}

// The second argument chooses the time: false counts game time, which follows the time scale, and
// true counts real time.
TEST_F(ApplicationMgrTest, GameTimeAndRealTimeUnderTimeScaleZero)
{
    Frame();
    Platform::Time::SetTimeScale(0);
    app->ScheduleCallback(3, false, Cb(), UserData::Make(1));
    app->ScheduleCallback(3, true, Cb(), UserData::Make(2));
    // 40 frames of 0.1 s are 4 s of real time, past the 3 s delay, but game time stands still at
    // scale 0. Only entry 2 runs.
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(probe->calls, std::vector<int> { 2 });
    Platform::Time::SetTimeScale(1);
    // 3 s would be 30 frames; one more leaves room for rounding when 0.1 is added up. Entry 1 then
    // runs, having waited out its full delay in game time.
    for (int i = 0; i < 31; ++i)
        Frame();
    EXPECT_EQ(probe->calls, (std::vector<int> { 2, 1 }));
}

TEST_F(ApplicationMgrTest, InvalidCallbacksAreRefusedWithTheErrorLine)
{
    auto* other = Platform::GameObject::Create("other")->AddComponent<Probe>();
    ScheduledCallback dead(other, &Probe::Scheduled, "Probe.Scheduled");
    // Destroyed at once, so the callback already has a dead target when it is handed over.
    Platform::DestroyImmediate(&other->GetGameObject());
    EXPECT_FALSE(app->ScheduleNextFrame(dead));
    // A callback that never had a target is refused in the same way as one whose target is gone.
    EXPECT_FALSE(app->ScheduleNextFrame(ScheduledCallback()));
    EXPECT_FALSE(app->CancelScheduledCallback(dead));
    EXPECT_EQ(app->GetScheduler().Count(), 0u);
    bool logged = false;
    // The message uses the name given with the callback, since the target can no longer be asked.
    for (const auto& m : Platform::Console::Recent())
        logged |= m.message == "[System] Target for callback Probe.Scheduled is null.";
    EXPECT_TRUE(logged);
}

// The target is alive when scheduled and destroyed before the delay ends, so the check has to be
// made again when the entry falls due.
TEST_F(ApplicationMgrTest, APendingEntryWhoseTargetIsDestroyedIsNeverCalled)
{
    auto* go = Platform::GameObject::Create("victim");
    auto* victim = go->AddComponent<Probe>();
    int called = 0;
    victim->external = &called;
    app->ScheduleCallback(0.5f, false, ScheduledCallback(victim, &Probe::Scheduled, "Probe.Scheduled"), UserData::Make(7));
    Platform::Destroy(go);
    // Ten frames are 1 s, twice the delay of 0.5 s, so the entry has certainly come due.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(called, 0);
    // The entry is also removed, not just passed over, so dead entries do not pile up.
    EXPECT_EQ(app->GetScheduler().Count(), 0u);
}

TEST_F(ApplicationMgrTest, FocusListenersFireOverASnapshotOnlyOnChange)
{
    EXPECT_TRUE(app->AddFocusChangedListener(FocusChangedCallback(probe, &Probe::FocusAddsAnother, "Probe.FocusAddsAnother")));
    // Target and method are the same as in the line before, so this counts as a duplicate and is
    // refused.
    EXPECT_FALSE(app->AddFocusChangedListener(FocusChangedCallback(probe, &Probe::FocusAddsAnother, "Probe.FocusAddsAnother")));
    engine->NotifyFocus(true); // the first gain fires: focus starts false
    EXPECT_EQ(probe->focus, std::vector<bool> { true }) << "the listener added while firing waits for the next change";
    // Focus is already true, so nobody is called and the size stays 1.
    engine->NotifyFocus(true);
    EXPECT_EQ(probe->focus.size(), 1u);
    engine->NotifyFocus(false);
    // The loss calls both listeners, giving two false values. FocusAddsAnother tries to add Focus
    // again, which is refused as a duplicate.
    EXPECT_EQ(probe->focus, (std::vector<bool> { true, false, false }));
    EXPECT_TRUE(app->RemoveFocusChangedListener(FocusChangedCallback(probe, &Probe::Focus, "Probe.Focus")));
    // One removal is enough because the listener was held only once; the second finds nothing.
    EXPECT_FALSE(app->RemoveFocusChangedListener(FocusChangedCallback(probe, &Probe::Focus, "Probe.Focus")));
}

// The same notice is sent before and after the first frame, and only the later one may reach the
// listeners.
TEST_F(ApplicationMgrTest, PauseIsIgnoredBeforeTheFirstFrame)
{
    int paused = 0, unpaused = 0;
    app->Paused() += Platform::Delegate<void()>::Lambda([&] { ++paused; });
    app->Unpaused() += Platform::Delegate<void()>::Lambda([&] { ++unpaused; });
    engine->NotifyPause(true);
    EXPECT_EQ(paused, 0);
    Frame();
    engine->NotifyPause(true);
    // The ignored notice leaves nothing behind: the counts are 1 and 1, from this pair alone.
    engine->NotifyPause(false);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(unpaused, 1);
}

// Reset only makes a request. IsResetting turns true at once, but listeners are told during the
// next step.
TEST_F(ApplicationMgrTest, ResetRunsAtTheEndOfTheFrame)
{
    int resets = 0;
    bool resettingDuringNotice = false;
    app->Resetting() += Platform::Delegate<void()>::Lambda([&] {
        ++resets;
        // Read inside the listener because the flag is cleared again by the time the step returns.
        resettingDuringNotice = app->IsResetting();
    });
    Frame(1.0);
    app->Reset();
    EXPECT_TRUE(app->IsResetting());
    EXPECT_EQ(resets, 0);
    Frame(1.0);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(resettingDuringNotice);
    EXPECT_FALSE(app->IsResetting());
    // Two frames of 1 s each: the time stored is when the reset ran, 2 s, not when it was
    // requested at 1 s.
    EXPECT_FLOAT_EQ(app->LastResetTime(), 2.0f);
}

// The probe keeps answering true throughout, so the quit after one more frame shows that the wait
// is limited and does not last until sending ends.
TEST_F(ApplicationMgrTest, ExitWaitsAFrameWhileAReportIsBeingSent)
{
    bool sending = true;
    ApplicationMgr::SetReportSendingProbe([&] { return sending; });
    Frame();
    app->Exit();
    EXPECT_TRUE(app->IsExiting());
    EXPECT_FALSE(engine->QuitRequested());
    Frame();
    EXPECT_TRUE(engine->QuitRequested());
    // The probe is set on the class, not on this manager, and refers to a local variable, so it
    // must be taken out before the test returns.
    ApplicationMgr::SetReportSendingProbe(nullptr);
}

// With no report being sent, Exit requests the quit within the call itself, without a frame in
// between.
TEST_F(ApplicationMgrTest, ExitQuitsAtOnceAndReleasesAssets)
{
    // The count may not start at 0, so only the difference is checked.
    int before = Platform::Application::UnloadUnusedAssetsCount();
    app->Exit();
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_EQ(Platform::Application::UnloadUnusedAssetsCount(), before + 1);
}
