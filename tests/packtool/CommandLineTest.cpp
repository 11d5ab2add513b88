/*
 * Checks the command line at two levels: ParseBuildArguments called directly, then the built
 * executable started through a shell. The first test compares the parsed fields and matches each
 * refused argument list with a fragment of its error text. The second builds real packages in a
 * temporary folder and compares exit codes with the numeric values of PackResult. Its runs share
 * one pair of capture files for stdout and stderr, so the output of a run has to be read before
 * the next one starts.
 */
#include "PackToolTestSupport.h"

#include "support/TempDir.h"
#include "tools/packtool/PackTool.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace Morrow::PackTool;
using TestSupport::TempDir;

TEST(PackTool, BuildArgumentsParseIntoOptions)
{
    using Args = std::vector<std::string>;
    std::string error;
    BuildOptions options;
    // The folder list has no count: it ends at the next argument that is an option, here --out
    // after three folders. Level 0 is included because zero is a real value that has to survive
    // parsing.
    ASSERT_EQ(ParseBuildArguments({"--versions", "c/1", "c/2", "c/3", "--out", "o", "--patch-format", "zstd",
                                   "--threads", "3", "--level", "0", "--zstd-level", "5", "--res-url", "http://h/r",
                                   "--reply", "r.json"},
                                  options, error),
              PackResult::Ok)
        << error;
    EXPECT_EQ(options.versionFolders, (Args{"c/1", "c/2", "c/3"}));
    EXPECT_EQ(options.outFolder, "o");
    EXPECT_EQ(options.patchFormat, PatchFormat::Zstd);
    EXPECT_EQ(options.threads, 3);
    EXPECT_EQ(options.zipLevel, 0);
    EXPECT_EQ(options.zstdLevel, 5);
    EXPECT_EQ(options.resURL, "http://h/r");
    EXPECT_EQ(options.replyFile, "r.json");

    // Here --versions comes last, so its list ends with the arguments themselves.
    BuildOptions defaults;
    ASSERT_EQ(ParseBuildArguments({"--out", "o", "--versions", "c/1"}, defaults, error), PackResult::Ok) << error;
    EXPECT_EQ(defaults.patchFormat, PatchFormat::Bsdiff);
    EXPECT_TRUE(defaults.replyFile.empty());

    struct Row {
        Args args;
        std::string inError;
    };
    // In the second row --out directly follows --versions and must not be taken for a folder. "6x"
    // shows that a number has to fill the whole argument and is not read as 6.
    const std::vector<Row> refused = {
        {{"--out", "o"}, "--versions is missing"},
        {{"--versions", "--out", "o"}, "--versions needs at least one folder"},
        {{"--versions", "c/1"}, "--out is missing"},
        {{"--versions", "c/1", "--out"}, "--out needs a value"},
        {{"--versions", "c/1", "--out", "o", "--patch-format", "lzma"}, "'lzma'"},
        {{"--versions", "c/1", "--out", "o", "--threads", "many"}, "'many'"},
        {{"--versions", "c/1", "--out", "o", "--level", "6x"}, "'6x'"},
        {{"--versions", "c/1", "--out", "o", "--bogus"}, "'--bogus'"},
        {{"--versions", "c/1", "--out", "o", "--reply", "r.json"}, "--reply needs --res-url"},
    };
    for (const auto& row : refused) {
        BuildOptions o;
        // The string is shared by the rows; without clearing it, an earlier message could satisfy
        // the search below.
        error.clear();
        EXPECT_EQ(ParseBuildArguments(row.args, o, error), PackResult::UsageError) << row.inError;
        EXPECT_NE(error.find(row.inError), std::string::npos) << error;
    }
}

TEST(PackTool, ExecutableBuildsReportsProgressAndExitsWithTheResultCode)
{
    TempDir dir;
    PackToolTest::WriteVersions(dir / "content", PackToolTest::ThreeVersions());
    // The arguments reach the shell unquoted so that one string can carry several of them, which
    // means paths inside it must not contain spaces.
    auto run = [&](const std::string& args) {
        const std::string command = std::string(PACKTOOL_EXE) + " " + args + " >'" + (dir / "stdout") + "' 2>'" +
                                    (dir / "stderr") + "'";
        // std::system returns a wait status, not the exit code, so the code has to be extracted.
        // -1 lies outside the range of exit codes and marks a run that did not end normally.
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string content = dir.Str() + "/content/";

    // The versions are given as 3, 1, 2 on purpose: the packages still lead from older to newer,
    // and the reply names 3.
    ASSERT_EQ(run("build --versions " + content + "3 " + content + "1 " + content + "2 --out " + (dir / "www") +
                  " --res-url http://127.0.0.1:8080/www --reply " + (dir / "reply.json")),
              0)
        << dir.Read("stderr");
    const std::string out = dir.Read("stdout");
    EXPECT_NE(out.find("full 3.zip: 10 files, "), std::string::npos) << out;
    EXPECT_NE(out.find("incremental 3/1.zip: 5 patches, 2 new, 2 whole, "), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "www/3/2.zip"));
    EXPECT_NE(dir.Read("reply.json").find("\"resVer\": 3"), std::string::npos);

    struct Row {
        std::string args;
        int exit;
        std::string inStderr;
    };
    const std::vector<Row> failures = {
        {"build --versions " + content + "1 " + content + "9 --out " + (dir / "x"),
         static_cast<int>(PackResult::VersionFolderMissing), "does not exist"},
        {"build --versions " + content + "1", static_cast<int>(PackResult::UsageError), "--out is missing"},
        {"pack", static_cast<int>(PackResult::UsageError), "unknown command 'pack'"},
        {"", static_cast<int>(PackResult::UsageError), "no command given"},
    };
    for (const auto& row : failures) {
        SCOPED_TRACE(row.args);
        EXPECT_EQ(run(row.args), row.exit);
        EXPECT_NE(dir.Read("stderr").find(row.inStderr), std::string::npos) << dir.Read("stderr");
    }
    EXPECT_EQ(run("help"), 0);
    EXPECT_NE(dir.Read("stdout").find("usage: packtool build"), std::string::npos);
}
