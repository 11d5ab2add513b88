// VersionChecker on an engine against the development server: the decision table over platform,
// versions, package address, jumpBrowser, an existing package file and a failing request, each
// check reporting exactly one event.
#include "ContentServers.h"

#include "framework/files/UpdateManager.h"
#include "framework/files/VersionChecker.h"
#include "framework/files/WWWDownloader.h"
#include "platform/Application.h"
#include "platform/Preferences.h"
#include "platform/web/WebService.h"
#include "support/TempDir.h"
#include "tools/contentpub/ContentPublisher.h"

#include <unistd.h>

using Basalt::VersionCheckEvent;
using Basalt::VersionChecker;
using Platform::RuntimePlatform;

namespace {

// Size in bytes of the served package. The expected sizes below are worked out from it, so
// changing it changes what the partial and oversized rows stand for: 4000 held bytes must stay
// below it and 20000 above it.
constexpr int64_t PACKAGE_SIZE = 10000;

// One downloader and one checker sit on the same rig object and serve a whole test, so a table
// test reuses them for each row. Whatever a row leaves in the served or the persistent folder is
// seen by the next one unless the loop removes it.
class VersionCheckerTest : public testing::Test {
protected:
    // The server has to run before its address can go into m_remoteUri. With one base address and
    // a try count of 1, a failing request is reported after a single attempt. The long time-out is
    // there because game time on the rig runs ahead of real time.
    void SetUp() override
    {
        FilesTests::PrepareDevice(persistent.Str());
        FilesTests::WriteFile(served / "app/morrow.apk", FilesTests::Pattern(PACKAGE_SIZE));
        Morrow::Tools::DevServerConfig config;
        config.contentFolder = served.Str();
        server = FilesTests::StartDevServer(config);
        downloader = rig.object->AddComponent<Basalt::WWWDownloader>();
        downloader->m_remoteUri = { server->Url() };
        downloader->m_timeout = 1000;
        downloader->m_tryCount = 1;
        checker = rig.object->AddComponent<VersionChecker>();
    }
    // The server is a member and is destroyed only after this returns. Shutting the web service
    // down first closes the kept-alive connections that the server would otherwise wait for.
    void TearDown() override
    {
        Platform::WebService::Shutdown();
        FilesTests::ResetDevice();
    }

    // Runs one check; every event it reported (a few frames more are run to catch a second one).
    std::vector<VersionCheckEvent> Check(const std::string& appVersion, const std::string& bundle = "com.morrow.game")
    {
        // The callback holds a reference to this local vector, so it is valid only until Check
        // returns.
        std::vector<VersionCheckEvent> events;
        checker->Initialize([&events](VersionCheckEvent e) { events.push_back(e); }, appVersion, bundle);
        // A non-fatal check, because a fatal one needs a function returning void. When no event
        // comes, the empty vector goes back and the caller's size check stops the test.
        EXPECT_TRUE(rig.RunUntil([&] { return !events.empty(); })) << "no event";
        for (int i = 0; i < 10; ++i)
            rig.Frame();
        return events;
    }

    // Content version `version` published for client "1.2.3" with one file.
    void PublishContent(int32_t version)
    {
        // The text carries the version number, so two published versions differ in their bytes.
        // Publishing writes into the folder the server already serves, so it needs no restart.
        FilesTests::WriteFile(content / "ui.bundle", "bundle of version " + std::to_string(version));
        Morrow::Tools::PublishOptions options;
        options.contentFolder = content.Str();
        options.outFolder = served.Str();
        options.platform = "Android";
        options.clientVersion = "1.2.3";
        options.contentVersion = version;
        ASSERT_EQ(Morrow::Tools::Publish(options).status, Morrow::Tools::PublishStatus::Ok);
    }

    // Members are destroyed in reverse order: the rig goes before the server, and the server
    // before the folders it reads. The two raw pointers below are not deleted by the fixture.
    TestSupport::TempDir persistent, served, content;
    std::unique_ptr<Morrow::Tools::DevServer> server;
    FilesTests::FrameRig rig;
    Basalt::WWWDownloader* downloader = nullptr;
    VersionChecker* checker = nullptr;
};

} // namespace

TEST_F(VersionCheckerTest, ApplicationUpdateDecisionTable)
{
    const std::string apk = "{self}/app/morrow.apk";
    struct Row {
        const char* what;
        RuntimePlatform platform;
        std::string appurl; // "{self}" becomes the server
        bool jumpBrowser;
        int64_t existing;   // bytes of a package file already in the persistent folder; -1 none
        VersionCheckEvent expected;
        int64_t appSize;    // checked for DOWNLOAD_APK and INSTALL_APK
    };
    const std::string dead = "http://127.0.0.1:" + std::to_string(FilesTests::ClosedPort()) + "/morrow.apk";
    // On Android the size on the server less the size held decides: 10000 - 4000 = 6000 is still
    // to be downloaded, while 0 and 10000 - 20000 = -10000 both mean install. The row with the
    // dead server holds a complete file and still expects an error, because the size cannot be
    // learned without an answer.
    const std::vector<Row> rows {
        { "Android downloads the package", RuntimePlatform::Android, apk, false, -1, VersionCheckEvent::DOWNLOAD_APK, PACKAGE_SIZE },
        { "Android with part of it", RuntimePlatform::Android, apk, false, 4000, VersionCheckEvent::DOWNLOAD_APK, PACKAGE_SIZE - 4000 },
        { "Android with all of it", RuntimePlatform::Android, apk, false, PACKAGE_SIZE, VersionCheckEvent::INSTALL_APK, 0 },
        { "Android with a larger file", RuntimePlatform::Android, apk, false, 20000, VersionCheckEvent::INSTALL_APK, PACKAGE_SIZE - 20000 },
        { "Android with jumpBrowser", RuntimePlatform::Android, apk, true, -1, VersionCheckEvent::JUMP_TO_ANDROIDSTORE, -1 },
        { "Android, the package is missing", RuntimePlatform::Android, "{self}/app/missing.apk", false, -1, VersionCheckEvent::ERROR_IN_DOWNLOAD, -1 },
        { "Android, the package server is down", RuntimePlatform::Android, dead, false, PACKAGE_SIZE, VersionCheckEvent::ERROR_IN_DOWNLOAD, -1 },
        { "iOS", RuntimePlatform::IPhonePlayer, apk, false, -1, VersionCheckEvent::JUMP_TO_APPSTORE, -1 },
        { "a desktop", RuntimePlatform::LinuxPlayer, apk, false, -1, VersionCheckEvent::JUMP_TO_ANDROIDSTORE, -1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Platform::Application::SetRuntimePlatform(row.platform);
        std::string url = row.appurl;
        // The server's address is known only at run time, hence the mark in the table; substr(6)
        // drops its six characters. The dead address has no mark and is used as it stands.
        if (url.starts_with("{self}"))
            url = server->Url() + url.substr(6);
        FilesTests::WriteFile(served / "version.txt",
            R"({"version":"1.2.3.40","appurl":")" + url + R"(","jumpBrowser":)" + (row.jumpBrowser ? "true" : "false") + "}");
        // The package is looked for under the last part of the address, so ".../app/morrow.apk"
        // becomes "morrow.apk" directly in the persistent folder. Without the removal, the
        // jumpBrowser row would still find the 20000 bytes of the row before it. Removing a file
        // that is not there is no error.
        std::filesystem::remove(persistent / (url.substr(url.rfind('/') + 1)));
        if (row.existing >= 0)
            FilesTests::WriteFile(persistent / (url.substr(url.rfind('/') + 1)), std::string(size_t(row.existing), 'p'));
        const auto events = Check("1.2.2");
        // Guards events[0] below. Being fatal, it also ends the test, so later rows are not run
        // after a row with no event or with two.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], row.expected) << Basalt::VersionCheckEventName(events[0]);
        EXPECT_TRUE(checker->IsUpdateApp());
        EXPECT_EQ(checker->AppUrl(), url);
        EXPECT_EQ(checker->LatestClientVersion().ToString(), "1.2.3");
        if (row.expected == VersionCheckEvent::DOWNLOAD_APK || row.expected == VersionCheckEvent::INSTALL_APK) {
            EXPECT_EQ(checker->AppSize(), row.appSize);
        }
    }
}

TEST_F(VersionCheckerTest, PackageSizesAbove4GiBAreSubtractedIn64Bits)
{
    // Both files sparse: the request stops at the headers, and nothing reads the existing one.
    const int64_t packageSize = int64_t(6) << 30;
    // The cast comes before the shift, since 5 << 30 would overflow a 32-bit int. One GiB is
    // 1073741824 bytes, so 6 GiB less this leaves 1073741701 bytes to download.
    const int64_t held = (int64_t(5) << 30) + 123;
    FilesTests::WriteFile(served / "app/huge.apk", "");
    // truncate extends only a file that exists, which is why an empty one is written first. A
    // failure here would leave a package of 0 bytes, so the test stops.
    ASSERT_EQ(::truncate((served / "app/huge.apk").c_str(), packageSize), 0);
    FilesTests::WriteFile(persistent / "huge.apk", "");
    ASSERT_EQ(::truncate((persistent / "huge.apk").c_str(), held), 0);
    // There is no jumpBrowser key, and the expected DOWNLOAD_APK shows that this counts as false.
    // The test sets no platform itself and relies on the one SetUp leaves.
    FilesTests::WriteFile(served / "version.txt", R"({"version":"2.0.0.1","appurl":")" + server->Url() + R"(/app/huge.apk"})");
    const auto events = Check("1.9.9");
    ASSERT_EQ(events, std::vector<VersionCheckEvent> { VersionCheckEvent::DOWNLOAD_APK });
    EXPECT_EQ(checker->AppSize(), packageSize - held);
}

TEST_F(VersionCheckerTest, ContentDecisionTable)
{
    // Published once for all rows: version 40 is the only content on the server, which is what
    // makes the row asking for 41 fail.
    PublishContent(40);
    struct Row {
        const char* what;
        // Empty means that no version.txt is served at all.
        std::string versionTxt;
        std::string app;
        bool withManager;
        int32_t localVersion; // -1: no local manifest
        Platform::NetworkReachability reach;
        VersionCheckEvent expected;
    };
    using R = Platform::NetworkReachability;
    const std::string v40 = R"({"version":"1.2.3.40"})";
    // The fourth number of the version is compared with the local manifest: 40 against 39 or none
    // means a download, 40 against 40 is complete. The network then picks between the two download
    // events. A client of 1.2.4 is ahead of the file's 1.2.3, so there is nothing to fetch even
    // without a local manifest.
    const std::vector<Row> rows {
        { "content to fetch on a local network", v40, "1.2.3", true, -1, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::DOWNLOAD_RESOURCES_DIRECTLY },
        { "content to fetch on a carrier network", v40, "1.2.3", true, 39, R::ReachableViaCarrierDataNetwork, VersionCheckEvent::DOWNLOAD_RESOURCES },
        { "content current", v40, "1.2.3", true, 40, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::DOWNLOAD_COMPLETE },
        { "no package address: no application update", R"({"version":"1.2.4.40"})", "1.2.3", true, 40, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::DOWNLOAD_COMPLETE },
        { "a newer application than the file: content version 0", v40, "1.2.4", true, -1, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::DOWNLOAD_COMPLETE },
        { "no update manager", v40, "1.2.3", false, -1, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::ERROR_IN_DOWNLOAD },
        { "the manifest is not on the server", R"({"version":"1.2.3.41"})", "1.2.3", true, 40, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::ERROR_IN_DOWNLOAD },
        { "a malformed version.txt", R"({"version":)", "1.2.3", true, -1, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::ERROR_IN_PARSE },
        { "an application version that is no version", v40, "one", true, -1, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::ERROR_IN_PARSE },
        { "version.txt missing", "", "1.2.3", true, -1, R::ReachableViaLocalAreaNetwork, VersionCheckEvent::ERROR_IN_DOWNLOAD },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The manager outlives a row and is added only when a row needs one and none exists. The
        // sixth row destroys it and the seventh adds a new one, which needs its base address set
        // again.
        Basalt::UpdateManager* manager = Basalt::UpdateManager::Get();
        if (row.withManager && manager == nullptr) {
            manager = rig.object->AddComponent<Basalt::UpdateManager>();
            manager->m_remoteUri = { server->Url() };
        } else if (!row.withManager && manager != nullptr) {
            // It must be gone before the check below runs, because this row expects the error that
            // comes without a manager.
            Platform::DestroyImmediate(manager);
            manager = nullptr;
        }
        Platform::Application::SetReachability(row.reach);
        // Otherwise the last row, which writes no file, would be answered with the malformed text
        // of an earlier one.
        std::filesystem::remove(served / "version.txt");
        if (!row.versionTxt.empty())
            FilesTests::WriteFile(served / "version.txt", row.versionTxt);
        // The local manifest lies in a folder named after the client version. It is removed for
        // each row, so that -1 really means none.
        const std::string local = persistent / "Updates/1.2.3/update.txt";
        std::filesystem::remove(local);
        if (row.localVersion >= 0)
            FilesTests::WriteFile(local, "flag;version;" + std::to_string(row.localVersion) + "\n");
        const auto events = Check(row.app);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], row.expected) << Basalt::VersionCheckEventName(events[0]);
        EXPECT_FALSE(checker->IsUpdateApp());
    }
}

TEST_F(VersionCheckerTest, WhiteListedDeviceSeesTheTestVersion)
{
    // On iOS an update is answered by a jump to the store, so the made-up address is not expected
    // to be requested.
    Platform::Application::SetRuntimePlatform(RuntimePlatform::IPhonePlayer);
    const std::string device = Platform::Device::UniqueIdentifier();
    rig.object->AddComponent<Basalt::UpdateManager>()->m_remoteUri = { server->Url() };
    // The content is already at 40, so the device that is not listed ends in DOWNLOAD_COMPLETE
    // with nothing to fetch.
    FilesTests::WriteFile(persistent / "Updates/1.2.3/update.txt", "flag;version;40\n");
    for (const bool listed : { true, false }) {
        SCOPED_TRACE(listed ? "on the white list" : "not on it");
        FilesTests::WriteFile(served / "version.txt", R"({"version":"1.2.3.40","testVersion":"1.2.4.1","appurl":"https://store/app","whiteList":[")"
                + (listed ? device : std::string("someone-else")) + R"("]})");
        const auto events = Check("1.2.3");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], listed ? VersionCheckEvent::JUMP_TO_APPSTORE : VersionCheckEvent::DOWNLOAD_COMPLETE);
        EXPECT_EQ(checker->LatestClientVersion().ToString(), listed ? "1.2.4" : "1.2.3");
    }
}

TEST_F(VersionCheckerTest, DeviceIdentifierIsTheEnginesOwnAndStable)
{
    const std::string id = Platform::Device::UniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Platform::Device::UniqueIdentifier(), id);
    EXPECT_EQ(FilesTests::ReadFile(persistent / Platform::Device::IDENTIFIER_FILE_NAME), id + "\n") << "kept for the installation";
    EXPECT_FALSE(Platform::Preferences::HasKey("DeviceUniqueIdentifier")) << "not the launcher's identifier";
    TestSupport::TempDir other;
    // The identifier belongs to the persistent folder: a new folder gives a new one, and going
    // back must give the first again. A value remembered without regard to the folder would fail
    // here.
    Platform::Application::SetPersistentDataPath(other.Str());
    EXPECT_NE(Platform::Device::UniqueIdentifier(), id) << "another installation";
    Platform::Application::SetPersistentDataPath(persistent.Str());
    EXPECT_EQ(Platform::Device::UniqueIdentifier(), id);
    Platform::DeviceInfo info;
    info.deviceUniqueIdentifier = "set-by-a-test";
    // An identifier set by hand takes precedence over the stored one.
    Platform::Device::Set(info);
    EXPECT_EQ(Platform::Device::UniqueIdentifier(), "set-by-a-test");
}
