// Main: creation, splash, version-check scheduling, hand-over, frame forwarding and destruction,
// with the game module played by a scripted hot-code runtime.
#include "LauncherTestSupport.h"

#include "framework/app/PlatformSettings.h"
#include "framework/data/GameStrings.h"
#include "launcher/LauncherTypes.h"
#include "launcher/PlatformModel.h"
#include "launcher/SceneLoading.h"
#include "launcher/Singleton.h"
#include "platform/Preferences.h"
#include "platform/ui/Ui.h"
#include "platform/Time.h"
#include "platform/hotcode/ModuleAbi.h"
#include "platform/hotcode/ScriptedHotCodeRuntime.h"

#include <gmock/gmock.h>

#include <any>
#include <fstream>

using namespace LauncherTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Morrow::HandOverError;

namespace {

// A game manager that writes down every call.
class FakeManager : public Morrow::IGameManager {
public:
    // Kept in call order, so tests can compare whole sequences and not just totals.
    std::vector<std::string> calls;
    int Count(const std::string& op) const { return static_cast<int>(std::count(calls.begin(), calls.end(), op)); }
    // The calls other than the per-frame ones, in order.
    std::vector<std::string> Signals() const
    {
        // The three per-frame calls are dropped so that a test can compare the rest as an exact
        // sequence, however many frames it has run.
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c != "Tick" && c != "PhysicsTick" && c != "LateTick")
                out.push_back(c);
        return out;
    }
    void Init() override { calls.push_back("Init"); }
    void DeInit() override { calls.push_back("DeInit"); }
    void Tick() override { calls.push_back("Tick"); }
    void PhysicsTick() override { calls.push_back("PhysicsTick"); }
    void LateTick() override { calls.push_back("LateTick"); }
    void GotoNextPhase() override { calls.push_back("GotoNextPhase"); }
    void RestartApp() override { calls.push_back("RestartApp"); }
    void CheckLoading() override { calls.push_back("CheckLoading"); }
    void OnLowMemory() override { calls.push_back("OnLowMemory"); }
};

// An engine object that is a game manager, and one that is not.
class ObjectManager : public Platform::Component, public FakeManager {};
// Handed over as a plain engine object, it makes the cast to a game manager fail, which must end
// in NOT_A_GAME_MANAGER.
class NotAManager : public Platform::Component {};

// Stand-ins for the module's types: the manager type and its base.
struct ManagerBase {};
// Both structs stay empty because the tests depend on the registered names and the link to the
// base. The manager itself comes from the base type's "Instance" property, not from an object of
// this type.
struct ManagerType : ManagerBase {};

// Runs Main against in-memory bundles, a signed fake module image and a scripted runtime. SetUp
// arranges a hand-over that succeeds; a test then spoils one piece before it completes the update
// flow. The fixture hides the launcher class of the same name, so the launcher's own is written
// Morrow::Main throughout.
class Main : public LauncherFixture {
protected:
    // The installed hooks point into this record and look things up when they are called, so a
    // test may edit bundles, platform or counters after SetUp. The base TearDown replaces the
    // hooks before the record is destroyed.
    SeamRecord seams;
    // The hot-code layer is given the address of this object, so a test can assign a new runtime
    // to it in place without calling SetRuntime again.
    Platform::ScriptedHotCodeRuntime runtime;
    // Main calls DeInit on this object when the engine goes down. The engine is a base-class
    // member and would be destroyed after this one, so the explicit engine reset in TearDown is
    // what keeps the manager alive for that call.
    FakeManager manager;
    // What the base type's "Instance" answers; unset: the property is not registered.
    std::optional<std::function<std::any()>> instance = [this] { return std::any(static_cast<Morrow::IGameManager*>(&manager)); };
    // These switches and the getter above are read when the module is loaded, so a test has to set
    // them before the first OnUpdated.
    bool registerManagerType = true;
    bool registerBase = true;

    // Made once per test suite rather than per test. The derived fixture is a suite of its own and
    // makes new pairs, which works because SetUp signs the module again with the current key.
    static inline std::optional<Platform::SigningKeyPair> s_keys;
    static inline std::optional<Platform::SigningKeyPair> s_otherKeys;
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape. It holds no zero byte, so it converts to a std::string whole.
    static constexpr const char* MODULE_IMAGE = "\x7f" "ELF scripted module image";

    static void SetUpTestSuite()
    {
        s_keys = Platform::CodeSignature::GenerateKeyPair();
        s_otherKeys = Platform::CodeSignature::GenerateKeyPair();
    }

    // The base runs first because it resets the launcher settings and the persistent paths; a
    // public key set before it would be wiped.
    void SetUp() override
    {
        LauncherFixture::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so the key pairs can be
        // dereferenced below and in the tests without another check.
        ASSERT_TRUE(s_keys && s_otherKeys);
        // Both splash names are provided because the platform number decides which one Main asks
        // for.
        seams.bundles[std::string(Morrow::Main::SPLASH_BUNDLE)] = {
            { "SplashBG", TemplateJson("SplashBG") }, { "PelicanSplashBG", TemplateJson("PelicanSplashBG") } };
        auto& code = seams.bundles[std::string(Morrow::Main::CODE_BUNDLE)];
        code[ModuleAsset()] = MODULE_IMAGE;
        // The signature covers the exact image bytes, so a test that changes either asset
        // afterwards gets BAD_SIGNATURE.
        code[SignatureAsset()] = Signed(MODULE_IMAGE, s_keys->privatePem);
        seams.Install();
        Morrow::LauncherSettings::Current().modulePublicKey = s_keys->publicPem;
        // The lambda defers the registration until the runtime loads the module, so the switches
        // count as they stand at that moment.
        runtime.AddModule(ModuleName(), [this] { return RegisterModuleTypes(); });
        Platform::HotCode::SetRuntime(&runtime);
    }

    // Plays the module's entry point: it registers the types the launcher looks up by name and
    // answers the module status code.
    int RegisterModuleTypes()
    {
        using Platform::TypeRegistry;
        if (registerBase) {
            auto base = TypeRegistry::Register<ManagerBase>("Morrow.GameManagerBase");
            // A base type without the property is a different case from no base type: the first
            // completes the hand-over with no manager, the second fails with MISSING_BASE_TYPE.
            if (instance)
                base.StaticProperty("Instance", *instance);
        }
        if (registerManagerType) {
            // The base can be named only if it was registered. Without it the manager type still
            // exists, so the hand-over gets past the type lookup and fails on the base.
            if (registerBase)
                TypeRegistry::Register<ManagerType, ManagerBase>("Morrow.GameManager");
            else
                TypeRegistry::Register<ManagerType>("Morrow.GameManager");
        }
        return MORROW_MODULE_OK;
    }

    // Creates Main and completes the update flow once.
    Morrow::Main* HandOver()
    {
        Morrow::Main* main = CreateMain();
        // Lets the scheduled version check run before the completion arrives. No manager is held
        // yet, so this frame adds no Tick to its record.
        Frame();
        main->OnUpdated(false);
        return main;
    }

    // Creates Main and completes the update flow once; the hand-over must fail. Answers why.
    HandOverError HandOverFails()
    {
        Morrow::Main* main = CreateMain();
        Frame();
        // OnUpdated must swallow the failure and keep it for HandOverFailure(), leaving Main not
        // updated and without a manager.
        EXPECT_NO_THROW(main->OnUpdated(false)) << "a failed hand-over is the player's question, not an exception";
        EXPECT_FALSE(main->IsUpdated);
        EXPECT_EQ(main->GameManager(), nullptr);
        const Morrow::HandOverException* failure = main->HandOverFailure();
        // A function that returns a value cannot use ASSERT, so the failure is recorded by hand.
        // The code returned after it is a filler; the test fails even where the caller expects
        // that very code.
        if (!failure) {
            ADD_FAILURE() << "the hand-over did not fail";
            return HandOverError::MISSING_CODE_ASSET;
        }
        // The cause is on the Launcher log at error level, once.
        int errors = 0;
        // The whole message is compared, so an earlier failure with the same cause would be
        // counted too. Callers that loop over cases clear the console first.
        for (const Platform::LogMessage& m : Platform::Console::Recent())
            if (m.type == Platform::LogType::Error && m.message == std::string("[Launcher] ") + failure->what())
                ++errors;
        EXPECT_EQ(errors, 1) << failure->what();
        return failure->code();
    }
};

// ------------------------------------------------------------------ creation

TEST_F(Main, CreationInstallsManagersOnItsObjectInOrder)
{
    // Creation runs inside AddComponent, so everything below holds before a single frame has been
    // stepped.
    Morrow::Main* main = CreateMain();
    Platform::GameObject& host = main->GetGameObject();

    EXPECT_EQ(Morrow::Main::Instance.Get(), main);
    EXPECT_TRUE(Morrow::Main::IsGaming());
    EXPECT_FALSE(main->IsUpdated);
    ASSERT_NE(Basalt::ApplicationMgr::Get(), nullptr);
    EXPECT_EQ(&Basalt::ApplicationMgr::Get()->GetGameObject(), &host);
    auto components = host.Components();
    // Guards the indexes below. Main at 1 and the ApplicationMgr at 2 show that the manager was
    // added behind Main on the same object, during Main's creation.
    ASSERT_GE(components.size(), 3u);
    EXPECT_EQ(components[1].get(), main);
    EXPECT_EQ(components[2].get(), Basalt::ApplicationMgr::Get());
    // In bundle mode the hooks just record the call, so this checks the order of installation and
    // not what the managers do.
    EXPECT_THAT(seams.calls, ElementsAre("addAssetLoader", "addSceneManager", "addUpdateManager"));
    EXPECT_THAT(seams.hosts, ElementsAre(&host, &host, &host));
    EXPECT_TRUE(host.SurvivesSceneLoad());
    EXPECT_EQ(Platform::Application::TargetFrameRate(), 60);
    EXPECT_EQ(Platform::Application::VSyncCount(), 0);
}

// The width is 1080 times the screen's aspect: 1280 x 720 gives 1080 * 1280 / 720 = 1920, portrait
// 1080 x 2400 gives 486, and 1001 x 1000 gives 1081.08, which becomes 1081.
TEST_F(Main, RenderResolutionIs1080LinesAtTheScreensAspect)
{
    struct Case {
        int screenWidth, screenHeight, renderWidth;
    };
    for (Case c : { Case { 2400, 1080, 2400 }, Case { 2340, 1080, 2340 }, Case { 1280, 720, 1920 }, Case { 2560, 1440, 1920 },
             Case { 1080, 2400, 486 }, Case { 1001, 1000, 1081 } }) {
        // Starts from a windowed 1 x 1 so that a result left by the case before cannot pass; two
        // neighbouring cases both expect 1920 and all of them expect full screen.
        Platform::Application::SetResolution(1, 1, false);
        // The screen size has to be in place before Main is created, since the resolution is
        // worked out during creation.
        Platform::Device::Set({ .screenWidth = c.screenWidth, .screenHeight = c.screenHeight });
        CreateMain();
        EXPECT_EQ(Platform::Application::RenderWidth(), c.renderWidth) << c.screenWidth << " x " << c.screenHeight;
        EXPECT_EQ(Platform::Application::RenderHeight(), 1080);
        EXPECT_TRUE(Platform::Application::FullScreen());
    }
}

TEST_F(Main, SceneFieldsActivateTheBackgroundAndParentTheSplash)
{
    // The document names Main by its type string, so the type must be registered before the scene
    // is loaded.
    RegisterLauncherTypes();
    struct Layout {
        const char* what;
        const char* background; // the ImgBG object of the document
    };
    const std::vector<Layout> layouts = {
        { "below a later root", R"({ "id": 2, "name": "ImgBG", "parent": 4, "active": false })" },
        // The scene loader used to apply this root's own flag after Main had activated it.
        { "a later root of its own", R"({ "id": 2, "name": "ImgBG", "active": false })" },
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // Main's object comes first and refers to objects listed after it. ImgBG is stored
        // inactive, so it can end up active only if Main activated it and nothing in the loading
        // undid that.
        auto scene = Platform::ObjectTemplate::Parse(std::string(R"({ "objects": [
            { "id": 1, "name": "Launcher", "components": [
                { "type": "Morrow.Main", "fields": { "goImgBG": { "ref": 2 }, "tfSplashRoot": { "ref": 3 } } } ] },
            { "id": 4, "name": "UIRoot" }, )") + layout.background + R"(,
            { "id": 3, "name": "SplashRoot", "parent": 4 } ] })");
        ASSERT_TRUE(scene);
        Platform::LoadScene(*scene);
        Morrow::Main* main = Morrow::Main::Instance.Get();
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->goImgBG.Get(), nullptr);
        EXPECT_TRUE(main->goImgBG->ActiveSelf());
        EXPECT_TRUE(main->goImgBG->ActiveInHierarchy());
        // Checked again after a frame, so that a flag applied late by the loader would show.
        Frame();
        EXPECT_TRUE(main->goImgBG->ActiveInHierarchy()) << "still after the first frame";
        Platform::GameObject* splashRoot = Platform::GameObject::Find("SplashRoot");
        ASSERT_NE(main->Splash(), nullptr);
        ASSERT_NE(splashRoot, nullptr);
        // The splash is created by Main, and the tfSplashRoot field of the document decides its
        // parent.
        EXPECT_EQ(main->Splash()->GetTransform().Parent(), &splashRoot->GetTransform());
        Platform::DestroyImmediate(&main->GetGameObject()); // it survives scene loads
        // The lookups through Main::Instance and Find("SplashRoot") must meet the next layout's
        // objects, not leftovers of this one.
        engine->BeginSingleScene();
    }
}

// ------------------------------------------------------------------ splash

TEST_F(Main, SplashByPlatformIsRemovedAfterItsGameTime)
{
    struct Case {
        int32_t platform;
        const char* name;
        int framesToRemoval; // of 0.25 s
    };
    // 24 frames of 0.25 s are 6 s and 12 frames are 3 s. A quarter second is exact in binary, so
    // the sums carry no rounding error and the removal can be pinned to one frame.
    for (Case c : { Case { 3, "PelicanSplashBG", 24 }, Case { 0, "SplashBG", 12 }, Case { 1, "SplashBG", 12 } }) {
        // Set before creation, because Main reads the platform and picks its splash then.
        seams.platform = c.platform;
        Morrow::Main* main = CreateMain();
        // The Ref turns false once the object is destroyed, so it can still be asked after the
        // removal; a raw pointer could not.
        Platform::Ref<Platform::GameObject> splash = main->Splash();
        ASSERT_TRUE(splash) << c.platform;
        EXPECT_EQ(splash->Name(), c.name);
        // Stops one frame short, for instance at 23 * 0.25 = 5.75 s of 6 s, so that the next frame
        // is the one that must remove the splash.
        Frames(c.framesToRemoval - 1, 0.25);
        EXPECT_TRUE(splash) << "removed early for platform " << c.platform;
        Frame(0.25);
        EXPECT_FALSE(splash) << "not removed for platform " << c.platform;
        EXPECT_EQ(main->Splash(), nullptr);
        Platform::DestroyImmediate(&main->GetGameObject());
    }
}

TEST_F(Main, SplashRemovalWaitsForGameTimeNotRealTime)
{
    Morrow::Main* main = CreateMain();
    Platform::Ref<Platform::GameObject> splash = main->Splash();
    Platform::Time::SetTimeScale(0);
    // Ten seconds of real time pass, more than the longest splash lasts, but at scale 0 no game
    // time does.
    Frames(40, 0.25);
    EXPECT_TRUE(splash);
    Platform::Time::SetTimeScale(2);
    // At scale 2, twelve frames of 0.25 s make 6 s of game time, the full span of the
    // PelicanSplashBG that the record's default platform selects.
    Frames(12, 0.25);
    EXPECT_FALSE(splash);
}

TEST_F(Main, MissingSplashIsReportedAndStartUpGoesOn)
{
    // Erasing the bundle after SetUp is enough, because the hook looks it up when Main asks for
    // the splash.
    seams.bundles.erase(std::string(Morrow::Main::SPLASH_BUNDLE));
    Morrow::Main* main = CreateMain();
    EXPECT_EQ(main->Splash(), nullptr);
    EXPECT_THAT(ConsoleLines("[Launcher] Main.Awake() - Splash"),
        ElementsAre(HasSubstr("\"PelicanSplashBG\" is missing from \"panel_f94f2fa017ea25f489ef4611a61120ce.bundle\"")));
    // The version check must still come on the next frame, so a missing picture does not hold up
    // the start.
    Frame();
    EXPECT_EQ(seams.startChecks, 1);
}

TEST_F(Main, BeforeSplashScreenStopsTheEngineSplash)
{
    Morrow::Main::RegisterSplashHook();
    Morrow::Main::RegisterSplashHook(); // twice is still one subscription
    // Shows that registering alone changes nothing; the splash stops when the engine runs its
    // before-splash step. No Main exists here, so the hook must work without one.
    EXPECT_TRUE(Platform::Application::IsSplashShowing());
    Platform::Application::RunBeforeSplashScreen();
    EXPECT_FALSE(Platform::Application::IsSplashShowing());
}

// ------------------------------------------------------------------ version check

TEST_F(Main, VersionCheckRunsOnTheNextFrameOnce)
{
    CreateMain();
    // Creation schedules the check but must not run it; it waits for the first frame.
    EXPECT_EQ(seams.startChecks, 0);
    Frame();
    EXPECT_EQ(seams.startChecks, 1);
    Frames(5);
    EXPECT_EQ(seams.startChecks, 1);
}

TEST_F(Main, VersionCheckCallbackIsOneObjectSoAPendingOneIsNotScheduledTwice)
{
    CreateMain();
    auto* app = Basalt::ApplicationMgr::Get();
    // The callback is found by its name in the scheduler's pending list, which must be read before
    // a frame runs and uses the entry up.
    auto pending = app->GetScheduler().Pending();
    auto it = std::find_if(pending.begin(), pending.end(), [](auto* e) { return e->m_callback.Name() == "Main.StartCheck"; });
    ASSERT_NE(it, pending.end());
    // A copy, so that it can be offered to the scheduler again after the pending entry has run.
    const Basalt::ScheduledCallback callback = (*it)->m_callback;
    // The scheduler answers false for a callback that is already pending, and the check below
    // confirms that one frame runs it once.
    EXPECT_FALSE(app->ScheduleNextFrame(callback));
    Frame();
    EXPECT_EQ(seams.startChecks, 1);

    // A second Main makes no new callback object: while its check is pending, the first
    // Main's copy is refused by the same scheduler.
    Morrow::Main* second = CreateMain("Second");
    // The second Main has put its own ApplicationMgr in place, so the refusal below comes from a
    // different scheduler. It refuses because both Mains use the same callback object, not because
    // it saw this copy before.
    ASSERT_EQ(&Basalt::ApplicationMgr::Get()->GetGameObject(), &second->GetGameObject());
    EXPECT_FALSE(Basalt::ApplicationMgr::Get()->ScheduleNextFrame(callback));
    Frame();
    EXPECT_EQ(seams.startChecks, 2);
    // Once the check has run, the same callback is accepted again; the refusal holds just while
    // one is pending.
    EXPECT_TRUE(Basalt::ApplicationMgr::Get()->ScheduleNextFrame(callback));
}

// ------------------------------------------------------------------ hand-over

TEST_F(Main, FirstHandOverLoadsTheCheckedModuleAndStartsTheManager)
{
    Morrow::Main* main = HandOver();

    EXPECT_TRUE(main->IsUpdated);
    EXPECT_EQ(main->GameManager(), &manager);
    EXPECT_THAT(manager.calls, ElementsAre("Init", "GotoNextPhase"));
    EXPECT_EQ(seams.userAgreementDestroyed, 1);
    // Guards the index below. The image is compared byte for byte, since what is loaded must be
    // exactly what the signature was checked against.
    ASSERT_EQ(runtime.LoadModuleCalls().size(), 1u);
    EXPECT_EQ(runtime.LoadModuleCalls()[0].name, ModuleName());
    EXPECT_EQ(std::string(runtime.LoadModuleCalls()[0].image.begin(), runtime.LoadModuleCalls()[0].image.end()), MODULE_IMAGE);
    EXPECT_EQ(seams.Count("clearCache assembly.bundle false"), 1);
    // The code bundle is released as the last recorded seam call, after its assets have been read.
    EXPECT_EQ(seams.calls.back(), "clearCache assembly.bundle false");
}

TEST_F(Main, MetadataOfPresentModulesIsRegisteredInSuperSetModeAndLogged)
{
    const auto& names = Platform::HotCodeSettings::AOT_METADATA_MODULES;
    // Guards names[20] below. Three of the 21 modules are put into the bundle; the other 18 are
    // absent and must be passed over without a call or a log line.
    ASSERT_EQ(names.size(), 21u);
    auto& code = seams.bundles[std::string(Morrow::Main::CODE_BUNDLE)];
    const std::string first(names[0]), fifth(names[4]), last(names[20]);
    // One image for each outcome: a header that names its module gives OK, bytes without the
    // header give BAD_IMAGE_HEADER, and the last is well formed but its result is forced.
    code[first] = "MORROW-METADATA 1 " + first + "\npayload";
    code[fifth] = "not a metadata image";
    code[last] = "MORROW-METADATA 1 " + last + "\n";
    runtime.ForceMetadataResult(last, Platform::HotCodeResult::UNSUPPORTED_MODE);

    HandOver();

    EXPECT_THAT(ConsoleLines("LoadMetadataForAOTAssembly1:"),
        ElementsAre("LoadMetadataForAOTAssembly1:" + first + ". mode:SuperSet ret:OK",
            "LoadMetadataForAOTAssembly1:" + fifth + ". mode:SuperSet ret:BAD_IMAGE_HEADER",
            "LoadMetadataForAOTAssembly1:" + last + ". mode:SuperSet ret:UNSUPPORTED_MODE"));
    ASSERT_EQ(runtime.MetadataCalls().size(), 3u);
    for (const auto& call : runtime.MetadataCalls())
        EXPECT_EQ(call.mode, Platform::HomologousImageMode::SuperSet);
    EXPECT_THAT(manager.calls, ElementsAre("Init", "GotoNextPhase")); // failures did not stop the hand-over
}

TEST_F(Main, LaterCompletionOnlySignalsTheManager)
{
    struct Case {
        bool hasUpdateAssembly;
        const char* signal;
    };
    for (Case c : { Case { true, "RestartApp" }, Case { false, "GotoNextPhase" } }) {
        // One manager serves both cases, so its record is emptied to let the sequence below start
        // at Init.
        manager.calls.clear();
        const size_t loadsBefore = runtime.LoadModuleCalls().size();
        Morrow::Main* main = CreateMain();
        // The first completion performs the hand-over, giving Init and GotoNextPhase. The second
        // one just signals, and its flag chooses the signal: true means RestartApp, false means
        // GotoNextPhase.
        main->OnUpdated(false);
        main->OnUpdated(c.hasUpdateAssembly);
        EXPECT_THAT(manager.Signals(), ElementsAre("Init", "GotoNextPhase", c.signal)) << c.signal;
        EXPECT_LE(runtime.LoadModuleCalls().size(), loadsBefore + 1) << "the module was loaded again";
        // Destroying Main makes it call DeInit on the shared manager, which would otherwise stay
        // in the record.
        Platform::DestroyImmediate(&main->GetGameObject());
        manager.calls.clear();
    }
    // One load across both Mains: the second finds the module already loaded and still performs
    // its own hand-over.
    EXPECT_EQ(runtime.LoadModuleCalls().size(), 1u);
    EXPECT_EQ(seams.userAgreementDestroyed, 2); // once per Main's first hand-over
}

TEST_F(Main, FramesAreForwardedOnlyWhileAManagerIsHeld)
{
    // With steps of 1/64 s and frames of 1/16 s, a frame holds four physics steps, so four frames
    // give 16. Powers of two are exact, so no step slips into a neighbouring frame.
    Platform::Time::SetFixedDeltaTime(1.0f / 64);
    Morrow::Main* main = CreateMain();
    Frames(3, 1.0 / 16);
    EXPECT_TRUE(manager.calls.empty());

    main->OnUpdated(false);
    // Drops Init and GotoNextPhase, so that the counts below cover just the forwarded frames.
    manager.calls.clear();
    Frames(4, 1.0 / 16);
    EXPECT_EQ(manager.Count("Tick"), 4);
    EXPECT_EQ(manager.Count("LateTick"), 4);
    EXPECT_EQ(manager.Count("PhysicsTick"), 16);
    // The last frame: its four physics steps, then Tick, then LateTick.
    EXPECT_THAT(std::vector<std::string>(manager.calls.end() - 6, manager.calls.end()),
        ElementsAre("PhysicsTick", "PhysicsTick", "PhysicsTick", "PhysicsTick", "Tick", "LateTick"));

    main->CheckLoading();
    EXPECT_THAT(manager.Signals(), ElementsAre("CheckLoading"));
}

TEST_F(Main, LowMemoryIsReceivedByNameAndForwarded)
{
    // The engine finds the receiver of the low-memory signal by name, so the launcher's types must
    // be registered before it is sent.
    RegisterLauncherTypes();
    HandOver();
    engine->NotifyLowMemory();
    EXPECT_EQ(manager.Count("OnLowMemory"), 1);
}

TEST_F(Main, DestroyCallsDeInitOnceAndEndsGaming)
{
    Morrow::Main* main = HandOver();
    Platform::Destroy(&main->GetGameObject());
    EXPECT_TRUE(Morrow::Main::IsGaming()); // destruction is carried out at the end of the frame
    // Main is still alive during this frame and forwards it once before its object is destroyed at
    // the end; that is the single Tick counted below.
    Frame();
    EXPECT_FALSE(Morrow::Main::IsGaming());
    EXPECT_EQ(Morrow::Main::Instance.Get(), nullptr);
    EXPECT_EQ(manager.Count("DeInit"), 1);
    Frames(2);
    // Shutting the engine down after Main has gone must not bring a second DeInit. The reset in
    // TearDown then finds an empty optional and does nothing.
    engine.reset();
    EXPECT_EQ(manager.Count("DeInit"), 1);
    EXPECT_EQ(manager.Count("Tick"), 1); // the frame of the hand-over, none after destruction
}

TEST_F(Main, EngineShutdownDeInitsTheManager)
{
    HandOver();
    // Here nobody destroys Main beforehand, so the shutdown itself has to lead to DeInit.
    engine.reset();
    EXPECT_FALSE(Morrow::Main::IsGaming());
    EXPECT_EQ(manager.Count("DeInit"), 1);
}

TEST_F(Main, ManagerThatIsAnEngineObjectCountsAsNoneOnceDestroyed)
{
    Platform::GameObject* go = Platform::GameObject::Create("GameManager");
    auto* objectManager = go->AddComponent<ObjectManager>();
    // The manager is handed over as a Platform::Object, so the launcher has to find the
    // game-manager interface on the object itself. The getter is replaced before the hand-over
    // because the module registers it on loading.
    instance = [objectManager] { return std::any(static_cast<Platform::Object*>(objectManager)); };
    Morrow::Main* main = HandOver();
    EXPECT_EQ(main->GameManager(), objectManager);
    EXPECT_THAT(objectManager->Signals(), ElementsAre("Init", "GotoNextPhase"));
    Platform::DestroyImmediate(go);
    // Main still holds the reference, but a destroyed engine object must read as no manager, or
    // the next frame would call into freed memory.
    EXPECT_EQ(main->GameManager(), nullptr);
    Frame(); // nothing forwarded to the freed object
}

TEST_F(Main, NoManagerLeavesFramesUnforwardedButMarksTheHandOverDone)
{
    struct Case {
        const char* what;
        std::optional<std::function<std::any()>> instance;
    };
    // Five ways to have no manager. Unlike an Instance of a wrong type, none of them is a failure:
    // Main counts as updated, logs one line and forwards nothing.
    const std::vector<Case> cases = {
        { "no Instance property", std::nullopt },
        { "an empty value", [] { return std::any(); } },
        { "a null game manager", [] { return std::any(static_cast<Morrow::IGameManager*>(nullptr)); } },
        { "a null engine object", [] { return std::any(static_cast<Platform::Object*>(nullptr)); } },
        { "nullptr", [] { return std::any(nullptr); } },
    };
    for (const Case& c : cases) {
        // Types registered for the case before would still answer the lookups, so they go before
        // the next module is loaded.
        Platform::TypeRegistry::UnregisterModule(ModuleName());
        // A runtime per case, because a loaded module is not loaded again. It lives for one pass
        // of the loop, so the fixture's own runtime is put back afterwards.
        Platform::ScriptedHotCodeRuntime fresh;
        fresh.AddModule(ModuleName(), [this] { return RegisterModuleTypes(); });
        Platform::HotCode::SetRuntime(&fresh);
        instance = c.instance;
        Platform::Console::ClearRecent();

        Morrow::Main* main = CreateMain();
        EXPECT_NO_THROW(main->OnUpdated(false)) << c.what;
        EXPECT_TRUE(main->IsUpdated) << c.what;
        EXPECT_EQ(main->GameManager(), nullptr) << c.what;
        EXPECT_EQ(ConsoleLines("[Launcher] Main.OnUpdated() - \"Morrow.GameManagerBase").size(), 1u) << c.what;
        Frames(3);
        // A later completion does not load the module a second time.
        EXPECT_NO_THROW(main->OnUpdated(true)) << c.what;
        EXPECT_EQ(fresh.LoadModuleCalls().size(), 1u) << c.what;
        Platform::DestroyImmediate(&main->GetGameObject());
        EXPECT_TRUE(manager.calls.empty()) << c.what;
    }
    Platform::HotCode::SetRuntime(&runtime);
}

TEST_F(Main, HandOverFailuresAreNamedAndLoggedOnce)
{
    auto& code = seams.bundles[std::string(Morrow::Main::CODE_BUNDLE)];
    // Untouched copies, taken before any case damages the assets; the loop restores them for each
    // case.
    const std::string module = code[ModuleAsset()];
    const std::string signature = code[SignatureAsset()];
    struct Case {
        const char* what;
        HandOverError expected;
        std::function<void()> arrange;
        bool moduleRuns; // the runtime was asked to load the module
    };
    // The last column divides the cases. A missing asset, signature or key, or a signature that
    // does not match, must stop the hand-over before the runtime is asked to load anything. The
    // remaining failures can show only once the module has been handed to the runtime.
    const std::vector<Case> cases = {
        { "no module asset", HandOverError::MISSING_CODE_ASSET, [&] { code.erase(ModuleAsset()); }, false },
        { "no signature asset", HandOverError::MISSING_SIGNATURE, [&] { code.erase(SignatureAsset()); }, false },
        { "an empty signature", HandOverError::MISSING_SIGNATURE, [&] { code[SignatureAsset()] = ""; }, false },
        { "a truncated signature", HandOverError::BAD_SIGNATURE, [&] { code[SignatureAsset()] = signature.substr(0, 63); }, false },
        { "a signature by another key", HandOverError::BAD_SIGNATURE,
            [&] { code[SignatureAsset()] = Signed(module, s_otherKeys->privatePem); }, false },
        { "changed module bytes", HandOverError::BAD_SIGNATURE, [&] { code[ModuleAsset()] = module + "!"; }, false },
        { "no public key", HandOverError::NO_PUBLIC_KEY, [] { Morrow::LauncherSettings::Current().modulePublicKey.clear(); }, false },
        { "an unusable public key", HandOverError::NO_PUBLIC_KEY,
            [] { Morrow::LauncherSettings::Current().modulePublicKey = "not a key"; }, false },
        { "a module the runtime refuses", HandOverError::MODULE_LOAD_FAILED,
            [&] { runtime.AddModule(ModuleName(), [] { return MORROW_MODULE_FAILED; }); }, true },
        { "no game manager type", HandOverError::MISSING_GAME_MANAGER_TYPE, [&] { registerManagerType = false; }, true },
        { "a game manager type of another module", HandOverError::MISSING_GAME_MANAGER_TYPE,
            [&] {
                // The name exists, but under the module "Other". The launcher must look for the
                // type in the module it loaded, so this counts as missing.
                registerManagerType = false;
                Platform::TypeRegistry::SetRegisteringModule("Other");
                Platform::TypeRegistry::Register<ManagerType>("Morrow.GameManager");
                Platform::TypeRegistry::SetRegisteringModule("");
            },
            true },
        { "no base type", HandOverError::MISSING_BASE_TYPE, [&] { registerBase = false; }, true },
        { "an Instance of another type", HandOverError::NOT_A_GAME_MANAGER, [&] { instance = [] { return std::any(42); }; }, true },
        { "an engine object that is no manager", HandOverError::NOT_A_GAME_MANAGER,
            [&] {
                auto* other = Platform::GameObject::Create("Other")->AddComponent<NotAManager>();
                instance = [other] { return std::any(static_cast<Platform::Object*>(other)); };
            },
            true },
    };
    for (const Case& c : cases) {
        // Everything a case may have changed is put back first and arrange() comes last, so each
        // case has exactly one thing wrong.
        code[ModuleAsset()] = module;
        code[SignatureAsset()] = signature;
        Morrow::LauncherSettings::Current().modulePublicKey = s_keys->publicPem;
        registerManagerType = registerBase = true;
        instance = [this] { return std::any(static_cast<Morrow::IGameManager*>(&manager)); };
        Platform::TypeRegistry::UnregisterModule(ModuleName());
        Platform::TypeRegistry::UnregisterModule("Other");
        // Assigned in place: the hot-code layer keeps pointing at the same object, while the
        // modules and recorded calls of the case before are gone.
        runtime = Platform::ScriptedHotCodeRuntime();
        runtime.AddModule(ModuleName(), [this] { return RegisterModuleTypes(); });
        seams.calls.clear();
        // HandOverFails counts matching error lines, and several cases end with the same error
        // code, so older lines must not remain.
        Platform::Console::ClearRecent();
        c.arrange();

        EXPECT_EQ(HandOverFails(), c.expected) << c.what;
        EXPECT_EQ(runtime.LoadModuleCalls().size(), c.moduleRuns ? 1u : 0u) << c.what;
        // The code bundle leaves the cache however the hand-over ends.
        EXPECT_EQ(seams.Count("clearCache assembly.bundle false"), 1) << c.what;
        EXPECT_TRUE(manager.calls.empty()) << c.what;
        Platform::DestroyImmediate(&Morrow::Main::Instance->GetGameObject());
    }
    // The common TearDown does not unregister this module, so its type would stay in the registry
    // for later tests.
    Platform::TypeRegistry::UnregisterModule("Other");
}

// The loading screen's confirm box, as the first scene carries it.
constexpr const char* LOADING_SCREEN = R"({ "objects": [
    { "id": 1, "name": "SceneLoading", "components": [
        { "type": "Morrow.SceneLoading", "fields": { "m_confirmBox": { "ref": 201 } } } ] },
    { "id": 2, "name": "ConfirmBox", "parent": 1, "active": false, "components": [
        { "type": "Morrow.LoadingConfirmBox", "id": 201, "fields": {
            "m_confirmInfoLb": { "ref": 202 }, "m_BtnMid": { "ref": 301 }, "m_labMid": { "ref": 302 },
            "m_confirmBtn": { "ref": 401 }, "m_cancelBtn": { "ref": 501 } } },
        { "type": "Platform.Ui.Text", "id": 202 } ] },
    { "id": 3, "name": "Mid", "parent": 2, "components": [ { "type": "Platform.Ui.Button", "id": 301 }, { "type": "Platform.Ui.Text", "id": 302 } ] },
    { "id": 4, "name": "Confirm", "parent": 2, "components": [ { "type": "Platform.Ui.Button", "id": 401 } ] },
    { "id": 5, "name": "Cancel", "parent": 2, "components": [ { "type": "Platform.Ui.Button", "id": 501 } ] } ] })";

// Adds the loading screen's confirm box and a place for a downloaded code bundle, which the
// player's choice after a failed hand-over depends on.
class MainHandOverFailure : public Main {
protected:
    // Owned by the scene, so it is valid until TearDown resets the engine.
    Morrow::LoadingConfirmBox* box = nullptr;

    void SetUp() override
    {
        Main::SetUp();
        // A phone, so the cache folder (and the downloaded code bundle) lies in the temporary
        // persistent folder; the shipped files of an iPhone are plain files below streaming assets.
        Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::IPhonePlayer);
        // The platform is changed first; platform settings, preferences and model are then renewed
        // so that nothing kept from an earlier test decides the result.
        Basalt::PlatformSettings::ResetForTests();
        Platform::Preferences::Reload();
        Singleton<Morrow::PlatformModel>::Instance() = Morrow::PlatformModel();
        // The screen document names these types, so they must be registered before it is
        // instantiated.
        Platform::Ui::RegisterTypes();
        Morrow::RegisterLauncherUiTypes();
        auto screen = Platform::ObjectTemplate::Parse(LOADING_SCREEN);
        ASSERT_TRUE(screen);
        screen->Instantiate();
        ASSERT_NE(Morrow::SceneLoading::Instance.Get(), nullptr);
        box = Morrow::SceneLoading::Instance->m_confirmBox.Get();
        ASSERT_NE(box, nullptr);
        // The tests create and delete a file at this path, so SetUp stops if it does not lie in
        // the temporary folder.
        ASSERT_TRUE(Morrow::Main::UpdatedCodeBundlePath().starts_with(temp.Str())) << Morrow::Main::UpdatedCodeBundlePath();
    }
    void TearDown() override
    {
        // The base goes first because it destroys the engine and its objects; the process-wide
        // state is reset once they are gone.
        Main::TearDown();
        Basalt::PlatformSettings::ResetForTests();
        Singleton<Morrow::PlatformModel>::Instance() = Morrow::PlatformModel();
        Basalt::GameStrings::ResetForTests();
    }

    static void PlaceDownloadedCopy()
    {
        // Just the presence of this file matters: the bundle contents come from the in-memory
        // record, so the text written is arbitrary. The folders are made first because opening the
        // stream would not create them.
        const std::filesystem::path copy = Morrow::Main::UpdatedCodeBundlePath();
        std::filesystem::create_directories(copy.parent_path());
        std::ofstream(copy) << "a downloaded code bundle";
    }
    static bool DownloadedCopyThere() { return std::filesystem::exists(Morrow::Main::UpdatedCodeBundlePath()); }
    // The box starts inactive and the button sits below it, so this is true only when the box is
    // showing as well.
    bool MidShown() const { return box->m_BtnMid && box->m_BtnMid->GetGameObject().ActiveInHierarchy(); }
    std::string Text() const { return box->m_confirmInfoLb->text; }
    std::string MidLabel() const { return box->m_labMid->text; }
    static std::string S(std::string_view key) { return Basalt::GameStrings::Get(key); }
};

TEST_F(MainHandOverFailure, RetryIsOfferedOnlyWhereAnotherDownloadCouldMendIt)
{
    auto& code = seams.bundles[std::string(Morrow::Main::CODE_BUNDLE)];
    struct Case {
        const char* what;
        bool downloadedCopy;
        std::function<void()> arrange;
        HandOverError expected;
        bool retry;
    };
    // Retry needs both a downloaded copy and a fault that lies in its contents. The shipped bundle
    // has no copy to replace, a missing public key would fail any download alike, and in the last
    // case the module has already been loaded.
    const std::vector<Case> cases = {
        { "changed bytes in a downloaded bundle", true, [&] { code[ModuleAsset()] += "!"; }, HandOverError::BAD_SIGNATURE, true },
        { "a downloaded bundle without its module", true, [&] { code.erase(ModuleAsset()); }, HandOverError::MISSING_CODE_ASSET, true },
        { "changed bytes in the shipped bundle", false, [&] { code[ModuleAsset()] += "!"; }, HandOverError::BAD_SIGNATURE, false },
        { "no public key to check a downloaded bundle with", true,
            [] { Morrow::LauncherSettings::Current().modulePublicKey.clear(); }, HandOverError::NO_PUBLIC_KEY, false },
        { "a downloaded module loaded without a manager type", true, [&] { registerManagerType = false; },
            HandOverError::MISSING_GAME_MANAGER_TYPE, false },
    };
    const std::string module = code[ModuleAsset()];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        code[ModuleAsset()] = module;
        Morrow::LauncherSettings::Current().modulePublicKey = s_keys->publicPem;
        registerManagerType = true;
        Platform::TypeRegistry::UnregisterModule(ModuleName());
        runtime = Platform::ScriptedHotCodeRuntime();
        runtime.AddModule(ModuleName(), [this] { return RegisterModuleTypes(); });
        // Removing a file that is not there is no error, so this also works for the first case and
        // after a case without a copy.
        std::filesystem::remove(Morrow::Main::UpdatedCodeBundlePath());
        if (c.downloadedCopy)
            PlaceDownloadedCopy();
        c.arrange();
        Platform::Console::ClearRecent();

        EXPECT_EQ(HandOverFails(), c.expected);
        Morrow::Main* main = Morrow::Main::Instance.Get();
        EXPECT_EQ(main->HandOverRetryOffered(), c.retry);
        EXPECT_TRUE(box->IsVisible());
        EXPECT_TRUE(MidShown());
        EXPECT_EQ(Text(), S(c.retry ? "UPDATE_START_FAILED" : "UPDATE_START_FAILED_EXIT"));
        EXPECT_EQ(MidLabel(), S(c.retry ? "UPDATE_BTN_RETRY" : "UPDATE_BTN_EXIT"));
        EXPECT_EQ(DownloadedCopyThere(), c.downloadedCopy) << "nothing is removed before the player answers";
        Platform::DestroyImmediate(&main->GetGameObject());
        // Nobody answers the question here, so the box is closed by hand; left open, it would
        // satisfy the visibility check of the next case.
        box->Visible(false);
    }
}

TEST_F(MainHandOverFailure, RetryFetchesTheFullPackageOnceAndExitQuits)
{
    auto& code = seams.bundles[std::string(Morrow::Main::CODE_BUNDLE)];
    const std::string module = code[ModuleAsset()];
    code[ModuleAsset()] = module + "!";
    PlaceDownloadedCopy();
    // A value other than 0, so that the reset made by Retry can be seen.
    Platform::Preferences::SetInt("ResVersion", 7);
    ASSERT_EQ(HandOverFails(), HandOverError::BAD_SIGNATURE);
    Morrow::Main* main = Morrow::Main::Instance.Get();
    const int checksBefore = seams.startChecks;

    // The click does its work at once: no frame is stepped before the checks below.
    ASSERT_TRUE(box->m_BtnMid->Click());
    EXPECT_FALSE(DownloadedCopyThere()) << "the damaged copy is gone";
    // The default of -1 tells a stored 0 from a key that was merely deleted.
    EXPECT_EQ(Platform::Preferences::GetInt("ResVersion", -1), 0) << "the next check fetches the full package";
    EXPECT_EQ(Singleton<Morrow::PlatformModel>::Instance().resVersion(), 0);
    EXPECT_EQ(seams.startChecks, checksBefore + 1);
    EXPECT_FALSE(box->IsVisible());
    EXPECT_FALSE(Platform::Application::IsQuitting());

    // The full package brought a bundle that fails as well: no second retry.
    PlaceDownloadedCopy();
    Platform::Console::ClearRecent();
    // The same Main goes through a second failure. The copy is there and the error is the same
    // kind, so the retry already used is what turns the offer into Exit.
    main->OnUpdated(false);
    ASSERT_NE(main->HandOverFailure(), nullptr);
    EXPECT_FALSE(main->HandOverRetryOffered());
    EXPECT_EQ(MidLabel(), S("UPDATE_BTN_EXIT"));
    ASSERT_TRUE(box->m_BtnMid->Click());
    EXPECT_TRUE(Platform::Application::IsQuitting());
    // Exit must not start another version check.
    EXPECT_EQ(seams.startChecks, checksBefore + 1);
    EXPECT_TRUE(DownloadedCopyThere()) << "Exit changes nothing on the device";

    // A later attempt that succeeds forgets the failure.
    code[ModuleAsset()] = module;
    // Neither earlier attempt got as far as loading the module, so this one can still load it and
    // start the manager.
    main->OnUpdated(false);
    EXPECT_EQ(main->HandOverFailure(), nullptr);
    EXPECT_TRUE(main->IsUpdated);
    EXPECT_EQ(main->GameManager(), &manager);
}

TEST_F(Main, PublicKeyComesFromTheShippedFileWhenNotSet)
{
    // With the setting empty, and the environment variable unset by the base SetUp, the shipped
    // file is the remaining source of the key.
    Morrow::LauncherSettings::Current().modulePublicKey.clear();
    // Written below the streaming-assets folder before Main is created, so it is there when the
    // hand-over looks for it.
    temp.Write("Data/" + std::string(Morrow::LauncherSettings::MODULE_PUBLIC_KEY_FILE_NAME), s_keys->publicPem);
    Morrow::Main* main = HandOver();
    EXPECT_EQ(main->GameManager(), &manager);
}

} // namespace
