/*
 * Stages a launcher start inside the test process, with a scripted game module in place of a real
 * one. PrepareProcess must run before a LauncherRig is built: it resets process-wide state, sets
 * the folders and settings, and registers the types that the scene names. The rig then installs
 * the module and the launcher services, starts an engine and loads the scene; tests step it
 * through frames and read or press the confirm box. The signing key pair, the device folders and
 * the pointer to the counting manager are shared at file level, so one rig at a time may live.
 */
#include "UpdateRig.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/app/PlatformSettings.h"
#include "framework/data/GameStrings.h"
#include "framework/data/Localization.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "launcher/LauncherServices.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherTypes.h"
#include "launcher/Main.h"
#include "launcher/NetWorkUtils.h"
#include "launcher/PlatformModel.h"
#include "launcher/Singleton.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/ObjectTemplate.h"
#include "platform/Preferences.h"
#include "platform/TypeRegistry.h"
#include "platform/hotcode/CodeSignature.h"
#include "platform/hotcode/HotCodeSettings.h"
#include "platform/hotcode/ModuleAbi.h"
#include "platform/ui/Ui.h"

#include <any>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace UpdateTests {

namespace {

// A "ref" holds the id of a component or of an object: m_progress points at 401, the Slider on
// object 4, while m_UpdateBG points at object 12 itself. Objects 7 and 12 start inactive, which
// hides their children as well, so no button counts as shown until the box is opened.
const char* const FIRST_SCENE = R"({
  "name": "FirstScene",
  "objects": [
    { "id": 1, "name": "Main", "components": [ { "type": "Morrow.Main", "id": 101 } ] },
    { "id": 2, "name": "SceneLoading", "components": [
        { "type": "Platform.Ui.Canvas", "id": 201 },
        { "type": "Morrow.SceneLoading", "id": 202, "fields": {
            "m_progress": { "ref": 401 }, "m_tipsImg": { "ref": 501 }, "m_tipsLb": { "ref": 502 },
            "m_confirmBox": { "ref": 701 }, "m_UpdateBG": { "ref": 12 }, "m_UpdateProgress": { "ref": 1301 } } } ] },
    { "id": 4, "name": "Progress", "parent": 2, "components": [ { "type": "Platform.Ui.Slider", "id": 401 } ] },
    { "id": 5, "name": "Tips", "parent": 2, "components": [
        { "type": "Platform.Ui.Image", "id": 501 }, { "type": "Platform.Ui.Text", "id": 502 } ] },
    { "id": 7, "name": "ConfirmBox", "parent": 2, "active": false, "components": [
        { "type": "Morrow.LoadingConfirmBox", "id": 701, "fields": {
            "m_confirmInfoLb": { "ref": 702 }, "m_BtnMid": { "ref": 801 }, "m_confirmBtn": { "ref": 901 },
            "m_cancelBtn": { "ref": 1001 }, "m_labConfirm": { "ref": 902 }, "m_labMid": { "ref": 802 },
            "m_labCancel": { "ref": 1002 }, "goReward": { "ref": 11 }, "txtReward": { "ref": 1101 } } },
        { "type": "Platform.Ui.Text", "id": 702 } ] },
    { "id": 8, "name": "Mid", "parent": 7, "components": [
        { "type": "Platform.Ui.Button", "id": 801 }, { "type": "Platform.Ui.Text", "id": 802 } ] },
    { "id": 9, "name": "Confirm", "parent": 7, "components": [
        { "type": "Platform.Ui.Button", "id": 901 }, { "type": "Platform.Ui.Text", "id": 902 } ] },
    { "id": 10, "name": "Cancel", "parent": 7, "components": [
        { "type": "Platform.Ui.Button", "id": 1001 }, { "type": "Platform.Ui.Text", "id": 1002 } ] },
    { "id": 11, "name": "Reward", "parent": 7, "components": [ { "type": "Platform.Ui.Text", "id": 1101 } ] },
    { "id": 12, "name": "UpdateBG", "parent": 2, "active": false },
    { "id": 13, "name": "UpdateProgress", "parent": 12, "components": [ { "type": "Platform.Ui.Slider", "id": 1301 } ] }
  ]
})";

// The same bytes are signed by ModuleSignature and handed out by loadTextAsset; the two uses must
// stay identical or the signature no longer matches.
const std::string MODULE_BYTES = "the update tests' scripted game module";

// Empty tags that give the type registry two distinct C++ types, a base and a derived one; the
// object that takes the calls is the rig's CountingGameManager.
struct ManagerBase {};
struct GameManager : ManagerBase {};
// Read each time the module's "Instance" property is asked for. It is set when a rig is built and
// null again after the rig is destroyed.
CountingGameManager* s_manager = nullptr;
DeviceFolders s_folders;

const Platform::SigningKeyPair& Keys()
{
    // Made once per process, so the public key in the launcher settings and the private key behind
    // the signature belong to the same pair. If making it throws, the static stays unset and the
    // next call tries again.
    static const Platform::SigningKeyPair s_keys = [] {
        std::optional<Platform::SigningKeyPair> made = Platform::CodeSignature::GenerateKeyPair();
        if (!made)
            throw std::runtime_error("no signing key pair");
        return *made;
    }();
    return s_keys;
}

const std::string& ModuleSignature()
{
    static const std::string s_signature = [] {
        std::vector<uint8_t> signature;
        const std::span<const uint8_t> module(reinterpret_cast<const uint8_t*>(MODULE_BYTES.data()), MODULE_BYTES.size());
        if (Platform::CodeSignature::Sign(module, Keys().privatePem, signature) != Platform::SignatureResult::OK)
            throw std::runtime_error("cannot sign the scripted module");
        // The string serves as a byte container here: built from a range, it keeps zero bytes too.
        return std::string(signature.begin(), signature.end());
    }();
    return s_signature;
}

void CopyStrings(const std::string& streaming)
{
    std::error_code ec;
    fs::create_directories(streaming + "/Strings", ec);
    // Overwriting lets the same streaming folder be prepared repeatedly. The copy sets ec anew, so
    // the check below judges the copy's result.
    fs::copy(MORROW_SAMPLE_STRINGS, streaming + "/Strings", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw std::runtime_error("cannot copy the sample strings: " + ec.message());
}

Platform::Ui::Button* ButtonOf(const Platform::Ref<Platform::Ui::Button>& ref) { return ref.Get(); }

// Asks for the state in the hierarchy, so a button that is active itself still counts as hidden
// while its confirm box is inactive. An unset reference gives false.
bool Shown(const Platform::Ref<Platform::Ui::Button>& ref)
{
    const Platform::Ui::Button* button = ref.Get();
    return button && button->GetGameObject().ActiveInHierarchy();
}

} // namespace

std::string InstalledFolder() { return s_folders.persistent + "/Updates/Android"; }

std::string ShippedFolder() { return s_folders.streaming + "/Android"; }

void PrepareProcess(const DeviceFolders& folders, const std::string& serverUrl, Basalt::Locale locale)
{
    s_folders = folders;
    std::error_code ec;
    fs::create_directories(folders.persistent, ec);
    fs::create_directories(folders.streaming + "/Android", ec);
    {
        // The inner scope closes the stream, so the text has been written out before Log::Load
        // runs below.
        std::ofstream config(folders.persistent + "/log.config");
        config << "[Launcher]\nConsolePrinting = on\nMinLevel = debug\n";
    }
    CopyStrings(folders.streaming);

    // The reset comes before the setters so that it cannot undo the platform and paths they set.
    // The log and the preferences load after that, once the new persistent folder is in place.
    Platform::Application::ResetForTests();
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    Platform::Application::SetPersistentDataPath(folders.persistent);
    Platform::Application::SetStreamingAssetsPath(folders.streaming);
    Basalt::PlatformSettings::ResetForTests();
    Basalt::FileUtils::ResetForTests();
    Basalt::Log::ResetFilesForTests();
    Basalt::Log::Load();
    Platform::Preferences::Reload();
    Basalt::GameStrings::ResetForTests();
    Basalt::Localization::SetLocale(locale);
    Basalt::ApplicationMgr::ResetModeForTests();
    Morrow::NetWorkUtils::ResetForTests();
    // Replacing the whole settings object drops whatever an earlier run left in the fields that
    // are not set here.
    Morrow::LauncherSettings::Current() = {};
    Morrow::LauncherSettings::Current().serverUrl = serverUrl;
    Morrow::LauncherSettings::Current().modulePublicKey = Keys().publicPem;
    Singleton<Morrow::PlatformModel>::Instance() = Morrow::PlatformModel();
    Morrow::UpdateManager::ip.clear();

    Platform::Ui::RegisterTypes();
    Basalt::RegisterAppTypes();
    Morrow::RegisterLauncherTypes();
    Morrow::RegisterLauncherUiTypes();
    Morrow::RegisterUpdateTypes();
    Platform::Console::ClearRecent();
}

void ResetProcess()
{
    Morrow::LauncherServices::Install({});
    Morrow::LauncherSettings::Current() = {};
    Morrow::NetWorkUtils::ResetForTests();
    Basalt::GameStrings::ResetForTests();
    Basalt::Localization::ResetForTests();
    Basalt::Log::ResetFilesForTests();
    Platform::Application::ResetForTests();
    // The path changes before Preferences::Reload, as in PrepareProcess, because the store is read
    // from the persistent folder. s_folders is left alone, so InstalledFolder and ShippedFolder
    // still answer for the last prepared run.
    Platform::Application::SetPersistentDataPath("");
    Platform::Application::SetStreamingAssetsPath("");
    Basalt::PlatformSettings::ResetForTests();
    Platform::Preferences::Reload();
    Singleton<Morrow::PlatformModel>::Instance() = Morrow::PlatformModel();
}

LauncherRig::LauncherRig(Platform::ManualClock* clock)
    : m_clock(clock)
{
    // The rig cannot be copied, so this address holds for its whole life. It is set before the
    // scene loads, ahead of any request for the manager.
    s_manager = &manager;
    m_runtime.AddModule(std::string(Platform::HotCodeSettings::GAME_MODULE_NAME), [] {
        Platform::TypeRegistry::Register<ManagerBase>("Morrow.GameManagerBase").StaticProperty("Instance", [] {
            // std::any gives a value back only under its exact type, so the pointer is stored as
            // IGameManager*; stored as CountingGameManager* it could not be fetched through the
            // interface type.
            return std::any(static_cast<Morrow::IGameManager*>(s_manager));
        });
        Platform::TypeRegistry::Register<GameManager, ManagerBase>("Morrow.GameManager");
        return MORROW_MODULE_OK;
    });
    Platform::HotCode::SetRuntime(&m_runtime);

    Morrow::LauncherServices services;
    // Answers by asset name and ignores the first argument: the module's name gives the bytes,
    // that name plus the signature suffix gives the signature, and other names give nullopt.
    services.loadTextAsset = [](const std::string&, const std::string& asset) -> std::optional<std::string> {
        const std::string moduleAsset(Platform::HotCodeSettings::GAME_MODULE_ASSET);
        if (asset == moduleAsset)
            return MODULE_BYTES;
        if (asset == moduleAsset + std::string(Platform::CodeSignature::SIGNATURE_SUFFIX))
            return ModuleSignature();
        return std::nullopt;
    };
    // Any requested template becomes a scene of one bare object carrying that name: "Foo" yields {
    // "objects": [ { "id": 1, "name": "Foo" } ] }.
    services.loadObjectTemplate = [](const std::string&, const std::string& name, bool) {
        return Platform::ObjectTemplate::Parse(R"({ "objects": [ { "id": 1, "name": ")" + name + R"(" } ] })");
    };
    Morrow::LauncherServices::Install(std::move(services));

    m_engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = clock });
    std::string error;
    const std::shared_ptr<Platform::ObjectTemplate> scene = Platform::ObjectTemplate::Parse(FIRST_SCENE, &error);
    if (!scene)
        throw std::runtime_error("the first scene does not parse: " + error);
    Platform::LoadScene(*scene);
    // Checked once here so that tests can use Manager() and Loading() right after construction.
    if (!Morrow::Main::Instance || !Manager() || !Loading())
        throw std::runtime_error("the first scene made no Main, update manager or loading screen");
}

LauncherRig::~LauncherRig()
{
    // The engine goes first, while the runtime, the services and s_manager are still in place for
    // anything its teardown reaches. Left to member destruction, it would go after all of them had
    // been withdrawn.
    m_engine.reset();
    Platform::HotCode::SetRuntime(nullptr);
    Platform::TypeRegistry::UnregisterModule(Platform::HotCodeSettings::GAME_MODULE_NAME);
    Morrow::LauncherServices::Install({});
    s_manager = nullptr;
}

void LauncherRig::Frame()
{
    // Time moves before the step, so the step sees the new time: 100 frames make 1.6 simulated
    // seconds.
    if (m_clock)
        m_clock->Advance(0.016);
    m_engine->Step();
    ++m_frames;
}

bool LauncherRig::RunUntil(const std::function<bool()>& done, double limitSeconds)
{
    // The limit is real time even with a manual clock, so a stuck flow still ends. done() is
    // tested before the first frame, so a condition that already holds runs none, and once more at
    // the end, so one met in the last frame counts. It is called repeatedly and should have no
    // side effects.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        Frame();
        // Replies and file blocks arrive on the transfer thread; give it the processor.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

bool LauncherRig::RunUntilSettled(double limitSeconds)
{
    // A dialog that is already open ends this at once without a frame, so press its button before
    // waiting for the next stop. False means that the time ran out.
    return RunUntil([this] { return HandedOver() || DialogShown() || Platform::Application::IsQuitting(); }, limitSeconds);
}

Morrow::LoadingConfirmBox* LauncherRig::Box() const
{
    Morrow::SceneLoading* loading = Loading();
    return loading ? loading->m_confirmBox.Get() : nullptr;
}

bool LauncherRig::DialogShown() const
{
    Morrow::LoadingConfirmBox* box = Box();
    return box && box->IsVisible();
}

std::string LauncherRig::DialogText() const
{
    Morrow::LoadingConfirmBox* box = Box();
    // Reads the label whether or not the box is visible, so the text may be from an earlier
    // dialog; pair it with DialogShown. An empty result can also mean that there is no box or
    // label.
    return box && box->m_confirmInfoLb ? box->m_confirmInfoLb->text : std::string();
}

std::string LauncherRig::MidLabel() const
{
    Morrow::LoadingConfirmBox* box = Box();
    return box && box->m_labMid ? box->m_labMid->text : std::string();
}

bool LauncherRig::MidShown() const { return Box() && Shown(Box()->m_BtnMid); }
bool LauncherRig::ConfirmShown() const { return Box() && Shown(Box()->m_confirmBtn); }
bool LauncherRig::CancelShown() const { return Box() && Shown(Box()->m_cancelBtn); }

std::string LauncherRig::RewardText() const
{
    Morrow::LoadingConfirmBox* box = Box();
    return box && box->txtReward ? box->txtReward->text : std::string();
}

bool LauncherRig::RewardShown() const
{
    Morrow::LoadingConfirmBox* box = Box();
    return box && box->goReward && box->goReward->ActiveInHierarchy();
}

// False if the box or button is missing; otherwise the answer is Click's own. Visibility is not
// tested here.
bool LauncherRig::ClickMid() { return Box() && ButtonOf(Box()->m_BtnMid) && Box()->m_BtnMid->Click(); }
bool LauncherRig::ClickConfirm() { return Box() && ButtonOf(Box()->m_confirmBtn) && Box()->m_confirmBtn->Click(); }
bool LauncherRig::ClickCancel() { return Box() && ButtonOf(Box()->m_cancelBtn) && Box()->m_cancelBtn->Click(); }

} // namespace UpdateTests
