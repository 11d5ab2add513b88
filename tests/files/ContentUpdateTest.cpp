// Basalt::UpdateManager against the development server, over content made by the publishing
// tool: the steps of the initialisation and the download, fail-over, the names and bytes it
// refuses, progress, skipping an optional update, bundle remapping; and the version checker
// driving it end to end.
#include "ContentServers.h"

#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "framework/files/UpdateManager.h"
#include "framework/files/VersionChecker.h"
#include "framework/files/WWWDownloader.h"
#include "platform/web/WebService.h"
#include "support/TempDir.h"
#include "tools/contentpub/ContentPublisher.h"

using Basalt::UpdateManager;
using Basalt::UpdateManifest;
using FilesTests::ConsoleLines;
using FilesTests::ReadFile;
using FilesTests::WriteFile;
namespace fs = std::filesystem;

namespace {

constexpr const char* CLIENT = "1.2.3";
using Files = std::map<std::string, std::string>;

// Each test gets its own device folder, a served folder with a development server on it, and a
// manager on the rig's object. A test publishes into the served folder, then calls Initialize()
// and Download(), which run frames until the callback answers. The member order matters: members
// are destroyed in reverse, so the rig goes before the server, and the server before the folders
// it reads.
class BasaltUpdateManager : public testing::Test {
protected:
    void SetUp() override
    {
        FilesTests::PrepareDevice(persistent.Str());
        Morrow::Tools::DevServerConfig config;
        config.contentFolder = served.Str();
        server = FilesTests::StartDevServer(config);
        manager = rig.object->AddComponent<UpdateManager>();
        manager->m_remoteUri = { server->Url() };
    }
    void TearDown() override
    {
        // The web service is shut down before the device state is reset and while the server still
        // runs, so transfers end before the paths and settings change.
        Platform::WebService::Shutdown();
        FilesTests::ResetDevice();
    }

    // Nothing listens on this port, so a request fails while connecting and never gets an HTTP
    // status.
    std::string Dead() const { return "http://127.0.0.1:" + std::to_string(FilesTests::ClosedPort()); }
    // Local("ui.bundle") is Updates/1.2.3/ui.bundle below the persistent folder, the place where
    // the manager keeps its copy.
    std::string Local(const std::string& name) const { return persistent / ("Updates/" + std::string(CLIENT) + "/" + name); }

    // Publishes `files` as content version `version` into `out` (the served folder by default).
    void Publish(int32_t version, const Files& files, bool required = true, std::string out = {})
    {
        // The source folder lasts only for this call. What stays is the published tree in the
        // output folder.
        TestSupport::TempDir content;
        for (const auto& [name, bytes] : files)
            content.Write(name, bytes);
        Morrow::Tools::PublishOptions options;
        options.contentFolder = content.Str();
        options.outFolder = out.empty() ? served.Str() : out;
        options.clientVersion = CLIENT;
        options.contentVersion = version;
        options.manifestRequired = required;
        const auto result = Morrow::Tools::Publish(options);
        // ASSERT needs a void function and leaves only this helper, so the calling test goes on
        // after a failed publish, with the failure recorded.
        ASSERT_EQ(result.status, Morrow::Tools::PublishStatus::Ok) << result.error;
    }
    // The platform part is Android because PrepareDevice sets that platform. For content files,
    // `tagged` carries the first seven hex digits of the MD5 before the extension, as in
    // ui_<tag>.bundle; for a manifest it is update_<version>.txt.
    std::string ServedPath(const std::string& tagged) const { return served / ("Android/" + std::string(CLIENT) + "/" + tagged); }

    std::optional<std::string> Initialize(int32_t latest, bool debug = false)
    {
        bool called = false;
        // nullopt means success but is also the starting value, so only the check on RunUntil
        // tells a missing answer from a good one.
        std::optional<std::string> error;
        manager->BeginInitialize(CLIENT, latest, [&](const std::optional<std::string>& e) { called = true; error = e; }, debug);
        EXPECT_TRUE(rig.RunUntil([&] { return called; })) << "the initialisation never answered";
        return error;
    }
    std::optional<std::string> Download()
    {
        int calls = 0;
        std::optional<std::string> error;
        manager->BeginDownload([&](const std::optional<std::string>& e) { ++calls; error = e; });
        EXPECT_TRUE(rig.RunUntil([&] { return calls > 0; })) << "the download never answered";
        return error;
    }
    size_t FileRequests() const
    {
        size_t n = 0;
        // Manifest requests have /update_ in their path and are left out. Retries count again, and
        // only the fixture's own server is looked at.
        for (const auto& e : server->Exchanges())
            n += e.path.find("/update_") == std::string::npos ? 1 : 0;
        return n;
    }

    TestSupport::TempDir persistent, served;
    std::unique_ptr<Morrow::Tools::DevServer> server;
    FilesTests::FrameRig rig;
    UpdateManager* manager = nullptr;
};

// One name lies in a subfolder, so the tests also cover making folders on both sides. The large
// file keeps the sizes apart, so a wrong sum or order of sizes would show.
const Files CONTENT { { "ui.bundle", "ui bytes" }, { "sub/maps.bundle", std::string(300000, 'm') }, { "strings.txt", "hello" } };

} // namespace

TEST_F(BasaltUpdateManager, DownloadsEveryFileVerifiesItAndReplacesTheManifest)
{
    Publish(12, CONTENT);
    ASSERT_EQ(Initialize(12), std::nullopt);
    auto progress = manager->GetProgress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->numFilesToDownload, 3);
    // The three sizes in the manifest: maps.bundle with 300000 bytes, "ui bytes" with 8 and
    // "hello" with 5, together 300013.
    EXPECT_EQ(progress->sizeToDownload, 300000 + 8 + 5);
    EXPECT_FALSE(fs::exists(Local("update.txt"))) << "not before every file is in";
    ASSERT_EQ(Download(), std::nullopt);
    for (const auto& [name, bytes] : CONTENT)
        EXPECT_EQ(ReadFile(Local(name)), bytes) << name;
    EXPECT_EQ(UpdateManifest::GetVersion(Local("update.txt")), 12);
    EXPECT_EQ(manager->assetsVersion(), 12);
    progress = manager->GetProgress();
    EXPECT_EQ(progress->numFilesDownloaded, 3);
    EXPECT_FLOAT_EQ(progress->progressPercentage, 1.0f);
    // The addresses: platform, client version, the tagged name, a time stamp.
    const auto lines = ConsoleLines("] Download " + server->Url() + "/Android/1.2.3/sub/maps_");
    // Exactly one line means one attempt: a retry or a failure report would carry the same address
    // and raise the count.
    ASSERT_EQ(lines.size(), 1u);
    // The tag stands between the stem and the extension, so sub/maps.bundle becomes sub/maps_<7
    // hex digits>.bundle. The time stamp is a query and not part of the file's name.
    EXPECT_THAT(lines[0], testing::MatchesRegex(".*/sub/maps_[0-9a-f]{7}\\.bundle\\?t=[0-9]+$"));

    // A second run: "is Latest Version", nothing fetched.
    Platform::Console::ClearRecent();
    const size_t before = server->Exchanges().size();
    ASSERT_EQ(Initialize(12), std::nullopt);
    EXPECT_EQ(ConsoleLines("[UpdateManager] Assets Version(12) is Latest Version!").size(), 1u);
    EXPECT_EQ(server->Exchanges().size(), before);
    EXPECT_FLOAT_EQ(manager->GetProgress()->progressPercentage, 1.0f) << "nothing to download is all done";
    // A debug check fetches the manifest anyway, and finds nothing new.
    ASSERT_EQ(Initialize(12, true), std::nullopt);
    // The one extra exchange is the manifest itself.
    EXPECT_EQ(server->Exchanges().size(), before + 1);
    EXPECT_EQ(manager->GetProgress()->numFilesToDownload, 0);
}

TEST_F(BasaltUpdateManager, CachedFileWithTheRightMd5IsCountedNotFetched)
{
    Publish(3, CONTENT);
    // The files are placed before any local manifest exists, so their bytes alone decide. One
    // matches its MD5, one is stale and maps.bundle is absent, which leaves two of the three to
    // fetch.
    WriteFile(Local("ui.bundle"), "ui bytes");
    WriteFile(Local("strings.txt"), "stale");
    ASSERT_EQ(Initialize(3), std::nullopt);
    ASSERT_EQ(Download(), std::nullopt);
    EXPECT_EQ(FileRequests(), 2u) << "ui.bundle was already right";
    // The cached file counts as downloaded too: one found in place plus two fetched.
    EXPECT_EQ(manager->GetProgress()->numFilesDownloaded, 3);
    EXPECT_EQ(ConsoleLines("Check cached " + Local("ui.bundle")).size(), 1u);
    EXPECT_EQ(ReadFile(Local("strings.txt")), "hello");
}

TEST_F(BasaltUpdateManager, AttemptsGoABAB)
{
    const std::string a = Dead(), b = Dead();
    manager->m_remoteUri = { a, b };
    // The count applies to the whole address list, not to each request: two tries over two
    // addresses give four attempts in the order a, b, a, b.
    manager->m_tryCount = 2;
    const auto error = Initialize(5);
    ASSERT_TRUE(error);
    // The first letter is left out so that the text matches whether the message writes the word
    // with a capital or not.
    EXPECT_THAT(*error, testing::HasSubstr("onnect"));
    std::vector<std::string> lines;
    for (const std::string& line : ConsoleLines("] Download http")) {
        // A failure line repeats the address and adds its reason after " - ". Dropping those lines
        // leaves the attempts alone.
        if (line.find(" - ") == std::string::npos)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_THAT(lines[i], testing::HasSubstr((i % 2 == 0 ? a : b) + "/Android/1.2.3/update_5.txt?t="));
    EXPECT_EQ(ConsoleLines("[UpdateManager] CDN: " + a).size(), 1u);
    // Address a was tried twice, and each try gives one attempt line and one failure line: 2 + 2 =
    // 4.
    EXPECT_EQ(ConsoleLines("[UpdateManager] Download " + a).size(), 4u) << "each failure is reported with its address";
}

TEST_F(BasaltUpdateManager, SuccessAfterAFailureClearsTheErrorAndTheDownloadCompletes)
{
    // A holds the manifest only; every file fails there and succeeds on B.
    TestSupport::TempDir onlyManifest;
    // The same content goes to both folders, so names, tags and MD5s agree, and a file from B
    // satisfies the manifest fetched from A.
    Publish(7, CONTENT);
    Publish(7, CONTENT, true, onlyManifest.Str());
    for (const auto& entry : fs::recursive_directory_iterator(onlyManifest.Path())) {
        if (entry.is_regular_file() && entry.path().filename().string().find("update_") == std::string::npos)
            fs::remove(entry.path());
    }
    Morrow::Tools::DevServerConfig config;
    config.contentFolder = onlyManifest.Str();
    auto a = FilesTests::StartDevServer(config);
    manager->m_remoteUri = { a->Url(), server->Url() };
    ASSERT_EQ(Initialize(7), std::nullopt);
    ASSERT_EQ(Download(), std::nullopt) << "a file fetched from B after A failed";
    for (const auto& [name, bytes] : CONTENT)
        EXPECT_EQ(ReadFile(Local(name)), bytes) << name;
    EXPECT_EQ(UpdateManifest::GetVersion(Local("update.txt")), 7);
    EXPECT_EQ(manager->GetError(), std::nullopt);

    // And a manifest fetched after a fail-over leaves no error for the next download either.
    Publish(8, { { "ui.bundle", "new ui" } });
    // Here the manifest request itself fails on the first address and succeeds on the second,
    // whereas above only the file requests failed over.
    manager->m_remoteUri = { Dead(), server->Url() };
    ASSERT_EQ(Initialize(8), std::nullopt);
    EXPECT_EQ(manager->GetError(), std::nullopt);
    ASSERT_EQ(Download(), std::nullopt);
    EXPECT_EQ(ReadFile(Local("ui.bundle")), "new ui");
    // Closes the kept-alive connection to A, which its server would otherwise wait out.
    Platform::WebService::Shutdown();
    a->Stop();
}

TEST_F(BasaltUpdateManager, MismatchingBytesNeverReplaceTheCachedCopy)
{
    Publish(1, { { "ui.bundle", "old ui" } });
    ASSERT_EQ(Initialize(1), std::nullopt);
    ASSERT_EQ(Download(), std::nullopt);
    Publish(2, { { "ui.bundle", "new ui" } });
    const std::string md5 = FilesTests::Md5("new ui");
    // The served name is built from the MD5 of the right bytes, so the manager finds a file at the
    // address it expects, and only checking the received bytes can tell that they are wrong.
    WriteFile(ServedPath("ui_" + md5.substr(0, 7) + ".bundle"), "tampered");
    const std::string a = Dead();
    // The server with the wrong bytes comes first and the dead address second, so the final error
    // must be the connection failure and not the mismatch.
    manager->m_remoteUri = { server->Url(), a };
    ASSERT_EQ(Initialize(2), std::nullopt);
    const auto error = Download();
    ASSERT_TRUE(error);
    EXPECT_THAT(*error, testing::HasSubstr("onnect")) << "the mismatch was retried on the next base address";
    EXPECT_EQ(ConsoleLines("MD5 mismatch ui.bundle " + md5).size(), 1u);
    EXPECT_EQ(ReadFile(Local("ui.bundle")), "old ui");
    // Bytes are received into a .part file beside the target. It has to be gone after a mismatch,
    // while the old copy under the real name stays untouched.
    EXPECT_FALSE(fs::exists(Local("ui.bundle.part")));
    EXPECT_EQ(UpdateManifest::GetVersion(Local("update.txt")), 1) << "the local manifest still describes the copy";
}

TEST_F(BasaltUpdateManager, FilesFollowEachOtherWithoutFramesAndTheLogKeepsTheLoopsOrder)
{
    Files files;
    // Sizes run from 1000 to 78000 bytes and each file has its own seed, so a file stored under
    // another's name would fail the comparison below.
    for (int i = 0; i < 12; ++i)
        files["pack/f" + std::to_string(i) + ".bin"] = FilesTests::Pattern(size_t(1000 + i * 7000), unsigned(i + 1));
    Publish(6, files);
    ASSERT_EQ(Initialize(6), std::nullopt);
    // The order is read from the published manifest because the std::map sorts by name, which puts
    // f10 before f2, and the list need not agree with that.
    UpdateManifest published;
    ASSERT_TRUE(published.Load(ServedPath("update_6.txt")));
    // Drops the lines of the initialisation, since the log is later compared line by line from the
    // start of the download.
    Platform::Console::ClearRecent();
    int calls = 0;
    std::optional<std::string> error;
    manager->BeginDownload([&](const std::optional<std::string>& e) { ++calls; error = e; });
    // Not one frame runs: each installed file leads to the next on the transfer thread.
    ASSERT_TRUE(FilesTests::WaitUntil([&] {
        for (const auto& [name, bytes] : files) {
            // Existing is taken as finished: the bytes are compared right after this wait, so a
            // file may take its real name only once it is complete.
            if (!fs::exists(Local(name)))
                return false;
        }
        return true;
    }));
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadFile(Local(name)), bytes) << name;
    EXPECT_EQ(calls, 0) << "the loop itself runs in frames";
    // All twelve files are in, yet the manifest is not: replacing it is left to the loop, and that
    // needs a frame.
    EXPECT_FALSE(fs::exists(Local("update.txt")));
    const int64_t before = rig.frames;
    ASSERT_TRUE(rig.RunUntil([&] { return calls > 0; }));
    EXPECT_LE(rig.frames - before, 2) << "files already in cost no frame each";
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(UpdateManifest::GetVersion(Local("update.txt")), 6);
    EXPECT_EQ(manager->GetProgress()->numFilesDownloaded, 12);

    // The server saw them one by one in the list's order, and the log reads as the loop's steps.
    std::vector<std::string> expectedLog, log, expectedPaths, paths;
    // Each item gives one expected request and two log lines, start and finish, before the next
    // item begins. Files received ahead of the loop must not change that order in the log.
    for (const Basalt::UpdateItem& item : published.Items()) {
        const std::string tagged = UpdateManifest::TaggedName(item.fileName, item.md5.substr(0, 7));
        expectedPaths.push_back("/Android/1.2.3/" + tagged);
        expectedLog.push_back("Download " + server->Url() + "/Android/1.2.3/" + tagged);
        expectedLog.push_back("Finished downloading " + item.fileName);
    }
    for (const auto& exchange : server->Exchanges()) {
        // The query holds a time stamp that differs from run to run, so the path is cut at the
        // question mark.
        if (exchange.path.find("/update_") == std::string::npos)
            paths.push_back(exchange.path.substr(0, exchange.path.find('?')));
    }
    for (std::string line : ConsoleLines("[UpdateManager] ")) {
        // Removes the logger's tag and then the time stamp, so "[UpdateManager] Download
        // <address>?t=5" becomes "Download <address>". A "Finished downloading" line has no "?t=",
        // and substr with npos keeps it whole.
        line = line.substr(line.find("] ") + 2);
        log.push_back(line.substr(0, line.find("?t=")));
    }
    EXPECT_EQ(paths, expectedPaths);
    EXPECT_EQ(log, expectedLog);
}

TEST_F(BasaltUpdateManager, ACutFileInTheMiddleIsRetriedByTheLoopAndLeavesNoPart)
{
    const Files files { { "a.bin", FilesTests::Pattern(30000, 1) }, { "b.bin", FilesTests::Pattern(30000, 2) },
        { "c.bin", FilesTests::Pattern(30000, 3) } };
    Publish(3, files);
    UpdateManifest published;
    ASSERT_TRUE(published.Load(ServedPath("update_3.txt")));
    // The second of three in list order, so the download has to succeed before the cut file and
    // carry on after it.
    const Basalt::UpdateItem middle = published.Items()[1];
    Morrow::Tools::DevServerConfig config;
    config.contentFolder = served.Str();
    Morrow::Tools::FileRule cut;
    // The rule's path has no leading slash, which is why one is added where the path is joined to
    // the server's address below.
    cut.path = "Android/1.2.3/" + UpdateManifest::TaggedName(middle.fileName, middle.md5.substr(0, 7));
    // Only the first request for this file ends early, after 1000 of its 30000 bytes. The second
    // is served in full.
    cut.cutAfter = 1000;
    cut.cutRequests = 1;
    config.files = { cut };
    auto cutting = FilesTests::StartDevServer(config);
    manager->m_remoteUri = { cutting->Url() };
    // With a single address, a second try is what sends the request to the same server again.
    manager->m_tryCount = 2;
    ASSERT_EQ(Initialize(3), std::nullopt);
    Platform::Console::ClearRecent();
    ASSERT_EQ(Download(), std::nullopt);
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(ReadFile(Local(name)), bytes) << name;
        EXPECT_FALSE(fs::exists(Local(name + ".part"))) << name;
    }
    EXPECT_EQ(ConsoleLines("] Download " + cutting->Url() + "/" + cut.path).size(), 3u) << "two attempts, one failure line";
    EXPECT_EQ(ConsoleLines("Finished downloading " + middle.fileName).size(), 1u);
    Platform::WebService::Shutdown();
    cutting->Stop();
}

TEST_F(BasaltUpdateManager, AFileNotServedLeavesNeitherItsPartNorItsFolder)
{
    Publish(5, { { "deep/er/x.bin", "x bytes" } });
    const std::string md5 = FilesTests::Md5("x bytes");
    // Only the tagged file is removed. The manifest still lists it, so the initialisation succeeds
    // and the download meets the 404.
    fs::remove(ServedPath("deep/er/x_" + md5.substr(0, 7) + ".bin"));
    ASSERT_EQ(Initialize(5), std::nullopt);
    const auto error = Download();
    ASSERT_TRUE(error);
    EXPECT_THAT(*error, testing::HasSubstr("404"));
    // Nothing else was stored, not even a manifest, so removing the empty folders has to go from
    // deep/er all the way up to Updates.
    EXPECT_FALSE(fs::exists(persistent / "Updates")) << "the folders made for the file went with it";
}

TEST_F(BasaltUpdateManager, ANewInitialisationStopsTheRunningDownloadAndLeavesNoPart)
{
    const Files files { { "a.bin", FilesTests::Pattern(30000, 1) }, { "b.bin", FilesTests::Pattern(30000, 2) } };
    Publish(4, files);
    UpdateManifest published;
    ASSERT_TRUE(published.Load(ServedPath("update_4.txt")));
    const Basalt::UpdateItem first = published.Items()[0];
    Morrow::Tools::DevServerConfig config;
    config.contentFolder = served.Str();
    Morrow::Tools::FileRule stall;
    stall.path = "Android/1.2.3/" + UpdateManifest::TaggedName(first.fileName, first.md5.substr(0, 7));
    // The server sends 1000 of 30000 bytes and then holds the connection, so the file cannot
    // complete before the second initialisation arrives.
    stall.stallAfter = 1000;
    config.files = { stall };
    auto stalling = FilesTests::StartDevServer(config);
    manager->m_remoteUri = { stalling->Url() };
    ASSERT_EQ(Initialize(4), std::nullopt);
    // The second Initialize() drops this download for good, so its callback must stay silent, even
    // to report an error.
    manager->BeginDownload([](const std::optional<std::string>&) { ADD_FAILURE() << "a stopped download never answers"; });
    // Without this wait the second initialisation could come before the transfer had begun, and
    // the test would show nothing about stopping it.
    ASSERT_TRUE(FilesTests::WaitUntil([&] { return fs::exists(Local(first.fileName + ".part")); })) << "the first file is being received";
    ASSERT_EQ(Initialize(4), std::nullopt);
    // Stopping is not immediate: the dropped transfer may still be ending on its own thread, so
    // the files are looked at only once no transfer is active.
    ASSERT_TRUE(FilesTests::WaitUntil([&] { return Platform::WebService::ActiveCount() == 0; }));
    Platform::WebService::Shutdown();
    for (const auto& [name, bytes] : files) {
        EXPECT_FALSE(fs::exists(Local(name))) << name;
        EXPECT_FALSE(fs::exists(Local(name + ".part"))) << name;
    }
    // Counted here by hand because FileRequests() reads the fixture's server, and these requests
    // went to the stalling one.
    size_t fileRequests = 0;
    for (const auto& exchange : stalling->Exchanges())
        fileRequests += exchange.path.find("/update_") == std::string::npos ? 1 : 0;
    EXPECT_LE(fileRequests, 1u) << "nothing after the dropped file";
    stalling->Stop();
}

TEST_F(BasaltUpdateManager, UnsafeNamesAreRefusedAndNothingIsWritten)
{
    // In order: a climb out of the folder, an absolute path, a climb hidden behind a subfolder, a
    // leading "./", a backslash, a drive letter, a name without an extension, an empty name and an
    // empty path segment.
    const std::vector<std::string> names { "../escape.txt", "/etc/abs.txt", "a/../../b.txt", "./a.txt", "sub\\a.txt",
        "C:/drive.txt", "noextension", "", "a//b.txt" };
    // The explicit length of 8 keeps the zero byte and what follows it. Built from the literal
    // alone, the string would end at "nul".
    const std::string nul = std::string("nul\0.txt", 8);
    std::vector<std::string> all = names;
    all.push_back(nul);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& name = all[i];
        SCOPED_TRACE("\"" + name + "\"");
        // Each name gets a version of its own, from 1 up, and so its own manifest file.
        const int32_t version = int32_t(i) + 1;
        // A good item stands before the bad one, so the test shows that one refused name rejects
        // the whole list instead of just being skipped.
        WriteFile(ServedPath("update_" + std::to_string(version) + ".txt"),
            "flag;version;" + std::to_string(version) + "\nok.txt;2;" + FilesTests::Md5("ok") + "\n" + name + ";3;" + FilesTests::Md5("bad") + "\n");
        const auto error = Initialize(version);
        if (name.empty()) {
            // An empty name is no item at all (the manifest's own rule); the rest is fine.
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(manager->GetProgress()->numFilesToDownload, 1);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "UpdateManager - unsafe file name \"" + name + "\" in update manifest");
        const auto downloaded = Download();
        // The download repeats the error that the initialisation left behind, and fetches nothing.
        EXPECT_EQ(downloaded, error);
        // The console is not cleared between rounds, so the lines add up, one for each refused
        // name. The empty name at index 7 adds none: index 6 expects 7 lines, index 8 expects 8
        // and index 9 expects 9.
        EXPECT_EQ(ConsoleLines("Update list is null!").size(), i + 1 - (i > 7 ? 1 : 0));
    }
    EXPECT_EQ(FileRequests(), 0u);
    EXPECT_FALSE(fs::exists(Local("update.txt")));
    // "../escape.txt" taken from Updates/1.2.3 would land here, one level above the client
    // version's folder.
    EXPECT_FALSE(fs::exists(persistent / "Updates/escape.txt"));
    std::vector<std::string> written;
    // The folder need not be empty, since other files may be kept there. Only files below Updates,
    // or with a name from the refused list, count as written by the update.
    for (const auto& entry : fs::recursive_directory_iterator(persistent.Path())) {
        if (entry.is_regular_file())
            written.push_back(fs::relative(entry.path(), persistent.Path()).generic_string());
    }
    for (const std::string& file : written)
        EXPECT_FALSE(file.starts_with("Updates") || file.find("escape") != std::string::npos || file.find("b.txt") != std::string::npos) << file;
}

TEST_F(BasaltUpdateManager, BadManifestLineIsAnError)
{
    // The last line has no fields at all. It fails the manifest as a whole, although the line
    // before it has its three fields.
    WriteFile(ServedPath("update_4.txt"), "flag;version;4\nok.txt;2;x\ntruncated line\n");
    const auto error = Initialize(4);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Bad update manifest");
}

TEST_F(BasaltUpdateManager, NoBaseAddressFetchesNothing)
{
    manager->m_remoteUri.clear();
    const auto error = Initialize(1);
    ASSERT_TRUE(error);
    EXPECT_THAT(*error, testing::HasSubstr("no content server address"));
    // The fixture's server is running but no longer in the list, so a request here would mean that
    // the manager kept the old address.
    EXPECT_TRUE(server->Exchanges().empty());
}

TEST_F(BasaltUpdateManager, ProgressInSixtyFourBits)
{
    EXPECT_EQ(manager->GetProgress(), std::nullopt) << "none before the first initialisation";
    // Each size is 3 GiB, beyond a signed 32-bit value, and the sum of 6 GiB is beyond an unsigned
    // one too. The files need not exist, because the initialisation takes the sizes from the
    // manifest.
    WriteFile(ServedPath("update_9.txt"), "flag;version;9\nbig1.bin;3221225472;aa\nbig2.bin;3221225472;bb\n");
    ASSERT_EQ(Initialize(9), std::nullopt);
    auto p = manager->GetProgress();
    // The cast comes before the shift, as 6 << 30 does not fit in an int.
    EXPECT_EQ(p->sizeToDownload, int64_t(6) << 30);
    EXPECT_EQ(p->numFilesToDownload, 2);
    EXPECT_FLOAT_EQ(p->progressPercentage, 0.0f);
    // Set directly in place of fetching gigabytes: 4.5 of 6 GiB gives 0.75.
    manager->m_sizeFilesDownloaded = int64_t(9) << 29; // 4.5 GiB of finished files
    p = manager->GetProgress();
    EXPECT_EQ(p->sizeDownloaded, int64_t(9) << 29);
    EXPECT_FLOAT_EQ(p->progressPercentage, 0.75f);
}

TEST_F(BasaltUpdateManager, ProgressDuringAFileCountsItsReceivedPart)
{
    Morrow::Tools::DevServerConfig slow;
    slow.contentFolder = served.Str();
    // At this rate the 200000 bytes take about half a second, long enough for many frames to see
    // the file partly received.
    slow.bytesPerSecond = 400000;
    auto slowServer = FilesTests::StartDevServer(slow);
    Publish(2, { { "big.bin", std::string(200000, 'b') } });
    manager->m_remoteUri = { slowServer->Url() };
    ASSERT_EQ(Initialize(2), std::nullopt);
    bool done = false;
    manager->BeginDownload([&](const std::optional<std::string>&) { done = true; });
    float last = 0;
    bool sawPart = false;
    // The condition also takes the samples: RunUntil calls it before each frame, so progress is
    // checked throughout the transfer.
    ASSERT_TRUE(rig.RunUntil([&] {
        const float now = manager->GetProgress()->progressPercentage;
        EXPECT_GE(now, last) << "progress never goes back";
        last = now;
        sawPart = sawPart || (now > 0.05f && now < 0.95f);
        return done;
    }));
    EXPECT_TRUE(sawPart) << "a part of the file showed before its end";
    EXPECT_FLOAT_EQ(manager->GetProgress()->progressPercentage, 1.0f);
    Platform::WebService::Shutdown();
    slowServer->Stop();
}

TEST_F(BasaltUpdateManager, StopWaitingForUpdate)
{
    for (const bool required : { true, false }) {
        SCOPED_TRACE(required ? "required" : "optional");
        Morrow::Tools::DevServerConfig slow;
        slow.contentFolder = served.Str();
        // Each file of 40000 bytes takes about 0.2 seconds, so the first is still running when
        // StopWaitingForUpdate() is called one frame later.
        slow.bytesPerSecond = 200000;
        auto slowServer = FilesTests::StartDevServer(slow);
        // Both rounds publish the same bytes. Without this, the second round would find a.bin and
        // b.bin in place with the right MD5 and have nothing to wait for.
        fs::remove_all(persistent / "Updates");
        Publish(required ? 1 : 2, { { "a.bin", std::string(40000, 'a') }, { "b.bin", std::string(40000, 'b') } }, required);
        manager->m_remoteUri = { slowServer->Url() };
        ASSERT_EQ(Initialize(required ? 1 : 2), std::nullopt);
        EXPECT_EQ(manager->updateIsRequired(), required);
        int calls = 0;
        manager->BeginDownload([&](const std::optional<std::string>&) { ++calls; });
        // One frame lets the loop start before it is asked to stop waiting.
        rig.Frame();
        Platform::Console::ClearRecent();
        EXPECT_EQ(manager->StopWaitingForUpdate(), !required);
        if (required) {
            EXPECT_EQ(ConsoleLines("[UpdateManager] Cannot stop waiting for update, update is required!").size(), 1u);
            EXPECT_EQ(calls, 0);
            // A refused request changes nothing: the download goes on and answers once, after both
            // files and the manifest are in.
            ASSERT_TRUE(rig.RunUntil([&] { return calls == 1; }));
            EXPECT_TRUE(fs::exists(Local("b.bin")));
            EXPECT_TRUE(fs::exists(Local("update.txt")));
        } else {
            EXPECT_EQ(calls, 1) << "called at once";
            ASSERT_TRUE(rig.RunUntil([&] { return calls == 2; })) << "and once more when the running file ends";
            EXPECT_TRUE(fs::exists(Local("a.bin")));
            EXPECT_FALSE(fs::exists(Local("b.bin"))) << "the loop stopped after its current file";
            // The local manifest may only describe a complete set, and b.bin was not fetched.
            EXPECT_FALSE(fs::exists(Local("update.txt")));
        }
        Platform::WebService::Shutdown();
        slowServer->Stop();
    }
}

TEST_F(BasaltUpdateManager, RemapBundleName)
{
    EXPECT_EQ(manager->RemapBundleName("ui", "icon"), "ui") << "no local manifest";
    // No initialisation runs in this test, so the client version is given directly. It selects the
    // folder in which the local manifest is looked for.
    manager->SetClientVersion(CLIENT);
    // The key joins bundle and asset with a plus sign: asset icon of bundle ui is found in ui_hd.
    // Both halves must match, so another asset of ui, or icon in panel, keeps its bundle.
    WriteFile(Local("update.txt"), "flag;version;1\nremap;ui+icon;ui_hd\n");
    // The first call above found no manifest and this one sees the file written since, so its
    // absence is not remembered.
    EXPECT_EQ(manager->RemapBundleName("ui", "icon"), "ui_hd");
    EXPECT_EQ(manager->RemapBundleName("ui", "other"), "ui");
    EXPECT_EQ(manager->RemapBundleName("panel", "icon"), "panel");
}

TEST_F(BasaltUpdateManager, LayoutByPlatform)
{
    manager->SetClientVersion(CLIENT);
    EXPECT_EQ(manager->CachedFileFolder(), persistent.Str() + "/Updates/1.2.3");
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::LinuxPlayer);
    // On the Linux player the folder is relative to the working directory, without the persistent
    // folder in front.
    EXPECT_EQ(manager->CachedFileFolder(), "Updates/1.2.3");
    EXPECT_EQ(manager->CachedFilePath("a/b.bundle"), "Updates/1.2.3/a/b.bundle");
    // The address ends in a slash, and the expected result has just one there, so joining must not
    // add a second.
    manager->m_remoteUri = { "http://cdn/base/" };
    // The space is escaped as %20, and the given tag goes in before the extension.
    EXPECT_THAT(manager->RemoteAddress("my file.bundle", "abcdef1"),
        testing::MatchesRegex("http://cdn/base/" + Basalt::FileUtils::PlatformName() + "/1\\.2\\.3/my%20file_abcdef1\\.bundle\\?t=[0-9]+"));
}

TEST_F(BasaltUpdateManager, VersionCheckerDrivesTheUpdateEndToEnd)
{
    Publish(40, CONTENT);
    // The first three numbers are the client version and the fourth is the content version,
    // matching the 40 published above.
    WriteFile(served / "version.txt", R"({"version":"1.2.3.40"})");
    // Both components get the dead address first, so the version file and the content each have to
    // fail over to the server.
    const std::string dead = Dead();
    manager->m_remoteUri = { dead, server->Url() };
    auto* downloader = rig.object->AddComponent<Basalt::WWWDownloader>();
    downloader->m_remoteUri = { dead, server->Url() };
    // A frame adds 1/60 second of engine time but may take well under a millisecond of real time,
    // so a limit measured on the engine's clock needs a wide margin.
    downloader->m_timeout = 1000;
    auto* checker = rig.object->AddComponent<Basalt::VersionChecker>();
    for (const bool second : { false, true }) {
        SCOPED_TRACE(second ? "second run" : "first run");
        Platform::Console::ClearRecent();
        std::vector<Basalt::VersionCheckEvent> events;
        checker->Initialize([&](Basalt::VersionCheckEvent e) { events.push_back(e); }, CLIENT, "com.morrow.game");
        ASSERT_TRUE(rig.RunUntil([&] { return !events.empty(); }));
        if (second) {
            // The first run left manifest version 40 on the device, so the checker ends with a
            // single event and asks for no download.
            EXPECT_EQ(events, std::vector { Basalt::VersionCheckEvent::DOWNLOAD_COMPLETE });
            EXPECT_EQ(ConsoleLines("[UpdateManager] Assets Version(40) is Latest Version!").size(), 1u);
            break;
        }
        ASSERT_EQ(events, std::vector { Basalt::VersionCheckEvent::DOWNLOAD_RESOURCES_DIRECTLY });
        // The checker has already initialised the manager, so the download follows without a call
        // to Initialize().
        ASSERT_EQ(Download(), std::nullopt);
        for (const auto& [name, bytes] : CONTENT)
            EXPECT_EQ(FilesTests::Md5(ReadFile(Local(name))), FilesTests::Md5(bytes)) << name;
        EXPECT_EQ(UpdateManifest::GetVersion(Local("update.txt")), 40);
    }
}

TEST(ContentPublisher, WritesTheTreeAndVersionFileAndRefusesUnsafeNames)
{
    TestSupport::TempDir content, out;
    content.Write("ui.bundle", "ui");
    content.Write("sub/maps.bundle", "maps");
    Morrow::Tools::PublishOptions options;
    std::string error;
    // The parser fills the same options that the second publish reuses below, where only the
    // output folder changes.
    ASSERT_TRUE(Morrow::Tools::ParsePublishArguments({ "--content", content.Str(), "--out", out.Str(), "--platform", "iOS",
        "--client-version", "2.0.1", "--content-version", "5", "--optional", "--remap", "ui+icon=ui_hd", "--version", "2.0.1.5",
        "--test-version", "2.0.2.1", "--appurl", "https://store/app", "--required", "true", "--jump-browser", "false",
        "--white-list", "dev-1", "--for-bundle", "com.morrow.game={\"appurl\":\"https://other\"}" }, options, error)) << error;
    const auto result = Morrow::Tools::Publish(options);
    ASSERT_EQ(result.status, Morrow::Tools::PublishStatus::Ok) << result.error;
    // Only content files are counted, not the manifest or version.txt.
    EXPECT_EQ(result.files, 2);
    UpdateManifest manifest;
    ASSERT_TRUE(manifest.Load(out / "iOS/2.0.1/update_5.txt"));
    EXPECT_EQ(manifest.version(), 5);
    // Two separate settings: --optional marks the manifest, while --required true goes into
    // version.txt and is checked through the version file below.
    EXPECT_FALSE(manifest.isRequired());
    EXPECT_EQ(manifest.GetRemapBundleDic()->at("ui+icon"), "ui_hd");
    // Each published name is rebuilt from its manifest entry, which ties the tag in the name to
    // the MD5 in the list and the bytes to the source file.
    for (const Basalt::UpdateItem& item : manifest.Items())
        EXPECT_EQ(ReadFile(out / ("iOS/2.0.1/" + UpdateManifest::TaggedName(item.fileName, item.md5.substr(0, 7)))),
            content.Read(item.fileName)) << item.fileName;
    // The bundle name picks the per-bundle member and the device name is looked up in the white
    // list, so both must match the arguments given above.
    const auto file = Basalt::VersionChecker::ReadVersionFile(ReadFile(out / "version.txt"), "2.0.1", "com.morrow.game", "dev-1");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version.ToString(), "2.0.1.5");
    EXPECT_EQ(file->testVersion->ToString(), "2.0.2.1");
    EXPECT_TRUE(file->required);
    EXPECT_TRUE(file->onWhiteList);
    EXPECT_EQ(file->appUrl, "https://other") << "the per-bundle member overrides";

    // One refused name is added to two good ones. The names have to be checked before anything is
    // written, or the good files would be left in the new folder.
    content.Write("noextension", "x");
    TestSupport::TempDir out2;
    options.outFolder = out2.Str();
    const auto refused = Morrow::Tools::Publish(options);
    EXPECT_EQ(refused.status, Morrow::Tools::PublishStatus::UnsafeName);
    EXPECT_THAT(refused.error, testing::HasSubstr("noextension"));
    EXPECT_TRUE(fs::is_empty(out2.Path())) << "nothing written";
    // A content version that is not a number is refused, and so is an unknown option.
    EXPECT_FALSE(Morrow::Tools::ParsePublishArguments({ "--content-version", "x" }, options, error));
    EXPECT_FALSE(Morrow::Tools::ParsePublishArguments({ "--bogus" }, options, error));
}
