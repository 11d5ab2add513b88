// PlatformModel: the installation's identity, its version server and its resource version.
#include "framework/diagnostics/Log.h"
#include "launcher/LauncherSettings.h"
#include "launcher/PlatformModel.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Preferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

// The suite is named after the class; the launcher's class is always spelled Morrow::PlatformModel.
class PlatformModel : public ::testing::Test {
protected:
    TestSupport::TempDir dir;

    // The names pass through std::string because unsetenv needs a null-terminated C string. A
    // variable left over from the developer's shell would otherwise replace the addresses the
    // tests expect.
    static void ClearEnvironment()
    {
        ::unsetenv(std::string(Morrow::PlatformModel::SERVER_URL_ENVIRONMENT_VARIABLE).c_str());
        ::unsetenv(std::string(Morrow::PlatformModel::CDN_URL_ENVIRONMENT_VARIABLE).c_str());
    }
    // The order matters: the persistent path has to point into the temporary folder before the log
    // configuration is written and loaded there and before the preferences are reloaded.
    void SetUp() override
    {
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath(dir / "persistent");
        // Printing to the console at debug level is switched on because two tests look for the
        // model's messages in Platform::Console::Recent().
        dir.Write("persistent/log.config", "[Launcher]\nConsolePrinting = on\nMinLevel = debug\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        Platform::Preferences::Reload();
        // Both objects are shared by the whole process, so a test that fills them would change the
        // addresses of the next one.
        Morrow::LauncherSettings::Current() = {};
        Morrow::ServerAddresses::Current() = {};
        ClearEnvironment();
        // Comes last, so that messages logged during the setup itself are not taken for the
        // model's.
        Platform::Console::ClearRecent();
    }
    // Runs before the fixture's members are destroyed, so the process-wide state stops pointing at
    // the temporary folder while that folder still exists.
    void TearDown() override
    {
        ClearEnvironment();
        Morrow::LauncherSettings::Current() = {};
        Morrow::ServerAddresses::Current() = {};
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath("");
        Platform::Preferences::Reload();
        Basalt::Log::ResetFilesForTests();
    }
};

TEST_F(PlatformModel, IsMadeWithTheApplicationVersionAndTheBuildsSource)
{
    // Set before the model is built, since the constructor copies the version.
    Platform::Application::SetVersion("2.4.1");
    Morrow::PlatformModel model;
    EXPECT_EQ(model.version, "2.4.1");
    EXPECT_EQ(model.Platform, 3);
    // SetUp emptied the addresses, so this checks which address source 3 selects, not its text.
    EXPECT_EQ(model.CenterURL, Morrow::ServerAddresses::Current().pkPublic);
    EXPECT_FALSE(model.isSmallPackage);
    EXPECT_FALSE(model.IsDevelopMode());
    // The answer follows the current value of Platform: the same object changes from false at 3 to
    // true at 0 and at -2.
    model.Platform = 0;
    EXPECT_TRUE(model.IsDevelopMode());
    model.Platform = -2;
    EXPECT_TRUE(model.IsDevelopMode());
}

// resVersion() reads and resVersion(n) writes. m_curResVersion is the cache between the model and
// the stored "ResVersion", and its value 0 doubles as the mark for an empty cache.
TEST_F(PlatformModel, ResVersionIsOneWhenNothingIsStoredAndAStoredZeroIsReadEveryTime)
{
    Morrow::PlatformModel model;
    // With nothing stored the read falls back to 1 and caches it, so a fresh installation does not
    // report 0.
    EXPECT_EQ(model.resVersion(), 1);
    EXPECT_EQ(model.m_curResVersion, 1);

    model.resVersion(7);
    EXPECT_EQ(Platform::Preferences::GetInt("ResVersion", -1), 7);
    // Changes the store behind the model's back: a read that went to the preferences would give 9,
    // the cache still gives 7.
    Platform::Preferences::SetInt("ResVersion", 9);
    EXPECT_EQ(model.resVersion(), 7) << "a value once read is cached";

    // Writing 0 stores 0 and also empties the cache. The next read returns the stored 0, and after
    // the store changes to 4 the same model returns 4.
    model.resVersion(0);
    EXPECT_EQ(Platform::Preferences::GetInt("ResVersion", -1), 0);
    EXPECT_EQ(model.resVersion(), 0);
    Platform::Preferences::SetInt("ResVersion", 4);
    EXPECT_EQ(model.resVersion(), 4) << "0 also means \"not read yet\", so it is read again";

    // Reloading drops the values held in memory, and a new model has an empty cache, so the 4 can
    // only come from what was saved.
    Platform::Preferences::Reload();
    EXPECT_EQ(Morrow::PlatformModel().resVersion(), 4) << "the value is durable";
}

TEST_F(PlatformModel, DeviceUniqueIdentifierIsARandomGuidMadeOnceAndKept)
{
    Morrow::PlatformModel model;
    const std::string id = model.deviceUniqueIdentifier();
    // This is the form of a version 4 GUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b, which marks the variant. The 32 hex digits and 4 hyphens make 36 characters.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
    EXPECT_EQ(model.deviceUniqueIdentifier(), id);
    EXPECT_EQ(Platform::Preferences::GetString("DeviceUniqueIdentifier"), id);
    Platform::Preferences::Reload();
    EXPECT_EQ(Morrow::PlatformModel().deviceUniqueIdentifier(), id) << "kept across runs";

    // An empty stored identifier counts as missing. The same model then makes a new one, so it
    // looks at the preferences again instead of trusting an earlier result.
    Platform::Preferences::SetString("DeviceUniqueIdentifier", "");
    const std::string replaced = model.deviceUniqueIdentifier();
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_NE(replaced, id);

    // A set drops duplicates, so its size reaches 500 only if all the GUIDs differ.
    std::set<std::string> made;
    for (int i = 0; i < 500; ++i)
        made.insert(Morrow::PlatformModel::NewGuid());
    EXPECT_EQ(made.size(), 500u);
}

// Checks the order of precedence from the bottom up: first the address of the source alone, then
// the environment variable over it, then the host's setting over both.
TEST_F(PlatformModel, CenterURLComesFromTheHostTheEnvironmentOrTheSourcesDeploymentAddress)
{
    Morrow::ServerAddresses& addresses = Morrow::ServerAddresses::Current();
    // The one remote address without a final slash; the table expects it to be added here and not
    // doubled on the others.
    addresses.testRemote = "http://127.0.0.1:8180";
    addresses.pubRemote = "http://127.0.0.1:8280/";
    addresses.pkRemote = "http://127.0.0.1:8380/";
    addresses.pkPublic = "https://127.0.0.1:8443/";
    addresses.testLocal = "http://127.0.0.1:1080/";
    struct Row {
        int32_t platform;
        std::string expected;
    };
    // Sources 4 and -1 give an empty address even though testLocal is filled in, so no unknown
    // number falls through to it.
    for (const Row& row : std::vector<Row> { { 0, "http://127.0.0.1:8180/" }, { 1, "http://127.0.0.1:8280/" },
             { 2, "http://127.0.0.1:8380/" }, { 3, "https://127.0.0.1:8443/" }, { 4, "" }, { -1, "" } })
        EXPECT_EQ(Morrow::PlatformModel::CenterURLFor(row.platform), row.expected) << "Platform " << row.platform;
    EXPECT_EQ(Morrow::ServerAddresses::HostFor(3), Morrow::Hosts::PK_PUBLIC);
    EXPECT_FALSE(Morrow::ServerAddresses::HostFor(4)) << "TEST_LOCAL is selected by no identifier";
    // The whole list is searched because the row for -1 ran after the row for 4 and may have
    // logged as well.
    bool logged = false;
    for (const auto& m : Platform::Console::Recent())
        logged = logged || m.message.find("The source identifier 4 selects no version server") != std::string::npos;
    EXPECT_TRUE(logged);

    ::setenv(std::string(Morrow::PlatformModel::SERVER_URL_ENVIRONMENT_VARIABLE).c_str(), "http://127.0.0.1:9000/v1", 1);
    // The variable replaces the address of source 3, and its path /v1 is kept, with the slash
    // added.
    EXPECT_EQ(Morrow::PlatformModel::CenterURLFor(3), "http://127.0.0.1:9000/v1/");
    // The variable is still set here, which is what makes this a test of precedence.
    Morrow::LauncherSettings::Current().serverUrl = "http://127.0.0.1:9100";
    EXPECT_EQ(Morrow::PlatformModel::CenterURLFor(0), "http://127.0.0.1:9100/") << "the host's --server wins";
    EXPECT_EQ(Morrow::PlatformModel().CenterURL, "http://127.0.0.1:9100/");
}

TEST_F(PlatformModel, ContentDeliveryAddresses)
{
    Morrow::ServerAddresses::Current().cdn = "http://127.0.0.1:7000";
    Morrow::PlatformModel model;
    EXPECT_EQ(model.CDNSplashURL(), "http://127.0.0.1:7000/patch/Splash/");
    EXPECT_EQ(model.CDNVideoURL(), "http://127.0.0.1:7000/patch/video/");

    struct Row {
        std::string name, expected;
    };
    // The folder part goes, the name is cut at its first dot and .mp4 is added:
    // "a/b/c/opening.v2.ogv" becomes "opening.v2.ogv", then "opening", then "opening.mp4". "dir/"
    // leaves an empty name, hence ".mp4".
    for (const Row& row : std::vector<Row> { { "Video/intro.webm", "intro.mp4" }, { "a/b/c/opening.v2.ogv", "opening.mp4" },
             { "credits", "credits.mp4" }, { "dir/", ".mp4" } }) {
        // Cleared for each row, so the last message must come from this call and not from the row
        // before.
        Platform::Console::ClearRecent();
        const std::string url = model.GetVideoURL(row.name);
        EXPECT_EQ(url, "http://127.0.0.1:7000/patch/video/" + row.expected) << row.name;
        const auto recent = Platform::Console::Recent();
        // Has to be an ASSERT: back() on an empty list is undefined.
        ASSERT_FALSE(recent.empty());
        EXPECT_EQ(recent.back().type, Platform::LogType::Warning);
        EXPECT_EQ(recent.back().message, url);
    }

    ::setenv(std::string(Morrow::PlatformModel::CDN_URL_ENVIRONMENT_VARIABLE).c_str(), "http://127.0.0.1:7100/", 1);
    // The model was built before the variable was set, so the address is worked out on each call.
    // The variable wins over the configured cdn, and its final slash is not doubled.
    EXPECT_EQ(model.CDNSplashURL(), "http://127.0.0.1:7100/patch/Splash/");
}
