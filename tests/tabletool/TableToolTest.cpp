// tabletool as a designer runs it: exit status and messages for good and failing tables, and a
// conversion to XML and back that keeps the table.
#include "support/TempDir.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <string>
#include <sys/wait.h>

using ::testing::HasSubstr;

namespace {

struct ToolRun {
    // The tool's exit code, or -1 if it did not exit normally, for example when a signal ended it.
    int status;
    std::string output; // standard output and standard error
};

// The command goes through the shell, which merges standard error into the pipe. Output is read to
// its end before pclose(), so a tool that prints a lot cannot block on a full pipe.
ToolRun Tool(const std::string& arguments)
{
    const std::string command = std::string(TABLETOOL_EXE) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ToolRun run { -1, {} };
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Line one holds the column types, line two the names, and the rest are records. The empty cells
// at the ends of the records matter: the round trip below must keep their tabs.
const char* GOOD = "Int\tString\tInt[]\tLocString\nID\tNAME\tDROPS\tTITLE\n1\tSword\t1|2\t\n2\tShield\t\t\n";

} // namespace

TEST(TableTool, CheckNamesTheFirstFailingLineAndCell)
{
    TestSupport::TempDir dir;
    dir.Write("good.txt", GOOD);
    // The bad cell "lots" is in the second record. The reported line counts the two header lines
    // as well, so it is 2 + 2 = 4.
    dir.Write("bad.txt", "Int\tInt\nID\tHP\n1\t5\n2\tlots\n3\t7\n");
    dir.Write("types.txt", "Int\tNumber\nID\tN\n");

    const ToolRun good = Tool("check " + dir / "good.txt");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_THAT(good.output, HasSubstr("4 columns, 2 records"));

    const ToolRun bad = Tool("check " + dir / "bad.txt");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.output, HasSubstr("line 4: the load stopped there"));
    EXPECT_THAT(bad.output, HasSubstr("TxtParser.LoadField() - failed to parse an int for field HP"));

    const ToolRun types = Tool("check " + dir / "types.txt");
    EXPECT_EQ(types.status, 1);
    EXPECT_THAT(types.output, HasSubstr("GetEnum() - \"Number\" has no matching value in enum Basalt.DataType"));

    // A call without a file is a usage error with status 2, distinct from the 1 of a table that
    // fails to load.
    EXPECT_EQ(Tool("check").status, 2);
}

TEST(TableTool, ConvertsToXmlAndBackKeepingTheTable)
{
    TestSupport::TempDir dir;
    dir.Write("good.txt", GOOD);
    const ToolRun toXml = Tool("convert " + dir / "good.txt" + " " + dir / "good.xml");
    ASSERT_EQ(toXml.status, 0) << toXml.output;
    EXPECT_THAT(dir.Read("good.xml"), HasSubstr("<Column name=\"DROPS\" type=\"Int[]\" />"));
    const ToolRun back = Tool("convert " + dir / "good.xml" + " " + dir / "back.txt");
    ASSERT_EQ(back.status, 0) << back.output;
    // Compares the whole text, so types, names, array separators and empty cells must all survive
    // both conversions.
    EXPECT_EQ(dir.Read("back.txt"), GOOD);
    EXPECT_EQ(Tool("check " + dir / "good.xml").status, 0);

    dir.Write("bad.xml", "<Dbf><Column name=\"ID\" type=\"int\"/></Dbf>");
    const ToolRun bad = Tool("convert " + dir / "bad.xml" + " " + dir / "bad.txt");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.output, HasSubstr("XmlParser.LoadDbf() - failed to load."));
}
