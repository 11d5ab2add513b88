// The launcher's small types: camera registries, GameBasis, Singleton, GameLog, the launcher
// settings and the default seams.
#include "LauncherTestSupport.h"

#include "launcher/GameBasis.h"
#include "launcher/GameLog.h"
#include "launcher/LauncherTypes.h"
#include "launcher/MainCamera.h"
#include "launcher/Singleton.h"
#include "launcher/UICamera.h"
#include "launcher/UIVFXCamera.h"
#include "framework/assets/AssetTypes.h"
#include "platform/bundle/Assets.h"

#include <gmock/gmock.h>

using namespace LauncherTest;
using ::testing::ElementsAre;

namespace {

class CameraRegistryTest : public LauncherFixture {};

template <class Registry>
void CheckRegistry(const char* name)
{
    SCOPED_TRACE(name);
    auto* a = Platform::GameObject::Create("A");
    Camera* camA = a->AddComponent<Camera>();
    a->AddComponent<Registry>();
    EXPECT_EQ(Registry::Instance.Get(), camA);

    auto* b = Platform::GameObject::Create("B");
    Camera* camB = b->AddComponent<Camera>();
    auto* registryB = b->AddComponent<Registry>();
    EXPECT_EQ(Registry::Instance.Get(), camB); // the last one created wins

    // Destroying a registry that no longer holds Instance leaves it alone.
    Platform::DestroyImmediate(a);
    EXPECT_EQ(Registry::Instance.Get(), camB);
    // The registry holds the camera, so a destroyed camera reads as none.
    Platform::DestroyImmediate(camB);
    EXPECT_EQ(Registry::Instance.Get(), nullptr);
    Platform::DestroyImmediate(registryB);
    EXPECT_TRUE(Registry::Instance.IsUnset());

    // A registry on an object without a camera stores none.
    auto* c = Platform::GameObject::Create("C");
    c->AddComponent<Registry>();
    EXPECT_EQ(Registry::Instance.Get(), nullptr);
    Platform::DestroyImmediate(c);
    Platform::DestroyImmediate(b);
}

TEST_F(CameraRegistryTest, EachStoresTheCameraOfItsOwnObject)
{
    CheckRegistry<MainCamera>("MainCamera");
    CheckRegistry<UICamera>("UICamera");
    CheckRegistry<UIVFXCamera>("UIVFXCamera");
}

TEST_F(CameraRegistryTest, TheThreeRegistriesAreIndependentAndWorkFromTemplates)
{
    RegisterLauncherTypes();
    auto scene = Platform::ObjectTemplate::Parse(R"({ "objects": [
        { "id": 1, "name": "World", "components": [ { "type": "Camera", "fields": { "fieldOfView": 45 } }, { "type": "MainCamera" } ] },
        { "id": 2, "name": "Ui", "components": [ { "type": "Camera", "fields": { "orthographic": true } }, { "type": "UICamera" } ] },
        { "id": 3, "name": "Fx", "components": [ { "type": "Camera", "fields": { "depth": 2 } }, { "type": "UIVFXCamera" } ] } ] })");
    ASSERT_TRUE(scene);
    Platform::LoadScene(*scene);
    ASSERT_TRUE(MainCamera::Instance && UICamera::Instance && UIVFXCamera::Instance);
    EXPECT_EQ(MainCamera::Instance->GetGameObject().Name(), "World");
    EXPECT_FLOAT_EQ(MainCamera::Instance->fieldOfView, 45);
    EXPECT_TRUE(UICamera::Instance->orthographic);
    EXPECT_FLOAT_EQ(UIVFXCamera::Instance->depth, 2);
    Platform::DestroyImmediate(&UICamera::Instance->GetGameObject());
    EXPECT_FALSE(UICamera::Instance);
    EXPECT_TRUE(MainCamera::Instance && UIVFXCamera::Instance);
}

class GameBasis : public LauncherFixture {};

TEST_F(GameBasis, InstanceIsTheLastCreatedUntilItIsDestroyed)
{
    auto* first = Platform::GameObject::Create("First")->AddComponent<Morrow::GameBasis>();
    EXPECT_EQ(Morrow::GameBasis::Instance.Get(), first);
    auto* second = Platform::GameObject::Create("Second")->AddComponent<Morrow::GameBasis>();
    EXPECT_EQ(Morrow::GameBasis::Instance.Get(), second);
    Platform::DestroyImmediate(first);
    EXPECT_EQ(Morrow::GameBasis::Instance.Get(), second);
    Platform::DestroyImmediate(second);
    EXPECT_EQ(Morrow::GameBasis::Instance.Get(), nullptr);
}

struct Counted {
    static inline int constructed = 0;
    int value = 7;
    Counted() { ++constructed; }
};

TEST(Singleton, MakesOneObjectOnFirstAccess)
{
    EXPECT_EQ(Counted::constructed, 0);
    Counted& a = Singleton<Counted>::Instance();
    EXPECT_EQ(Counted::constructed, 1);
    a.value = 9;
    EXPECT_EQ(&Singleton<Counted>::Instance(), &a);
    EXPECT_EQ(Singleton<Counted>::Instance().value, 9);
    EXPECT_EQ(Counted::constructed, 1);
}

TEST(GameLog, FiveLoggersNamedAfterTheirFields)
{
    std::vector<std::string> names;
    for (Basalt::Logger* l : { &Morrow::GameLog::Launcher(), &Morrow::GameLog::Simulation(), &Morrow::GameLog::Link(),
             &Morrow::GameLog::Fight(), &Morrow::GameLog::AI() })
        names.push_back(l->Name());
    EXPECT_THAT(names, ElementsAre("Launcher", "Simulation", "Link", "Fight", "AI"));
    EXPECT_EQ(&Morrow::GameLog::Fight(), &Morrow::GameLog::Fight());
}

class LauncherSettings : public LauncherFixture {};

TEST_F(LauncherSettings, PublicKeyComesFromTheSettingThenTheEnvironmentThenTheShippedFile)
{
    const std::string shipped = "Data/" + std::string(Morrow::LauncherSettings::MODULE_PUBLIC_KEY_FILE_NAME);
    const std::string variable(Morrow::LauncherSettings::PUBLIC_KEY_ENVIRONMENT_VARIABLE);
    EXPECT_EQ(Morrow::LauncherSettings::ModulePublicKey(), std::nullopt);

    // Downloaded content cannot bring its own key: the persistent data and update folders do not count.
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    temp.Write("persistent/Updates/" + std::string(Morrow::LauncherSettings::MODULE_PUBLIC_KEY_FILE_NAME), "downloaded");
    temp.Write("persistent/" + std::string(Morrow::LauncherSettings::MODULE_PUBLIC_KEY_FILE_NAME), "downloaded");
    EXPECT_EQ(Morrow::LauncherSettings::ModulePublicKey(), std::nullopt);

    temp.Write(shipped, "shipped");
    EXPECT_EQ(Morrow::LauncherSettings::ModulePublicKey(), "shipped");
    temp.Write("env.pem", "from the environment");
    ::setenv(variable.c_str(), (temp / "env.pem").c_str(), 1);
    EXPECT_EQ(Morrow::LauncherSettings::ModulePublicKey(), "from the environment");
    Morrow::LauncherSettings::Current().modulePublicKey = "set by the host";
    EXPECT_EQ(Morrow::LauncherSettings::ModulePublicKey(), "set by the host");

    Morrow::LauncherSettings::Current().modulePublicKey.clear();
    ::setenv(variable.c_str(), (temp / "missing.pem").c_str(), 1);
    EXPECT_EQ(Morrow::LauncherSettings::ModulePublicKey(), std::nullopt); // a named file that is gone is no key
    ::unsetenv(variable.c_str());
}

class LauncherServices : public LauncherFixture {};

// Stand-ins for the subsystems, registered under the names the defaults look for.
class StubUpdateManager : public Platform::Component {
public:
    static inline StubUpdateManager* s_instance = nullptr;
    int checks = 0;
    void OnCreate() override { s_instance = this; }
    void OnDestroy() override { s_instance = nullptr; }
    void StartCheck() { ++checks; }
};

TEST_F(LauncherServices, DefaultsUseRegisteredSubsystemsByName)
{
    Morrow::LauncherServices::Install({});
    const auto& services = Morrow::LauncherServices::Current();
    auto* host = Platform::GameObject::Create("Host");

    services.addUpdateManager(*host); // nothing registered: nothing added, no error
    EXPECT_EQ(host->Components().size(), 1u);
    services.startCheck();
    EXPECT_EQ(ConsoleLines("[Launcher] Main.StartCheck() - There is no update manager").size(), 1u);

    Platform::TypeRegistry::SetRegisteringModule("Stubs");
    Platform::TypeRegistry::Register<StubUpdateManager, Platform::Component>("Morrow.UpdateManager")
        .Method("StartCheck", &StubUpdateManager::StartCheck)
        .StaticProperty("Instance", [] { return std::any(static_cast<Platform::Object*>(StubUpdateManager::s_instance)); });
    Platform::TypeRegistry::SetRegisteringModule("");
    services.addUpdateManager(*host);
    ASSERT_NE(StubUpdateManager::s_instance, nullptr);
    EXPECT_EQ(&StubUpdateManager::s_instance->GetGameObject(), host);
    services.startCheck();
    EXPECT_EQ(StubUpdateManager::s_instance->checks, 1);
    Platform::TypeRegistry::UnregisterModule("Stubs");

    EXPECT_EQ(services.readPlatform(), 3);
    services.destroyUserAgreement(); // no panel type yet: nothing happens
}

TEST_F(LauncherServices, InstallKeepsDefaultsForEmptyHooks)
{
    int platformReads = 0;
    Morrow::LauncherServices s;
    s.readPlatform = [&] {
        ++platformReads;
        return 1;
    };
    Morrow::LauncherServices::Install(std::move(s));
    const auto& services = Morrow::LauncherServices::Current();
    EXPECT_EQ(services.readPlatform(), 1);
    EXPECT_EQ(platformReads, 1);
    ASSERT_TRUE(services.loadTextAsset && services.loadObjectTemplate && services.clearCache && services.startCheck);
    EXPECT_EQ(services.loadTextAsset("missing.bundle", "x"), std::nullopt);
    EXPECT_EQ(services.loadObjectTemplate("missing.bundle", "x", false), nullptr);
}

// The default bundle hooks go through the asset pipeline: bundles the bundle builder made in the
// platform folder, the manifest read by the asset loader, every asset entering the cache until
// clearCache takes the bundle's entries out again.
TEST_F(LauncherServices, DefaultBundleHooksLoadThroughTheAssetLoaderAndItsCache)
{
    const std::string big(100000, 'x');
    const std::string binary("\0\x01\x02", 3);
    Platform::BundleSource code;
    code.name = "code.bundle";
    code.assets = { { "Text", "TextAsset", "shipped" }, { "Binary", "TextAsset", binary }, { "Big", "TextAsset", big } };
    Platform::BundleSource panel;
    panel.name = "panel.bundle";
    panel.assets = { { "Good", "ObjectTemplate", TemplateJson("Good") }, { "Kept", "ObjectTemplate", TemplateJson("Kept") },
        { "Words", "TextAsset", "not a template" } };
    BuildBundles({ code, panel });

    Basalt::RegisterAssetTypes();
    Morrow::LauncherServices::Install({});
    const auto& services = Morrow::LauncherServices::Current();
    auto* host = Platform::GameObject::Create("Host");
    services.addAssetLoader(*host); // reads the manifest
    ASSERT_NE(host->GetComponent<Basalt::AssetLoader>(), nullptr);
    ASSERT_NE(Basalt::AssetBundleManager::manifest(), nullptr);
    EXPECT_TRUE(Basalt::AssetBundleManager::HasAssetBundle("code.bundle"));

    EXPECT_EQ(services.loadTextAsset("code.bundle", "Text"), "shipped");
    EXPECT_EQ(services.loadTextAsset("code.bundle", "Binary"), binary);
    EXPECT_EQ(services.loadTextAsset("code.bundle", "Big"), big);
    EXPECT_EQ(services.loadTextAsset("code.bundle", "text"), std::nullopt); // names are exact
    EXPECT_EQ(services.loadTextAsset("code.bundle", "Missing"), std::nullopt);
    EXPECT_EQ(services.loadTextAsset("missing.bundle", "Text"), std::nullopt);
    EXPECT_TRUE(Basalt::AssetCache::HasItem("code.bundle", "Text"));
    auto cached = Basalt::AssetCache::Find("code.bundle", "Binary");
    ASSERT_NE(cached, nullptr);
    EXPECT_FALSE(cached->persistent());
    EXPECT_NE(Basalt::AssetBundleManager::GetLoadedAssetBundle("code.bundle"), nullptr);

    // clearCache empties that bundle's cache; the bundle closes with its last entry. Copies stay.
    const std::optional<std::string> text = services.loadTextAsset("code.bundle", "Text");
    services.clearCache("code.bundle", false);
    EXPECT_FALSE(Basalt::AssetCache::HasItem("code.bundle", "Text"));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("code.bundle", "Big"));
    EXPECT_EQ(Basalt::AssetBundleManager::FindRecord("code.bundle"), nullptr);
    EXPECT_EQ(text, "shipped");

    auto good = services.loadObjectTemplate("panel.bundle", "Good", false);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->ObjectCount(), 1u);
    EXPECT_EQ(good.get(), services.loadObjectTemplate("panel.bundle", "Good", false).get()); // from the cache
    ASSERT_TRUE(Basalt::AssetCache::HasItem("panel.bundle", "Good"));
    EXPECT_FALSE(Basalt::AssetCache::Find("panel.bundle", "Good")->persistent());
    EXPECT_EQ(services.loadObjectTemplate("panel.bundle", "Words", false), nullptr); // a text is no template
    EXPECT_EQ(services.loadObjectTemplate("panel.bundle", "Missing", false), nullptr);

    // Persistent as the caller asks: a scene switch's clear of the non-persistent entries keeps
    // that one and its bundle.
    auto kept = services.loadObjectTemplate("panel.bundle", "Kept", true);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(Basalt::AssetCache::HasItem("panel.bundle", "Kept"));
    EXPECT_TRUE(Basalt::AssetCache::Find("panel.bundle", "Kept")->persistent());
    Basalt::AssetCache::ClearAllCaches(false);
    EXPECT_FALSE(Basalt::AssetCache::HasItem("panel.bundle", "Good"));
    EXPECT_TRUE(Basalt::AssetCache::HasItem("panel.bundle", "Kept"));
    EXPECT_NE(Basalt::AssetBundleManager::FindRecord("panel.bundle"), nullptr);
    EXPECT_EQ(kept.get(), services.loadObjectTemplate("panel.bundle", "Kept", true).get());

    // The template answered outlives its cache entry and its bundle.
    services.clearCache("panel.bundle", true);
    EXPECT_EQ(Basalt::AssetBundleManager::FindRecord("panel.bundle"), nullptr);
    Platform::AssetBundle::UnloadUnusedAssets();
    Platform::GameObject* made = good->Instantiate();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), "Good");
}

} // namespace
