// UpdateManifest (the line rules, the written form, GetVersion, names a client may use),
// VersionNumber, and the reading of "version.txt".
#include "framework/diagnostics/Log.h"
#include "framework/files/UpdateManifest.h"
#include "framework/files/VersionChecker.h"
#include "framework/files/VersionNumber.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "support/TempDir.h"

#include <fstream>

using Basalt::UpdateItem;
using Basalt::UpdateManifest;
using Basalt::VersionChecker;
using Basalt::VersionNumber;

namespace {

// The UpdateManager and VersionChecker loggers on the engine console, at debug, for one test.
class LoggedTest : public testing::Test {
protected:
    // The reader has to be set before Load, which applies its lines. The console is cleared last
    // so that messages from loading do not enter the counts.
    void SetUp() override
    {
        Basalt::Log::SetConfigReader([](const std::string&, auto) {
            Basalt::Log::ConfigLines lines;
            for (const char* name : { "UpdateManager", "VersionChecker" }) {
                lines.push_back({ name, "ConsolePrinting", "on" });
                lines.push_back({ name, "MinLevel", "debug" });
            }
            return std::optional(lines);
        });
        Basalt::Log::Load();
        Platform::Console::ClearRecent();
    }
    // The logger settings outlive the fixture. Without the second Load, later tests would keep
    // running with this debug setup.
    void TearDown() override
    {
        Basalt::Log::SetConfigReader(nullptr);
        Basalt::Log::Load();
    }
    // Counts the messages that contain the text anywhere, so a part of a message is enough. A
    // message counts once even if the text occurs in it twice.
    static int Count(const std::string& line)
    {
        int n = 0;
        for (const Platform::LogMessage& m : Platform::Console::Recent())
            n += m.message.find(line) != std::string::npos ? 1 : 0;
        return n;
    }
    TestSupport::TempDir dir;
};

using UpdateManifestTest = LoggedTest;

// Keeps the order of Items, so comparing the names checks the order too.
std::vector<std::string> Names(const UpdateManifest& m)
{
    std::vector<std::string> out;
    for (const UpdateItem& i : m.Items())
        out.push_back(i.fileName);
    return out;
}

} // namespace

TEST_F(UpdateManifestTest, LinesOfTheTable)
{
    struct Row {
        const char* what;
        std::string text;
        int32_t version;
        bool required;
        std::vector<UpdateItem> items;
        std::map<std::string, std::string> remap; // empty with hasRemap: made but empty
        bool hasRemap;
        int unsupported;
    };
    // Without a required flag a manifest counts as required; with one, only the text "true" in any
    // case keeps it so. Numbers that cannot be read become 0 and do not fail the parse. 6442450944
    // is 6 GiB and does not fit in 32 bits. A repeated file takes the later size and md5 but stays
    // at its first position.
    const std::vector<Row> rows {
        { "flags in any case", "FLAG;Version;7\nFlag;REQUIRED;FALSE\n", 7, false, {}, {}, false, 0 },
        { "required is only true", "flag;required;yes\n", 0, false, {}, {}, false, 0 },
        { "an unparseable version", "flag;version;seven\n", 0, true, {}, {}, false, 0 },
        { "an unsupported flag", "flag;colour;blue\na.bundle;1;x\n", 0, true, { { "a.bundle", 1, "x" } }, {}, false, 1 },
        { "remaps, an empty side ignored but the table made", "remap;;b\nRemap;a+i;\nREMAP;ui+icon;ui_hd\n", 0, true, {}, { { "ui+icon", "ui_hd" } }, true, 0 },
        { "only empty remaps", "remap;;b\n", 0, true, {}, {}, true, 0 },
        { "a repeated file keeps its place", "a.b;1;x\nc.d;2;y\na.b;3;z\n", 0, true, { { "a.b", 3, "z" }, { "c.d", 2, "y" } }, {}, false, 0 },
        { "an unparseable size is 0, a negative one too", "a.b;big;x\nc.d;-5;y\ne.f; 12 ;z\n", 0, true,
            { { "a.b", 0, "x" }, { "c.d", 0, "y" }, { "e.f", 12, "z" } }, {}, false, 0 },
        { "an empty file name", ";1;x\n", 0, true, {}, {}, false, 0 },
        { "a size above 4 GiB", "huge.bin;6442450944;x\n", 0, true, { { "huge.bin", 6442450944, "x" } }, {}, false, 0 },
        { "CR LF, CR and empty lines; md5 texts exact", "flag;version;3\r\n\r\na.b;1;abc\rc.d;2;DEF\r\n\n", 3, true,
            { { "a.b", 1, "abc" }, { "c.d", 2, "DEF" } }, {}, false, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared for each row, so the count below covers this row's parse alone.
        Platform::Console::ClearRecent();
        UpdateManifest m;
        EXPECT_TRUE(m.Parse(row.text));
        EXPECT_EQ(m.version(), row.version);
        EXPECT_EQ(m.isRequired(), row.required);
        EXPECT_EQ(m.Items(), row.items);
        // Null means that no remap line was seen, while an empty table means that such lines were
        // there but none was usable. The fatal check keeps the dereference below from meeting a
        // null pointer.
        ASSERT_EQ(m.GetRemapBundleDic() != nullptr, row.hasRemap);
        if (row.hasRemap) {
            EXPECT_EQ(*m.GetRemapBundleDic(), row.remap);
        }
        EXPECT_EQ(Count("is unsupported"), row.unsupported);
        if (row.unsupported > 0) {
            EXPECT_EQ(Count("[UpdateManager] colour is unsupported"), 1);
        }
    }
}

TEST_F(UpdateManifestTest, BadLineEndsTheParse)
{
    UpdateManifest m;
    // "x;y" has two fields where a line needs three. What stood before it stays, and nothing after
    // it is read: b.bundle is missing and the version is 7, not 9.
    EXPECT_FALSE(m.Parse("flag;version;7\na.bundle;100;abc\nx;y\nb.bundle;1;d\nflag;version;9\n"));
    EXPECT_EQ(m.version(), 7);
    EXPECT_EQ(Names(m), std::vector<std::string> { "a.bundle" });
    EXPECT_EQ(Count("[UpdateManager] Bad update manifest"), 1);
    // Four fields, one field, and three fields with a closing semicolon, which counts as a fourth,
    // empty field.
    for (const char* bad : { "a;b;c;d", "nothing", "a;b;c;" }) {
        UpdateManifest other;
        EXPECT_FALSE(other.Parse(bad)) << bad;
        EXPECT_TRUE(other.Items().empty()) << bad;
    }
}

TEST_F(UpdateManifestTest, ParseAddsToWhatIsThere)
{
    UpdateManifest m;
    m.Parse("a.b;1;x\n");
    // The second parse merges into the first. a.b takes the new size and md5 in its old place
    // ahead of c.d, although c.d comes first in this text.
    m.Parse("c.d;2;y\na.b;5;z\n");
    EXPECT_EQ(m.Items(), (std::vector<UpdateItem> { { "a.b", 5, "z" }, { "c.d", 2, "y" } }));
}

TEST_F(UpdateManifestTest, SaveThenLoadGivesTheSameManifest)
{
    UpdateManifest m;
    m.Parse("flag;required;false\nremap;ui+icon;ui_hd\nremap;a+b;c\nsub/a.bundle;100;abc\nb.txt;6442450944;def\n");
    // The folders Updates/1.0.0 do not exist yet, so Save has to create them. The 12 goes into the
    // file although the parsed text set no version.
    ASSERT_TRUE(m.Save(dir / "Updates/1.0.0/update.txt", 12));
    EXPECT_FALSE(std::filesystem::exists(dir / "Updates/1.0.0/update.txt.part")) << "written beside, then renamed";
    const std::string text = dir.Read("Updates/1.0.0/update.txt");
    // Flags come first, then the remaps sorted by key, so a+b stands before ui+icon although it
    // was parsed after it. The files follow in manifest order. "False" is written with a capital,
    // which reading accepts because it ignores case.
    EXPECT_EQ(text, "flag;version;12\nflag;required;False\nremap;a+b;c\nremap;ui+icon;ui_hd\nsub/a.bundle;100;abc\nb.txt;6442450944;def\n");
    UpdateManifest back;
    ASSERT_TRUE(back.Load(dir / "Updates/1.0.0/update.txt"));
    EXPECT_EQ(back.version(), 12);
    EXPECT_FALSE(back.isRequired());
    EXPECT_EQ(back.Items(), m.Items());
    ASSERT_NE(back.GetRemapBundleDic(), nullptr);
    EXPECT_EQ(*back.GetRemapBundleDic(), *m.GetRemapBundleDic());
    // Writing out what was read gives the same text, so repeated loading and saving does not alter
    // the file.
    EXPECT_EQ(back.ToString(), text);
    // A negative version leaves the version as it is.
    ASSERT_TRUE(back.Save(dir / "again.txt", -1));
    EXPECT_EQ(UpdateManifest::GetVersion(dir / "again.txt"), 12);
}

TEST_F(UpdateManifestTest, GetVersionReadsUntilTheFirstVersionLine)
{
    struct Row {
        const char* text;
        int32_t version;
        int bad;
    };
    // Reading stops at the first version line, so 7 wins over 8. A bad line before it ends the
    // search with 0 and one log message, even though a valid version line follows.
    const std::vector<Row> rows {
        { "flag;required;true\na.b;1;x\nflag;version;7\nflag;version;8\n", 7, 0 },
        { "a.b;1;x\n", 0, 0 },
        { "", 0, 0 },
        { "a.b;1;x\nbad line\nflag;version;7\n", 0, 1 },
        { "\r\nFLAG;VERSION; 42 \r\n", 42, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Platform::Console::ClearRecent();
        dir.Write("m.txt", row.text);
        EXPECT_EQ(UpdateManifest::GetVersion(dir / "m.txt"), row.version);
        EXPECT_EQ(Count("Bad update manifest"), row.bad);
    }
    // A missing file gives 0, the same as a file without a version line, so a caller cannot tell
    // the two apart by this result.
    EXPECT_EQ(UpdateManifest::GetVersion(dir / "missing.txt"), 0);
}

TEST_F(UpdateManifestTest, ContainsAndCompareDifferenceCompareMd5Exactly)
{
    UpdateManifest remote, local;
    remote.Parse("a.b;1;abc\nc.d;2;same\ne.f;3;new\n");
    local.Parse("a.b;1;ABC\nc.d;9;same\nold.x;1;gone\n");
    EXPECT_FALSE(local.Contains({ "a.b", 1, "abc" })) << "ABC and abc differ";
    // The local size is 9 and the one asked for is 2, yet the item counts as present.
    EXPECT_TRUE(local.Contains({ "c.d", 2, "same" })) << "only the md5 counts";
    // The result holds the remote items that local lacks or has with another md5. old.x exists
    // only in local and is not reported, so the difference never asks for a removal.
    const std::vector<UpdateItem> diff = remote.CompareDifference(local);
    EXPECT_EQ(diff, (std::vector<UpdateItem> { { "a.b", 1, "abc" }, { "e.f", 3, "new" } }));
    // UpdateData replaces a.b where it stands and appends e.f at the end, which gives the order
    // checked below. Afterwards nothing is left to fetch.
    local.UpdateData(diff);
    EXPECT_TRUE(remote.CompareDifference(local).empty());
    EXPECT_EQ(Names(local), (std::vector<std::string> { "a.b", "c.d", "old.x", "e.f" }));
}

TEST_F(UpdateManifestTest, AddFileNamesTheFileBelowTheRoot)
{
    dir.Write("content/sub/a.bundle", "hello");
    UpdateManifest m;
    // The root is given with a closing slash here and without one in the calls below. The stored
    // name must not begin with a slash, since IsSafeFileName refuses such names.
    ASSERT_TRUE(m.AddFile(dir / "content/sub/a.bundle", dir / "content/"));
    EXPECT_EQ(m.Items(), (std::vector<UpdateItem> { { "sub/a.bundle", 5, "5d41402abc4b2a76b9719d911017c592" } }));
    EXPECT_FALSE(m.AddFile(dir / "content/missing.bin", dir / "content"));
    EXPECT_FALSE(m.AddFile(dir / "elsewhere.bin", dir / "content"));
    // Without a root argument AddFile names the file relative to the streaming assets path. That
    // path is global, so it is reset at the end of the test.
    Platform::Application::SetStreamingAssetsPath(dir / "content");
    UpdateManifest shipped;
    EXPECT_TRUE(shipped.AddFile(dir / "content/sub/a.bundle"));
    EXPECT_EQ(shipped.Items().at(0).fileName, "sub/a.bundle");
    Platform::Application::SetStreamingAssetsPath({});
}


TEST(UpdateManifest, SafeFileNamesAndTags)
{
    // Two dots are refused only as a whole path segment; inside a longer name, as in "a..b", they
    // are ordinary characters.
    for (const char* good : { "a.bundle", "sub/dir/a.b.c", "x.y", "..a.b", "a..b" })
        EXPECT_TRUE(UpdateManifest::IsSafeFileName(good)) << good;
    // The length of 7 is given because the constructor would otherwise stop at the zero byte and
    // yield just "a".
    const std::string nul = std::string("a\0b.txt", 7);
    // Refused are empty names, absolute paths, "." and ".." segments, backslashes, drive letters,
    // control characters such as a zero byte or a line break, empty segments and a last segment
    // without an extension. The dot in "dir.x/file" belongs to the folder and does not count as
    // one.
    for (const std::string& bad : { std::string(""), std::string("/etc/x.txt"), std::string("../x.txt"), std::string("a/../../x.txt"),
             std::string("./a.txt"), std::string("a/./b.txt"), std::string("a\\b.txt"), std::string("C:x.txt"), std::string("c:/x.txt"), nul,
             std::string("noextension"), std::string("dir.x/file"), std::string("a//b.txt"), std::string("a/"), std::string(".."),
             std::string("line\nbreak.txt") })
        EXPECT_FALSE(UpdateManifest::IsSafeFileName(bad)) << bad;
    // The tag goes before the last dot of the last path segment, so "a.b.bundle" keeps "a.b"
    // together. With no dot in that segment, as in "dir.x/file", the tag goes at the end.
    EXPECT_EQ(UpdateManifest::TaggedName("update.txt", "12"), "update_12.txt");
    EXPECT_EQ(UpdateManifest::TaggedName("sub/a.b.bundle", "1a2b3c4"), "sub/a.b_1a2b3c4.bundle");
    EXPECT_EQ(UpdateManifest::TaggedName("dir.x/file", "t"), "dir.x/file_t");
}

TEST(VersionNumber, ParsesTwoToFourNonNegativeComponents)
{
    struct Row {
        const char* text;
        // The text that ToString gives back, or nullopt where Parse has to refuse the input.
        std::optional<std::string> back;
    };
    // Spaces around the whole text are dropped and leading zeros vanish, so "01.2" comes back as
    // "1.2". Signs, empty components and trailing letters are refused. So is 99999999999, which
    // does not fit in 32 bits.
    const std::vector<Row> rows {
        { "1.2", "1.2" }, { "1.2.3", "1.2.3" }, { "1.2.3.40", "1.2.3.40" }, { " 0.0.0.0 ", "0.0.0.0" }, { "01.2", "1.2" },
        { "1", std::nullopt }, { "1.2.3.4.5", std::nullopt }, { "1.-2", std::nullopt }, { "-1.2", std::nullopt },
        { "1..2", std::nullopt }, { "1.2.", std::nullopt }, { "a.b", std::nullopt }, { "1.2x", std::nullopt },
        { "", std::nullopt }, { "99999999999.1", std::nullopt }, { "1.+2", std::nullopt },
    };
    for (const Row& row : rows) {
        const auto v = VersionNumber::Parse(row.text);
        ASSERT_EQ(v.has_value(), row.back.has_value()) << row.text;
        if (v) {
            EXPECT_EQ(v->ToString(), *row.back);
        }
    }
}

TEST(VersionNumber, AnAbsentComponentComparesLower)
{
    // Dereferences without a check, so it may be given only texts that Parse accepts.
    const auto v = [](const char* t) { return *VersionNumber::Parse(t); };
    // An absent component ranks below 0, in line with the -1 that Revision returns for a missing
    // one. So 1.2 and 1.2.0 are different versions.
    EXPECT_LT(v("1.2"), v("1.2.0"));
    EXPECT_LT(v("1.2.3"), v("1.2.3.0"));
    EXPECT_LT(v("1.2.9"), v("1.3"));
    EXPECT_LT(v("1.10"), v("2.0"));
    // Components compare as numbers: 10 is above 9, while a text comparison would put "1.10"
    // first.
    EXPECT_GT(v("1.10"), v("1.9.9.9"));
    EXPECT_EQ(v("1.2.3"), v("1.2.3.40").WithoutRevision());
    EXPECT_EQ(v("1.2.3.40").Revision(), 40);
    EXPECT_EQ(v("1.2.3").Revision(), -1);
}

using VersionFileTest = LoggedTest;

TEST_F(VersionFileTest, TableOfFiles)
{
    const std::string app = "1.2.3";
    const std::string bundle = "com.morrow.game";
    const std::string device = "dev-1";
    struct Row {
        const char* what;
        std::string text;
        bool ok;
        std::string version;        // when ok
        std::string testVersion;    // "" none
        bool required;
        bool jumpBrowser;
        std::string appUrl;
        bool onWhiteList;
    };
    // Members are read in layers: the top level, then the member named after the application
    // version, then the one named after the bundle. A later layer changes only what it contains;
    // in the bundle row appUrl turns from x to y while the version stays 1.2.3.1. Flags accept
    // true, "1", "on" and the like as text, but not a number. The 3 in the white list is skipped
    // without failing the file.
    const std::vector<Row> rows {
        { "plain", R"({"version":"1.2.3.40","appurl":"http://a/app.apk"})", true, "1.2.3.40", "", false, false, "http://a/app.apk", false },
        { "the application-version member replaces the top",
            R"({"version":"1.0.0.1","1.2.3":{"version":"1.2.3.9","required":true}})", true, "1.2.3.9", "", true, false, "", false },
        { "an empty application-version member is ignored", R"({"version":"1.0.0.1","1.2.3":{}})", true, "1.0.0.1", "", false, false, "", false },
        { "the bundle member as object overrides",
            R"({"version":"1.2.3.1","appurl":"x","com.morrow.game":{"appurl":"y","jumpBrowser":"on"}})", true, "1.2.3.1", "", false, true, "y", false },
        { "the bundle member as text holding an object",
            R"({"version":"1.2.3.1","com.morrow.game":"{\"version\":\"1.2.4.2\"}"})", true, "1.2.4.2", "", false, false, "", false },
        { "a bundle text that is no object is ignored", R"({"version":"1.2.3.1","com.morrow.game":"[1]"})", true, "1.2.3.1", "", false, false, "", false },
        { "required true", R"({"version":"1.2","required":true})", true, "1.2", "", true, false, "", false },
        { "required \"1\"", R"({"version":"1.2","required":"1"})", true, "1.2", "", true, false, "", false },
        { "required \" ON \"", R"({"version":"1.2","required":" ON "})", true, "1.2", "", true, false, "", false },
        { "required \"yes\" is false", R"({"version":"1.2","required":"yes"})", true, "1.2", "", false, false, "", false },
        { "required of another type is ignored", R"({"version":"1.2","required":1})", true, "1.2", "", false, false, "", false },
        { "white list with the device", R"({"version":"1.2","testVersion":"1.2.4.1","whiteList":["x","dev-1",3]})", true, "1.2", "1.2.4.1", false, false, "", true },
        { "white list without the device", R"({"version":"1.2","testVersion":"1.2.4.1","whiteList":["x"]})", true, "1.2", "1.2.4.1", false, false, "", false },
        { "an empty test version is none", R"({"version":"1.2","testVersion":""})", true, "1.2", "", false, false, "", false },
        { "a non-text version", R"({"version":1.2})", false, "", "", false, false, "", false },
        { "a non-text test version", R"({"version":"1.2","testVersion":5})", false, "", "", false, false, "", false },
        { "a version that is no version number", R"({"version":"one"})", false, "", "", false, false, "", false },
        { "no version at all", R"({"appurl":"x"})", false, "", "", false, false, "", false },
        { "malformed JSON", R"({"version":"1.2")", false, "", "", false, false, "", false },
        { "not an object", R"(["1.2"])", false, "", "", false, false, "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        // testVersion and onWhiteList are reported separately. A device that is not listed still
        // gets the test version in the result, so the caller has to check both.
        const auto file = VersionChecker::ReadVersionFile(row.text, app, bundle, device, &error);
        ASSERT_EQ(file.has_value(), row.ok) << error;
        // A refused file must come with an error text, and there is no value to compare after
        // that.
        if (!file) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(file->version.ToString(), row.version);
        // An absent test version is compared as an empty text, because the table marks "none" that
        // way.
        EXPECT_EQ(file->testVersion ? file->testVersion->ToString() : "", row.testVersion);
        EXPECT_EQ(file->required, row.required);
        EXPECT_EQ(file->jumpBrowser, row.jumpBrowser);
        EXPECT_EQ(file->appUrl, row.appUrl);
        EXPECT_EQ(file->onWhiteList, row.onWhiteList);
    }
}

TEST_F(VersionFileTest, DeviceMissingFromTheWhiteListIsLoggedAtDebug)
{
    const auto file = VersionChecker::ReadVersionFile(R"({"version":"1.2","whiteList":["a","b"]})", "1.0", "id", "dev-1");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->whiteList, (std::set<std::string> { "a", "b" }));
    // The message is logged at debug level, so it reaches the console only because the fixture
    // lowers MinLevel. The list is printed from the sorted set.
    EXPECT_EQ(Count("[UpdateManager] not find device: dev-1 on whitelist [a, b]"), 1);
    Platform::Console::ClearRecent();
    // The top level lists dev-1 and the "id" member then brings a list without it. Having been
    // found once is enough to keep the message away.
    VersionChecker::ReadVersionFile(R"({"version":"1.2","whiteList":["dev-1"],"id":{"whiteList":["c"]}})", "1.0", "id", "dev-1");
    EXPECT_EQ(Count("not find device"), 0) << "a device on the list before is not reported";
}
