#pragma once
// Main: the launcher's entry component, the first code that runs, and the hand-over to the game.
//
// Main lives on a scene object of the first scene (registered as "Morrow.Main"; its scene fields
// below are set there). The host registers the launcher's types and the splash hook, loads the
// first scene and runs frames:
//
//     Morrow::RegisterLauncherTypes();          // LauncherTypes.h; also Main::RegisterSplashHook()
//     Platform::LoadScene(*firstScene);         // Main is created with it
//     engine.Run();
//
// Creation, in this order:
//   1. Instance = this; IsUpdated = false; goImgBG is activated when set.
//   2. Added to Main's own scene object: the application manager, the asset loader, the scene
//      manager and the launcher update manager (the last three through LauncherServices.h).
//   3. Render resolution: RENDER_HEIGHT lines, the width keeping the screen's aspect (rounded to the
//      nearest pixel), full screen: 2400 x 1080 stays 2400 x 1080, 1280 x 720 renders 1920 x 1080.
//   4. Target frame rate TARGET_FRAME_RATE, vertical sync off.
//   5. The version check (the update manager's StartCheck) is scheduled for the next frame. Its
//      callback is made once for the process and kept, so scheduling it again while it is
//      pending is refused by the scheduler's duplicate rule.
//   6. The splash: PELICAN_SPLASH_NAME when the platform model's Platform is PELICAN_PLATFORM, else
//      SPLASH_NAME, an object template of SPLASH_BUNDLE loaded not persistent (the first scene
//      switch takes it out of the asset cache), instantiated under tfSplashRoot.
//   7. Its removal (OnSplashComplete) is scheduled after PELICAN_SPLASH_SECONDS or SPLASH_SECONDS
//      of game time.
//
// Hand-over: the update flow calls OnUpdated when it is done.
//   - First time: the user-agreement panel goes; supplementary metadata is registered
//     (LoadMetadataForAOTAssemblies); the game module and its signature are taken out of
//     CODE_BUNDLE; the signature is checked against the launcher's public key (LauncherSettings.h)
//     and only a module whose signature verifies is handed to the hot-code runtime; the code
//     bundle is cleared from the asset cache; the module's "Morrow.GameManager" type, its base type
//     and that base type's static property "Instance" give the game manager, which gets Init and
//     then GotoNextPhase; IsUpdated becomes true.
//   - Later times: RestartApp when the update brought a new code bundle, else GotoNextPhase. The
//     module is never loaded twice, also when the first hand-over found no manager.
// A missing code asset, a missing or bad signature, no public key, a module the runtime refuses,
// a missing "Morrow.GameManager" type or base type, and an "Instance" that is not a game manager
// end the hand-over after one error line with the cause on GameLog::Launcher (HandOverException.h
// names the causes; HandOverFailure() answers the last one); the code bundle is cleared from the
// cache either way. OnUpdated does not raise: the player gets the loading screen's confirm box
// with a game string of the "UPDATE" category (loaded when the version check has not yet):
//   - START_FAILED with the middle button BTN_RETRY, when the failing code bundle is the copy in
//     the update folder (UpdatedCodeBundlePath), the module is not held by the runtime, there
//     is a public key and this run has not retried yet (a full package that fails as well
//     would only fail again). Retry removes that copy (damaged, or not ours), stores resource version 0
//     and runs the version check again (LauncherServices startCheck), so the next attempt fetches
//     the full package and hands over anew; downloaded code is still checked before it runs.
//   - START_FAILED_EXIT with the middle button BTN_EXIT otherwise (the shipped bundle, no key, a
//     module already loaded, a retry that failed too): nothing another download could mend in
//     this run. Exit quits the
//     application; the host then reports HandOverFailure() (morrow exits with status 1).
// A missing "Instance" property or a none value leaves Main without a manager: frames are not
// forwarded, IsUpdated is still set.
//
// While a manager is held, every frame, physics step and late tick is forwarded (Tick,
// PhysicsTick, LateTick), and so are CheckLoading and the platform's low-memory message
// "OnLowMemory" (sent by name). Destroying Main clears Instance and calls DeInit once.
// Main thread only, except AsyncSkip (below).
#include "framework/app/Scheduler.h"
#include "launcher/HandOverException.h"
#include "launcher/IGameManager.h"
#include "platform/AudioClip.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Morrow {

class Main : public Platform::Component {
public:
    // The live entry component, or none (also once it was destroyed).
    static inline Platform::Ref<Main> Instance;

    // Scene fields, set in the first scene.
    Platform::Ref<Platform::AudioClip> btnAudioClip;  // a button-click sound; not read by the launcher
    Platform::Ref<Platform::GameObject> goImgBG;      // the background image, activated on creation
    // The scene object whose transform parents the splash (templates refer to scene objects,
    // not to their transforms). None: the splash goes to the scene root.
    Platform::Ref<Platform::GameObject> tfSplashRoot;

    // The layout the loading screen fits its background to.
    static constexpr Platform::Vector2 DesignResolution { 1920, 1080 };

    // False from creation until the first hand-over has run, even when it found no manager.
    // The touch effect plays only when it is true.
    bool IsUpdated = false;

    static constexpr std::string_view CODE_BUNDLE = "assembly.bundle";
    static constexpr std::string_view SPLASH_BUNDLE = "panel_f94f2fa017ea25f489ef4611a61120ce.bundle";
    static constexpr std::string_view SPLASH_NAME = "SplashBG";
    static constexpr std::string_view PELICAN_SPLASH_NAME = "PelicanSplashBG";
    static constexpr std::string_view GAME_MANAGER_TYPE = "Morrow.GameManager";
    static constexpr std::string_view GAME_MANAGER_PROPERTY = "Instance";
    static constexpr int32_t PELICAN_PLATFORM = 3;
    static constexpr float SPLASH_SECONDS = 3;
    static constexpr float PELICAN_SPLASH_SECONDS = 6;
    static constexpr int RENDER_HEIGHT = 1080;
    static constexpr int TARGET_FRAME_RATE = 60;
    // Game strings of the failure dialog (category STRING_CATEGORY).
    static constexpr std::string_view STRING_CATEGORY = "UPDATE";
    static constexpr std::string_view START_FAILED = "UPDATE_START_FAILED";
    static constexpr std::string_view START_FAILED_EXIT = "UPDATE_START_FAILED_EXIT";
    static constexpr std::string_view BTN_RETRY = "UPDATE_BTN_RETRY";
    static constexpr std::string_view BTN_EXIT = "UPDATE_BTN_EXIT";
    // The console line of each registered metadata image.
    static constexpr std::string_view METADATA_LOG_FORMAT = "LoadMetadataForAOTAssembly1:{0}. mode:{1} ret:{2}";

    // True while an entry component exists.
    static bool IsGaming();

    void OnUpdated(bool hasUpdateAssembly);
    void CheckLoading();
    void OnSplashComplete();

    // Stops the engine's own splash screen before it shows: runs AsyncSkip on a pool thread.
    static void BeforeSplashScreen();
    // Asks the engine to stop its splash screen now.
    static void AsyncSkip();
    // Subscribes BeforeSplashScreen to the engine's before-splash hook (once per process is enough;
    // again after Platform::Application::ResetForTests).
    static void RegisterSplashHook();

    // Registers every metadata image of HotCodeSettings::AOT_METADATA_MODULES found in the code
    // bundle, in SuperSet mode, writing METADATA_LOG_FORMAT to the console for each; missing names
    // are skipped without a message.
    static void LoadMetadataForAOTAssemblies();

    // The render width for a screen: RENDER_HEIGHT lines at the screen's aspect.
    static int RenderWidthFor(int screenWidth, int screenHeight);

    // The game manager held, or null (none found, or not handed over yet).
    IGameManager* GameManager() const;
    // Why the last first hand-over failed; null when none failed, or a later one succeeded.
    const HandOverException* HandOverFailure() const { return m_handOverFailure ? &*m_handOverFailure : nullptr; }
    // Whether the failure dialog offered Retry (else Exit).
    bool HandOverRetryOffered() const { return m_handOverRetryOffered; }
    // Where a downloaded code bundle lies: CODE_BUNDLE in the platform folder of the cache folder.
    static std::string UpdatedCodeBundlePath();
    // The splash instance, or null once removed.
    Platform::GameObject* Splash() const { return m_goSplash.Get(); }

    void OnCreate() override;
    void OnUpdate() override;
    void OnPhysicsStep() override;
    void OnLateUpdate() override;
    void OnDestroy() override;
    void OnLowMemory();

private:
    static void StartCheck(const Platform::UserData& userData);
    void SplashCompleteCallback(const Platform::UserData& userData);
    void ShowSplash(int32_t platform);
    void LoadGameModule();
    void FindGameManager();
    bool CanRetryHandOver() const;
    void ShowHandOverFailure();
    void OnHandOverRetryClick();
    void OnHandOverExitClick();

    static Basalt::ScheduledCallback s_startCheckCallback;

    IGameManager* m_gameManager = nullptr;
    // Set when the manager is an engine object: a destroyed manager then counts as none.
    Platform::Ref<Platform::Object> m_gameManagerObject;
    bool m_gameManagerIsObject = false;
    Platform::Ref<Platform::GameObject> m_goSplash;
    bool m_moduleLoaded = false;
    std::optional<HandOverException> m_handOverFailure;
    bool m_handOverRetryOffered = false;
    bool m_handOverRetried = false;
};

} // namespace Morrow
