#include "LauncherScene.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/AssetTypes.h"
#include "framework/assets/SceneMgr.h"
#include "framework/files/FileUtils.h"
#include "platform/bundle/AssetBundle.h"
#include "framework/data/GameStrings.h"
#include "framework/data/Localization.h"
#include "launcher/LauncherServices.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherTypes.h"
#include "launcher/Main.h"
#include "platform/Input.h"
#include "platform/Preferences.h"
#include "platform/TypeRegistry.h"
#include "platform/hotcode/CodeSignature.h"
#include "platform/hotcode/HotCodeSettings.h"
#include "platform/hotcode/ModuleAbi.h"

#include <any>

namespace LauncherUiTests {

// A "ref" may name an object or a component, since both draw on one set of ids: "m_BGtransform"
// points at object 3, while "m_progress" points at 401, the slider on object 4. A new entry
// therefore needs an id unused by either kind, and renumbering one means changing its refs too.
const char* const FIRST_SCENE = R"({
  "name": "FirstScene",
  "objects": [
    { "id": 1, "name": "Main", "components": [ { "type": "Morrow.Main", "id": 101 } ] },
    { "id": 2, "name": "SceneLoading", "components": [
        { "type": "Platform.Ui.Canvas", "id": 201 },
        { "type": "Morrow.SceneLoading", "id": 202, "fields": {
            "m_BGtransform": { "ref": 3 }, "m_progress": { "ref": 401 }, "m_tipsImg": { "ref": 501 },
            "m_tipsLb": { "ref": 502 }, "m_restartBtn": { "ref": 601 }, "m_confirmBox": { "ref": 701 },
            "m_UpdateBG": { "ref": 12 }, "m_UpdateProgress": { "ref": 1301 } } } ] },
    { "id": 3, "name": "Background", "parent": 2 },
    { "id": 4, "name": "Progress", "parent": 2, "components": [ { "type": "Platform.Ui.Slider", "id": 401 } ] },
    { "id": 5, "name": "Tips", "parent": 2, "components": [
        { "type": "Platform.Ui.Image", "id": 501 }, { "type": "Platform.Ui.Text", "id": 502 } ] },
    { "id": 6, "name": "Restart", "parent": 2, "components": [ { "type": "Platform.Ui.Button", "id": 601 } ] },
    { "id": 7, "name": "ConfirmBox", "parent": 2, "active": false, "components": [
        { "type": "Morrow.LoadingConfirmBox", "id": 701, "fields": {
            "m_confirmInfoLb": { "ref": 702 }, "m_BtnMid": { "ref": 801 }, "m_confirmBtn": { "ref": 901 },
            "m_cancelBtn": { "ref": 1001 }, "m_labConfirm": { "ref": 902 }, "m_labMid": { "ref": 802 },
            "m_labCancel": { "ref": 1002 }, "goReward": { "ref": 11 }, "txtReward": { "ref": 1101 } } },
        { "type": "Platform.Ui.Text", "id": 702 } ] },
    { "id": 8, "name": "Mid", "parent": 7, "components": [
        { "type": "Platform.Ui.Button", "id": 801 }, { "type": "Platform.Ui.Text", "id": 802, "fields": { "text": "mid" } } ] },
    { "id": 9, "name": "Confirm", "parent": 7, "components": [
        { "type": "Platform.Ui.Button", "id": 901 }, { "type": "Platform.Ui.Text", "id": 902, "fields": { "text": "confirm" } } ] },
    { "id": 10, "name": "Cancel", "parent": 7, "components": [
        { "type": "Platform.Ui.Button", "id": 1001 }, { "type": "Platform.Ui.Text", "id": 1002, "fields": { "text": "cancel" } } ] },
    { "id": 11, "name": "Reward", "parent": 7, "components": [ { "type": "Platform.Ui.Text", "id": 1101 } ] },
    { "id": 12, "name": "UpdateBG", "parent": 2, "active": false },
    { "id": 13, "name": "UpdateProgress", "parent": 12, "components": [ { "type": "Platform.Ui.Slider", "id": 1301 } ] },
    { "id": 14, "name": "UserAgreement", "components": [
        { "type": "Platform.Ui.Canvas", "id": 1401, "enabled": false },
        { "type": "Morrow.UserAgreement", "id": 1402, "fields": {
            "btnExit": { "ref": 1501 }, "btnConfirm": { "ref": 1601 }, "btnURL1": { "ref": 1701 }, "btnURL2": { "ref": 1801 },
            "m_url1": "https://127.0.0.1/terms", "m_url2": "https://127.0.0.1/privacy" } } ] },
    { "id": 15, "name": "Exit", "parent": 14, "components": [ { "type": "Platform.Ui.Button", "id": 1501 } ] },
    { "id": 16, "name": "Agree", "parent": 14, "components": [ { "type": "Platform.Ui.Button", "id": 1601 } ] },
    { "id": 17, "name": "Link1", "parent": 14, "components": [ { "type": "Platform.Ui.Button", "id": 1701 } ] },
    { "id": 18, "name": "Link2", "parent": 14, "components": [ { "type": "Platform.Ui.Button", "id": 1801 } ] },
    { "id": 19, "name": "TouchEffect", "components": [
        { "type": "Platform.Ui.Canvas", "id": 1901, "fields": { "worldCamera": { "ref": 2001 } } },
        { "type": "Morrow.TouchEffect", "id": 1902, "fields": { "desTime": 0.4 } } ] },
    { "id": 20, "name": "UICamera", "parent": 19, "position": [10, 0, -5], "components": [
        { "type": "Camera", "id": 2001, "fields": { "orthographic": true, "orthographicSize": 5 } } ] }
  ]
})";

namespace {

// The pair is generated on the first call and kept for the whole run, so the private half that
// signs and the public half put in the settings match in every test.
const Platform::SigningKeyPair& Keys()
{
    static const Platform::SigningKeyPair s_keys = *Platform::CodeSignature::GenerateKeyPair();
    return s_keys;
}

// SetUp signs these bytes and the text asset hook returns the same ones. Both must use this
// constant, or the signature would no longer fit the module.
const std::string MODULE_BYTES = "a scripted game module";

struct ManagerBase { };
struct GameManager : ManagerBase { };
// The property getter registered in SetUp captures nothing, so it reaches the current fixture's
// manager through this pointer, read at the time of each call.
CountingGameManager* s_manager = nullptr;

} // namespace

// A parse error marks the test as failed but does not stop it, so the result may be null and
// callers have to check before dereferencing it.
std::shared_ptr<const Platform::ObjectTemplate> LauncherScene::Parse(const std::string& json)
{
    std::string error;
    auto parsed = Platform::ObjectTemplate::Parse(json, &error);
    EXPECT_TRUE(parsed) << error;
    return parsed;
}

void LauncherScene::SetUp()
{
    // The base comes first because it points the persistent data folder at this test's temporary
    // folder and creates the engine; the preferences are reloaded only after that.
    LauncherTest::SetUp();
    Platform::Preferences::Reload();
    Basalt::ApplicationMgr::ResetModeForTests();
    Morrow::RegisterLauncherTypes();
    Morrow::RegisterLauncherUiTypes();

    std::vector<uint8_t> signature;
    const std::span<const uint8_t> module(
        reinterpret_cast<const uint8_t*>(MODULE_BYTES.data()), MODULE_BYTES.size());
    // A failed assertion here leaves SetUp at once. GoogleTest then skips the test body but still
    // runs TearDown.
    ASSERT_EQ(
        Platform::CodeSignature::Sign(module, Keys().privatePem, signature), Platform::SignatureResult::OK);
    Morrow::LauncherSettings::Current().modulePublicKey = Keys().publicPem;

    s_manager = &manager;
    runtime.AddModule(std::string(Platform::HotCodeSettings::GAME_MODULE_NAME), [] {
        // std::any matches the exact stored type, so the cast matters: without it the value would
        // hold a CountingGameManager pointer, and an any_cast to the interface pointer would fail.
        Platform::TypeRegistry::Register<ManagerBase>("Morrow.GameManagerBase")
            .StaticProperty(
                "Instance", [] { return std::any(static_cast<Morrow::IGameManager*>(s_manager)); });
        Platform::TypeRegistry::Register<GameManager, ManagerBase>("Morrow.GameManager");
        return MORROW_MODULE_OK;
    });
    Platform::HotCode::SetRuntime(&runtime);

    templates[std::string(Morrow::Main::SPLASH_BUNDLE) + "/" + std::string(Morrow::Main::PELICAN_SPLASH_NAME)]
        = Parse(R"({ "objects": [ { "id": 1, "name": "Splash" } ] })");

    Morrow::LauncherServices services;
    // Built from the iterator range, so zero bytes within the binary signature are kept. The hook
    // captures the string by value because it outlives this function.
    const std::string signatureText(signature.begin(), signature.end());
    services.loadTextAsset
        = [signatureText](const std::string&, const std::string& asset) -> std::optional<std::string> {
        const std::string moduleAsset(Platform::HotCodeSettings::GAME_MODULE_ASSET);
        if (asset == moduleAsset)
            return MODULE_BYTES;
        if (asset == moduleAsset + std::string(Platform::CodeSignature::SIGNATURE_SUFFIX))
            return signatureText;
        return std::nullopt;
    };
    // Loads are counted before the lookup, so misses and real bundle loads count too. Loading
    // "a/b" as persistent and then as not persistent leaves a count of 2 and a flag of false.
    services.loadObjectTemplate = [this](const std::string& bundle, const std::string& name, bool persistent) {
        const std::string key = bundle + "/" + name;
        ++templateLoads[key];
        templatePersistent[key] = persistent;
        // Read on every call, so a test can set the flag after SetUp. BuildBundles does not set
        // it.
        if (realTemplates)
            return Morrow::LauncherServices::Defaults().loadObjectTemplate(bundle, name, persistent);
        const auto found = templates.find(key);
        return found == templates.end() ? nullptr : found->second;
    };
    // An empty function makes the check do nothing, leaving the test to decide when the update
    // counts as finished, as HandOver does.
    services.startCheck = [] {};
    Morrow::LauncherServices::Install(std::move(services));
    Platform::Console::ClearRecent();
}

void LauncherScene::TearDown()
{
    // The engine is destroyed here while the runtime, hooks and manager are still installed, so
    // code that runs during its destruction can still reach them.
    LauncherTest::TearDown();
    Platform::HotCode::SetRuntime(nullptr);
    Platform::TypeRegistry::UnregisterModule(Platform::HotCodeSettings::GAME_MODULE_NAME);
    // The installed hook holds this fixture's address, so it must be replaced before the fixture
    // is destroyed. The same goes for the runtime and manager pointers.
    Morrow::LauncherServices::Install({});
    Morrow::LauncherSettings::Current() = {};
    Basalt::AssetLoader::ResetForTests();
    Basalt::AssetLoader::Clearup();
    Basalt::AssetBundleManager::ResetForTests();
    Basalt::AssetCache::ResetForTests();
    Basalt::SceneMgr::ResetForTests();
    Platform::AssetBundle::ResetForTests();
    Platform::Input::ResetForTests();
    Basalt::GameStrings::ResetForTests();
    Basalt::Localization::ResetForTests();
    Platform::Preferences::Reload();
    Platform::Device::Reset();
    s_manager = nullptr;
}

// The screen size is set before the scene loads, so components see it from their first call. The
// assertion on loading must precede the read of its confirm box.
void LauncherScene::LoadFirstScene(int screenWidth, int screenHeight)
{
    Platform::DeviceInfo screen;
    screen.screenWidth = screenWidth;
    screen.screenHeight = screenHeight;
    Platform::Device::Set(screen);
    const auto scene = Parse(FIRST_SCENE);
    ASSERT_TRUE(scene);
    Platform::LoadScene(*scene);
    loading = Morrow::SceneLoading::Instance.Get();
    agreement = Morrow::UserAgreement::Instance.Get();
    touch = Morrow::TouchEffect::instance.Get();
    ASSERT_NE(loading, nullptr);
    box = loading->m_confirmBox.Get();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(agreement, nullptr);
    ASSERT_NE(touch, nullptr);
    ASSERT_NE(Morrow::Main::Instance.Get(), nullptr);
}

// A failed assertion returns only from this helper, not from the calling test, which has to check
// HasFatalFailure if it must not go on.
void LauncherScene::HandOver()
{
    Morrow::Main* main = Morrow::Main::Instance.Get();
    ASSERT_NE(main, nullptr);
    main->OnUpdated(false);
    ASSERT_TRUE(main->IsUpdated);
    ASSERT_EQ(manager.init, 1) << "the scripted game module was not handed over";
}

void LauncherScene::BuildBundles(const std::vector<Platform::BundleSource>& bundles)
{
    Platform::Application::SetStreamingAssetsPath(dir / "streaming");
    Platform::BundleBuildDesc desc;
    // One platform name serves both the build description and the output folder, keeping the two
    // in step.
    desc.platform = Basalt::FileUtils::PlatformName();
    desc.bundles = bundles;
    Platform::BundleBuildReport report;
    ASSERT_EQ(Platform::BundleBuilder::Build(desc, dir / ("streaming/" + desc.platform), &report), Platform::BundleResult::Ok)
        << report.error;
    Basalt::RegisterAssetTypes();
}

// The map yields rows in tag order: A with text x gives the header line, then A, a tab and x.
// Nothing is escaped, so a tab or line break inside a value would alter the rows.
void LauncherScene::ShipStrings(const std::map<std::string, std::string>& texts)
{
    Platform::Application::SetStreamingAssetsPath(dir / "streaming");
    std::string file = "TAG\tTEXT\n";
    for (const auto& [tag, text] : texts)
        file += tag + "\t" + text + "\n";
    dir.Write("streaming/" + Basalt::GameStrings::GetAssetPath(Basalt::Locale::enUS, "UPDATE.txt"), file);
    // The file is already written and the locale matches its path by the time the category is
    // loaded.
    Basalt::Localization::SetLocale(Basalt::Locale::enUS);
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UPDATE"));
}

// Answers null when the path finds nothing, so a test can also use it to show that a child is
// absent.
Platform::GameObject* LauncherScene::Child(Platform::GameObject& parent, const std::string& path) const
{
    Platform::Transform* t = parent.GetTransform().Find(path);
    return t ? &t->GetGameObject() : nullptr;
}

} // namespace LauncherUiTests
