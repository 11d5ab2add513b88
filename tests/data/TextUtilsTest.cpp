// Whitespace escapes, line lists, slicing and file-size texts.
#include "framework/core/Culture.h"
#include "framework/data/TextUtils.h"

#include <memory>
#include <string>
#include <vector>

using Basalt::TextUtils;

// Every pair is checked in both directions, so a raw text in this table must not hold a backslash
// followed by 'n' or 't': decoding would turn that into a control character and the second check
// would fail.
TEST(TextUtils, EncodeWhitespacesEscapesLineFeedsAndTabs)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "plain", "plain" },
        { "a\nb\tc", "a\\nb\\tc" },
        { "\n\n\t", "\\n\\n\\t" },
        { "carriage\r\nreturn", "carriage\r\\nreturn" }, // only line feeds and tabs
    };
    for (const auto& [raw, encoded] : cases) {
        EXPECT_EQ(TextUtils::EncodeWhitespaces(raw), encoded) << raw;
        EXPECT_EQ(TextUtils::DecodeWhitespaces(encoded), raw) << encoded;
    }
}

TEST(TextUtils, DecodingTurnsEveryEscapeIntoItsCharacter)
{
    // A text that already held a backslash and 'n' does not survive the round trip.
    const std::string original = "C:\\new\\table";
    // The expected literal holds a real line feed and a real tab. The original has neither, so
    // encoding leaves it alone, and decoding then reads the \n of \new and the \t of \table as
    // escapes.
    EXPECT_EQ(TextUtils::DecodeWhitespaces(TextUtils::EncodeWhitespaces(original)), "C:\new\table");
    // Two backslashes are no escape of their own: the first stays and the second joins the 'n' to
    // make a line feed.
    EXPECT_EQ(TextUtils::DecodeWhitespaces("a\\\\nb"), "a\\\nb");
    EXPECT_EQ(TextUtils::DecodeWhitespaces("end\\"), "end\\");
}

TEST(TextUtils, ComposeLineItemStringHasNoTrailingLineBreak)
{
    // Line feeds stand between the items, so a last empty item shows as a final one. An empty list
    // and a list with one empty line both give "", and the text cannot tell them apart.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { {}, "" },
        { { "" }, "" },
        { { "a" }, "a" },
        { { "a", "b", "c" }, "a\nb\nc" },
        { { "a", "" }, "a\n" },
    };
    for (const auto& [lines, expected] : cases)
        EXPECT_EQ(TextUtils::ComposeLineItemString(lines), expected);
}

TEST(TextUtils, CountCharInString)
{
    EXPECT_EQ(TextUtils::CountCharInString("a,b,,c", ','), 3);
    EXPECT_EQ(TextUtils::CountCharInString("abc", ','), 0);
    EXPECT_EQ(TextUtils::CountCharInString("", 'a'), 0);
    // The length is passed because a string built from the bare literal would stop at the first
    // '\0' and hold just "a".
    EXPECT_EQ(TextUtils::CountCharInString(std::string("a\0b\0", 4), '\0'), 2);
}

TEST(TextUtils, SliceCountsNegativeIndexesFromTheEnd)
{
    struct Case {
        const char* text;
        int64_t start;
        int64_t end;
        const char* expected;
    };
    // A negative index has the text's length added: -3 in "abcdef" becomes 3 and gives "def"; an
    // end of -1 becomes 5, so 1 to 5 gives "bcde". The end itself is excluded.
    const Case cases[] = {
        { "abcdef", -3, 6, "def" },
        { "abcdef", 1, -1, "bcde" },
        { "abc", 2, 1, "" },        // end before start
        { "abc", 1, 1, "" },
        { "abc", 0, 10, "abc" },    // cut at the end of the text
        { "abc", 3, 5, "" },        // start outside
        { "abc", -5, 2, "" },       // still negative once the length is added
        { "abc", 0, -5, "" },
        { "abc", -1, -1, "" },
        { "abc", -2, -1, "b" },
        { "", 0, 0, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextUtils::Slice(c.text, c.start, c.end), c.expected) << c.text << " " << c.start << " " << c.end;

    EXPECT_EQ(TextUtils::Slice("abcdef", -3), "def");
    EXPECT_EQ(TextUtils::Slice("abcdef", 2), "cdef");
    EXPECT_EQ(TextUtils::Slice("abcdef", 6), "");
    EXPECT_EQ(TextUtils::Slice("abcdef"), "abcdef");
}

TEST(TextUtils, ConvertFileSizePicksTheUnitAndPrecision)
{
    constexpr int64_t KB = 1024;
    constexpr int64_t MB = KB * 1024;
    constexpr int64_t GB = MB * 1024;
    // The unit is chosen before rounding: MB - 1 is 1023.999 KB, which rounds to 1024 but stays in
    // KB. KB and MB lose the decimal above 100, while 2048 GB keeps it.
    const std::pair<int64_t, const char*> cases[] = {
        { 0, "0 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 100 * KB, "100.0 KB" },     // exactly 100: still one decimal
        { 100 * KB + 1, "100 KB" },
        { 153600, "150 KB" },
        { MB - 1, "1024 KB" },
        { MB, "1.0 MB" },
        { 2 * MB + MB / 4, "2.3 MB" }, // 2.25, ties away from zero
        { 250 * MB, "250 MB" },
        { GB, "1.0 GB" },
        { 5 * GB + GB / 2, "5.5 GB" },
        { 2048 * GB, "2048.0 GB" },
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(TextUtils::ConvertFileSize(bytes), expected) << bytes;
}

TEST(TextUtils, ConvertFileSizeWritesTheCurrentCulturesDecimalSeparator)
{
    Basalt::NumberFormat german;
    german.decimalSeparator = ",";
    german.groupSeparator = ".";
    Basalt::Culture::SetCurrent(std::make_shared<Basalt::Culture>("de-DE", german));
    EXPECT_EQ(TextUtils::ConvertFileSize(1536), "1,5 KB");
    EXPECT_EQ(TextUtils::ConvertFileSize(1073741824), "1,0 GB");
    // Takes the German culture away again, because the table above expects a point, as in "1.5
    // KB". EXPECT failures do not end the test, so this line is still reached after one.
    Basalt::Culture::SetCurrent(nullptr);
}
