/*
 * Builds resource packages from small generated version folders and compares the outcome with the
 * in-memory maps those folders were written from. The usual path is ThreeVersions for the content,
 * WriteVersions to put it on disk, OptionsFor to point Build at it, then Tree or ReadZip to turn
 * the output back into a name-to-content map that can be compared with ==. The refusal cases look
 * at the result code, the error text and what is left on disk. Tests that touch the disk work in
 * their own TempDir, so they can run in any order. Expected names and counts follow from
 * ThreeVersions, so a change there must be carried over here.
 */
#include "PackToolTestSupport.h"

#include "framework/files/CryptoUtils.h"
#include "support/TempDir.h"
#include "tools/packtool/PackTool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace Morrow::PackTool;
using namespace PackToolTest;
using TestSupport::TempDir;

namespace {

std::string V(int number)
{
    return std::to_string(number);
}

// Uses only the keys of the map: the files themselves must already be on disk below content/,
// normally through WriteVersions with the same map. std::map iterates in ascending order, so the
// folders are passed oldest version first.
BuildOptions OptionsFor(const TempDir& dir, const std::map<int, Files>& versions, const std::string& out)
{
    BuildOptions options;
    for (const auto& [number, files] : versions)
        options.versionFolders.push_back(dir / ("content/" + V(number)));
    options.outFolder = out;
    return options;
}

std::set<std::string> Names(const Files& files)
{
    std::set<std::string> names;
    for (const auto& [name, content] : files)
        names.insert(name);
    return names;
}

// The magic is the start of a patch file in that format, which lets a test tell from the bytes
// alone which encoder produced an entry.
struct FormatCase {
    PatchFormat format;
    std::string magic;
};
const FormatCase FORMATS[] = {
    {PatchFormat::Bsdiff, "BSDIFF40"},
    {PatchFormat::Zstd, "\x28\xB5\x2F\xFD"},
};

} // namespace

TEST(PackTool, LayoutHoldsTheFullPackagesTheIncrementalPackagesAndTheSingleFilesOnly)
{
    TempDir dir;
    const auto versions = ThreeVersions();
    WriteVersions(dir / "content", versions);
    const std::string out = dir / "www/res";

    BuildResult result = Build(OptionsFor(dir, versions, out));
    ASSERT_EQ(result.code, PackResult::Ok) << result.error;

    // Worked out for three versions: 1.zip, 2.zip and 3.zip at the top, 2/1.zip, 3/1.zip and
    // 3/2.zip as increments from every older version, and each version's files one by one as
    // <version>/<name>. The comparison is for equality, so a surplus file fails as surely as a
    // lacking one.
    std::set<std::string> expected;
    for (const auto& [v, files] : versions) {
        expected.insert(V(v) + ".zip");
        for (const auto& [old, oldFiles] : versions)
            if (old < v)
                expected.insert(V(v) + "/" + V(old) + ".zip");
        for (const auto& [name, content] : files)
            expected.insert(V(v) + "/" + name);
    }
    const Files tree = Tree(out);
    EXPECT_EQ(Names(tree), expected);
    // Tree lists regular files only, so an empty work folder would slip past the comparison above.
    // This loop looks at the directory entries themselves; rfind with position 0 matches only at
    // the start of the name.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_NE(e.path().filename().string().rfind(".packtool-", 0), 0u) << "left behind: " << e.path();

    for (const auto& [v, files] : versions) {
        SCOPED_TRACE("version " + V(v));
        Files full = ReadZip(out + "/" + V(v) + ".zip");
        ASSERT_EQ(full.count("MD5.json"), 1u) << "full packages carry the digests too";
        const nlohmann::json list = nlohmann::json::parse(full.at("MD5.json"));
        // MD5.json describes the package and is not part of the version, so it has to go before
        // the entries can equal the source files. The list was parsed first because erasing
        // destroys its text.
        full.erase("MD5.json");
        EXPECT_TRUE(full == files) << "the full package holds every file, at the top";
        // Equal sizes combined with the lookup of each listed name below catch both a file without
        // a digest and a digest without a file.
        ASSERT_EQ(list.size(), files.size());
        for (const auto& item : list) {
            const std::string name = item.at("file").get<std::string>();
            ASSERT_EQ(files.count(name), 1u) << name;
            EXPECT_EQ(item.at("MD5").get<std::string>(), Basalt::CryptoUtils::MD5Encrypt(std::string_view(files.at(name))));
            EXPECT_EQ(item.at("size").get<uint64_t>(), files.at(name).size());
        }
        for (const auto& [name, content] : files)
            EXPECT_EQ(tree.at(V(v) + "/" + name), content) << name;
    }

    std::vector<std::string> reported;
    for (const auto& p : result.packages) {
        reported.push_back(p.path);
        EXPECT_EQ(p.bytes, fs::file_size(out + "/" + p.path)) << p.path;
    }
    // The order counts too: versions ascend, and each full package comes before the increments
    // that lead to the same version, oldest starting point first.
    EXPECT_EQ(reported, (std::vector<std::string>{"1.zip", "2.zip", "2/1.zip", "3.zip", "3/1.zip", "3/2.zip"}));
    EXPECT_EQ(result.newestVersion, 3);
}

TEST(PackTool, IncrementalPackagesInstallTheNewerVersionTheWayTheLauncherApplies)
{
    // One row per incremental package. A changed file belongs in patched or whole, and a file the
    // older version lacks belongs in added. The same file can move between sets: gone.txt is in 1
    // and 3 but not in 2, so 3/1.zip patches it while 3/2.zip has to add it.
    struct Expected {
        std::string package;
        std::set<std::string> patched, whole, added;
    };
    // Unchanged files (same.bin everywhere, strings.txt and bundle.json from 2 to 3) and
    // removed ones (gone.txt from 1 to 2) appear in no package.
    const std::vector<Expected> table = {
        {"2/1.zip", {"big.bundle", "strings.txt"}, {"bundle.json"}, {"added2.txt"}},
        {"3/1.zip",
         {"big.bundle", "empty.dat", "gone.txt", "shrink.bin", "strings.txt"},
         {"assembly.bundle", "bundle.json"},
         {"added2.txt", "added3.bin"}},
        {"3/2.zip", {"big.bundle", "empty.dat", "shrink.bin"}, {"assembly.bundle"}, {"added3.bin", "gone.txt"}},
    };
    const auto versions = ThreeVersions();
    for (const auto& format : FORMATS) {
        SCOPED_TRACE(format.format == PatchFormat::Bsdiff ? "bsdiff" : "zstd");
        TempDir dir;
        WriteVersions(dir / "content", versions);
        BuildOptions options = OptionsFor(dir, versions, dir / "out");
        options.patchFormat = format.format;
        BuildResult result = Build(options);
        ASSERT_EQ(result.code, PackResult::Ok) << result.error;

        for (const auto& row : table) {
            SCOPED_TRACE(row.package);
            // Reads the versions from fixed positions, so "3/1.zip" gives to = 3 and from = 1.
            // This holds only while version numbers in the table have a single digit.
            const int to = row.package[0] - '0';
            const int from = row.package[2] - '0';
            const std::string package = dir / ("out/" + row.package);

            const Files entries = ReadZip(package);
            // Built up from the row, so the check on the names also proves that unchanged and
            // removed files are absent. For 2/1.zip that makes five entries: MD5.json, two
            // patches, bundle.json and added2.txt.
            std::set<std::string> expectedNames = {"MD5.json"};
            for (const auto& name : row.patched)
                expectedNames.insert(name + ".patch");
            expectedNames.insert(row.whole.begin(), row.whole.end());
            expectedNames.insert(row.added.begin(), row.added.end());
            EXPECT_EQ(Names(entries), expectedNames);
            // Only the first bytes are compared, since the rest of a patch depends on the encoder.
            // Whether the patch gives the right result is settled by the installation below.
            for (const auto& name : row.patched)
                EXPECT_EQ(entries.at(name + ".patch").substr(0, format.magic.size()), format.magic) << name;
            for (const auto& name : row.added)
                EXPECT_EQ(entries.at(name), versions.at(to).at(name));

            auto info = std::find_if(result.packages.begin(), result.packages.end(),
                                     [&](const PackageInfo& p) { return p.path == row.package; });
            // ASSERT rather than EXPECT, because the lines after it dereference the iterator.
            ASSERT_NE(info, result.packages.end());
            EXPECT_EQ(info->version, to);
            EXPECT_EQ(info->fromVersion, from);
            EXPECT_EQ(info->patches, static_cast<int>(row.patched.size()));
            EXPECT_EQ(info->whole, static_cast<int>(row.whole.size()));
            EXPECT_EQ(info->added, static_cast<int>(row.added.size()));

            // A fresh folder holding exactly the older version stands for an existing
            // installation. Patches need the old bytes as their base, so it must be filled before
            // the package is applied.
            TempDir installed;
            for (const auto& [name, content] : versions.at(from))
                installed.Write(name, content);
            ASSERT_EQ(InstallLikeTheLauncher(package, installed.Str()), "");
            // Walks the newer version's files instead of comparing whole trees: a package has no
            // entry for a removed file, so after 2/1.zip the old gone.txt is still in the folder
            // and the trees would not be equal.
            Files after = Tree(installed.Str());
            for (const auto& [name, content] : versions.at(to))
                EXPECT_TRUE(after.count(name) && after.at(name) == content) << name << " differs after installing";
        }
    }
}

TEST(PackTool, ChangedFilesTheLauncherMustReceiveWholeAreNotPatched)
{
    // Pins down how names are matched. The two json names count only in full and with exact case,
    // so bundletype.json is patched. The assembly rows go by the name without its last extension
    // and ignore case: ASSEMBLY and assembly.dat go whole, while assembly.bundle.bak,
    // myassembly.bundle and assemblies.bundle do not.
    struct Row {
        std::string name;
        bool whole;
    };
    const std::vector<Row> table = {
        {"bundle.json", true},         {"BundleType.json", true},   {"assembly.bundle", true},
        {"Assembly.bundle", true},     {"assembly.dat", true},      {"ASSEMBLY", true},
        {"bundletype.json", false},    {"bundle.json.bak", false},  {"assembly.bundle.bak", false},
        {"myassembly.bundle", false},  {"assemblies.bundle", false},
    };
    TempDir dir;
    std::map<int, Files> versions;
    // Each row gets the same old and new bytes, 3000 of them with seven more appended in version
    // 2, so the name is the only thing that can make the outcome differ. Some names differ only in
    // case and need a file system that keeps them apart.
    for (const auto& row : table) {
        versions[1][row.name] = BinaryBytes(11, 3000);
        versions[2][row.name] = BinaryBytes(11, 3000) + "changed";
    }
    WriteVersions(dir / "content", versions);
    BuildResult result = Build(OptionsFor(dir, versions, dir / "out"));
    ASSERT_EQ(result.code, PackResult::Ok) << result.error;

    const Files entries = ReadZip(dir / "out/2/1.zip");
    // Both forms are counted, so a file that is shipped twice, or not at all, fails as well.
    for (const auto& row : table) {
        EXPECT_EQ(entries.count(row.name), row.whole ? 1u : 0u) << row.name;
        EXPECT_EQ(entries.count(row.name + ".patch"), row.whole ? 0u : 1u) << row.name;
    }
}

TEST(PackTool, DistinctChangesArePatchedOnceAcrossPackages)
{
    TempDir dir;
    const auto versions = ThreeVersions();
    WriteVersions(dir / "content", versions);
    BuildResult result = Build(OptionsFor(dir, versions, dir / "out"));
    ASSERT_EQ(result.code, PackResult::Ok) << result.error;

    // Keyed by the old and new content rather than by file name or version, because that pair is
    // what determines a patch.
    std::set<std::pair<std::string, std::string>> distinct;
    int entries = 0;
    for (const auto& p : result.packages) {
        for (const auto& [name, content] : ReadZip(dir / ("out/" + p.path))) {
            // Also keeps full packages out: they have no .patch entries, and their fromVersion of
            // 0 is not a key that versions.at could find.
            if (!name.ends_with(".patch"))
                continue;
            const std::string base = name.substr(0, name.size() - 6);
            distinct.emplace(versions.at(p.fromVersion).at(base), versions.at(p.version).at(base));
            ++entries;
        }
    }
    // strings.txt changed only from 1 to 2: 2/1.zip and 3/1.zip carry the same patch.
    EXPECT_LT(distinct.size(), static_cast<size_t>(entries));
    EXPECT_EQ(result.patchesMade, distinct.size());
}

TEST(PackTool, ReplyFileNamesTheNewestVersionAndTheSizesToFetch)
{
    struct Row {
        std::string what;
        std::vector<int> versions;
    };
    // A single version has no older one to start from, so there is no incremental package and the
    // size text has one part instead of two.
    const std::vector<Row> table = {{"three versions", {1, 2, 3}}, {"a first release alone", {1}}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        auto all = ThreeVersions();
        std::map<int, Files> versions;
        for (int v : row.versions)
            versions[v] = all.at(v);
        WriteVersions(dir / "content", versions);
        BuildOptions options = OptionsFor(dir, versions, dir / "www/res");
        options.resURL = "http://127.0.0.1:8080/res/";
        options.replyFile = dir / "www/checkVersion.json";
        BuildResult result = Build(options);
        ASSERT_EQ(result.code, PackResult::Ok) << result.error;

        // Relies on the row listing its versions in ascending order.
        const int newest = row.versions.back();
        // The expected text is the full package's size, then "|" and the largest increment that
        // leads to the newest version. With three versions that is 3.zip followed by the larger of
        // 3/1.zip and 3/2.zip; 2/1.zip plays no part, as it ends at an older version.
        std::string resDesc = ShortSize(fs::file_size(dir / ("www/res/" + V(newest) + ".zip")));
        uint64_t largest = 0;
        for (int old : row.versions)
            if (old < newest)
                largest = std::max<uint64_t>(largest, fs::file_size(dir / ("www/res/" + V(newest) + "/" + V(old) + ".zip")));
        if (row.versions.size() > 1)
            resDesc += "|" + ShortSize(largest);

        // ordered_json keeps the keys in the order of the file, whereas the plain json type sorts
        // them, which would make the check of the key order below meaningless.
        auto reply = nlohmann::ordered_json::parse(dir.Read("www/checkVersion.json"));
        std::vector<std::string> keys;
        for (const auto& item : reply.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"retcode", "desc", "ip", "update", "updateURL", "resURL", "resDesc",
                                                  "resVer", "isFource", "isTest"}));
        EXPECT_EQ(reply["retcode"], 0);
        EXPECT_EQ(reply["resVer"], newest);
        EXPECT_EQ(reply["resURL"], "http://127.0.0.1:8080/res") << "the launcher adds the '/' itself";
        EXPECT_EQ(reply["updateURL"], "") << "an empty updateURL means: no application update";
        EXPECT_EQ(reply["resDesc"], resDesc);
        EXPECT_EQ(result.resDesc, resDesc);
    }
}

TEST(PackTool, ShortSizeWritesSizesTheWayTheLauncherDoes)
{
    // The values sit on both sides of each unit change. Fractions are cut off, not rounded: 1536
    // bytes are one and a half K and give 1K, and 1048575, one byte short of 1M, still gives
    // 1023K.
    const std::vector<std::pair<uint64_t, std::string>> table = {
        {0, "0B"},          {1023, "1023B"},       {1024, "1K"},          {1536, "1K"},
        {1048575, "1023K"}, {1048576, "1M"},       {83886080, "80M"},     {1073741823, "1023M"},
        {1073741824, "1G"}, {5368709120ull, "5G"},
    };
    for (const auto& [bytes, text] : table)
        EXPECT_EQ(ShortSize(bytes), text) << bytes;
}

TEST(PackTool, VersionFoldersThatAreMissingOrNotNumberedAreRefusedBeforeAnythingIsWritten)
{
    // Rows with a bad name or a doubled number also hold a usable folder or two, so one bad entry
    // has to be enough to refuse the whole build. inError is only a part of the message, which
    // leaves the wording around it free.
    struct Row {
        std::string what;
        std::vector<std::string> folders; // below the temporary folder; created unless marked "!"
        PackResult code;
        std::string inError;
    };
    const std::vector<Row> table = {
        {"missing folder", {"content/1", "!content/7"}, PackResult::VersionFolderMissing, "content/7' does not exist"},
        {"a file, not a folder", {"content/1", "#content/2"}, PackResult::VersionFolderMissing, "is not a folder"},
        {"letters", {"content/1", "content/abc"}, PackResult::BadVersionName, "'abc' is not a version number"},
        {"zero", {"content/0", "content/1"}, PackResult::BadVersionName, "'0' is not a version number"},
        {"leading zero", {"content/1", "content/02"}, PackResult::BadVersionName, "'02'"},
        {"beyond 32 bits", {"content/1", "content/4294967296"}, PackResult::BadVersionName, "'4294967296'"},
        {"signed", {"content/1", "content/-2"}, PackResult::BadVersionName, "'-2'"},
        {"same number twice", {"content/2", "other/2"}, PackResult::DuplicateVersion, "version 2 is given twice"},
        {"no folders", {}, PackResult::UsageError, "no version folders"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        BuildOptions options;
        for (std::string folder : row.folders) {
            // "!" leaves the path uncreated and "#" creates a plain file there instead of a
            // folder. The mark is cut off before the path is used, so Build sees only the real
            // name.
            const char mark = folder[0];
            if (mark == '!' || mark == '#')
                folder.erase(0, 1);
            if (mark == '#')
                dir.Write(folder, "not a folder");
            else if (mark != '!')
                dir.Write(folder + "/a.txt", "a");
            options.versionFolders.push_back(dir / folder);
        }
        options.outFolder = dir / "out";
        BuildResult result = Build(options);
        EXPECT_EQ(result.code, row.code) << result.error;
        EXPECT_NE(result.error.find(row.inError), std::string::npos) << result.error;
        // A refusal must come before any output: no package is reported and not even the output
        // folder has been created.
        EXPECT_TRUE(result.packages.empty());
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST(PackTool, ContentTheLauncherWouldMisinstallIsRefused)
{
    // Names that would clash with the package format or the output layout. Upper and lower case
    // are treated alike for .patch and MD5.json, and .patch is refused in the middle of a name
    // too. "2.zip" is refused although these two versions produce only 2/1.zip as an increment.
    // The backslash is an ordinary character in a POSIX file name.
    const std::vector<std::string> names = {
        "x.patch", "a.PATCH.bin", "MD5.json", "md5.JSON", "2.zip", ".packtool-work", "a\\b", "sub/inner.txt",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.Write("content/1/ok.txt", "fine");
        dir.Write("content/2/ok.txt", "fine");
        // The bad name is put in the second version only, next to a good file and after a good
        // version, so the check has to reach every folder.
        dir.Write("content/2/" + name, "trouble");
        BuildOptions options;
        options.versionFolders = {dir / "content/1", dir / "content/2"};
        options.outFolder = dir / "out";
        BuildResult result = Build(options);
        EXPECT_EQ(result.code, PackResult::UnsupportedContent) << result.error;
        // For "sub/inner.txt" the message is expected to name the folder, 'sub'. Without a slash
        // find returns npos and substr keeps the whole name.
        const std::string shown = name.substr(0, name.find('/'));
        EXPECT_NE(result.error.find("'" + shown + "'"), std::string::npos) << result.error;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST(PackTool, OutputThatWouldOverwriteItsInputOrCannotBeWrittenIsRefused)
{
    struct Row {
        std::string what;
        std::string out;
        std::string reply;
        std::string resURL;
        PackResult code;
    };
    // With content as the output folder, single files would go to content/<version>/<name>, which
    // are the input files themselves. The reply row inside a version supplies an address, so that
    // a lacking one cannot be the reason it is refused; the row after it tests just that.
    const std::vector<Row> table = {
        {"output is the versions' parent", "content", "", "", PackResult::UsageError},
        {"output inside a version", "content/1/www", "", "", PackResult::UsageError},
        {"output is a version", "content/2", "", "", PackResult::UsageError},
        {"reply inside a version", "out", "content/1/reply.json", "http://127.0.0.1:1/res", PackResult::UsageError},
        {"reply without an address", "out", "reply.json", "", PackResult::UsageError},
        {"output is a file", "blocker", "", "", PackResult::WriteError},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const auto versions = ThreeVersions();
        WriteVersions(dir / "content", {{1, versions.at(1)}, {2, versions.at(2)}});
        dir.Write("blocker", "a file");
        // Taken before the build, so that the comparison at the end shows any input file that was
        // added, changed or removed, even though the build failed.
        const Files before = Tree(dir / "content");
        BuildOptions options;
        options.versionFolders = {dir / "content/1", dir / "content/2"};
        options.outFolder = dir / row.out;
        options.replyFile = row.reply.empty() ? "" : dir / row.reply;
        options.resURL = row.resURL;
        BuildResult result = Build(options);
        EXPECT_EQ(result.code, row.code) << result.error;
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(Tree(dir / "content"), before) << "the input was touched";
    }
}

TEST(PackTool, SameContentGivesIdenticalBytesWhateverTheFileTimesAndThreads)
{
    for (const auto& format : FORMATS) {
        SCOPED_TRACE(format.format == PatchFormat::Bsdiff ? "bsdiff" : "zstd");
        TempDir dir;
        const auto versions = ThreeVersions();
        WriteVersions(dir / "content", versions);
        BuildOptions options = OptionsFor(dir, versions, dir / "a");
        options.patchFormat = format.format;
        options.threads = 4;
        ASSERT_EQ(Build(options).code, PackResult::Ok);

        // Moves every file and folder 400 days into the past. A zip entry has a field for the
        // modification time, so times copied from the input would make the bytes of the packages
        // differ.
        for (const auto& e : fs::recursive_directory_iterator(dir / "content"))
            fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(24 * 400));
        options.outFolder = dir / "b";
        // Going from four threads to one at the same time shows that the order in which workers
        // finish does not reach the output either.
        options.threads = 1;
        ASSERT_EQ(Build(options).code, PackResult::Ok);
        EXPECT_EQ(Tree(dir / "a"), Tree(dir / "b"));

        // The third build writes over its own earlier output, which must neither be taken as input
        // nor leave extra files behind.
        options.outFolder = dir / "a";
        const Files first = Tree(dir / "a");
        ASSERT_EQ(Build(options).code, PackResult::Ok);
        EXPECT_EQ(Tree(dir / "a"), first) << "a rebuild over the same folder changes nothing";
    }
}

TEST(PackTool, RebuildSweepsWhatIsNoLongerPartOfTheLayoutAndKeepsForeignFiles)
{
    TempDir dir;
    auto versions = ThreeVersions();
    WriteVersions(dir / "content", versions);
    ASSERT_EQ(Build(OptionsFor(dir, versions, dir / "out")).code, PackResult::Ok);

    // Next release: version 1 is retired, version 3 loses a file; the folder also holds a
    // foreign file and the leftovers of an interrupted run.
    fs::remove(dir / "content/3/added3.bin");
    versions.at(3).erase("added3.bin");
    versions.erase(1);
    // Only readme.txt may survive. The others are an old work folder, a stray file inside a
    // current version's folder, and a numbered folder that belongs to no version in the build.
    dir.Write("out/readme.txt", "served next to the packages");
    dir.Write("out/.packtool-work-1/patch-0", "leftover");
    dir.Write("out/3/3.zip.a1b2c3", "leftover of the zip layer");
    dir.Write("out/7/stale.bin", "a version no longer built");
    ASSERT_EQ(Build(OptionsFor(dir, versions, dir / "out")).code, PackResult::Ok);

    // From the first build 1.zip, the files of version 1, 2/1.zip, 3/1.zip and 3/added3.bin must
    // be gone as well, as none of them is in this set.
    std::set<std::string> expected = {"readme.txt", "2.zip", "3.zip", "3/2.zip"};
    for (const auto& [v, files] : versions)
        for (const auto& [name, content] : files)
            expected.insert(V(v) + "/" + name);
    EXPECT_EQ(Names(Tree(dir / "out")), expected);
}

TEST(PackTool, ProgressArrivesOnTheCallingThreadAndDescribesEveryPackage)
{
    TempDir dir;
    const auto versions = ThreeVersions();
    WriteVersions(dir / "content", versions);
    BuildOptions options = OptionsFor(dir, versions, dir / "out");
    options.threads = 4;
    std::vector<std::string> lines;
    bool elsewhere = false;
    const auto caller = std::this_thread::get_id();
    // Appends without a lock, which is sound only because the callback has to run on the thread
    // that called Build. The flag is sticky, so one call from a worker is enough to fail the test.
    options.progress = [&](const std::string& line) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        lines.push_back(line);
    };
    BuildResult result = Build(options);
    ASSERT_EQ(result.code, PackResult::Ok) << result.error;
    EXPECT_FALSE(elsewhere);

    for (const auto& p : result.packages) {
        SCOPED_TRACE(p.path);
        const Files entries = ReadZip(dir / ("out/" + p.path));
        // A fromVersion of 0 marks a full package; no real version can have that number. The lines
        // begin like "full 1.zip: 8 files, " or "incremental 2/1.zip: 2 patches, 1 new, 1 whole,
        // ", and what follows the last comma is left open. Exactly one line per package may match.
        const std::string prefix = p.fromVersion == 0
                                       ? "full " + p.path + ": " + std::to_string(entries.size() - 1) + " files, "
                                       : "incremental " + p.path + ": " + std::to_string(p.patches) + " patches, " +
                                             std::to_string(p.added) + " new, " + std::to_string(p.whole) + " whole, ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }),
                  1)
            << "no line starting '" << prefix << "'";
        const auto patches = std::count_if(entries.begin(), entries.end(),
                                           [](const auto& e) { return e.first.ends_with(".patch"); });
        EXPECT_EQ(p.patches, patches);
        EXPECT_EQ(p.files + 1, static_cast<int>(entries.size())) << "every entry but MD5.json installs a file";
    }
}
