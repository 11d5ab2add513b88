/*
 * Sets up the application services, render resolution, splash and version check, then turns a
 * finished update into a running game. The hand-over steps run in a fixed order (metadata, signed
 * module, manager lookup), and each fatal cause leaves through one exception that OnUpdated
 * catches and turns into a Retry or Exit dialog. Retry deletes the downloaded bundle and starts
 * the version check again, so control can come back to OnUpdated. Once a manager is held, frame
 * and lifecycle events are passed on to it through GameManager(), which also decides whether it is
 * still alive.
 */
#include "launcher/Main.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/GameStrings.h"
#include "framework/files/FileUtils.h"
#include "launcher/GameLog.h"
#include "launcher/HandOverException.h"
#include "launcher/LauncherServices.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LoadingConfirmBox.h"
#include "launcher/PlatformModel.h"
#include "launcher/SceneLoading.h"
#include "launcher/Singleton.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/ObjectTemplate.h"
#include "platform/TypeRegistry.h"
#include "platform/hotcode/CodeSignature.h"
#include "platform/hotcode/HotCode.h"
#include "platform/hotcode/HotCodeSettings.h"

#include <cmath>
#include <filesystem>
#include <future>
#include <span>

namespace Morrow {

namespace {

// A view without ownership: the string must outlive the span and stay unmodified while it is in
// use. The callers below pass strings held in local optionals for the whole call.
std::span<const uint8_t> Bytes(const std::string& s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

// Logs before throwing, so the catch in OnUpdated needs no log line of its own for the cause.
// Being noreturn, it lets callers dereference an optional right after the check that calls it.
[[noreturn]] void Fail(HandOverError code, const std::string& message)
{
    GameLog::Launcher().Error(message);
    throw HandOverException(code, message);
}

// Clears the code bundle from the asset cache when the module's assets are done with, whether
// the hand-over went on or not: the bytes of a refused module must not stay cached either.
class CodeBundleRelease {
public:
    // Works through scope exit, so an early throw from Fail and a normal return both clear the
    // bundle. The object has to be declared before the first asset is loaded.
    ~CodeBundleRelease() { LauncherServices::Current().clearCache(std::string(Main::CODE_BUNDLE), false); }
};

} // namespace

// Static, so it outlives a single Main: a second entry component in the same process schedules the
// same callback object again instead of a new one.
Basalt::ScheduledCallback Main::s_startCheckCallback;

const char* HandOverErrorName(HandOverError error)
{
    // There is no default label, so a compiler can warn when an enumerator is added without a name
    // here. A value outside the enumeration falls through to the text after the switch.
    switch (error) {
    case HandOverError::MISSING_CODE_ASSET: return "MISSING_CODE_ASSET";
    case HandOverError::MISSING_SIGNATURE: return "MISSING_SIGNATURE";
    case HandOverError::BAD_SIGNATURE: return "BAD_SIGNATURE";
    case HandOverError::NO_PUBLIC_KEY: return "NO_PUBLIC_KEY";
    case HandOverError::MODULE_LOAD_FAILED: return "MODULE_LOAD_FAILED";
    case HandOverError::MISSING_GAME_MANAGER_TYPE: return "MISSING_GAME_MANAGER_TYPE";
    case HandOverError::MISSING_BASE_TYPE: return "MISSING_BASE_TYPE";
    case HandOverError::NOT_A_GAME_MANAGER: return "NOT_A_GAME_MANAGER";
    }
    return "UNKNOWN";
}

// Tells only that the entry component lives, not that a game runs: it is already true during the
// version check, before any manager exists.
bool Main::IsGaming() { return Instance.Get() != nullptr; }

int Main::RenderWidthFor(int screenWidth, int screenHeight)
{
    // A screen without a usable size would divide by zero or give a negative width, so the design
    // width of 1920 is used instead.
    if (screenWidth <= 0 || screenHeight <= 0)
        return static_cast<int>(DesignResolution.x);
    // The product is formed in double, so no fraction is cut off before rounding: 1366 x 768 gives
    // 1366 * 1080 / 768 = 1920.94, hence 1921.
    return static_cast<int>(std::lround(static_cast<double>(screenWidth) * RENDER_HEIGHT / screenHeight));
}

IGameManager* Main::GameManager() const
{
    // The raw pointer cannot tell that its object was destroyed; the reference can. The flag is
    // needed because a manager that is no engine object has an empty reference as well, and must
    // still be returned.
    if (m_gameManagerIsObject && !m_gameManagerObject)
        return nullptr;
    return m_gameManager;
}

// ------------------------------------------------------------------ creation

void Main::OnCreate()
{
    Instance = this;
    IsUpdated = false;
    if (Platform::GameObject* background = goImgBG.Get())
        background->SetActive(true);

    Platform::GameObject& host = GetGameObject();
    const LauncherServices& services = LauncherServices::Current();
    // Added first because the rest of this method schedules its callbacks on it.
    auto* app = host.AddComponent<Basalt::ApplicationMgr>();
    services.addAssetLoader(host);
    services.addSceneManager(host);
    services.addUpdateManager(host);

    const Platform::DeviceInfo& screen = Platform::Device::Get();
    Platform::Application::SetResolution(RenderWidthFor(screen.screenWidth, screen.screenHeight), RENDER_HEIGHT, true);
    Platform::Application::SetTargetFrameRate(TARGET_FRAME_RATE);
    Platform::Application::SetVSyncCount(0);

    // Made only once; a later Main finds it set and keeps it.
    if (!s_startCheckCallback.IsSet())
        s_startCheckCallback = Basalt::ScheduledCallback(&Main::StartCheck, "Main.StartCheck");
    app->ScheduleNextFrame(s_startCheckCallback);

    const int32_t platform = services.readPlatform();
    ShowSplash(platform);
    // Scheduled even when ShowSplash found no template; the removal then finds no instance and
    // does nothing.
    app->ScheduleCallback(platform == PELICAN_PLATFORM ? PELICAN_SPLASH_SECONDS : SPLASH_SECONDS, false,
        Basalt::ScheduledCallback(this, &Main::SplashCompleteCallback, "Main.OnSplashComplete"));
    GameLog::Launcher().Info("Main.Awake() - Render {0} x {1} at {2} fps; version check scheduled.",
        Platform::Application::RenderWidth(), RENDER_HEIGHT, TARGET_FRAME_RATE);
}

void Main::ShowSplash(int32_t platform)
{
    const std::string name(platform == PELICAN_PLATFORM ? PELICAN_SPLASH_NAME : SPLASH_NAME);
    const std::string bundle(SPLASH_BUNDLE);
    std::shared_ptr<const Platform::ObjectTemplate> splash = LauncherServices::Current().loadObjectTemplate(bundle, name, false);
    // A missing splash is not fatal: it costs the picture and an error line, while the version
    // check goes on.
    if (!splash) {
        GameLog::Launcher().Error("Main.Awake() - Splash \"{0}\" is missing from \"{1}\".", name, bundle);
        return;
    }
    Platform::GameObject* root = tfSplashRoot.Get();
    m_goSplash = splash->Instantiate(root ? &root->GetTransform() : nullptr);
}

void Main::StartCheck(const Platform::UserData&) { LauncherServices::Current().startCheck(); }

// Adapter to the scheduler's signature, so that OnSplashComplete stays callable without user data.
void Main::SplashCompleteCallback(const Platform::UserData&) { OnSplashComplete(); }

void Main::OnSplashComplete()
{
    // The instance may be gone already, for example when its scene was unloaded, so it is looked
    // up through the reference. Calling this twice is harmless.
    if (Platform::GameObject* splash = m_goSplash.Get())
        Platform::Destroy(splash);
    m_goSplash.Reset();
}

// ------------------------------------------------------------------ engine splash

void Main::BeforeSplashScreen()
{
    // The engine layer's splash state belongs to the main thread, so the task is awaited here:
    // the splash is stopped before the engine could show a frame of it either way.
    std::async(std::launch::async, &Main::AsyncSkip).get();
}

void Main::AsyncSkip() { Platform::Application::StopSplash(); }

void Main::RegisterSplashHook()
{
    const Platform::Delegate<void()> hook(&Main::BeforeSplashScreen, "Main.BeforeSplashScreen");
    // Removing an equal subscription first keeps repeated registration from running the hook more
    // than once.
    Platform::Application::BeforeSplashScreen().Unsubscribe(hook);
    Platform::Application::BeforeSplashScreen().Subscribe(hook);
}

// ------------------------------------------------------------------ hand-over

void Main::OnUpdated(bool hasUpdateAssembly)
{
    // With a living manager the hand-over is over and the call is just a signal. The argument
    // matters only here; the first hand-over ignores it.
    if (IGameManager* manager = GameManager()) {
        if (hasUpdateAssembly)
            manager->RestartApp();
        else
            manager->GotoNextPhase();
        return;
    }
    if (IsUpdated) {
        // The first hand-over ran and found no manager; loading the module again would run its
        // entry point twice.
        GameLog::Launcher().Warning("Main.OnUpdated() - The game module offers no game manager; nothing to signal.");
        return;
    }

    try {
        // The order matters: metadata has to be registered before the module that may rely on it
        // is loaded, and the manager's type can be found only after that load.
        LauncherServices::Current().destroyUserAgreement();
        LoadMetadataForAOTAssemblies();
        LoadGameModule();
        FindGameManager();
    } catch (const HandOverException& failure) {
        // Already on the Launcher log with its cause; from here on it is the player's question.
        m_handOverFailure = failure;
        // Needs the failure stored just before, since both the retry decision and the log line
        // read it. IsUpdated stays false, so the next OnUpdated runs the whole hand-over again.
        ShowHandOverFailure();
        return;
    }
    m_handOverFailure.reset();
    // Also reached when FindGameManager returned without a manager, which it reports as a warning
    // rather than an exception. Later calls then stop at the check above.
    IsUpdated = true;
}

std::string Main::UpdatedCodeBundlePath()
{
    return Basalt::FileUtils::CachedFilePath(Basalt::FileUtils::PlatformName() + "/" + std::string(CODE_BUNDLE));
}

bool Main::CanRetryHandOver() const
{
    if (!m_handOverFailure || m_handOverFailure->code() == HandOverError::NO_PUBLIC_KEY)
        return false; // without a key no code bundle could ever be accepted
    if (m_handOverRetried)
        return false; // the full package failed as well: another download would only repeat it
    // A module the runtime holds cannot be replaced in this run.
    if (Platform::HotCode::Runtime().IsModuleLoaded(std::string(Platform::HotCodeSettings::GAME_MODULE_NAME)))
        return false;
    // Only a downloaded copy can be fetched again; the shipped one is what it is.
    std::error_code ec;
    // The error code overload does not throw; a missing or unreadable path answers false, which
    // leads to the Exit dialog.
    return std::filesystem::is_regular_file(UpdatedCodeBundlePath(), ec);
}

void Main::ShowHandOverFailure()
{
    if (!Basalt::GameStrings::IsCategoryLoaded(STRING_CATEGORY))
        Basalt::GameStrings::LoadCategory(STRING_CATEGORY);
    const bool retry = CanRetryHandOver();
    // Recorded before the dialog is looked up, so the decision can be queried even when no loading
    // screen exists to show it.
    m_handOverRetryOffered = retry;
    SceneLoading* loading = SceneLoading::Instance.Get();
    LoadingConfirmBox* box = loading ? loading->m_confirmBox.Get() : nullptr;
    if (!box) {
        GameLog::Launcher().Error("Main.OnUpdated() - No loading screen to tell the player that the game could not start.");
        return;
    }
    const std::string text = Basalt::GameStrings::Get(retry ? START_FAILED : START_FAILED_EXIT);
    if (retry)
        loading->ShowConfirmBox(text, ConfirmAction(this, &Main::OnHandOverRetryClick, "Main.OnHandOverRetryClick"), std::string());
    else
        loading->ShowConfirmBox(text, ConfirmAction(this, &Main::OnHandOverExitClick, "Main.OnHandOverExitClick"), std::string());
    if (Platform::Ui::Text* label = box->m_labMid.Get())
        label->text = Basalt::GameStrings::Get(retry ? BTN_RETRY : BTN_EXIT);
    GameLog::Launcher().Info("Main.OnUpdated() - The game could not start ({0}); the player is offered {1}.",
        HandOverErrorName(m_handOverFailure->code()), retry ? "Retry" : "Exit");
}

void Main::OnHandOverRetryClick()
{
    // The downloaded copy is damaged or not ours: it goes, and resource version 0 makes the
    // version check fetch the full package instead of patching on top of what is installed.
    const std::string copy = UpdatedCodeBundlePath();
    std::error_code ec;
    // A file that is already gone is not an error here. A real failure is logged only, and the
    // retry continues.
    std::filesystem::remove(copy, ec);
    if (ec)
        GameLog::Launcher().Error("Main.OnHandOverRetryClick() - Removing \"{0}\" failed: {1}", copy, ec.message());
    Singleton<PlatformModel>::Instance().resVersion(0);
    // Set before the check starts and never cleared in this component, so a second failure offers
    // Exit instead of an endless download loop.
    m_handOverRetried = true;
    GameLog::Launcher().Info("Main.OnHandOverRetryClick() - \"{0}\" removed, resource version 0; checking again.", copy);
    LauncherServices::Current().startCheck();
}

void Main::OnHandOverExitClick() { Platform::Application::Quit(); }

void Main::LoadMetadataForAOTAssemblies()
{
    const LauncherServices& services = LauncherServices::Current();
    Platform::IHotCodeRuntime& runtime = Platform::HotCode::Runtime();
    const std::string bundle(CODE_BUNDLE);
    constexpr Platform::HomologousImageMode mode = Platform::HomologousImageMode::SuperSet;
    for (std::string_view module : Platform::HotCodeSettings::AOT_METADATA_MODULES) {
        // The try sits inside the loop, so one image that throws does not keep the remaining ones
        // from being registered. Neither an exception nor a bad result code ends the hand-over;
        // both are only logged.
        try {
            std::optional<std::string> image = services.loadTextAsset(bundle, std::string(module));
            if (!image)
                continue;
            Platform::HotCodeResult ret = runtime.LoadMetadataForAOTAssembly(Bytes(*image), mode);
            Platform::Console::Log(Basalt::SafeFormat(METADATA_LOG_FORMAT, module, Platform::HomologousImageModeName(mode),
                Platform::HotCodeResultName(ret)));
        } catch (const std::exception& e) {
            GameLog::Launcher().Error("Main.LoadMetadataForAOTAssemblies() - Metadata of \"{0}\" failed: {1}", module, e.what());
        }
    }
}

void Main::LoadGameModule()
{
    Platform::IHotCodeRuntime& runtime = Platform::HotCode::Runtime();
    const std::string moduleName(Platform::HotCodeSettings::GAME_MODULE_NAME);
    // Happens when an earlier attempt loaded the module but failed in FindGameManager. Returning
    // normally lets the manager lookup run again without a second load.
    if (runtime.IsModuleLoaded(moduleName)) {
        GameLog::Launcher().Info("Main.OnUpdated() - Game module \"{0}\" is already loaded.", moduleName);
        return;
    }
    const LauncherServices& services = LauncherServices::Current();
    const std::string bundle(CODE_BUNDLE);
    const std::string asset(Platform::HotCodeSettings::GAME_MODULE_ASSET);
    const std::string signatureAsset = asset + std::string(Platform::CodeSignature::SIGNATURE_SUFFIX);
    CodeBundleRelease release;

    std::optional<std::string> module = services.loadTextAsset(bundle, asset);
    if (!module)
        Fail(HandOverError::MISSING_CODE_ASSET,
            Basalt::SafeFormat("Main.OnUpdated() - \"{0}\" holds no game module \"{1}\".", bundle, asset));
    std::optional<std::string> signature = services.loadTextAsset(bundle, signatureAsset);
    // An empty signature counts as a missing one, so it is reported as such and never reaches the
    // verification.
    if (!signature || signature->empty())
        Fail(HandOverError::MISSING_SIGNATURE,
            Basalt::SafeFormat("Main.OnUpdated() - \"{0}\" holds no signature \"{1}\"; the game module is not loaded.", bundle,
                signatureAsset));
    std::optional<std::string> publicKey = LauncherSettings::ModulePublicKey();
    // Checked apart from the verification because the two causes lead to different dialogs:
    // BAD_SIGNATURE may offer Retry, NO_PUBLIC_KEY cannot.
    if (!publicKey || Platform::CodeSignature::CheckPublicKey(*publicKey) != Platform::SignatureResult::OK)
        Fail(HandOverError::NO_PUBLIC_KEY,
            Basalt::SafeFormat("Main.OnUpdated() - No usable public key to verify \"{0}\" with; the game module is not loaded.", asset));
    const Platform::SignatureResult verified = Platform::CodeSignature::Verify(Bytes(*module), Bytes(*signature), *publicKey);
    if (verified != Platform::SignatureResult::OK)
        Fail(HandOverError::BAD_SIGNATURE,
            Basalt::SafeFormat("Main.OnUpdated() - The signature of \"{0}\" does not verify ({1}); the game module is not loaded.",
                asset, Platform::SignatureResultName(verified)));

    // Loads the same in-memory bytes that were verified above; reading the asset again here would
    // break that link between check and load.
    const Platform::ModuleLoadResult loaded = runtime.LoadModule(moduleName, Bytes(*module));
    if (!loaded.Ok())
        Fail(HandOverError::MODULE_LOAD_FAILED,
            Basalt::SafeFormat("Main.OnUpdated() - The hot-code runtime refused \"{0}\": {1} {2}", moduleName,
                Platform::HotCodeResultName(loaded.code), loaded.error));
    GameLog::Launcher().Info("Main.OnUpdated() - Game module \"{0}\" loaded ({1} bytes, signature verified).", moduleName,
        static_cast<uint64_t>(module->size()));
}

void Main::FindGameManager()
{
    const std::string moduleName(Platform::HotCodeSettings::GAME_MODULE_NAME);
    const std::string typeName(GAME_MANAGER_TYPE);
    const Platform::TypeInfo* type = Platform::TypeRegistry::Find(typeName);
    // The module is compared too, so a type of the same name registered by another module is not
    // taken for the game's.
    if (!type || type->module != moduleName)
        Fail(HandOverError::MISSING_GAME_MANAGER_TYPE,
            Basalt::SafeFormat("Main.OnUpdated() - The game module \"{0}\" has no type \"{1}\".", moduleName, typeName));
    const Platform::TypeInfo* base = type->base;
    if (!base)
        Fail(HandOverError::MISSING_BASE_TYPE,
            Basalt::SafeFormat("Main.OnUpdated() - The type \"{0}\" has no base type.", typeName));

    // Looked up on the base type, not on the manager type itself. A missing property is tolerated
    // with a warning, unlike a missing type or base.
    const auto* property = base->FindStaticProperty(GAME_MANAGER_PROPERTY);
    if (!property) {
        GameLog::Launcher().Warning("Main.OnUpdated() - \"{0}\" has no static property \"{1}\"; no game manager.", base->name,
            GAME_MANAGER_PROPERTY);
        return;
    }
    const std::any value = (*property)();
    IGameManager* manager = nullptr;
    Platform::Object* object = nullptr;
    if (!value.has_value() || value.type() == typeid(std::nullptr_t)) {
        // none
    } else if (const auto* direct = std::any_cast<IGameManager*>(&value)) {
        manager = *direct;
    } else if (const auto* engineObject = std::any_cast<Platform::Object*>(&value)) {
        object = *engineObject;
        // A null object is treated as none and gets the warning below; only a live object of the
        // wrong kind is a failure.
        if (object) {
            manager = dynamic_cast<IGameManager*>(object);
            if (!manager)
                Fail(HandOverError::NOT_A_GAME_MANAGER,
                    Basalt::SafeFormat("Main.OnUpdated() - \"{0}.{1}\" is \"{2}\", not an IGameManager.", base->name,
                        GAME_MANAGER_PROPERTY, object->Name()));
        }
    } else {
        Fail(HandOverError::NOT_A_GAME_MANAGER,
            Basalt::SafeFormat("Main.OnUpdated() - \"{0}.{1}\" answers a value of type {2}, not an IGameManager.", base->name,
                GAME_MANAGER_PROPERTY, Platform::Detail::DemangledName(value.type())));
    }
    if (!manager) {
        GameLog::Launcher().Warning("Main.OnUpdated() - \"{0}.{1}\" is none; no game manager.", base->name, GAME_MANAGER_PROPERTY);
        return;
    }

    // All three fields are set before Init, so code that Init calls back into already gets this
    // manager from GameManager().
    m_gameManager = manager;
    m_gameManagerIsObject = object != nullptr;
    m_gameManagerObject = object;
    GameLog::Launcher().Info("Main.OnUpdated() - Game manager found; Init, GotoNextPhase.");
    manager->Init();
    manager->GotoNextPhase();
}

void Main::CheckLoading()
{
    if (IGameManager* manager = GameManager())
        manager->CheckLoading();
}

// ------------------------------------------------------------------ frames

void Main::OnUpdate()
{
    // Asked anew on each event rather than cached, so forwarding ends by itself once an
    // engine-object manager is destroyed.
    if (IGameManager* manager = GameManager())
        manager->Tick();
}

void Main::OnPhysicsStep()
{
    if (IGameManager* manager = GameManager())
        manager->PhysicsTick();
}

void Main::OnLateUpdate()
{
    if (IGameManager* manager = GameManager())
        manager->LateTick();
}

void Main::OnLowMemory()
{
    if (IGameManager* manager = GameManager())
        manager->OnLowMemory();
}

void Main::OnDestroy()
{
    // Cleared only if it still names this component; a newer Main that has taken over Instance
    // keeps it.
    if (Instance == Platform::Ref<Main>(this))
        Instance.Reset();
    // Read before the fields are cleared, as GameManager() depends on them. Clearing comes before
    // DeInit, so a call back into Main during shutdown finds no manager, and DeInit is skipped if
    // the manager object is already destroyed.
    IGameManager* manager = GameManager();
    m_gameManager = nullptr;
    m_gameManagerObject.Reset();
    if (manager)
        manager->DeInit();
}

} // namespace Morrow
