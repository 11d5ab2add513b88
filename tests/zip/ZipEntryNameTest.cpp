/*
 * Checks the rule that turns the entry names of an archive into relative paths with forward
 * slashes, or refuses them. One table of names and expected results drives two tests: the first
 * compares each outcome, the second feeds every accepted result back in. Folder names are checked
 * separately, on the raw name.
 */
#include "platform/zip/ZipEntryName.h"

#include <gtest/gtest.h>

using Platform::IsFolderEntryName;
using Platform::IsSafeEntryName;
using Platform::NormaliseEntryName;

namespace {

struct NameCase {
    std::string name;
    std::optional<std::string> normalised; // none = refused
};

// Apart from a lone dot, which is dropped, a segment made only of dots and spaces is refused.
// Names with a NUL need the explicit length; without it "a\0b" would shrink to "a" and be
// accepted.
const std::vector<NameCase> NAME_CASES = {
    // Accepted, with their normalised form.
    {"a.txt", "a.txt"},
    {"dir/sub/file.bin", "dir/sub/file.bin"},
    {"dir/", "dir"},
    {"dir\\sub\\file.bin", "dir/sub/file.bin"},
    {"./a//b/./c", "a/b/c"},
    {"a/b\\", "a/b"},
    {".hidden", ".hidden"},
    {"..a/b..", "..a/b.."},
    {"a..b", "a..b"},
    {"x/y./z", "x/y./z"},
    {"Android/ui.bundle", "Android/ui.bundle"},
    {"\xe8\xb5\x84\xe6\xba\x90/\xe5\x9b\xbe.png", "\xe8\xb5\x84\xe6\xba\x90/\xe5\x9b\xbe.png"},
    // Parent references, in every spelling.
    {"..", std::nullopt},
    {"../evil", std::nullopt},
    {"a/../../evil", std::nullopt},
    {"a/..", std::nullopt},
    {"..\\evil", std::nullopt},
    {"a\\..\\..\\evil", std::nullopt},
    {"a/.. /b", std::nullopt},
    {"a/. ./b", std::nullopt},
    {"...", std::nullopt},
    {"x/.../y", std::nullopt},
    // Absolute names.
    {"/etc/passwd", std::nullopt},
    {"\\etc\\passwd", std::nullopt},
    {"\\\\server\\share\\x", std::nullopt},
    {"//server/share/x", std::nullopt},
    // Drive letters and streams.
    {"C:x", std::nullopt},
    {"C:/x", std::nullopt},
    {"c:\\windows\\x", std::nullopt},
    {"a/C:x", std::nullopt},
    {"file.txt:stream", std::nullopt},
    // Nothing left to name.
    {"", std::nullopt},
    {".", std::nullopt},
    {"./", std::nullopt},
    {"././/", std::nullopt},
    {" ", std::nullopt},
    // NUL bytes.
    {std::string("a\0b", 3), std::nullopt},
    {std::string("ok.txt\0../../x", 14), std::nullopt},
};

} // namespace

TEST(ZipEntryName, NormalisesOrRefusesEveryNameOfTheTable)
{
    for (const NameCase& c : NAME_CASES) {
        SCOPED_TRACE("name '" + c.name + "'");
        EXPECT_EQ(NormaliseEntryName(c.name), c.normalised);
        // Both functions must agree: a name is safe exactly when it has a normalised form.
        EXPECT_EQ(IsSafeEntryName(c.name), c.normalised.has_value());
    }
}

// Normalising twice changes nothing, so code may pass on an already normalised name without harm.
TEST(ZipEntryName, NormalisedNamesAreFixedPointsOfTheRule)
{
    for (const NameCase& c : NAME_CASES) {
        if (!c.normalised)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormaliseEntryName(*c.normalised), c.normalised);
    }
}

TEST(ZipEntryName, FolderNamesEndWithEitherSeparator)
{
    EXPECT_TRUE(IsFolderEntryName("a/"));
    EXPECT_TRUE(IsFolderEntryName("a\\"));
    EXPECT_FALSE(IsFolderEntryName("a"));
    // The empty name has no last character to look at and must simply give false.
    EXPECT_FALSE(IsFolderEntryName(""));
}
