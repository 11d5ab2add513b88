// Main end to end: the sample module as the build signed it, packed into "assembly.bundle" (a zip
// archive of its assets, until the bundle tool lands), started from the sample's first scene on a
// manual clock, handed over by completing the update flow by hand.
#include "LauncherTestSupport.h"

#include "launcher/LauncherTypes.h"
#include "platform/hotcode/ModuleLoader.h"
#include "platform/ui/Ui.h"
#include "platform/zip/ZipArchive.h"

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
        Morrow::RegisterLauncherTypes();
        Pack("panel_f94f2fa017ea25f489ef4611a61120ce.bundle",
            { { "SplashBG", TemplateJson("SplashBG") }, { "PelicanSplashBG", TemplateJson("PelicanSplashBG") } });
    }

    void Pack(const std::string& bundle, const std::map<std::string, std::string>& assets)
    {
        Platform::ZipWriter w;
        ASSERT_EQ(w.Create(temp / ("Data/" + bundle)), Platform::ZipResult::Ok);
        for (const auto& [name, bytes] : assets)
            ASSERT_EQ(w.AddBytes(name, bytes), Platform::ZipResult::Ok);
        ASSERT_EQ(w.Close(), Platform::ZipResult::Ok);
    }

    void PackCode(const std::string& moduleBytes, const std::optional<std::string>& signatureBytes)
    {
        std::map<std::string, std::string> assets { { ModuleAsset(), moduleBytes },
            { "Morrow.Launcher", "MORROW-METADATA 1 Morrow.Launcher\nmetadata" } };
        if (signatureBytes)
            assets[SignatureAsset()] = *signatureBytes;
        Pack("assembly.bundle", assets);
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
        try {
            main->OnUpdated(false);
            ADD_FAILURE() << c.what << ": the hand-over went on";
        } catch (const Morrow::HandOverException& e) {
            EXPECT_EQ(e.code(), c.expected) << c.what;
            EXPECT_THAT(ConsoleLines("[Launcher] Main.OnUpdated() - "), ElementsAre(std::string("[Launcher] ") + e.what())) << c.what;
        }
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
