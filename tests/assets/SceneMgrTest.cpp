/*
 * Checks the order in which a mode switch ends one scene and begins the next, by letting scenes
 * and listeners write into one list of events. A mode is the position of a scene in registration
 * order: login is 0, town 1, battle 2, and -1 stands for none. Tests request a mode and then step
 * frames of chosen length, since the switch is carried out by the engine's step and its delay runs
 * on the manual clock. The later cases send low-memory notices and compare the severity logged
 * with what was cleared from the asset cache.
 */
#include "AssetsFixture.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/assets/AssetTypes.h"

#include <gmock/gmock.h>

#include <stdexcept>

using namespace AssetTests;
using Basalt::Scene;
using Platform::UserData;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Points to the running fixture's list. The scenes use it without a null check, so it has to be
// set before one of them is called.
std::vector<std::string>* g_events = nullptr;

class TestScene : public Scene {
public:
    explicit TestScene(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    // Set by a test to make the scene answer that it is busy, which holds back its replacement.
    bool unloading = false;
    // When true, the scene reports itself loaded from within Begin, so a switch can finish in that
    // same frame.
    bool notifyOnBegin = true;
    // The throw comes after the event is recorded and before the report, so such a scene has a
    // "begin" entry but does not become loaded.
    bool throwOnBegin = false;
    // Counted apart from the events, as ticks in the list would upset the exact comparisons.
    int ticks = 0, physicsTicks = 0, lateTicks = 0;

    void Begin() override
    {
        g_events->push_back("begin " + m_name);
        if (throwOnBegin)
            throw std::runtime_error("scene broke");
        if (notifyOnBegin)
            Basalt::SceneMgr::NotifySceneLoaded();
    }
    void End() override { g_events->push_back("end " + m_name); }
    void PreUnload() override { g_events->push_back("preUnload " + m_name); }
    void Tick() override { ++ticks; }
    void PhysicsTick() override { ++physicsTicks; }
    void LateTick() override { ++lateTicks; }
    bool IsUnloading() override { return unloading; }

private:
    std::string m_name;
};

// The cast holds because the tests register nothing but TestScene objects.
std::string NameOf(Scene* s) { return s ? static_cast<TestScene*>(s)->name() : "none"; }

// Shares its name with the class under test, because the fixture name is also the suite name. That
// is why the tested class is written with its namespace throughout.
class SceneMgr : public AssetsFixture {
protected:
    std::vector<std::string> events;
    // The index equals the mode number; shared ownership lets tests read a scene after the manager
    // has let go of it.
    std::vector<std::shared_ptr<TestScene>> scenes;
    Basalt::SceneMgr* mgr = nullptr;

    void SetUp() override
    {
        AssetsFixture::SetUp();
        g_events = &events;
        Basalt::RegisterAssetTypes();
        mgr = Platform::GameObject::Create("Managers")->AddComponent<Basalt::SceneMgr>();
        for (const char* n : { "login", "town", "battle" }) {
            scenes.push_back(std::make_shared<TestScene>(n));
            // The order of registration fixes the mode numbers.
            Basalt::SceneMgr::RegisterSecne(scenes.back());
        }
        using namespace Basalt;
        // The number is the mode being left: going from login to town writes "onPreUnload 0
        // login". The listeners capture the fixture, so they must be dropped in TearDown before it
        // goes away.
        Basalt::SceneMgr::RegisterScenePreUnloadEvent(ScenePreUnloadCallback::Lambda([this](int32_t prev, Scene* s, const UserData&) {
            events.push_back(Cat({ "onPreUnload ", std::to_string(prev), " ", NameOf(s) }));
        }));
        Basalt::SceneMgr::RegisterSceneUnloadedEvent(SceneUnloadedCallback::Lambda([this](int32_t prev, Scene* s, const UserData&) {
            events.push_back(Cat({ "onUnloaded ", std::to_string(prev), " ", NameOf(s) }));
        }));
        Basalt::SceneMgr::RegisterScenePreLoadEvent(ScenePreLoadCallback::Lambda([this](int32_t prev, int32_t next, const UserData&) {
            events.push_back(Cat({ "onPreLoad ", std::to_string(prev), " ", std::to_string(next) }));
        }));
        // Here the number is the mode entered, unlike the previous mode that the other listeners
        // put first.
        Basalt::SceneMgr::RegisterSceneLoadedEvent(SceneLoadedCallback::Lambda([this](int32_t mode, Scene* s, const UserData&) {
            events.push_back(Cat({ "onLoaded ", std::to_string(mode), " ", NameOf(s) }));
        }));
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        // The base class resets the manager first; a scene that still records something then finds
        // a valid list.
        AssetsFixture::TearDown();
        g_events = nullptr;
    }
    // Enters mode 0 and forgets its events.
    void EnterLogin()
    {
        Basalt::SceneMgr::SetNextMode(0);
        // One frame is enough because there is no old scene to unload and therefore no delay.
        Frame();
        ASSERT_EQ(Basalt::SceneMgr::GetScene(), scenes[0].get());
        events.clear();
        Platform::Console::ClearRecent();
    }
};

} // namespace

TEST_F(SceneMgr, TheFirstSwitchRunsAtOnceWithoutUnloadListeners)
{
    Basalt::SceneMgr::SetNextMode(0);
    // A request is merely stored; the switch waits for the next frame, which also sets the request
    // back to -1.
    EXPECT_EQ(Basalt::SceneMgr::GetNextMode(), 0);
    Frame();
    EXPECT_THAT(events, ElementsAre("onPreLoad -1 0", "begin login", "onLoaded 0 login"));
    EXPECT_EQ(Basalt::SceneMgr::GetMode(), 0);
    EXPECT_EQ(Basalt::SceneMgr::GetPrevMode(), -1);
    EXPECT_EQ(Basalt::SceneMgr::GetNextMode(), -1);
    EXPECT_TRUE(Basalt::SceneMgr::IsSceneLoaded());
    EXPECT_FALSE(Basalt::SceneMgr::IsTransitioning());
    // The manager marks its own object, or a scene load could remove the object that drives the
    // switches.
    EXPECT_TRUE(mgr->GetGameObject().SurvivesSceneLoad());
}

TEST_F(SceneMgr, ASwitchUnloadsWaitsAndLoadsInOrder)
{
    EnterLogin();
    const int before = Platform::Application::UnloadUnusedAssetsCount();
    Basalt::SceneMgr::SetNextMode(1);
    Frame(); // the switch starts; the 0.15 s count from here
    EXPECT_THAT(events, ElementsAre("preUnload login", "onPreUnload 0 login"));
    EXPECT_TRUE(Basalt::SceneMgr::IsTransitioning());
    // The mode number changes as soon as the switch starts, while the scene changes at its end, so
    // the two disagree during the wait.
    EXPECT_EQ(Basalt::SceneMgr::GetMode(), 1);
    EXPECT_EQ(Basalt::SceneMgr::GetScene(), scenes[0].get()); // the old scene until its end
    Frame(0.07);
    Frame(0.07);
    EXPECT_EQ(events.size(), 2u); // 0.14 s: still waiting
    // 0.07 + 0.07 + 0.02 = 0.16 s, just past the delay; the end of login and the whole load of
    // town then happen in this one frame.
    Frame(0.02);
    EXPECT_THAT(events, ElementsAre("preUnload login", "onPreUnload 0 login", "end login", "onUnloaded 0 login", "onPreLoad 0 1",
                                    "begin town", "onLoaded 1 town"));
    EXPECT_EQ(Basalt::SceneMgr::GetPrevMode(), 0);
    EXPECT_EQ(Basalt::SceneMgr::GetScene(), scenes[1].get());
    EXPECT_FALSE(Basalt::SceneMgr::IsTransitioning());
    // One switch asks for unused assets to be unloaded once.
    EXPECT_EQ(Platform::Application::UnloadUnusedAssetsCount(), before + 1);
    EXPECT_EQ(Logged("Scene", "Scene start switch mode 1"), 1);
    EXPECT_EQ(Logged("Scene", "Scene load start."), 1);
    EXPECT_EQ(Logged("Scene", "Scene finish switch mode 1"), 1);
    // This line continues with measured values, so just its beginning is compared.
    EXPECT_EQ(LoggedStartingWith("Scene", "Profile Scene Load 1: "), 1);
}

TEST_F(SceneMgr, ASceneThatLoadsLaterStaysTransitioningUntilItReports)
{
    // Begin will return without reporting, as a scene does that loads over several frames.
    scenes[0]->notifyOnBegin = false;
    Basalt::SceneMgr::SetNextMode(0);
    Frame();
    EXPECT_TRUE(Basalt::SceneMgr::IsTransitioning());
    EXPECT_FALSE(Basalt::SceneMgr::IsSceneLoaded());
    EXPECT_THAT(events, ElementsAre("onPreLoad -1 0", "begin login"));
    // The report finishes the transition and fires the loaded listeners inside this call, without
    // another frame.
    Basalt::SceneMgr::NotifySceneLoaded();
    EXPECT_FALSE(Basalt::SceneMgr::IsTransitioning());
    EXPECT_TRUE(Basalt::SceneMgr::IsSceneLoaded());
    EXPECT_EQ(events.back(), "onLoaded 0 login");
}

TEST_F(SceneMgr, RequestingTheCurrentModeOnlyClearsTheRequest)
{
    EnterLogin();
    Basalt::SceneMgr::SetNextMode(0);
    // The request is visible until a frame compares it with the current mode and drops it without
    // calling the scene or its listeners.
    EXPECT_TRUE(Basalt::SceneMgr::IsModeRequested(0));
    Frame();
    EXPECT_EQ(Basalt::SceneMgr::GetNextMode(), -1);
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(SceneMgr, ReloadEndsAndBeginsTheModeAgainWithoutWaiting)
{
    EnterLogin();
    Basalt::SceneMgr::ReloadMode();
    EXPECT_TRUE(Basalt::SceneMgr::WillTransition());
    Frame();
    // The same sequence as a switch to another mode, but in a single frame; "onPreLoad 0 0" shows
    // that mode 0 is both previous and next.
    EXPECT_THAT(events, ElementsAre("preUnload login", "onPreUnload 0 login", "end login", "onUnloaded 0 login", "onPreLoad 0 0",
                                    "begin login", "onLoaded 0 login"));
    EXPECT_EQ(Basalt::SceneMgr::GetPrevMode(), Basalt::SceneMgr::GetMode());
}

TEST_F(SceneMgr, ARequestDuringASwitchAbandonsIt)
{
    EnterLogin();
    Basalt::SceneMgr::SetNextMode(1);
    // Login has been told to unload, but 0.05 s is short of the 0.15 s delay, so it has not ended
    // yet.
    Frame(0.05); // waiting out the unload delay
    Basalt::SceneMgr::SetNextMode(2);
    Frame(0.05); // a new switch: the old scene is still current and is unloaded by it
    EXPECT_EQ(Basalt::SceneMgr::GetMode(), 2);
    EXPECT_EQ(Basalt::SceneMgr::GetPrevMode(), 1);
    Frame(0.2);
    // Login hears preUnload twice, once per switch. The second time the previous mode is 1, since
    // that number was already current, although town never began.
    EXPECT_THAT(events, ElementsAre("preUnload login", "onPreUnload 0 login", "preUnload login", "onPreUnload 1 login", "end login",
                                    "onUnloaded 1 login", "onPreLoad 1 2", "begin battle", "onLoaded 2 battle"));
    EXPECT_EQ(Basalt::SceneMgr::GetScene(), scenes[2].get());
}

TEST_F(SceneMgr, WillTransition)
{
    struct Case {
        int32_t next;
        bool expected;
    };
    EnterLogin();
    // No frame runs between the requests, so each one overwrites the one before. 0 is the current
    // mode and gives false; 1 and 2 give true.
    for (Case c : { Case { 0, false }, Case { 1, true }, Case { 2, true } }) {
        Basalt::SceneMgr::SetNextMode(c.next);
        EXPECT_EQ(Basalt::SceneMgr::WillTransition(), c.expected) << c.next;
    }
    // Asking for -1 withdraws the request.
    Basalt::SceneMgr::SetNextMode(-1);
    EXPECT_FALSE(Basalt::SceneMgr::WillTransition());
    // Mode 0 asked for while another mode is current: still false (only numbers above 0 count).
    Basalt::SceneMgr::SetNextMode(1);
    // This frame starts the switch and the delay counts from it, so the mode is 1 while login is
    // still the scene.
    Frame(0.2);
    Basalt::SceneMgr::SetNextMode(0);
    EXPECT_FALSE(Basalt::SceneMgr::WillTransition());
    // Both the pending mode and the current one count as requested: 0 is pending, 1 is current and
    // 2 is neither.
    EXPECT_TRUE(Basalt::SceneMgr::IsModeRequested(0));
    EXPECT_TRUE(Basalt::SceneMgr::IsModeRequested(1));
    EXPECT_FALSE(Basalt::SceneMgr::IsModeRequested(2));
}

TEST_F(SceneMgr, ASceneBusyUnloadingKeepsRunning)
{
    EnterLogin();
    scenes[0]->unloading = true;
    Basalt::SceneMgr::SetNextMode(1);
    Frame();
    // Far longer than the unload delay, so waiting cannot explain why the old scene remains.
    Frame(0.5);
    EXPECT_THAT(events, IsEmpty());
    // The mode number moves to 1 and the switch is logged as finished, yet login stays the scene
    // and goes on ticking once a frame.
    EXPECT_EQ(Basalt::SceneMgr::GetMode(), 1);
    EXPECT_EQ(Basalt::SceneMgr::GetScene(), scenes[0].get());
    const int ticks = scenes[0]->ticks;
    Frame();
    EXPECT_EQ(scenes[0]->ticks, ticks + 1);
    EXPECT_EQ(Logged("Scene", "Scene finish switch mode 1"), 1);
}

TEST_F(SceneMgr, ListenersAreKeptOncePerCallbackAndUserData)
{
    struct Target : Platform::Component {
        void OnLoaded(int32_t, Scene*, const UserData&) { ++calls; }
        int calls = 0;
    };
    auto* t = Platform::GameObject::Create("T")->AddComponent<Target>();
    Basalt::SceneLoadedCallback cb(t, &Target::OnLoaded, "Target.OnLoaded");
    // The same callback with other user data is another registration, and so is the callback
    // without user data. Just an exact repeat is refused.
    const UserData a = UserData::Make(1), b = UserData::Make(2);
    EXPECT_TRUE(Basalt::SceneMgr::RegisterSceneLoadedEvent(cb, a));
    EXPECT_FALSE(Basalt::SceneMgr::RegisterSceneLoadedEvent(cb, a));
    EXPECT_TRUE(Basalt::SceneMgr::RegisterSceneLoadedEvent(cb, b));
    EXPECT_TRUE(Basalt::SceneMgr::RegisterSceneLoadedEvent(cb));
    EnterLogin(); // fires each of the three
    EXPECT_EQ(t->calls, 3);
    EXPECT_TRUE(Basalt::SceneMgr::UnregisterSceneLoadedEvent(cb, a));
    EXPECT_FALSE(Basalt::SceneMgr::UnregisterSceneLoadedEvent(cb, a));
    // A report fires the listeners even when the scene is already loaded. Two registrations are
    // left, so the count goes from 3 to 5.
    Basalt::SceneMgr::NotifySceneLoaded();
    EXPECT_EQ(t->calls, 5);
}

TEST_F(SceneMgr, ListenersMayUnregisterWhileFired)
{
    int later = 0;
    Basalt::SceneLoadedCallback second = Basalt::SceneLoadedCallback::Lambda([&](int32_t, Scene*, const UserData&) { ++later; });
    // Captures second by reference, so second must be declared before it and outlive the firing.
    Basalt::SceneLoadedCallback first = Basalt::SceneLoadedCallback::Lambda([&](int32_t, Scene*, const UserData&) {
        Basalt::SceneMgr::UnregisterSceneLoadedEvent(second);
    });
    // Registered ahead of second, so that the removal happens before second has had its turn.
    Basalt::SceneMgr::RegisterSceneLoadedEvent(first);
    Basalt::SceneMgr::RegisterSceneLoadedEvent(second);
    EnterLogin();
    EXPECT_EQ(later, 1); // the copy taken before the walk still held it
    Basalt::SceneMgr::NotifySceneLoaded();
    EXPECT_EQ(later, 1);
}

TEST_F(SceneMgr, ABrokenBeginOrAModeWithoutASceneIsLoggedAndLeavesTheManagerTransitioning)
{
    // The scene becomes current before its Begin is called, so town stays current after the
    // exception, but the transition is not completed.
    scenes[1]->throwOnBegin = true;
    Basalt::SceneMgr::SetNextMode(1);
    Frame();
    EXPECT_EQ(Basalt::SceneMgr::GetScene(), scenes[1].get());
    EXPECT_TRUE(Basalt::SceneMgr::IsTransitioning());
    EXPECT_EQ(LoggedStartingWith("Scene", "runtime_error: scene broke"), 1);

    // Three scenes are registered, so 7 has none. The first frame starts the switch and the second
    // passes the delay; town is let go and nothing takes its place.
    Basalt::SceneMgr::SetNextMode(7);
    Frame(0.2);
    Frame(0.2);
    EXPECT_EQ(Basalt::SceneMgr::GetMode(), 7);
    EXPECT_EQ(Basalt::SceneMgr::GetScene(), nullptr);
    EXPECT_TRUE(Basalt::SceneMgr::IsTransitioning());
    EXPECT_EQ(LoggedStartingWith("Scene", "out_of_range: Index was out of range."), 1);
    // With the current mode beyond the registered scenes, requests are refused.
    Basalt::SceneMgr::SetNextMode(0);
    EXPECT_EQ(Basalt::SceneMgr::GetNextMode(), -1);
}

TEST_F(SceneMgr, PhysicsAndLateTicksReachTheCurrentScene)
{
    EnterLogin();
    Frame(0.1); // 0.1 s of physics at 0.02 s a step
    // 0.1 / 0.02 gives 5 steps; 4 are accepted because rounding can leave the last one for the
    // next frame. The lower bounds also allow for ticks from entering login.
    EXPECT_GE(scenes[0]->physicsTicks, 4);
    EXPECT_GE(scenes[0]->lateTicks, 1);
    EXPECT_GE(scenes[0]->ticks, 1);
}

TEST_F(SceneMgr, SwitchesClearNonPersistentCacheEntries)
{
    Build(StandardBundles());
    StartLoader();
    EnterLogin();
    // Two assets of one bundle that differ in the last argument: Icon is not persistent, Label is.
    ASSERT_NE(Basalt::AssetLoader::LoadAsset("ui.bundle", "Icon", false), nullptr);
    ASSERT_NE(Basalt::AssetLoader::LoadAsset("ui.bundle", "Label", true), nullptr);
    Basalt::SceneMgr::SetNextMode(1);
    Frame(0.2);
    Frame(0.2);
    EXPECT_FALSE(Basalt::AssetCache::HasItem("ui.bundle", "Icon"));
    EXPECT_TRUE(Basalt::AssetCache::HasItem("ui.bundle", "Label"));
    // Label's entry still holds a reference, so the bundle must not be closed by the switch.
    EXPECT_EQ(Count("ui.bundle"), 1);
}

TEST_F(SceneMgr, TheLastSubscribedPredicateDecidesWhatASwitchDestroys)
{
    // References and not plain pointers, because they test false once their object is destroyed.
    Platform::Ref<Platform::GameObject> a(Platform::GameObject::Create("DoomedA"));
    Platform::Ref<Platform::GameObject> b(Platform::GameObject::Create("DoomedB"));
    Platform::Ref<Platform::GameObject> child(Platform::GameObject::Create("DoomedChild", b.Get()));
    Platform::Ref<Platform::GameObject> hidden(Platform::GameObject::Create("DoomedHidden"));
    hidden->SetActive(false);
    int asked = 0;
    // Would match all four objects. That DoomedA survives shows this predicate no longer counts
    // once another is subscribed.
    Basalt::SceneMgr::SubscribeShouldDestroyOnModeSwitch(Basalt::ShouldDestroyPredicate::Lambda([&](Platform::GameObject* go) {
        return go->Name().starts_with("Doomed");
    }));
    Basalt::SceneMgr::SubscribeShouldDestroyOnModeSwitch(Basalt::ShouldDestroyPredicate::Lambda([&](Platform::GameObject* go) {
        ++asked;
        return go->Name() == "DoomedB";
    }));
    Basalt::SceneMgr::SetNextMode(0);
    Frame();
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    // The predicate answers false for the child's own name; it goes because its parent does.
    EXPECT_FALSE(child); // with its parent
    EXPECT_TRUE(hidden);
    // Makes sure the survivors were spared by the predicate and not because nobody asked it.
    EXPECT_GT(asked, 0);
}

TEST_F(SceneMgr, ResetEndsTheSceneAndForgetsTheModes)
{
    auto* app = Platform::GameObject::Create("App")->AddComponent<Basalt::ApplicationMgr>();
    // SceneMgr subscribes when it is created: make one after the application manager.
    Platform::DestroyImmediate(mgr);
    mgr = Platform::GameObject::Create("Managers2")->AddComponent<Basalt::SceneMgr>();
    EnterLogin();
    app->Resetting().Invoke();
    // All of this happens inside Invoke, without a frame or a delay. The previous mode is -1
    // because login was the first mode entered and a reset does not move the numbers on first.
    EXPECT_THAT(events, ElementsAre("preUnload login", "onPreUnload -1 login", "end login", "onUnloaded -1 login"));
    EXPECT_EQ(Basalt::SceneMgr::GetMode(), -1);
    EXPECT_EQ(Basalt::SceneMgr::GetScene(), nullptr);
    EXPECT_FALSE(Basalt::SceneMgr::IsSceneLoaded());
    EXPECT_EQ(Logged("Reset", "\tSceneMgr.OnReset() completed"), 1);
}

// ---------------------------------------------------------------- low memory

namespace {

struct MemoryCase {
    // Becomes the last part of the test's name, so it may hold letters and digits but no spaces.
    const char* name;
    // Time on the manual clock between the clean-up and the notice; it decides the severity when
    // the notice holds no number.
    double secondsAfterCleanUp;
    // A number is taken as the severity itself, with spaces around it ignored, so " 16 " gives 16.
    const char* notice;
    int32_t severity;
    bool cleansUp;
    // Stricter than cleansUp: 15 still cleans up but keeps persistent entries, while 16 drops them
    // too.
    bool clearsPersistent;
};

class SceneMgrLowMemory : public SceneMgr, public ::testing::WithParamInterface<MemoryCase> {};

} // namespace

TEST_P(SceneMgrLowMemory, NoticeBecomesASeverityAndACacheClear)
{
    const MemoryCase& c = GetParam();
    Build(StandardBundles());
    StartLoader();
    clock.Advance(10);
    // Comes before Label is loaded, because a severity of 40 clears persistent entries and would
    // take Label with it.
    Basalt::SceneMgr::LowMemoryWarning("40"); // the clean-up the notice is timed from
    clock.Advance(c.secondsAfterCleanUp);
    ASSERT_NE(Basalt::AssetLoader::LoadAsset("ui.bundle", "Label", true), nullptr);
    Platform::Console::ClearRecent();
    const int unloads = Platform::Application::UnloadUnusedAssetsCount();

    Basalt::SceneMgr::LowMemoryWarning(c.notice);
    // The space after the number keeps a severity of 1 from matching a line that says 15.
    EXPECT_EQ(LoggedStartingWith("Scene", Cat({ "receiving low memory warning ", std::to_string(c.severity), " " })), 1);
    EXPECT_EQ(Logged("Scene", Cat({ "Clearing Caches; this will force assets to be reloaded off disk and may be slow! ", std::to_string(c.severity) })),
              c.cleansUp ? 1 : 0);
    // Compared with the count taken just before the notice, as the earlier clean-up has already
    // raised it.
    EXPECT_EQ(Platform::Application::UnloadUnusedAssetsCount(), unloads + (c.cleansUp ? 1 : 0));
    EXPECT_EQ(Basalt::AssetCache::HasItem("ui.bundle", "Label"), !c.clearsPersistent);
}

// The Text cases show the grading by time since the last clean-up: 0.3 s gives 15, 1 s gives 10, a
// minute gives 0 and three minutes give 10 again. Severity 0 and 5 clean up nothing. The
// neighbours 15 and 16 pin the limit for persistent entries.
INSTANTIATE_TEST_SUITE_P(SceneMgr, SceneMgrLowMemory,
                         ::testing::Values(MemoryCase { "Number80", 60, "80", 80, true, true },
                                           MemoryCase { "Number16", 60, " 16 ", 16, true, true },
                                           MemoryCase { "Number15", 60, "15", 15, true, false },
                                           MemoryCase { "Number5", 0.1, "5", 5, false, false },
                                           MemoryCase { "TextAfterOneSecond", 1, "", 10, true, false },
                                           MemoryCase { "TextAfterAThirdOfASecond", 0.3, "", 15, true, false },
                                           MemoryCase { "TextAfterAMinute", 60, "", 0, false, false },
                                           MemoryCase { "TextAfterThreeMinutes", 180, "low", 10, true, false }),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST_F(SceneMgr, TheEnginesLowMemoryMessageArrivesAsANotice)
{
    Frame();
    Platform::Console::ClearRecent();
    // The notice arrives within this call, so the check needs no further frame. The severity is
    // left open by comparing just the start of the line.
    engine->NotifyLowMemory();
    EXPECT_EQ(LoggedStartingWith("Scene", "receiving low memory warning "), 1);
}
