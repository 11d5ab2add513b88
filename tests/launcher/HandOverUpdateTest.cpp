// Main's failed hand-over end to end: code bundles built by the bundle builder, packed by the
// packaging tool, handed out by the development server on loopback, fetched and installed by the
// real update manager, read by the real asset loader; the failure dialog answered; and the morrow
// host run in a child process on a shipped code bundle whose module is unsigned.
#include "UpdateFixture.h"

#include "framework/app/PlatformSettings.h"
#include "framework/files/FileUtils.h"
#include "launcher/LauncherServices.h"
#include "launcher/LauncherSettings.h"
#include "launcher/Main.h"
#include "platform/ObjectTemplate.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/hotcode/CodeSignature.h"
#include "platform/hotcode/HotCodeSettings.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using UpdateTests::FileTree;
using UpdateTests::ReadFile;
using UpdateTests::WriteFile;

namespace {

std::span<const uint8_t> Bytes(const std::string& s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

const Platform::SigningKeyPair& Keys()
{
    static const Platform::SigningKeyPair s_keys = *Platform::CodeSignature::GenerateKeyPair();
    return s_keys;
}

std::string Signature(const std::string& module)
{
    std::vector<uint8_t> signature;
    EXPECT_EQ(Platform::CodeSignature::Sign(Bytes(module), Keys().privatePem, signature), Platform::SignatureResult::OK);
    return std::string(signature.begin(), signature.end());
}

std::string ModuleAsset() { return std::string(Platform::HotCodeSettings::GAME_MODULE_ASSET); }
std::string SignatureAsset() { return ModuleAsset() + std::string(Platform::CodeSignature::SIGNATURE_SUFFIX); }

// The bundle files the bundle builder makes for a code bundle holding this module (and, when
// given, this signature), with the splash bundle and the manifest of `platform`.
FileTree CodeBundles(const std::string& work, const std::string& platform, const std::string& module,
    const std::optional<std::string>& signature)
{
    Platform::BundleSource code;
    code.name = std::string(Morrow::Main::CODE_BUNDLE);
    code.assets = { { ModuleAsset(), "TextAsset", module } };
    if (signature)
        code.assets.push_back({ SignatureAsset(), "TextAsset", *signature });
    Platform::BundleSource panel;
    panel.name = std::string(Morrow::Main::SPLASH_BUNDLE);
    for (std::string_view splash : { Morrow::Main::SPLASH_NAME, Morrow::Main::PELICAN_SPLASH_NAME })
        panel.assets.push_back({ std::string(splash), "ObjectTemplate",
            R"({ "objects": [ { "id": 1, "name": ")" + std::string(splash) + R"(" } ] })" });
    Platform::BundleBuildDesc desc;
    desc.platform = platform;
    desc.bundles = { code, panel };
    Platform::BundleBuildReport report;
    EXPECT_EQ(Platform::BundleBuilder::Build(desc, work, &report), Platform::BundleResult::Ok) << report.error;
    return UpdateTests::ReadTree(work);
}

// The update tests' fixture, on an iPhone: the cache folder lies in the persistent folder and the
// shipped bundles are plain files below streaming assets, so the real asset loader reads both.
class Main : public UpdateManager {
protected:
    const std::string module1 = "the shipped game module";
    const std::string module2 = "the game module of resource version 2";

    std::string PlatformFolder() const { return "iOS"; }
    std::string Shipped() const { return Streaming() + "/" + PlatformFolder(); }
    std::string Installed() const { return Cache() + "/" + PlatformFolder(); }

    void PrepareIPhone(int32_t resVer)
    {
        Morrow::Tools::VersionConfig config;
        config.reply.resVer = resVer;
        config.reply.resDesc = "8K|4K";
        server->SetVersionConfig(config);
        Prepare();
        Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::IPhonePlayer);
        Basalt::PlatformSettings::ResetForTests();
        ASSERT_EQ(Basalt::FileUtils::PlatformName(), PlatformFolder());
        Morrow::LauncherSettings::Current().modulePublicKey = Keys().publicPem;
        Platform::Preferences::SetString("STR_VERSION", Platform::Application::Version());
    }

    // The first scene; the code bundle is read from the bundle files (the rig answers only the
    // splash from memory).
    void LaunchReadingBundles()
    {
        Launch();
        Morrow::LauncherServices services;
        services.loadObjectTemplate = [](const std::string&, const std::string& name, bool) {
            return Platform::ObjectTemplate::Parse(R"({ "objects": [ { "id": 1, "name": ")" + name + R"(" } ] })");
        };
        Morrow::LauncherServices::Install(std::move(services));
    }

    static int ErrorLines(const std::string& part)
    {
        int count = 0;
        for (const Platform::LogMessage& m : Platform::Console::Recent())
            if (m.type == Platform::LogType::Error && m.message.find(part) != std::string::npos)
                ++count;
        return count;
    }
};

TEST_F(Main, ATamperedDownloadedModuleIsReplacedByTheFullPackageOnRetry)
{
    StartServer();
    const FileTree shipped = CodeBundles(dir / "b1", PlatformFolder(), module1, Signature(module1));
    FileTree good = CodeBundles(dir / "b2", PlatformFolder(), module2, Signature(module2));
    std::string tamperedModule = module2;
    tamperedModule[3] ^= 0x20;
    FileTree tampered = CodeBundles(dir / "b2t", PlatformFolder(), tamperedModule, Signature(module2));
    // The manifest stays the shipped one: the same bundles by name.
    good[PlatformFolder() + ".bundle"] = tampered[PlatformFolder() + ".bundle"] = shipped.at(PlatformFolder() + ".bundle");
    // The server's full package is sound; the incremental one was changed on its way.
    UpdateTests::Pack(dir / "good", { { 1, shipped }, { 2, good } }, Www());
    UpdateTests::Pack(dir / "bad", { { 1, shipped }, { 2, tampered } }, dir / "badwww");
    WriteFile(Www() + "/2/1.zip", ReadFile(dir / "badwww/2/1.zip"));

    PrepareIPhone(2);
    UpdateTests::WriteTree(Shipped(), shipped);
    Platform::Preferences::SetInt("ResVersion", 1);
    LaunchReadingBundles();

    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_FALSE(rig->HandedOver());
    ASSERT_TRUE(rig->DialogShown());
    EXPECT_EQ(rig->DialogText(), S("UPDATE_START_FAILED"));
    EXPECT_EQ(rig->MidLabel(), S("UPDATE_BTN_RETRY"));
    EXPECT_TRUE(rig->MidShown());
    EXPECT_FALSE(rig->ConfirmShown() || rig->CancelShown());
    EXPECT_EQ(ReadFile(Installed() + "/assembly.bundle"), tampered.at("assembly.bundle"));
    EXPECT_EQ(StoredResVersion(), 2) << "the package itself installed fine";
    EXPECT_EQ(ErrorLines("does not verify"), 1);
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].path, "/2/1.zip");

    ASSERT_TRUE(rig->ClickMid());
    EXPECT_FALSE(UpdateTests::Exists(Installed() + "/assembly.bundle")) << "the damaged copy went at once";
    EXPECT_EQ(Platform::Preferences::GetInt("ResVersion", -1), 0);
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->HandedOver()) << rig->DialogText();
    EXPECT_FALSE(rig->DialogShown());
    EXPECT_EQ(rig->manager.init, 1);
    ASSERT_EQ(Gets().size(), 2u);
    EXPECT_EQ(Gets()[1].path, "/2.zip") << "the full package";
    EXPECT_EQ(ReadFile(Installed() + "/assembly.bundle"), good.at("assembly.bundle"));
    EXPECT_EQ(StoredResVersion(), 2);
    EXPECT_EQ(ErrorLines("does not verify"), 1) << "the failure was logged once, and nothing failed since";
    EXPECT_EQ(ErrorLines("Main."), 1);
    EXPECT_EQ(Morrow::Main::Instance->HandOverFailure(), nullptr);
}

// morrow with --auto-answer, in a child process: the shipped code bundle's module carries no
// signature, the version server says the resources are current.
TEST_F(Main, AnUnsignedShippedModuleEndsMorrowOnTheExitDialogWithStatus1)
{
    StartServer();
    const std::string platform = "Windows"; // FileUtils::PlatformName() of a desktop build
    const std::string streaming = dir / "morrow/streaming";
    UpdateTests::WriteTree(streaming + "/" + platform, CodeBundles(dir / "morrowbundles", platform, module1, std::nullopt));
    WriteFile(streaming + "/FirstScene.json", ReadFile(MORROW_FIRST_SCENE));
    std::filesystem::copy(MORROW_SAMPLE_STRINGS, streaming + "/Strings", std::filesystem::copy_options::recursive);
    WriteFile(dir / "morrow/persistent/log.config", "[Launcher]\nConsolePrinting = on\nMinLevel = info\n");
    WriteFile(dir / "morrow/key.pem", Keys().publicPem);
    Morrow::Tools::VersionConfig config;
    config.reply.resVer = 1;
    server->SetVersionConfig(config);

    // The child runs in a folder of its own: a desktop build keeps its cache folder there.
    const std::string work = dir / "morrow/work";
    std::filesystem::create_directories(work);
    const std::string out = dir / "morrow/out.txt", err = dir / "morrow/err.txt";
    const std::string serverUrl = server->Url() + "/";
    std::vector<std::string> args { MORROW_EXE, "--streaming-assets", streaming, "--persistent", dir / "morrow/persistent", "--server",
        serverUrl, "--public-key", dir / "morrow/key.pem", "--fast", "--plain", "--auto-answer", "--log", "--frames", "3000" };
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(work.c_str()) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string stdoutText = ReadFile(out), stderrText = ReadFile(err);
    ASSERT_TRUE(WIFEXITED(status)) << stderrText;
    EXPECT_EQ(WEXITSTATUS(status), 1) << stdoutText << stderrText;

    std::vector<std::string> reasons;
    std::istringstream lines(stderrText);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("morrow: hand-over failed"))
            reasons.push_back(line);
    ASSERT_EQ(reasons.size(), 1u) << stderrText;
    EXPECT_THAT(reasons[0], ::testing::StartsWith("morrow: hand-over failed (MISSING_SIGNATURE): Main.OnUpdated() - "));
    EXPECT_THAT(reasons[0], ::testing::HasSubstr(SignatureAsset()));
    EXPECT_THAT(stdoutText, ::testing::HasSubstr("quit: the application asked to quit")) << "Exit was pressed, not --frames";
    // The cause once on the Launcher log, the Exit-only dialog offered.
    size_t causes = 0;
    for (size_t at = stderrText.find("holds no signature"); at != std::string::npos; at = stderrText.find("holds no signature", at + 1))
        ++causes;
    EXPECT_EQ(causes, 2u) << "the Launcher line and the host's reason:\n" << stderrText;
    EXPECT_THAT(stderrText, ::testing::HasSubstr("the player is offered Exit"));
    EXPECT_FALSE(std::filesystem::exists(work + "/Updates/" + platform + "/assembly.bundle"));
}

} // namespace
