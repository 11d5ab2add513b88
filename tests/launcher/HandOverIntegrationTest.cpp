// Main end to end: the sample module as the build signed it, packed into "assembly.bundle" by the
// bundle builder (with the splash bundle and the manifest bundle, in the platform folder), read
// through the real asset loader, started from the sample's first scene on a manual clock, handed
// over by completing the update flow by hand.
#include "LauncherTestSupport.h"

#include "framework/assets/AssetTypes.h"
#include "launcher/LauncherTypes.h"
#include "platform/hotcode/ModuleLoader.h"
#include "platform/ui/Ui.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace LauncherTest;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using CallCounts = std::map<std::string, int64_t>;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Mappings of this process made from the game module's memory file: code that was opened.
int ModuleMappings()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("memfd:" + ModuleName()) != std::string::npos)
            ++count;
    return count;
}

class Main : public LauncherFixture {
protected:
    SeamRecord seams;
    Platform::ModuleLoader loader;
    const std::string module = ReadFile(MORROW_SIGNED_MODULE);
    const std::string signature = ReadFile(MORROW_SIGNED_MODULE_SIGNATURE);

    void SetUp() override
    {
        LauncherFixture::SetUp();
        ASSERT_GT(module.size(), 4u) << MORROW_SIGNED_MODULE;
        ASSERT_EQ(signature.size(), Platform::CodeSignature::SIGNATURE_SIZE);
        seams.Install(false); // bundles are read from the streaming-assets folder by the default hooks
        Platform::HotCode::SetRuntime(&loader);
        Morrow::LauncherSettings::Current().modulePublicKey = ReadFile(MORROW_DEV_PUBLIC_KEY);
        Platform::Ui::RegisterTypes();
        Basalt::RegisterAssetTypes();
        Morrow::RegisterLauncherTypes();
    }

    // The splash bundle, the code bundle and the manifest, as the build packs the demo content.
    void PackCode(const std::string& moduleBytes, const std::optional<std::string>& signatureBytes)
    {
        Platform::BundleSource panel;
        panel.name = std::string(Morrow::Main::SPLASH_BUNDLE);
        panel.assets = { { "SplashBG", "ObjectTemplate", TemplateJson("SplashBG") },
            { "PelicanSplashBG", "ObjectTemplate", TemplateJson("PelicanSplashBG") } };
        Platform::BundleSource code;
        code.name = std::string(Morrow::Main::CODE_BUNDLE);
        code.assets = { { ModuleAsset(), "TextAsset", moduleBytes },
            { "Morrow.Launcher", "TextAsset", "MORROW-METADATA 1 Morrow.Launcher\nmetadata" } };
        if (signatureBytes)
            code.assets.push_back({ SignatureAsset(), "TextAsset", *signatureBytes });
        BuildBundles({ panel, code });
    }

    // Loads the sample's first scene and runs the frame that starts the version check.
    Morrow::Main* Start()
    {
        auto scene = Platform::ObjectTemplate::Parse(ReadFile(MORROW_FIRST_SCENE));
        EXPECT_TRUE(scene);
        if (!scene)
            return nullptr;
        Platform::LoadScene(*scene);
        Frame();
        EXPECT_EQ(seams.startChecks, 1);
        return Morrow::Main::Instance.Get();
    }

    template <class T>
    T ManagerProperty(const char* name)
    {
        const Platform::TypeInfo* type = Platform::TypeRegistry::Find("Morrow.GameManager");
        EXPECT_NE(type, nullptr);
        auto* property = type ? type->FindStaticProperty(name) : nullptr;
        EXPECT_NE(property, nullptr) << name;
        return property ? std::any_cast<T>((*property)()) : T {};
    }
};

TEST_F(Main, EndToEndHandOverDrivesTheSampleModule)
{
    PackCode(module, signature);
    Morrow::Main* main = Start();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->Splash(), nullptr);
    EXPECT_EQ(main->Splash()->Name(), "PelicanSplashBG");

    main->OnUpdated(false);
    EXPECT_TRUE(main->IsUpdated);
    ASSERT_NE(main->GameManager(), nullptr);
    EXPECT_TRUE(loader.IsModuleLoaded(ModuleName()));
    EXPECT_GT(ModuleMappings(), 0); // what the refusal tests count stays visible in the maps
    EXPECT_TRUE(loader.HasMetadata("Morrow.Launcher"));
    EXPECT_THAT(ConsoleLines("LoadMetadataForAOTAssembly1:"), ElementsAre("LoadMetadataForAOTAssembly1:Morrow.Launcher. mode:SuperSet ret:OK"));
    EXPECT_EQ(seams.Count("clearCache assembly.bundle false"), 1);
    // The real loader read the manifest and the bundles; the code bundle's assets left the cache
    // and the bundle closed with them, while the splash template stays cached.
    ASSERT_NE(Basalt::AssetBundleManager::manifest(), nullptr);
    EXPECT_TRUE(Basalt::AssetBundleManager::HasAssetBundle("assembly.bundle"));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("assembly.bundle", ModuleAsset()));
    EXPECT_FALSE(Basalt::AssetCache::HasItem("assembly.bundle", SignatureAsset()));
    EXPECT_EQ(Basalt::AssetBundleManager::FindRecord("assembly.bundle"), nullptr);
    EXPECT_TRUE(Basalt::AssetCache::HasItem(std::string(Morrow::Main::SPLASH_BUNDLE), "PelicanSplashBG"));

    Frames(10);
    auto first = ManagerProperty<std::vector<std::string>>("FirstCalls");
    ASSERT_GE(first.size(), 5u);
    EXPECT_THAT(std::vector<std::string>(first.begin(), first.begin() + 2), ElementsAre("Init", "GotoNextPhase"));
    EXPECT_THAT(std::vector<std::string>(first.begin() + 2, first.end()), IsSupersetOf({ "Tick", "PhysicsTick", "LateTick" }));
    auto counts = ManagerProperty<CallCounts>("CallCounts");
    EXPECT_EQ(counts["Init"], 1);
    EXPECT_EQ(counts["Tick"], 10);
    EXPECT_EQ(counts["LateTick"], 10);
    EXPECT_GT(counts["PhysicsTick"], 0);
    // The module's own world runs in the host's frames.
    ASSERT_NE(Platform::GameObject::Find("GameWorld"), nullptr);
    EXPECT_THAT(ConsoleLines("[Simulation] GameManager."),
        IsSupersetOf({ "[Simulation] GameManager.Init() - the sample game starts.", "[Simulation] GameManager.GotoNextPhase() - phase 1.",
            "[Simulation] GameManager.Tick() - first frame." }));

    // A second completion signals the running manager; the module is not loaded again.
    const int mappings = ModuleMappings();
    main->OnUpdated(true);
    EXPECT_EQ(ManagerProperty<CallCounts>("CallCounts")["RestartApp"], 1);
    EXPECT_EQ(ModuleMappings(), mappings);

    Platform::Destroy(&main->GetGameObject());
    Frame();
    EXPECT_FALSE(Morrow::Main::IsGaming());
    EXPECT_EQ(ManagerProperty<CallCounts>("CallCounts")["DeInit"], 1);
}

TEST_F(Main, EndToEndRefusesAModuleWhoseSignatureDoesNotVerify)
{
    struct Case {
        const char* what;
        std::string moduleBytes;
        std::optional<std::string> signatureBytes;
        Morrow::HandOverError expected;
    };
    std::string tampered = module;
    tampered[tampered.size() / 2] ^= 0x01;
    std::string badSignature = signature;
    badSignature[0] ^= 0x80;
    const std::vector<Case> cases = {
        { "one changed byte of code", tampered, signature, Morrow::HandOverError::BAD_SIGNATURE },
        { "a damaged signature", module, badSignature, Morrow::HandOverError::BAD_SIGNATURE },
        { "no signature", module, std::nullopt, Morrow::HandOverError::MISSING_SIGNATURE },
    };
    for (const Case& c : cases) {
        PackCode(c.moduleBytes, c.signatureBytes);
        Platform::Console::ClearRecent();
        seams.startChecks = 0;
        const int mappings = ModuleMappings();
        Morrow::Main* main = Start();
        ASSERT_NE(main, nullptr);
        EXPECT_NO_THROW(main->OnUpdated(false)) << c.what;
        const Morrow::HandOverException* failure = main->HandOverFailure();
        ASSERT_NE(failure, nullptr) << c.what << ": the hand-over went on";
        EXPECT_EQ(failure->code(), c.expected) << c.what;
        // The cause once; then that the player was asked (there is no loading screen here).
        EXPECT_THAT(ConsoleLines("[Launcher] Main.OnUpdated() - "),
            ElementsAre(std::string("[Launcher] ") + failure->what(),
                "[Launcher] Main.OnUpdated() - No loading screen to tell the player that the game could not start."))
            << c.what;
        // Nothing of the module was opened, let alone run.
        EXPECT_EQ(ModuleMappings(), mappings) << c.what;
        EXPECT_FALSE(loader.IsModuleLoaded(ModuleName())) << c.what;
        EXPECT_EQ(Platform::TypeRegistry::Find("Morrow.GameManager"), nullptr) << c.what;
        EXPECT_TRUE(ConsoleLines("[Simulation]").empty()) << c.what;
        EXPECT_FALSE(main->IsUpdated) << c.what;
        Platform::DestroyImmediate(&main->GetGameObject());
        engine->BeginSingleScene();
    }
}

} // namespace
