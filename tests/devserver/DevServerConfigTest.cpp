// The development server's description file and command line.
#include "tools/devserver/DevServerConfig.h"

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Morrow::Tools;
using ::testing::HasSubstr;

namespace {

// Checks how the server's settings are read from a JSON description and from command line options,
// and which input is refused. Both ways fill the same DevServerConfig and answer with a
// ConfigResult, plus an error text when something is wrong. A description can also be named among
// the options, and it is then applied at its place in their order, so whatever comes later wins.
TEST(DevServerConfig, ReadsEveryMemberOfAFile)
{
    TestSupport::TempDir dir;
    // The file sits in a subfolder so that a content path taken relative to the file can be told
    // from one relative to the temporary folder itself.
    dir.Write("conf/devserver.json", R"({
        "port": 8088, "content": "content", "bytesPerSecond": 5000,
        "checkVersion": {
            "answer": "app-update", "status": 502, "delaySeconds": 1.5,
            "reply": { "retcode": 0, "resVer": 4, "resURL": "{self}/res", "resDesc": "80M|12M", "isFource": 1, "ip": "10.0.0.1" },
            "notice": { "enUS": "soon", "reward": "gems" },
            "update": { "zhCN": "新", "enUS": "new" },
            "updateURL": "http://127.0.0.1/app.apk",
            "garbage": "nope"
        },
        "files": [ { "path": "4.zip", "cutAfter": 100, "cutRequests": 2, "resetAfter": 7, "emptyChunked": true,
                     "lie416": 3, "overrunBytes": 9 },
                   { "path": "*", "stallAfter": 5, "stallSeconds": 0.25, "bytesPerSecond": 10, "ignoreRange": true } ]
    })");
    DevServerConfig c;
    std::string error;
    ASSERT_EQ(LoadConfigFile(dir / "conf/devserver.json", c, &error), ConfigResult::Ok) << error;
    EXPECT_EQ(c.port, 8088);
    EXPECT_EQ(c.contentFolder, dir / "conf/content") << "relative to the file's folder";
    EXPECT_EQ(c.bytesPerSecond, 5000);
    EXPECT_EQ(c.version.answer, VersionAnswer::AppUpdate);
    EXPECT_EQ(c.version.httpStatus, 502);
    EXPECT_EQ(c.version.delaySeconds, 1.5);
    EXPECT_EQ(c.version.reply.resVer, 4);
    EXPECT_EQ(c.version.reply.resURL, "{self}/res");
    EXPECT_EQ(c.version.reply.resDesc, "80M|12M");
    EXPECT_EQ(c.version.reply.isFource, 1);
    EXPECT_EQ(c.version.reply.ip, "10.0.0.1");
    EXPECT_EQ(c.version.reply.isTest, 0) << "members not named keep their defaults";
    EXPECT_EQ(c.version.notice.enUS, "soon");
    EXPECT_EQ(c.version.notice.reward, "gems");
    EXPECT_EQ(c.version.update.zhCN, "新");
    EXPECT_EQ(c.version.updateURL, "http://127.0.0.1/app.apk");
    EXPECT_EQ(c.version.garbage, "nope");
    // An ASSERT, because the lines below index both rules and must not run on a shorter list.
    ASSERT_EQ(c.files.size(), 2u);
    EXPECT_EQ(c.files[0].path, "4.zip");
    EXPECT_EQ(c.files[0].cutAfter, 100);
    EXPECT_EQ(c.files[0].cutRequests, 2);
    // The first rule does not name stallAfter, and -1 is how an unset byte count reads. Zero
    // cannot mean that, since it is a valid position: right after the headers.
    EXPECT_EQ(c.files[0].stallAfter, -1);
    EXPECT_EQ(c.files[1].stallSeconds, 0.25);
    EXPECT_EQ(c.files[1].bytesPerSecond, 10);
    EXPECT_EQ(c.files[0].resetAfter, 7);
    EXPECT_TRUE(c.files[0].emptyChunked);
    EXPECT_EQ(c.files[0].lie416, 3);
    EXPECT_EQ(c.files[0].overrunBytes, 9);
    EXPECT_EQ(c.files[1].resetAfter, -1);
    EXPECT_FALSE(c.files[1].emptyChunked);
    EXPECT_FALSE(c.files[0].ignoreRange);
    EXPECT_TRUE(c.files[1].ignoreRange);
}

// A description is checked strictly: a misspelled member is refused instead of being ignored,
// names are case-sensitive ("resver" is not "resVer"), and a number written as a string is not
// converted.
TEST(DevServerConfig, RefusesDescriptionsThatSayWhatTheServerWouldNotDo)
{
    const struct {
        // The message is looked up as a part of the error text, so the wording around it may
        // change freely.
        const char* text;
        ConfigResult result;
        const char* message;
    } cases[] = {
        { "{ not json", ConfigResult::NotJson, "not JSON" },
        { "[1, 2]", ConfigResult::BadValue, "must be an object" },
        { R"({ "prot": 1 })", ConfigResult::BadValue, "unknown member \"prot\"" },
        { R"({ "port": "80" })", ConfigResult::BadValue, "port has the wrong type" },
        { R"({ "port": 70000 })", ConfigResult::BadValue, "0..65535" },
        { R"({ "checkVersion": { "answer": "maybe" } })", ConfigResult::BadValue, "\"maybe\" is none of" },
        { R"({ "checkVersion": { "status": 42 } })", ConfigResult::BadValue, "100..599" },
        { R"({ "checkVersion": { "reply": { "resVer": "3" } } })", ConfigResult::BadValue,
            "checkVersion.reply.resVer has the wrong type" },
        { R"({ "checkVersion": { "reply": { "resver": 3 } } })", ConfigResult::BadValue,
            "unknown member \"resver\"" },
        { R"({ "files": { "path": "a" } })", ConfigResult::BadValue, "files must be an array" },
        { R"({ "files": [ { "cutAfter": 1 } ] })", ConfigResult::BadValue, "needs a path" },
        { R"({ "files": [ { "path": "/a", "cutAfter": 1 } ] })", ConfigResult::BadValue, "no leading '/'" },
        { R"({ "files": [ { "path": "a", "cutRequests": -1 } ] })", ConfigResult::BadValue,
            "must not be negative" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DevServerConfig config;
        // A recognisable value set beforehand: if loading wrote members before it found the fault,
        // for instance the port 70000, this would no longer be 1234.
        config.port = 1234;
        std::string error;
        EXPECT_EQ(LoadConfigText(c.text, ".", config, &error), c.result);
        EXPECT_THAT(error, HasSubstr(c.message));
        EXPECT_EQ(config.port, 1234) << "a refused description changes nothing";
    }
    DevServerConfig config;
    std::string error;
    // A file that cannot be opened has its own result, apart from one whose contents are wrong.
    EXPECT_EQ(LoadConfigFile("/nonexistent/devserver.json", config, &error), ConfigResult::FileUnreadable);
}

TEST(DevServerConfig, OptionsApplyInOrderOverTheFile)
{
    TestSupport::TempDir dir;
    dir.Write("d.json", R"({ "checkVersion": { "answer": "garbage", "reply": { "resVer": 2 } } })");
    DevServerConfig c;
    std::string error;
    // The file sets answer and resVer in the middle of the list, with --answer before it and
    // --res-ver after it, so both directions of overriding are seen. A fault option is written as
    // path, bytes and, where given, a third field: requests for --cut and --reset, seconds for
    // --stall. "9.zip:100:1" cuts one request after 100 bytes.
    ASSERT_EQ(ApplyArguments(
                  { "--answer", "maintenance", "--config", dir / "d.json", "--res-ver", "9", "--port", "0",
                      "--cut", "9.zip:100:1", "--stall", "*:10", "--stall", "a.bin:5:0.5", "--slow", "300", "--ignore-range", "big.bin",
                      "--reset", "2.zip:0:1",
                      "--force", "--retcode", "5206", "--status", "404", "--delay", "0.25", "--quiet" },
                  c, &error),
        ConfigResult::Ok)
        << error;
    EXPECT_EQ(c.version.answer, VersionAnswer::Garbage)
        << "the file, read later, wins over the earlier option";
    EXPECT_EQ(c.version.reply.resVer, 9) << "the later option wins over the file";
    EXPECT_EQ(c.version.reply.retcode, 5206);
    // --force takes no value; it sets this member to 1.
    EXPECT_EQ(c.version.reply.isFource, 1);
    EXPECT_EQ(c.version.httpStatus, 404);
    EXPECT_EQ(c.version.delaySeconds, 0.25);
    EXPECT_EQ(c.bytesPerSecond, 300);
    EXPECT_TRUE(c.quiet);
    // Each --cut, --stall, --ignore-range and --reset adds a rule of its own, in the order given:
    // 9.zip, *, a.bin, big.bin, 2.zip.
    ASSERT_EQ(c.files.size(), 5u);
    EXPECT_EQ(c.files[3].path, "big.bin");
    EXPECT_TRUE(c.files[3].ignoreRange);
    EXPECT_FALSE(c.files[2].ignoreRange);
    EXPECT_EQ(c.files[4].path, "2.zip");
    // Zero is a real position here, a reset before any of the body, and must not be mistaken for
    // "not set".
    EXPECT_EQ(c.files[4].resetAfter, 0);
    EXPECT_EQ(c.files[4].cutAfter, -1) << "a reset is not a cut";
    EXPECT_EQ(c.files[4].cutRequests, 1);
    EXPECT_FALSE(c.files[4].ignoreRange);
    EXPECT_EQ(c.files[0].path, "9.zip");
    EXPECT_EQ(c.files[0].cutAfter, 100);
    EXPECT_EQ(c.files[0].cutRequests, 1);
    EXPECT_EQ(c.files[1].path, "*");
    EXPECT_EQ(c.files[1].stallAfter, 10);
    EXPECT_EQ(c.files[1].stallSeconds, 0) << "no seconds: until the server stops";
    EXPECT_EQ(c.files[2].stallSeconds, 0.5);
}

TEST(DevServerConfig, RefusesMalformedOptions)
{
    // Covers an unknown name, a missing value, text for a number, numbers out of range, a cut
    // without a byte count, with an empty path or with a field too many, and an argument that
    // belongs to no option.
    const std::vector<std::vector<std::string>> cases {
        { "--bogus" },
        { "--port" },
        { "--port", "x" },
        { "--port", "70000" },
        { "--answer", "sometimes" },
        { "--cut", "a.zip" },
        { "--cut", "a.zip:-1" },
        { "--cut", ":10" },
        { "--cut", "a:1:2:3" },
        { "--stall", "a:1:-2" },
        { "--slow", "-5" },
        { "--status", "1000" },
        { "stray" },
    };
    for (const auto& args : cases) {
        // The first case has a single argument, so the second is added to the trace when there is
        // one.
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
        DevServerConfig c;
        std::string error;
        EXPECT_EQ(ApplyArguments(args, c, &error), ConfigResult::BadOption);
        EXPECT_FALSE(error.empty());
    }
    DevServerConfig c;
    // Help has its own result, also behind a valid option. The error pointer may be left out.
    EXPECT_EQ(ApplyArguments({ "--port", "1", "--help" }, c), ConfigResult::Help);
}

} // namespace
