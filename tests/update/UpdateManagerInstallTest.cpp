// Morrow::UpdateManager, the resource update: packages downloaded with resume, unpacked, installed,
// patched and verified, against the development server, a misbehaving server and nginx.
#include "UpdateFixture.h"

#include "launcher/NetWorkUtils.h"
#include "launcher/UpdateManagerWork.h"
#include "platform/Application.h"
#include "platform/patch/PatchTools.h"
#include "platform/zip/ZipArchive.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <latch>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

using UpdateTests::Edited;
using UpdateTests::IsConfig;
using UpdateTests::Exists;
using UpdateTests::FileTree;
using UpdateTests::Md5;
using UpdateTests::Noise;
using UpdateTests::ReadFile;
using UpdateTests::WriteFile;
using Morrow::Tools::FileRule;
using Morrow::Tools::VersionConfig;

namespace {

// Gives the entry names in the order the reader returns them. An archive that does not open yields
// an empty list, so a caller must check for expected names, as an empty result alone does not tell
// a failed open from an archive without entries.
std::vector<std::string> ZipNames(const std::string& path)
{
    Platform::ZipReader reader;
    std::vector<std::string> names;
    if (reader.Open(path) != Platform::ZipResult::Ok)
        return names;
    Platform::ZipEntry entry;
    while (reader.Next(entry))
        names.push_back(entry.name);
    return names;
}

} // namespace

// The second argument of Device is the resource version the device claims to have. With 0 there is
// no version to patch from, so the request is for /3.zip and not for a path of the form /3/2.zip.
TEST_F(UpdateManager, AFullPackageInstallsEveryFileWhenNothingUsableIsInstalled)
{
    BuildVersions();
    StartServer();
    Device({}, 0);
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].path, "/3.zip");
    // The full package is cached under another name than the incremental one, 3.zip instead of
    // 2-3.zip, so the fixture's path has to be moved before the shared check runs.
    local = Cache() + "/3.zip";
    ExpectVersion3Installed();
    // Config files land in the root of the cache folder and the other files under Android. The
    // loop follows the same split when it looks for what was unpacked.
    for (const auto& [name, bytes] : versions.at(3))
        EXPECT_TRUE(Exists(Cache() + (IsConfig(name) ? "/" : "/Android/") + name)) << name << " arrives whole";
    EXPECT_TRUE(rig->Manager()->m_hasUpdateAssembly);
}

// Version 3 is reached from version 2 with a package that mixes patches and whole files. The
// patches need two kinds of base: a file installed by an earlier update, and a file that exists
// only among the shipped ones.
TEST_F(UpdateManager, AnIncrementalPackagePatchesInstalledAndShippedFiles)
{
    BuildVersions();
    StartServer();
    Device();
    // If an installed b.bundle existed, the patch could use it as its base and the later check on
    // the shipped copy would prove nothing.
    ASSERT_FALSE(Exists(UpdateTests::InstalledFolder() + "/b.bundle")) << "b.bundle was never downloaded";
    const std::vector<std::string> names = ZipNames(package3from2);
    // Pins what the package is made of before the update runs: a, b and d come as patches, e and
    // the assembly whole. Without this, a package built from whole files alone could pass the
    // checks on the result.
    for (const char* expected : { "a.bundle.patch", "b.bundle.patch", "d.bundle.patch", "e.bundle", "assembly.bundle", "bundle.json", "MD5.json" })
        ASSERT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].path, "/3/2.zip");
    ExpectVersion3Installed();
    EXPECT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/b.bundle"), versions[3]["b.bundle"])
        << "the patch for b.bundle was applied to the copy shipped with the application";
    EXPECT_EQ(ReadFile(UpdateTests::ShippedFolder() + "/b.bundle"), versions[1]["b.bundle"]) << "the shipped copy stays";
    EXPECT_EQ(ReadFile(Cache() + "/MD5.json").empty(), false);
    for (const char* patch : { "a.bundle.patch", "b.bundle.patch", "d.bundle.patch" })
        EXPECT_EQ(LauncherLines(std::string("IncrementalUpdate Success：") + patch).size(), 1u) << patch;
    // Every file the package installs is listed: the three patched results and the three whole.
    EXPECT_EQ(LauncherLines("allMD5Items.Count:6").size(), 1u);
    EXPECT_TRUE(rig->Manager()->m_hasUpdateAssembly);
    // The total counts the archive's entries, and MD5.json is one of them although it is not among
    // the six listed items. Both numbers are equal because no patch was skipped in this run.
    EXPECT_EQ(rig->Loading()->TipsText(), Basalt::GameStrings::Format("INCREMENTAL_PROGRESS", int64_t(names.size()), int64_t(names.size())));
}

TEST_F(UpdateManager, APatchWhoseTargetAlreadyHasItsMD5IsSkippedAndNotCounted)
{
    BuildVersions();
    StartServer();
    Device();
    // Puts the version 3 bytes in place while the stored version is still 2. The hash then already
    // matches what MD5.json lists, so the patch has nothing to do.
    WriteFile(UpdateTests::InstalledFolder() + "/a.bundle", versions[3]["a.bundle"]);
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectVersion3Installed();
    EXPECT_TRUE(LauncherLines("IncrementalUpdate Success：a.bundle.patch").empty());
    EXPECT_EQ(LauncherLines("IncrementalUpdate Success：b.bundle.patch").size(), 1u);
    const int64_t files = int64_t(ZipNames(package3from2).size());
    // The skipped patch is missing from the finished count but stays in the total. A package of
    // seven entries therefore ends at 6 of 7, and the update still completes.
    EXPECT_EQ(rig->Loading()->TipsText(), Basalt::GameStrings::Format("INCREMENTAL_PROGRESS", files - 1, files));
}

TEST_F(UpdateManager, APatchedResultWithTheWrongMD5IsFetchedWhole)
{
    BuildVersions();
    StartServer();
    Device();
    // A damaged installed copy of the same size: the patch applies, to the wrong bytes.
    std::string damaged = versions[2]["a.bundle"];
    // XOR with a constant other than zero changes the byte for certain and leaves the length
    // alone, so the damage shows up in the hash of the result and not as a size mismatch.
    damaged[100] ^= 0x5a;
    damaged[2000] ^= 0x33;
    WriteFile(UpdateTests::InstalledFolder() + "/a.bundle", damaged);
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectVersion3Installed();
    EXPECT_EQ(LauncherLines("检查MD5,文件：" + UpdateTests::InstalledFolder() + "/a.bundle 不通过").size(), 1u);
    std::vector<std::string> paths;
    for (const auto& get : Gets())
        paths.push_back(get.path);
    // The comparison covers order and number: the package first, then one whole file from the
    // folder of version 3. The patches for b and d succeeded, so nothing is fetched for them.
    EXPECT_EQ(paths, (std::vector<std::string> { "/3/2.zip", "/3/a.bundle" }));
}

// The damaged base makes the patched result fail its hash, which leads to the whole-file fetch.
// Here that fetch has nothing to find, so the update has to stop instead of going on without
// a.bundle.
TEST_F(UpdateManager, AFailedWholeFileFetchStopsWithTheMD5Dialog)
{
    BuildVersions();
    StartServer();
    Device();
    std::string damaged = versions[2]["a.bundle"];
    damaged[100] ^= 0x5a;
    WriteFile(UpdateTests::InstalledFolder() + "/a.bundle", damaged);
    // The file is taken away on the server before the launch, while the package itself stays
    // available. The failure therefore belongs to the second download, not to the first.
    fs::remove(Www() + "/3/a.bundle");
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(Basalt::GameStrings::Format("UNZIP_RES_ERROR", "MD5 Check!"));
    EXPECT_EQ(StoredResVersion(), 2) << "a failed whole-file fetch leaves the resource version alone";
    EXPECT_EQ(LauncherLines("文件下载失败:" + server->Url() + "/3/a.bundle").size(), 1u);
    EXPECT_FALSE(Exists(UpdateTests::InstalledFolder() + "/a.bundle")) << "the wrong result is not left installed";
}

// Unlike a fetch that fails, this one delivers a file, but its bytes do not have the listed hash.
// The downloaded file has to be hashed as well, and a successful transfer is not enough to install
// it.
TEST_F(UpdateManager, AWholeFileThatStillDoesNotMatchIsNotInstalled)
{
    BuildVersions();
    StartServer();
    Device();
    std::string damaged = versions[2]["a.bundle"];
    damaged[100] ^= 0x5a;
    WriteFile(UpdateTests::InstalledFolder() + "/a.bundle", damaged);
    WriteFile(Www() + "/3/a.bundle", "not what MD5.json lists");
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(Basalt::GameStrings::Format("UNZIP_RES_ERROR", "MD5 Check!"));
    EXPECT_EQ(StoredResVersion(), 2);
    EXPECT_FALSE(Exists(UpdateTests::InstalledFolder() + "/a.bundle"));
}

// Both rows break the patch step itself, not the hash of its result. In that case the stored
// resource version drops to 0, whereas a failed whole-file fetch keeps it at 2.
TEST_F(UpdateManager, AMissingPatchBaseAndAFailingPatchAskForTheFullPackageNextTime)
{
    BuildVersions();
    StartServer();
    struct Row {
        const char* what;
        std::function<void()> damage;
        // An empty text means that the dialog's exact wording is not known beforehand, because it
        // carries the patch tool's reason. The loop then compares the beginning and requires that
        // something follows it.
        std::function<std::string()> text;
        const char* logged;
    };
    const std::vector<Row> rows {
        { "the shipped base is missing", [] { fs::remove(UpdateTests::ShippedFolder() + "/b.bundle"); },
            [] { return std::string("找不到增量更新文件:b.bundle.patch"); }, "找不到增量更新文件:b.bundle.patch" },
        { "the patch is damaged",
            [this] {
                // The same package, with a patch that is no patch.
                std::vector<std::pair<std::string, std::string>> entries;
                // The archive is read completely and written again with one entry exchanged. The
                // other entries keep their bytes, so d.bundle.patch is the one thing that can make
                // the update fail.
                Platform::ZipReader reader;
                ASSERT_EQ(reader.Open(package3from2), Platform::ZipResult::Ok);
                Platform::ZipEntry entry;
                while (reader.Next(entry)) {
                    std::string bytes;
                    ASSERT_EQ(reader.OpenEntry(entry.index), Platform::ZipResult::Ok);
                    char buffer[4096];
                    size_t got = 0;
                    // The content arrives in pieces of up to 4096 bytes, and a piece of length 0
                    // ends the entry. An entry of 5000 bytes could take two pieces that are not
                    // empty, which is why they are appended and not assigned.
                    while (reader.ReadChunk(buffer, sizeof(buffer), got) == Platform::ZipResult::Ok && got > 0)
                        bytes.append(buffer, got);
                    entries.emplace_back(entry.name, entry.name == "d.bundle.patch" ? "BSDIFF40 but nothing after" : bytes);
                }
                // The reader has to let go of the archive before the same path is written again.
                reader.Close();
                WriteFile(package3from2, UpdateTests::RawZip(entries));
            },
            [] { return std::string(); }, "IncrementalUpdate Error：" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Device();
        row.damage();
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        EXPECT_TRUE(rig->DialogShown());
        const std::string text = row.text();
        if (!text.empty()) {
            EXPECT_EQ(rig->DialogText(), text);
        } else {
            // Cuts the format at its placeholder, which leaves the fixed words in front of the
            // reason. The size check below then fails if the dialog shows these words and no
            // reason.
            const std::string prefix = S("IncrementalUpdate Error：{0}").substr(0, S("IncrementalUpdate Error：{0}").find("{0}"));
            EXPECT_TRUE(rig->DialogText().starts_with(prefix)) << rig->DialogText();
            EXPECT_GT(rig->DialogText().size(), prefix.size()) << "the patch tool's reason is shown";
        }
        EXPECT_FALSE(LauncherLines(row.logged).empty());
        EXPECT_EQ(StoredResVersion(), 0) << "the next attempt fetches the full package";
        EXPECT_FALSE(rig->HandedOver());

        // The retry asks again; with resVersion 0 the full package repairs the installation.
        ASSERT_TRUE(rig->ClickMid());
        ASSERT_TRUE(rig->RunUntilSettled());
        // After the version fell to 0, the retry downloads the full package, so the checks have to
        // look at 3.zip instead of 2-3.zip.
        local = Cache() + "/3.zip";
        ExpectVersion3Installed();
        // The running launcher goes first, then its folders. The versions are built again because
        // a row may have removed a shipped file or overwritten the package on the server, and the
        // next row must start from intact ones.
        rig.reset();
        fs::remove_all(Persistent());
        fs::remove_all(Streaming());
        BuildVersions();
        local = Cache() + "/2-3.zip";
    }
}

// The rows fix which entry names count as new code: assembly followed by a dot, with either case
// of the first letter and with different endings. A longer name such as assemblyx.bundle does not
// count, nor does a patch for the assembly.
TEST_F(UpdateManager, WhatThePackageHoldsTellsWhetherItBringsNewCode)
{
    BuildVersions();
    StartServer();
    struct Row {
        std::vector<std::pair<std::string, std::string>> entries;
        bool incremental;
        bool hasUpdateAssembly;
    };
    const std::string shippedCode = versions[1]["assembly.bundle"];
    const std::string newCode = Edited(shippedCode, 77);
    WriteFile(dir / "old.bin", shippedCode);
    WriteFile(dir / "new.bin", newCode);
    // bsdiff reports through its return value, where an empty string means success and other text
    // is the reason for the failure.
    ASSERT_EQ(Platform::bsdiff(dir / "old.bin", dir / "new.bin", dir / "code.patch"), "");
    // The list has to hold the hash of the code after patching, since that is the file the patch
    // leaves installed.
    const std::string md5List = R"([{"file":"assembly.bundle","MD5":")" + Md5(newCode) + R"("}])";
    const std::vector<Row> rows {
        { { { "assembly.bundle", "code" }, { "x.bundle", "x" } }, false, true },
        { { { "Assembly.bundle", "code" } }, false, true },
        { { { "assembly.dat", "code" } }, false, true },
        { { { "x.bundle", "x" }, { "assemblyx.bundle", "y" } }, false, false },
        { { { "assembly.bundle.patch", ReadFile(dir / "code.patch") }, { "MD5.json", md5List } }, true, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries.front().first);
        VersionConfig config;
        config.reply.resVer = 2;
        server->SetVersionConfig(config);
        // The path follows the version the device starts from: /2/1.zip leads from 1 to 2, and
        // /2.zip is complete. It has to agree with the ResVersion stored below, or the launcher
        // would ask for a file that is not there.
        WriteFile(Www() + (row.incremental ? "/2/1.zip" : "/2.zip"), UpdateTests::RawZip(row.entries));
        Prepare();
        // The incremental row needs version 1 of the assembly as the base for its patch, so the
        // shipped tree is that of version 1.
        UpdateTests::WriteTree(UpdateTests::ShippedFolder(), versions.at(1));
        Platform::Preferences::SetInt("ResVersion", row.incremental ? 1 : 0);
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ASSERT_TRUE(rig->HandedOver()) << rig->DialogText();
        EXPECT_EQ(rig->Manager()->m_hasUpdateAssembly, row.hasUpdateAssembly);
        EXPECT_EQ(StoredResVersion(), 2);
        // The flag stays false for a patched assembly, yet the new code has to be in place. This
        // check keeps the row from passing because the patch was ignored.
        if (row.incremental) {
            EXPECT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/assembly.bundle"), newCode);
        }
        rig.reset();
        // Installed files and the cached package would otherwise carry over, and the next row
        // could find its work already done.
        fs::remove_all(Persistent());
    }
}

TEST_F(UpdateManager, ABrokenTransferKeepsThePartialPackageAndTheRetryResumesIt)
{
    BuildVersions();
    const int64_t size = int64_t(fs::file_size(package3from2));
    const int64_t cut = size / 2;
    FileRule rule;
    rule.path = "3/2.zip";
    rule.cutAfter = cut;
    // Limits the rule to the first request. The retry then receives the rest undisturbed, which
    // lets the same test follow the update to its end.
    rule.cutRequests = 1;
    StartServer({}, { rule });
    Device();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(ResError());
    EXPECT_EQ(int64_t(fs::file_size(local)), cut) << "the partial package is kept";
    EXPECT_EQ(StoredResVersion(), 2) << "a resume needs the same package";
    // The counters must agree with the file on disk. For a package of 1000 bytes they read 500 of
    // 1000 here, and the retry continues from the first number.
    EXPECT_EQ(rig->Manager()->m_currentLength.load(), cut);
    EXPECT_EQ(rig->Manager()->m_fileLength.load(), size);

    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectVersion3Installed();
    const auto gets = Gets();
    ASSERT_EQ(gets.size(), 2u);
    // Range offsets start at 0, so with 500 bytes on disk the next one needed is number 500 and
    // the header reads bytes=500-. The open end asks for everything that remains, and 206 confirms
    // that the server sent a part and not the whole.
    EXPECT_EQ(gets[1].range, "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(gets[1].status, 206);
}

TEST_F(UpdateManager, APartialPackageIsResumedAfterTheLauncherRestarts)
{
    BuildVersions();
    const int64_t size = int64_t(fs::file_size(package3from2));
    FileRule rule;
    rule.path = "3/2.zip";
    rule.cutAfter = size / 3;
    rule.cutRequests = 1;
    StartServer({}, { rule });
    Device();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(ResError());
    // Destroying the rig drops whatever the update manager held in memory. The second launch can
    // learn about the partial package only from the files and settings that remain.
    rig.reset();

    // A new process: the same folders, a new engine and update manager.
    Prepare();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectVersion3Installed();
    ASSERT_EQ(Gets().size(), 2u);
    // The server's record spans both launches, so index 1 is the request of the restarted
    // launcher. It must start at a third of the package, exactly where the first transfer broke
    // off.
    EXPECT_EQ(Gets()[1].range, "bytes=" + std::to_string(size / 3) + "-");
}

TEST_F(UpdateManager, ABodyCutShortEndsTheTransferWithTheDownloadDialog)
{
    BuildVersions();
    FileRule rule;
    rule.path = "3/2.zip";
    // No number of requests is set here, and the retry below is cut as well. This shows that the
    // partial file grows from one attempt to the next.
    rule.cutAfter = 1000;
    StartServer({}, { rule });
    Device();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(ResError());
    EXPECT_EQ(int64_t(fs::file_size(local)), 1000);
    EXPECT_EQ(StoredResVersion(), 2);
    EXPECT_FALSE(LauncherLines("ended after 1000 of").empty());

    // Every retry resumes from what arrived, and never appends a byte twice.
    ASSERT_TRUE(rig->ClickMid());
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(ResError());
    // The first attempt leaves 1000 bytes and the second adds 1000 from offset 1000. The size
    // alone would also be 2000 if the resume had started at the wrong offset, so the bytes are
    // compared with the beginning of the package too.
    EXPECT_EQ(int64_t(fs::file_size(local)), 2000);
    EXPECT_EQ(ReadFile(local), ReadFile(package3from2).substr(0, 2000));
}

TEST_F(UpdateManager, AComplete64BitOffsetIsAskedForAsItIs)
{
    BuildVersions();
    StartServer();
    Device();
    // A sparse package of 3 GiB: the resume offset does not fit 32 bits.
    const int64_t huge = int64_t(3) << 30;
    // The folder has to exist before the file is opened, because O_CREAT makes the file but no
    // missing directories.
    fs::create_directories(Cache());
    {
        const int fd = ::open(local.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate extends the file without writing data, so the test gets its length of
        // 3221225472 bytes without writing that much. The number is above 2147483647, the largest
        // signed 32-bit value, and would turn negative if it were narrowed to one.
        ASSERT_EQ(::ftruncate(fd, huge), 0);
        ::close(fd);
    }
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].range, "bytes=3221225472-");
    // The range starts beyond the end of the real package, so the server has no byte to send and
    // answers 416. The same status also comes back for a complete file, hence the need to compare
    // sizes before the file is believed.
    EXPECT_EQ(Gets()[0].status, 416);
    // The server's 416 names the package's real size, which is not the file's: the file is not
    // the package, so it goes and the next attempt starts from zero.
    ExpectRetry(ResError());
    EXPECT_FALSE(Exists(local));
}

// Each archive with a forbidden name begins with a harmless ok.bundle. If names were checked one
// at a time during unpacking, ok.bundle would already be on disk when the second name is refused,
// so the names have to be checked before anything is written.
TEST_F(UpdateManager, AnUnreadableOrHostilePackageIsRefusedWhole)
{
    BuildVersions();
    StartServer();
    struct Row {
        const char* what;
        std::string bytes;
    };
    const std::vector<Row> rows {
        { "not a zip", "PK but not really a zip archive" },
        { "a parent reference", UpdateTests::RawZip({ { "ok.bundle", "fine" }, { "../escape.txt", "out" } }) },
        { "a deep parent reference", UpdateTests::RawZip({ { "ok.bundle", "fine" }, { "a/../../../escape.txt", "out" } }) },
        { "an absolute name", UpdateTests::RawZip({ { "ok.bundle", "fine" }, { "/tmp/escape.txt", "out" } }) },
        { "a drive letter", UpdateTests::RawZip({ { "ok.bundle", "fine" }, { "C:escape.txt", "out" } }) },
        { "a backslash parent", UpdateTests::RawZip({ { "ok.bundle", "fine" }, { "..\\escape.txt", "out" } }) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Device();
        // Overwrites the package on the server, not the cached one, so the bytes take the normal
        // way through the download before they are opened.
        WriteFile(package3from2, row.bytes);
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ExpectRetry(Basalt::GameStrings::Format("UNZIP_RES_ERROR", -1));
        EXPECT_FALSE(Exists(local)) << "an unreadable package is deleted";
        // The version remains 2 although the package was refused. The next attempt therefore asks
        // for the same incremental package again.
        EXPECT_EQ(StoredResVersion(), 2) << "and leaves the resource version alone";
        EXPECT_FALSE(Exists(Cache() + "/escape.txt"));
        EXPECT_FALSE(Exists(Cache() + "/tmp/ok.bundle")) << "nothing of a hostile package is written";
        // The folder is shared with the rest of the machine, so a file of that name may exist for
        // other reasons. It counts as a failure only if it holds the very bytes from the archive.
        EXPECT_FALSE(Exists("/tmp/escape.txt") && ReadFile("/tmp/escape.txt") == "out");
        EXPECT_FALSE(Exists(UpdateTests::InstalledFolder() + "/ok.bundle"));
        rig.reset();
    }
}

TEST_F(UpdateManager, DownloadProgressShowsSizesPercentAndSpeed)
{
    BuildVersions();
    const int64_t size = int64_t(fs::file_size(package3from2));
    FileRule rule;
    rule.path = "3/2.zip";
    rule.bytesPerSecond = size * 2; // about half a second
    StartServer({}, { rule });
    Device();
    Launch();
    std::vector<std::string> tips;
    // The condition runs again and again while the launcher works, so it doubles as a recorder. A
    // text is stored only when it differs from the last one, which leaves the sequence of changes
    // instead of one line for every look.
    ASSERT_TRUE(rig->RunUntil([&] {
        const std::string now = rig->Loading()->TipsText();
        if (tips.empty() || tips.back() != now)
            tips.push_back(now);
        return rig->HandedOver() || rig->DialogShown();
    }));
    ExpectVersion3Installed();
    const std::string total = Morrow::UpdateManager::TransByteLen(size);
    std::vector<std::string> downloading;
    // Takes the format's words before its first placeholder as the mark of a download line. Texts
    // from the other phases are left out, since sizes and speeds are not expected in them.
    for (const std::string& line : tips)
        if (line.starts_with(S("UPDATE_PROGRESS").substr(0, S("UPDATE_PROGRESS").find('{'))))
            downloading.push_back(line);
    ASSERT_GE(downloading.size(), 2u) << "progress is shown while the body arrives";
    for (const std::string& line : downloading) {
        EXPECT_NE(line.find("/" + total), std::string::npos) << line;
        EXPECT_NE(line.find("/S"), std::string::npos) << line;
    }
    bool sampled = false;
    // The space in front matters: without it, a speed of 120B/S would contain 0B/S and be taken
    // for zero. A single line with another speed is enough, as the first lines may appear before
    // anything was measured.
    for (const std::string& line : downloading)
        sampled = sampled || line.find(" 0B/S") == std::string::npos;
    EXPECT_TRUE(sampled) << "a speed was sampled";
    EXPECT_FALSE(tips.empty());
}

// The download cases every content server must support, with fresh device folders for each.
void UpdateManager::RunServerCases(const std::string& base, const std::string& noRange, const std::string& status500)
{
    // A case is a starting state and an expected end. The before step receives the package's bytes
    // and runs after the device is set up but before the launch, so what it puts in the cache is
    // what the launcher finds.
    struct Case {
        const char* what;
        std::string resURL;
        int installed;
        std::function<void(const std::string& package)> before;
        std::function<void()> check;
    };
    // Read once, so that the cases can place a half, a copy or a few bytes of the same package in
    // the cache and compare the counters with its full size.
    const std::string package = ReadFile(package3from2);
    const std::vector<Case> cases {
        { "a full package", base, 0, [](const std::string&) {}, [this] { ExpectVersion3Installed(); } },
        { "an incremental package", base, 2, [](const std::string&) {}, [this] { ExpectVersion3Installed(); } },
        { "a partial package resumed with a range", base, 2,
            [this](const std::string& p) { WriteFile(local, p.substr(0, p.size() / 2)); },
            [this, size = int64_t(package.size())] {
                // Half of the package is already there, so the server announces only the
                // remainder. For 1000 bytes the total must come out as 500 present plus 500
                // announced, not as 500.
                ExpectVersion3Installed();
                EXPECT_EQ(rig->Manager()->m_fileLength.load(), size) << "the announced rest plus what was there";
                EXPECT_EQ(rig->Manager()->m_currentLength.load(), size);
            } },
        { "a complete package answered 416", base, 2, [this](const std::string& p) { WriteFile(local, p); },
            [this] { ExpectVersion3Installed(); } },
        { "a server ignoring the range", noRange, 2,
            [this](const std::string& p) { WriteFile(local, std::string(p.size() / 2, 'X')); },
            [this, size = int64_t(package.size())] {
                // The cached half consists of X characters on purpose. Had the whole body been
                // appended to it, or the old half been kept, the archive could not be read, so a
                // successful installation proves that the file was started again from 0.
                ExpectVersion3Installed();
                EXPECT_EQ(rig->Manager()->m_fileLength.load(), size) << "the whole body, counted from 0";
                EXPECT_EQ(rig->Manager()->m_currentLength.load(), size);
            } },
        { "a 500", status500, 2, [this](const std::string& p) { WriteFile(local, p.substr(0, 100)); },
            [this] {
                // A transfer that breaks off keeps its partial file and its version, but an error
                // status takes both away. With version 0 stored, the next attempt asks for the
                // full package.
                ExpectRetry(ResError());
                EXPECT_FALSE(Exists(local)) << "the package is deleted when getting the response fails";
                EXPECT_EQ(StoredResVersion(), 0);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Device comes before the case's own preparation, because the preparation writes into the
        // cache path that belongs to this device.
        Device(c.resURL, c.installed);
        c.before(package);
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        c.check();
        // Removes what the case left behind, so that an installed version 3 or a cached package
        // cannot satisfy the next one.
        ForgetDevice();
    }
}

TEST_F(UpdateManager, DownloadCasesAgainstTheDevelopmentServer)
{
    BuildVersions();
    StartServer();
    // The two extra servers offer the same folder as the development server and differ in how they
    // answer: one ignores ranges and the other fails with 500. A wrong result can then be traced
    // to the answer and not to the content.
    UpdateTests::QuirkServer noRange(Www(), UpdateTests::QuirkServer::Quirk::IgnoreRange);
    UpdateTests::QuirkServer failing(Www(), UpdateTests::QuirkServer::Quirk::Status500);
    RunServerCases(server->Url(), noRange.Url(), failing.Url());
    const auto ranges = noRange.Ranges();
    // One of the cases uses this server, and it must need one request. A second one would mean
    // that the ignored range was treated as a failure and tried again.
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_NE(ranges[0], "") << "the range was asked for, and ignored";
    // The cases look at the installed result, which a fresh download would also produce. These
    // flags make sure that a resume with 206 and an answer of 416 really took place.
    bool resumed = false, answered416 = false;
    for (const auto& get : Gets()) {
        resumed = resumed || (get.status == 206 && !get.range.empty());
        answered416 = answered416 || get.status == 416;
    }
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(answered416);
}

TEST_F(UpdateManager, DownloadCasesAgainstNginx)
{
    BuildVersions();
    if (!UpdateTests::Nginx::Available())
        GTEST_SKIP() << UpdateTests::Nginx::BINARY << " is missing (scripts/bootstrap.sh installs it)";
    UpdateTests::Nginx nginx(Www(), dir / "nginx");
    ASSERT_TRUE(nginx.Started()) << nginx.Problem();
    StartServer();
    // The two odd behaviours are paths below the same nginx here, not servers of their own, and
    // the cases themselves are unchanged.
    RunServerCases(nginx.Url(), nginx.Url() + "/norange", nginx.Url() + "/error");
    const std::string log = ReadFile(dir / "nginx/access.log");
    // The quote closes the request in the log line and the status follows it. Including it in the
    // search keeps a byte count of 206 from being mistaken for the status.
    EXPECT_NE(log.find("\" 206 "), std::string::npos) << log;
    EXPECT_NE(log.find("\" 416 "), std::string::npos) << log;
    EXPECT_EQ(Gets().size(), 0u) << "the development server only answered the version check";
}

TEST_F(UpdateManager, AContentServerThatCannotBeReachedEndsInTheDownloadDialog)
{
    BuildVersions();
    StartServer();
    Device("http://127.0.0.1:" + std::to_string(UpdateTests::ClosedPort()));
    // A partial file is put in place so that its removal can be seen. Failing to connect is
    // treated like an error status: the file goes and the version drops to 0, unlike a body that
    // merely ends early.
    WriteFile(local, "partial");
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ExpectRetry(ResError());
    EXPECT_FALSE(Exists(local));
    EXPECT_EQ(StoredResVersion(), 0);
    EXPECT_FALSE(LauncherLines("ConnectFailed").empty());
}

// --- Frames: as much work a frame as the budget allows, the heavy part on workers ---------------

namespace {

// A clock on which every look costs a millisecond: how much of a package a frame may apply then
// depends on the budget alone, not on how fast this machine happens to be.
class CostlyClock final : public Platform::IClock {
public:
    // Time advances by being asked and in no other way: the first look gives 0.001, the second
    // 0.002. A budget of 0.004 is thus used up after a few looks, on a fast machine as on a slow
    // one.
    double Now() const override { return m_now += 0.001; }

private:
    // Now is const in the interface, so the counter it advances has to be mutable.
    mutable double m_now = 0;
};

} // namespace

TEST_F(UpdateManager, ManySmallFilesTakeFarFewerFramesThanFilesAndNoFrameOverrunsTheBudget)
{
    StartServer();
    VersionConfig config;
    config.reply.resVer = 2;
    server->SetVersionConfig(config);
    // 400 small files, listed in MD5.json (so each is hashed too), and one patch.
    FileTree files;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string list = "[";
    // The sizes run from 200 to 500 bytes in steps of 50 and start over after seven files. The
    // seed differs for each file, so a file installed under another's name would be noticed in the
    // comparison.
    for (int i = 0; i < 400; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bundle";
        files[name] = Noise(uint32_t(1000 + i), 200 + size_t(i % 7) * 50);
        entries.emplace_back(name, files[name]);
        // The comma goes in front of every item but the first, which keeps the list valid JSON at
        // each step and lets the patched file be added after the loop in the same way.
        list += std::string(i ? "," : "") + R"({"file":")" + name + R"(","MD5":")" + Md5(files[name]) + R"("})";
    }
    const std::string shipped = Noise(9, 5000);
    const std::string patchedBytes = Edited(shipped, 10);
    WriteFile(dir / "old.bin", shipped);
    WriteFile(dir / "new.bin", patchedBytes);
    ASSERT_EQ(Platform::bsdiff(dir / "old.bin", dir / "new.bin", dir / "p.patch"), "");
    entries.emplace_back("p.bundle.patch", ReadFile(dir / "p.patch"));
    // The listed name is that of the result, p.bundle, while the archive entry is called
    // p.bundle.patch. The hash belongs to the bytes after patching.
    list += R"(,{"file":"p.bundle","MD5":")" + Md5(patchedBytes) + R"("}])";
    entries.emplace_back("MD5.json", list);
    WriteFile(Www() + "/2.zip", UpdateTests::RawZip(entries));
    Prepare();
    WriteFile(UpdateTests::ShippedFolder() + "/p.bundle", shipped);
    // With version 0 the full package /2.zip is requested. It still contains a patch, which shows
    // that patches are applied in a full package too, here to the shipped p.bundle.
    Platform::Preferences::SetInt("ResVersion", 0);
    Platform::Preferences::SetString("STR_VERSION", Platform::Application::Version());
    Launch();
    CostlyClock work;
    Morrow::UpdateManager& manager = *rig->Manager();
    manager.m_workClock = &work;
    // Each frame finds every job posted before it finished, so what a frame applies is bounded
    // by the budget and the window of jobs in flight, not by the workers' speed.
    ASSERT_TRUE(rig->RunUntil([&] {
        EXPECT_TRUE(manager.WaitForWorkers(10));
        return rig->HandedOver() || rig->DialogShown();
    }));
    ASSERT_TRUE(rig->HandedOver()) << rig->DialogText();
    EXPECT_EQ(StoredResVersion(), 2);
    for (const auto& [name, bytes] : files)
        ASSERT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/" + name), bytes) << name;
    EXPECT_EQ(ReadFile(UpdateTests::InstalledFolder() + "/p.bundle"), patchedBytes);
    EXPECT_EQ(LauncherLines("IncrementalUpdate Success：p.bundle.patch").size(), 1u);
    // 400 small files, one patch and MD5.json make 402. The tip and both phases must reach this
    // number, so no entry may be lost when the work is split over frames.
    const int64_t count = int64_t(entries.size());
    EXPECT_EQ(rig->Loading()->TipsText(), Basalt::GameStrings::Format("INCREMENTAL_PROGRESS", count, count));

    const Morrow::UpdateManager::FrameStats& stats = manager.m_frameStats;
    EXPECT_EQ(stats.unzip.items, count);
    EXPECT_EQ(stats.install.items, count);
    EXPECT_EQ(stats.install.patched, 1);
    for (const auto& [phase, p] : { std::pair { "unzip", stats.unzip }, std::pair { "install", stats.install } }) {
        SCOPED_TRACE(phase);
        // More than one frame shows that the budget did stop the work. The limit below it is 402 /
        // 4, which is 100 in whole numbers, so a phase has to handle four files a frame or more on
        // average.
        EXPECT_GT(p.frames, 1);
        EXPECT_LE(p.frames, count / 4) << "several files a frame";
        EXPECT_GT(p.longestWork, 0);
        // The times are sums of many small floating-point steps. The tiny allowance keeps a frame
        // that uses the budget exactly from failing through rounding.
        EXPECT_LE(p.longestWork, manager.m_frameBudgetSeconds + 1e-9) << "no frame's main-thread work beyond the budget";
    }
}

TEST_F(UpdateManager, ALargeEntryIsUnpackedOverSeveralFrames)
{
    StartServer();
    VersionConfig config;
    config.reply.resVer = 2;
    config.reply.resDesc = "30M|30M";
    server->SetVersionConfig(config);
    // 24 shifted by 20 bits is 25165824 bytes. Such an entry takes a worker long enough for
    // several frames to pass before it is finished.
    const std::string big = Noise(3, size_t(24) << 20);
    WriteFile(Www() + "/2.zip", UpdateTests::RawZip({ { "big.bundle", big }, { "small.bundle", "small" } }));
    CostlyClock costly;
    const struct {
        const char* name;
        // A null pointer stands for the real clock, as the second row uses it. The costly clock
        // would use up even a generous budget by looks alone.
        Platform::IClock* clock;
        double budget;
    } rows[] = {
        // A budget of a few looks at the clock: the frame may not wait for the entry.
        { "a budget of a few looks at the clock", &costly, 0.004 },
        // A budget far beyond what the entry takes: a frame still does not wait for a worker,
        // it only shows progress until the entry is there.
        { "a budget of ten seconds on the real clock", nullptr, 10 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ForgetDevice();
        Prepare();
        Platform::Preferences::SetInt("ResVersion", 0);
        Platform::Preferences::SetString("STR_VERSION", Platform::Application::Version());
        Launch();
        rig->Manager()->m_workClock = row.clock;
        rig->Manager()->m_frameBudgetSeconds = row.budget;
        // Frames go on while a worker writes the entry: its unfinished file is there between frames.
        const std::string part = Platform::UnpackingName(Morrow::UpdateManager::TempFolder() + "/big.bundle");
        // Counts how often the unfinished file is seen between frames. If a frame waited for the
        // entry, the file would already have its final name at the next look and the count would
        // stay at 0.
        int framesWithThePart = 0;
        ASSERT_TRUE(rig->RunUntil([&] {
            framesWithThePart += Exists(part) ? 1 : 0;
            return rig->HandedOver() || rig->DialogShown();
        }, 60));
        ASSERT_TRUE(rig->HandedOver()) << rig->DialogText();
        // Compares inside EXPECT_TRUE because EXPECT_EQ would try to print both 24 MiB strings
        // when they differ.
        EXPECT_TRUE(ReadFile(UpdateTests::InstalledFolder() + "/big.bundle") == big);
        EXPECT_GE(framesWithThePart, 2) << "the entry is written while frames go on";
        EXPECT_LE(rig->Manager()->m_frameStats.unzip.longestWork, rig->Manager()->m_frameBudgetSeconds + 1e-9);
        EXPECT_GE(rig->Manager()->m_frameStats.unzip.frames, 3);
    }
}

// --- The workers ---------------------------------------------------------------------------------

TEST(UpdateWorkers, ALeftBatchCancelsWhatHasNotStartedAndWaitsForWhatRuns)
{
    // A single worker makes the order certain: the second job cannot start while the first
    // occupies the thread.
    Morrow::UpdateWorkers workers(1);
    // The flags live outside the inner scope, since the jobs still write them while the batch is
    // being left and the checks read them afterwards.
    std::atomic<bool> started { false }, finished { false }, second { false }, secondCancelled { false };
    {
        Morrow::WorkBatch batch(workers);
        // The first job runs until its batch is cancelled; the second waits behind it.
        batch.Post([&](int, const std::atomic<bool>& cancel) {
            started = true;
            // Nothing in the job ends this loop except the batch's cancel flag. The test would
            // hang here if leaving the batch waited for its jobs without cancelling them first.
            while (!cancel)
                std::this_thread::yield();
            finished = true;
        });
        batch.Post([&](int, const std::atomic<bool>& cancel) {
            second = true;
            secondCancelled = cancel.load();
        });
        // Makes sure the first job is really running before the batch is left. Otherwise it might
        // be cancelled before it began, and the wait for running work would not be tested.
        ASSERT_TRUE(workers.WaitFor([&] { return started.load(); }, 10));
        // Pending counts the running job as well as the waiting one, so the answer is 2 and not 1.
        EXPECT_EQ(batch.Pending(), 2);
    }
    EXPECT_TRUE(finished) << "leaving the batch waits for its running job";
    EXPECT_TRUE(second) << "and for the one behind it";
    EXPECT_TRUE(secondCancelled) << "which runs only to see that it is cancelled";
    EXPECT_TRUE(workers.WaitIdle(10));
}

#if defined(__linux__)
// On Linux niceness belongs to the single thread, so PRIO_PROCESS with a thread's id reads the
// value of that thread. This makes it possible to compare the workers with the thread that created
// them.
TEST(UpdateWorkers, WorkersRunBelowThePriorityOfTheThreadThatMadeThem)
{
    // getpriority may return -1 as a proper niceness, so the return value cannot signal an error.
    // Clearing errno first and checking it afterwards tells the two apart.
    errno = 0;
    const int base = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    ASSERT_EQ(errno, 0);
    const struct {
        int niceness;
        // The value is added to that of the creating thread and stops at 19, the weakest priority.
        // From a base of 0 the rows give 0, 10 and 19; a request for 40 is held at the limit.
        int expected;
    } rows[] = { { 0, base }, { 10, std::min(base + 10, 19) }, { 40, 19 } };
    for (const auto& row : rows) {
        SCOPED_TRACE("niceness " + std::to_string(row.niceness));
        Morrow::UpdateWorkers workers(2, row.niceness);
        // Two workers are requested, but a machine with one core gets one. The jobs and the latch
        // below must use the actual number, or the latch would wait for an arrival that never
        // comes.
        ASSERT_EQ(workers.Threads(), std::min(2, Morrow::UpdateWorkers::Bounded(2)));
        const int threads = workers.Threads();
        // -100 lies outside the range from -20 to 19, so a worker that never reported cannot pass
        // for one with a valid priority.
        std::vector<int> seen(size_t(threads), -100);
        {
            // Each job holds its worker until every worker has one, so that each reports.
            std::latch started(threads);
            // Declared after the latch and therefore destroyed before it. The batch waits for its
            // jobs on leaving, so none of them can touch a latch that is already gone.
            Morrow::WorkBatch batch(workers);
            for (int i = 0; i < threads; ++i)
                batch.Post([&](int worker, const std::atomic<bool>&) {
                    // Each worker writes to the place of its own number, so the jobs need no lock.
                    // The results are read only after the workers are idle.
                    seen[size_t(worker)] = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
                    started.arrive_and_wait();
                });
            ASSERT_TRUE(workers.WaitIdle(30));
        }
        for (int worker = 0; worker < threads; ++worker)
            EXPECT_EQ(seen[size_t(worker)], row.expected) << "worker " << worker;
        // Lowering the workers must not spill over to the thread that created them, as it still
        // has the frames to run.
        EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::gettid())), base) << "the thread that made them keeps its own";
    }
}
#endif

TEST(UpdateWorkers, EveryJobRunsOnceWhoeverPostsItAndBeyondTheQueuesCapacity)
{
    Morrow::UpdateWorkers workers(3);
    constexpr int POSTERS = 3;
    // One poster alone submits as many jobs as the queue holds, so three of them together exceed
    // it by far whatever the capacity is.
    constexpr int PER_POSTER = int(Morrow::UpdateWorkers::QUEUE_CAPACITY);
    // Atomics cannot be copied, so the vector is built at its final size. The counters start at 0,
    // and each job adds to the one that carries its index.
    std::vector<std::atomic<int>> runs(size_t(POSTERS * PER_POSTER));
    std::atomic<bool> release { false };
    {
        Morrow::WorkBatch batch(workers);
        // Every worker is held until more jobs are posted than the queue holds, so that the
        // posters find it full and wait for room.
        for (int i = 0; i < workers.Threads(); ++i)
            batch.Post([&](int, const std::atomic<bool>&) { release.wait(false); });
        // Posting blocks when the queue is full, so it happens on separate threads. The test's own
        // thread has to stay free, because it is the one that releases the workers.
        std::vector<std::thread> posters;
        for (int p = 0; p < POSTERS; ++p)
            posters.emplace_back([&, p] {
                // The index is captured by value, since the loop variable has moved on by the time
                // the job runs. The counters are captured by reference and outlive the batch.
                const auto job = [&runs](int i) { return [&runs, i](int, const std::atomic<bool>&) { runs[size_t(i)].fetch_add(1); }; };
                // Half one at a time, half in bundles of a frame's size.
                const int first = p * PER_POSTER, end = first + PER_POSTER;
                int i = first;
                for (; i < first + PER_POSTER / 2; ++i)
                    batch.Post(job(i));
                while (i < end) {
                    // A bundle takes up to 300 jobs, and the last may be smaller. With 512 jobs
                    // left for this half, for instance, the bundles would hold 300 and 212.
                    std::vector<Morrow::WorkJob> bundle;
                    for (int n = 0; n < 300 && i < end; ++n, ++i)
                        bundle.push_back(job(i));
                    batch.Post(std::move(bundle));
                }
            });
        // Busy counts a job from the moment its post begins, so this is reached even while
        // the posters wait.
        while (workers.Busy() <= int64_t(workers.Threads()) + int64_t(Morrow::UpdateWorkers::QUEUE_CAPACITY))
            std::this_thread::yield();
        // The running jobs and a full queue together account for threads plus capacity. One job
        // more than that can only be waiting in its post, so the workers are let go once the full
        // queue has been met.
        release = true;
        // Setting the value does not wake threads that already sleep in wait. All of them have to
        // be notified, as every worker is held by the same flag.
        release.notify_all();
        // The posters are joined before the wait for idle. Workers can be idle for a moment while
        // a poster still has jobs to submit, and the counts would then be read too early.
        for (std::thread& poster : posters)
            poster.join();
        ASSERT_TRUE(workers.WaitIdle(60));
        EXPECT_EQ(batch.Pending(), 0);
        EXPECT_EQ(workers.Busy(), 0);
    }
    // Both kinds of error count as wrong, a job that never ran and one that ran twice. Collecting
    // them gives one message instead of thousands.
    int wrong = 0;
    for (const std::atomic<int>& count : runs)
        wrong += count.load() == 1 ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "jobs that did not run exactly once";
}

TEST(UpdateWorkers, TheWorkerCountIsBoundedByTheCores)
{
    // hardware_concurrency may return 0 when the number is unknown, which is taken as one core.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    // Positive requests are kept up to the number of cores, while 0 and negative ones choose one
    // less than the cores but at least 1. With 8 cores a request for 15 gives 8, and 0 gives 7;
    // with a single core both give 1.
    const struct {
        int requested;
        int expected;
    } rows[] = { { 1, 1 }, { cores, cores }, { cores + 7, cores }, { 0, std::max(1, cores - 1) }, { -3, std::max(1, cores - 1) } };
    for (const auto& row : rows)
        EXPECT_EQ(Morrow::UpdateWorkers::Bounded(row.requested), row.expected) << row.requested;
    // Checks that the constructor applies the same bound, so that asking for too many workers
    // creates no extra threads.
    EXPECT_EQ(Morrow::UpdateWorkers(cores + 7).Threads(), cores);
}
