// Morrow::UpdateManager against a content server that misbehaves on purpose and packages made to
// hurt: partial packages kept through every kind of broken transfer, 416 taken on its status,
// only web addresses, bounded writes and a full disk, one launcher at a time, hostile archives and
// packages holding the wrong files. Each case then converges once the server behaves.
#include "UpdateFixture.h"

#include "platform/zip/ZipArchive.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

using Morrow::Tools::FileRule;
using UpdateTests::Exists;
using UpdateTests::ReadFile;
using UpdateTests::WriteFile;

namespace {

int64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : int64_t(size);
}

// `copies` central entries, all pointing at the one stored entry of `data`: the classic bomb.
std::string OverlappingZip(const std::string& data, int copies)
{
    const std::string single = UpdateTests::RawZip({ { "bomb.bin", data } });
    const size_t eocd = single.size() - 22;
    const size_t central = 46 + 8;
    const std::string entry = single.substr(eocd - central, central);
    std::string zip = single.substr(0, eocd - central);
    const size_t cdOffset = zip.size();
    for (int i = 0; i < copies; ++i) {
        std::string copy = entry;
        const std::string name = "c" + std::to_string(100 + i) + ".bin";
        copy.replace(46, 8, name);
        zip += copy;
    }
    std::string end = single.substr(eocd);
    auto put = [&end](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            end[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    put(8, uint64_t(copies), 2);
    put(10, uint64_t(copies), 2);
    put(12, uint64_t(zip.size() - cdOffset), 4);
    put(16, uint64_t(cdOffset), 4);
    return zip + end;
}

} // namespace

TEST_F(UpdateManager, ATransferThatBreaksAfterTheHeadersKeepsThePartialPackage)
{
    // A resumed request answered 206 and then broken in each way a server or network can break
    // it: the bytes held are kept, resVersion stays, and the retry resumes from them.
    BuildVersions();
    const std::string package = ReadFile(package3from2);
    const int64_t held = int64_t(package.size()) / 3;
    struct Case {
        const char* what;
        FileRule rule;
    };
    const Case cases[] = {
        { "reset after the headers", { .path = "3/2.zip", .cutRequests = 1, .resetAfter = 0 } },
        { "closed after the headers", { .path = "3/2.zip", .cutAfter = 0, .cutRequests = 1 } },
        { "reset part-way", { .path = "3/2.zip", .cutRequests = 1, .resetAfter = 100 } },
        { "a 0-byte chunked body", { .path = "3/2.zip", .cutRequests = 1, .emptyChunked = true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer({}, { c.rule });
        Device();
        WriteFile(local, package.substr(0, size_t(held)));
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ExpectRetry(ResError());
        ASSERT_EQ(Gets().size(), 1u);
        EXPECT_EQ(Gets()[0].range, "bytes=" + std::to_string(held) + "-");
        EXPECT_EQ(Gets()[0].status, 206);
        const int64_t kept = SizeOf(local);
        EXPECT_GE(kept, held) << "the bytes already held are never thrown away";
        EXPECT_EQ(ReadFile(local), package.substr(0, size_t(kept)));
        EXPECT_EQ(StoredResVersion(), 2) << "the incremental package is still the one to fetch";

        ASSERT_TRUE(rig->ClickMid());
        ASSERT_TRUE(rig->RunUntilSettled());
        ExpectVersion3Installed();
        ASSERT_EQ(Gets().size(), 2u);
        EXPECT_EQ(Gets()[1].path, "/3/2.zip");
        EXPECT_EQ(Gets()[1].range, "bytes=" + std::to_string(kept) + "-");
        ForgetDevice();
        TearDown();
    }
}

TEST_F(UpdateManager, A416IsTakenOnItsStatusHoweverItsBodyEnds)
{
    BuildVersions();
    StartServer({}, { { .path = "3/2.zip", .lie416 = 500 } });
    Device();
    WriteFile(local, ReadFile(package3from2)); // complete already
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].status, 416);
    ExpectVersion3Installed();
}

TEST_F(UpdateManager, AResumeNamesTheValidatorAndStartsAgainWhenThePackageChanged)
{
    BuildVersions();
    StartServer({}, { { .path = "3/2.zip", .cutAfter = 700, .cutRequests = 1 } });
    Device();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(ResError());
    ASSERT_TRUE(Exists(local + ".validator"));
    const std::string validator = ReadFile(local + ".validator");
    EXPECT_NE(validator.find('"'), std::string::npos) << "the server's strong ETag: " << validator;

    // The package is built again under the same name: the old part must not be completed with
    // the new bytes.
    fs::last_write_time(package3from2, fs::last_write_time(package3from2) + std::chrono::seconds(5));
    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntilSettled());
    ASSERT_EQ(Gets().size(), 2u);
    EXPECT_EQ(Gets()[1].range, "bytes=700-");
    EXPECT_EQ(Gets()[1].status, 200) << "If-Range with the old validator gets the whole package";
    ExpectVersion3Installed();
    EXPECT_FALSE(Exists(local + ".validator"));
}

TEST_F(UpdateManager, OnlyWebAddressesAreFetchedFrom)
{
    BuildVersions();
    StartServer();
    // Each would fetch "packages" from the local disk, or drop the package's name.
    const std::string refused[] = { "file://" + Www(), "FILE://" + Www(), "file:///dev/zero#", "ftp://127.0.0.1/res",
        server->Url() + "/somewhere#" };
    for (const std::string& resURL : refused) {
        SCOPED_TRACE(resURL);
        Device(resURL);
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ExpectRetry(Basalt::GameStrings::Format("UPDATE_RES_ERROR", resURL));
        EXPECT_TRUE(Gets().empty());
        EXPECT_FALSE(Exists(Cache() + "/2-3.zip"));
        EXPECT_EQ(StoredResVersion(), 2);
        ForgetDevice();
    }
}

TEST_F(UpdateManager, ABodyRunningPastItsAnnouncedSizeStopsWithTheSpaceDialog)
{
    BuildVersions();
    // Chunked, no length, and a megabyte past the package; the reply announced "10K".
    StartServer({}, { { .path = "3/2.zip", .cutRequests = 1, .overrunBytes = 1 << 20 } });
    Device();
    ASSERT_LT(SizeOf(package3from2), 10 * 1024 + 1024) << "the fixture's resDesc must cover the package";
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->DialogShown());
    EXPECT_EQ(rig->DialogText().substr(0, 20), S("UPDATE_NO_SPACE").substr(0, 20));
    EXPECT_LE(SizeOf(local), 11 * 1024 + 64 * 1024) << "what was written is bounded";
    EXPECT_EQ(StoredResVersion(), 2);
    EXPECT_FALSE(rig->HandedOver());
    // The part kept runs past the real package: the server's 416 names another size, so it goes,
    // and a fresh attempt converges.
    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(ResError());
    EXPECT_EQ(Gets().back().status, 416);
    EXPECT_FALSE(Exists(local));
    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectVersion3Installed();
}

TEST_F(UpdateManager, APackageOfAnotherVersionIsRemoved)
{
    BuildVersions();
    StartServer();
    Device();
    WriteFile(Cache() + "/1-2.zip", "a partial package of a superseded version");
    WriteFile(Cache() + "/1-2.zip.validator", "\"old\"");
    WriteFile(Cache() + "/7.zip", "another");
    WriteFile(Cache() + "/notes.zip", "not a package name: left alone");
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectVersion3Installed();
    EXPECT_FALSE(Exists(Cache() + "/1-2.zip"));
    EXPECT_FALSE(Exists(Cache() + "/1-2.zip.validator"));
    EXPECT_FALSE(Exists(Cache() + "/7.zip"));
    EXPECT_TRUE(Exists(Cache() + "/notes.zip"));
}

TEST_F(UpdateManager, ASecondLauncherWaitsForTheLockAndTouchesNothing)
{
    BuildVersions();
    StartServer();
    Device();
    // A stored application version that differs would make the check delete the cache folder:
    // a launcher without the lock must not get that far.
    Platform::Preferences::SetString("STR_VERSION", "some other build");
    fs::create_directories(Persistent());
    const int other = ::open((Persistent() + "/update.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const auto before = UpdateTests::ReadTree(UpdateTests::InstalledFolder());
    Launch();
    ASSERT_TRUE(rig->RunUntil([&] { return rig->DialogShown(); }));
    EXPECT_EQ(rig->DialogText(), S("UPDATE_IN_USE"));
    for (int i = 0; i < 100; ++i)
        rig->Frame();
    EXPECT_TRUE(server->CheckVersionForms().empty());
    EXPECT_TRUE(Gets().empty());
    EXPECT_TRUE(UpdateTests::ReadTree(UpdateTests::InstalledFolder()) == before) << "the cache folder is untouched";

    // The other launcher records version 3 and lets go; this one then sees it and goes on.
    Platform::Preferences::SetInt("ResVersion", 3);
    ::flock(other, LOCK_UN);
    ::close(other);
    ASSERT_TRUE(rig->RunUntil([&] { return rig->HandedOver() || (rig->DialogShown() && rig->DialogText() != S("UPDATE_IN_USE")); }));
    EXPECT_TRUE(rig->HandedOver());
    EXPECT_EQ(server->CheckVersionForms().size(), 1u);
    EXPECT_EQ(server->CheckVersionForms()[0].at("resVer"), "3") << "the store is read again once the lock is held";
}

TEST_F(UpdateManager, HostilePackagesInstallNothing)
{
    BuildVersions();
    StartServer();
    struct Row {
        const char* what;
        std::string package;
    };
    const Row rows[] = {
        { "sixteen entries over one stored stretch", OverlappingZip(UpdateTests::Noise(40, 256 * 1024), 16) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(Www() + "/3/2.zip", row.package);
        Device();
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ExpectRetry(Basalt::GameStrings::Format("UNZIP_RES_ERROR", -1));
        EXPECT_EQ(StoredResVersion(), 2);
        EXPECT_FALSE(Exists(UpdateTests::InstalledFolder() + "/c100.bin"));
        EXPECT_EQ(LauncherLines("overlap").size(), 1u) << "the reason is on the Launcher log";
        ForgetDevice();
    }
}

TEST_F(UpdateManager, AnEntryNamedLikeAnotherEntrysTemporaryFileIsInstalledToo)
{
    BuildVersions();
    StartServer();
    WriteFile(Www() + "/3/2.zip",
        UpdateTests::RawZip({ { "x.bundle.part", "the first file" }, { "x.bundle", "the second file" },
            { "y.bundle", "the third" }, { "y.bundle.part", "the fourth" } }));
    Device();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->HandedOver()) << rig->DialogText();
    EXPECT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/x.bundle.part"), "the first file");
    EXPECT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/x.bundle"), "the second file");
    EXPECT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/y.bundle"), "the third");
    EXPECT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/y.bundle.part"), "the fourth");
    EXPECT_EQ(StoredResVersion(), 3);
}

TEST_F(UpdateManager, AFullPackageWithAWrongFileIsNeverRecorded)
{
    BuildVersions();
    StartServer();
    // The full package as packtool made it, with one file's bytes swapped for others; the
    // server's single copy is gone too, so nothing can repair it.
    Platform::ZipReader reader;
    ASSERT_EQ(reader.Open(Www() + "/3.zip"), Platform::ZipResult::Ok);
    std::vector<std::pair<std::string, std::string>> entries;
    Platform::ZipEntry entry;
    while (reader.Next(entry)) {
        std::string bytes;
        char buffer[4096];
        size_t got = 0;
        EXPECT_EQ(reader.OpenEntry(entry.index), Platform::ZipResult::Ok);
        while (reader.ReadChunk(buffer, sizeof buffer, got) == Platform::ZipResult::Ok && got > 0)
            bytes.append(buffer, got);
        entries.emplace_back(entry.name, entry.name == "c.bundle" ? UpdateTests::Noise(77, bytes.size()) : bytes);
    }
    reader.Close();
    ASSERT_NE(std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == "MD5.json"; }), entries.end());
    WriteFile(Www() + "/3.zip", UpdateTests::RawZip(entries));
    fs::remove(Www() + "/3/c.bundle");
    Device({}, 0);
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(Basalt::GameStrings::Format("UNZIP_RES_ERROR", "MD5 Check!"));
    EXPECT_EQ(StoredResVersion(), 0) << "nothing is recorded over a file that does not match";
    EXPECT_FALSE(Exists(UpdateTests::InstalledFolder() + "/c.bundle"));
    EXPECT_EQ(LauncherLines("检查MD5,文件：").size(), 1u);

    // With the server's copy back, the same package converges: the wrong file is replaced.
    WriteFile(Www() + "/3/c.bundle", versions.at(3).at("c.bundle"));
    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntilSettled());
    local = Cache() + "/3.zip";
    ExpectVersion3Installed();
}

// --- A real file system that fills -------------------------------------------------------------

class UpdateManagerOnASmallDisk : public UpdateManager {
protected:
    bool mounted = false;

    void SetUp() override
    {
        UpdateManager::SetUp();
        fs::create_directories(Persistent());
        if (::mount("tmpfs", Persistent().c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                         << "); the full-disk cases need root and mount permission";
        mounted = true;
    }

    void TearDown() override
    {
        UpdateManager::TearDown();
        if (mounted)
            ::umount2(Persistent().c_str(), MNT_DETACH);
    }

    // Fills the file system until a write fails; returns the filler's path.
    std::string Fill()
    {
        const std::string filler = Persistent() + "/filler";
        std::ofstream out(filler, std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        for (int i = 0; i < 1024 && out; ++i)
            out.write(block.data(), std::streamsize(block.size())).flush();
        return filler;
    }
};

TEST_F(UpdateManagerOnASmallDisk, TooLittleSpaceIsToldBeforeAnythingIsFetched)
{
    BuildVersions();
    StartServer();
    Device();
    Morrow::Tools::VersionConfig config;
    config.reply.resVer = 3;
    config.reply.resDesc = "30M|10M"; // far more than the disk holds
    server->SetVersionConfig(config);
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->DialogShown());
    EXPECT_EQ(rig->DialogText().substr(0, 20), S("UPDATE_NO_SPACE").substr(0, 20));
    EXPECT_TRUE(Gets().empty());
    EXPECT_EQ(StoredResVersion(), 2);
}

TEST_F(UpdateManagerOnASmallDisk, ADiskFillingDuringTheDownloadOrTheUnpackingKeepsWhatItHas)
{
    BuildVersions();
    // The full package (some 8 KiB: more than the web layer's 4 KiB write buffer on this file
    // system) at 3 KB/s.
    const std::string served = Www() + "/3.zip";
    StartServer({}, { { .path = "3.zip", .bytesPerSecond = 3000 } });
    Device({}, 0);
    const int64_t size = SizeOf(served);
    ASSERT_GT(size, 8000);

    // During the download: once part of the package is on the disk, the disk fills.
    Launch();
    // One entry at a time, one a frame, so that the disk can fill between two of them.
    rig->Manager()->m_frameBudgetSeconds = 0;
    rig->Manager()->m_jobsInFlight = 1;
    ASSERT_TRUE(rig->RunUntil([&] { return SizeOf(local) >= 4096 || rig->DialogShown(); }));
    ASSERT_FALSE(rig->DialogShown()) << rig->DialogText();
    std::string filler = Fill();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->DialogShown());
    EXPECT_EQ(rig->DialogText().substr(0, 20), S("UPDATE_NO_SPACE").substr(0, 20));
    const int64_t kept = SizeOf(local);
    EXPECT_GE(kept, 4096);
    EXPECT_LT(kept, size);
    EXPECT_EQ(ReadFile(local), ReadFile(served).substr(0, size_t(kept)));
    EXPECT_EQ(StoredResVersion(), 0);
    fs::remove(filler);

    // During the unpacking: the package is whole, the disk fills after the first entry.
    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntil([&] {
        std::error_code ec;
        return rig->DialogShown() || (fs::exists(Morrow::UpdateManager::TempFolder(), ec)
                   && !fs::is_empty(Morrow::UpdateManager::TempFolder(), ec));
    }));
    ASSERT_FALSE(rig->DialogShown()) << rig->DialogText();
    filler = Fill();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->DialogShown());
    EXPECT_EQ(rig->DialogText().substr(0, 20), S("UPDATE_NO_SPACE").substr(0, 20));
    EXPECT_EQ(SizeOf(local), size) << "the whole package stays for the next attempt";
    EXPECT_EQ(StoredResVersion(), 0);
    fs::remove(filler);

    // Room again: the package is complete (416) and installs.
    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntilSettled(30));
    ExpectVersion3Installed();
    EXPECT_EQ(Gets().back().status, 416);
}
