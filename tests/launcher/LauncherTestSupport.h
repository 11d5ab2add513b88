#pragma once
// Shared by the launcher's unit and integration tests: a manual-clock engine with a temporary
// persistent folder whose log.config lets the Launcher and Simulation loggers through to the
// console, the launcher's seams installed over in-memory bundles, and a signing key.
#include "support/TempDir.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/SceneMgr.h"
#include "framework/files/FileUtils.h"
#include "framework/diagnostics/Log.h"
#include "launcher/HandOverException.h"
#include "launcher/LauncherServices.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherTypes.h"
#include "launcher/Main.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/ObjectTemplate.h"
#include "platform/TypeRegistry.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/hotcode/CodeSignature.h"
#include "platform/hotcode/HotCode.h"
#include "platform/hotcode/HotCodeSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace LauncherTest {

inline std::span<const uint8_t> Bytes(const std::string& s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

inline std::string Signed(const std::string& message, const std::string& privatePem)
{
    std::vector<uint8_t> sig;
    EXPECT_EQ(Platform::CodeSignature::Sign(Bytes(message), privatePem, sig), Platform::SignatureResult::OK);
    return std::string(sig.begin(), sig.end());
}

inline std::string ModuleAsset() { return std::string(Platform::HotCodeSettings::GAME_MODULE_ASSET); }
inline std::string SignatureAsset() { return ModuleAsset() + std::string(Platform::CodeSignature::SIGNATURE_SUFFIX); }
inline std::string ModuleName() { return std::string(Platform::HotCodeSettings::GAME_MODULE_NAME); }

inline std::string TemplateJson(const std::string& name)
{
    return R"({ "name": ")" + name + R"(", "objects": [ { "id": 1, "name": ")" + name + R"(" } ] })";
}

// Console lines that contain `part`.
inline std::vector<std::string> ConsoleLines(const std::string& part)
{
    std::vector<std::string> out;
    for (const Platform::LogMessage& m : Platform::Console::Recent())
        if (m.message.find(part) != std::string::npos)
            out.push_back(m.message);
    return out;
}

// What the launcher's seams were asked, and what they answer.
struct SeamRecord {
    std::map<std::string, std::map<std::string, std::string>> bundles; // bundle -> asset -> bytes
    int32_t platform = Morrow::LauncherServices::PLATFORM_MODEL_PLATFORM;
    std::vector<std::string> calls; // "addAssetLoader", "clearCache assembly.bundle false", ...
    std::vector<Platform::GameObject*> hosts;
    int startChecks = 0;
    int userAgreementDestroyed = 0;

    int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    // Installs hooks over this record; keep the record alive while they are installed.
    // `useBundles` false keeps the default bundle reading (the asset pipeline over the bundle
    // files below the streaming-assets folder): addAssetLoader and clearCache are then recorded
    // and also do the real thing, so the asset loader reads the manifest and the code bundle
    // leaves the cache.
    void Install(bool useBundles = true)
    {
        Morrow::LauncherServices s;
        const Morrow::LauncherServices defaults = Morrow::LauncherServices::Defaults();
        if (useBundles) {
            s.loadTextAsset = [this](const std::string& b, const std::string& a) -> std::optional<std::string> {
                auto bundle = bundles.find(b);
                if (bundle == bundles.end())
                    return std::nullopt;
                auto asset = bundle->second.find(a);
                if (asset == bundle->second.end())
                    return std::nullopt;
                return asset->second;
            };
            s.loadObjectTemplate = [this](const std::string& b, const std::string& a, bool) -> std::shared_ptr<const Platform::ObjectTemplate> {
                auto bundle = bundles.find(b);
                if (bundle == bundles.end() || !bundle->second.contains(a))
                    return nullptr;
                return Platform::ObjectTemplate::Parse(bundle->second.at(a));
            };
        }
        s.clearCache = [this, useBundles, defaults](const std::string& b, bool persistent) {
            calls.push_back("clearCache " + b + (persistent ? " true" : " false"));
            if (!useBundles)
                defaults.clearCache(b, persistent);
        };
        s.addAssetLoader = [this, useBundles, defaults](Platform::GameObject& host) {
            calls.push_back("addAssetLoader");
            hosts.push_back(&host);
            if (!useBundles)
                defaults.addAssetLoader(host);
        };
        s.addSceneManager = [this](Platform::GameObject& host) { calls.push_back("addSceneManager"); hosts.push_back(&host); };
        s.addUpdateManager = [this](Platform::GameObject& host) { calls.push_back("addUpdateManager"); hosts.push_back(&host); };
        s.startCheck = [this] { ++startChecks; };
        s.destroyUserAgreement = [this] { ++userAgreementDestroyed; };
        s.readPlatform = [this] { return platform; };
        Morrow::LauncherServices::Install(std::move(s));
    }
};

// A manual-clock engine and the process-wide state the launcher touches, reset around each test.
class LauncherFixture : public ::testing::Test {
protected:
    TestSupport::TempDir temp;
    Platform::ManualClock clock;
    std::optional<Platform::Engine> engine;

    void SetUp() override
    {
        Platform::Application::ResetForTests();
        ::unsetenv(std::string(Morrow::LauncherSettings::PUBLIC_KEY_ENVIRONMENT_VARIABLE).c_str());
        Morrow::LauncherSettings::Current() = {};
        Platform::Application::SetPersistentDataPath(temp / "persistent");
        Platform::Application::SetStreamingAssetsPath(temp / "Data");
        temp.Write("Data/.keep", "");
        temp.Write("persistent/log.config",
            "[Launcher]\nConsolePrinting = on\nMinLevel = debug\n\n[Simulation]\nConsolePrinting = on\nMinLevel = debug\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        Platform::Console::ClearRecent();
        engine.emplace(Platform::EngineDesc { .clock = &clock });
    }

    void TearDown() override
    {
        engine.reset(); // destroys Main (DeInit) while the test's managers still live
        Basalt::AssetLoader::ResetForTests();
        Basalt::AssetLoader::Clearup();
        Basalt::AssetBundleManager::ResetForTests();
        Basalt::AssetCache::ResetForTests();
        Basalt::SceneMgr::ResetForTests();
        Platform::AssetBundle::ResetForTests();
        Platform::HotCode::SetRuntime(nullptr);
        Platform::TypeRegistry::UnregisterModule(ModuleName());
        Platform::TypeRegistry::UnregisterModule(LAUNCHER_TYPES_MODULE);
        Morrow::LauncherServices::Install({});
        Morrow::LauncherSettings::Current() = {};
        Platform::Application::ResetForTests();
        Basalt::Log::ResetFilesForTests();
    }

    // The launcher's own types for this test only: registered under a module of their own and
    // removed at tear-down, so that a later test in the same process starts without them.
    static constexpr const char* LAUNCHER_TYPES_MODULE = "LauncherTypesOfOneTest";
    static void RegisterLauncherTypes()
    {
        Platform::TypeRegistry::SetRegisteringModule(LAUNCHER_TYPES_MODULE);
        Morrow::RegisterLauncherTypes();
        Platform::TypeRegistry::SetRegisteringModule("");
    }

    void Frame(double dt = 1.0 / 64)
    {
        clock.Advance(dt);
        engine->Step();
    }
    void Frames(int n, double dt = 1.0 / 64)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }

    // Builds bundles (and the manifest bundle) with the bundle builder, the way the tools pack
    // content, into the platform folder below the streaming-assets folder.
    void BuildBundles(const std::vector<Platform::BundleSource>& bundles)
    {
        Platform::BundleBuildDesc desc;
        desc.platform = Basalt::FileUtils::PlatformName();
        desc.bundles = bundles;
        Platform::BundleBuildReport report;
        ASSERT_EQ(Platform::BundleBuilder::Build(desc, temp / ("Data/" + desc.platform), &report), Platform::BundleResult::Ok)
            << report.error;
    }

    // A new scene object carrying Main; Main's creation runs at once.
    Morrow::Main* CreateMain(const std::string& name = "Launcher")
    {
        Platform::GameObject* go = Platform::GameObject::Create(name);
        return go->AddComponent<Morrow::Main>();
    }
};

} // namespace LauncherTest
