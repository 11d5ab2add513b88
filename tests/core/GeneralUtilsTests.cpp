/*
 * Checks how GeneralUtils turns text into booleans and numbers, and its trimming, lower-casing and
 * formatting. Most tests are tables of a text, whether it should parse, and the value expected.
 * RunParseTable feeds each row to a small lambda, so one loop serves all the TryParse functions,
 * with or without a culture argument. Parsing without that argument follows a process-wide current
 * culture. Tests that need another one hold a CultureScope, which puts the invariant culture back
 * when it ends; the other tables rely on that.
 */
#include "TestCultures.h"
#include "framework/core/GeneralUtils.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using Basalt::GeneralUtils;

namespace {

// One row of a parse table. Rows with ok set to false carry a dummy value, which the runner
// ignores in favour of zero.
template <class T> struct ParseCase {
    const char* text;
    bool ok;
    T value; // expected when ok
};

// Takes the parser as a callable with the shape (text, output) returning success. A mismatch is
// reported with its text and the loop goes on, so one run shows all the failing rows.
template <class T, class Parse> void RunParseTable(const std::vector<ParseCase<T>>& cases, Parse parse)
{
    for (const auto& c : cases) {
        // For bool, T(7) is true, so a parser that left the output alone on failure would be
        // caught there too.
        T value = T(7); // must be replaced: by the result, or by 0 on failure
        const bool ok = parse(c.text, value);
        EXPECT_EQ(ok, c.ok) << "text \"" << c.text << "\"";
        EXPECT_EQ(value, c.ok ? c.value : T(0)) << "text \"" << c.text << "\"";
    }
}

// The trailing underscores keep these names apart from the INT_MAX and INT_MIN macros of the
// standard headers, which the preprocessor would otherwise replace.
constexpr std::int32_t INT_MAX_ = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t INT_MIN_ = std::numeric_limits<std::int32_t>::min();

} // namespace

TEST(GeneralUtils, ForceBool)
{
    // After trimming and ignoring case, "on", "true" and "1" give true. Any other text in the
    // table gives false, so the caller cannot tell "off" from a misspelling such as "truee".
    const std::pair<const char*, bool> table[] = {
        { "on", true },
        { "ON", true },
        { " true ", true },
        { "1", true },
        { "\tTrue\r\n", true },
        { "TRUE", true },
        { "yes", false },
        { "", false },
        { "off", false },
        { "2", false },
        { "o n", false },
        { "truee", false },
        { "01", false },
        { "-1", false },
    };
    for (const auto& [text, expected] : table)
        EXPECT_EQ(GeneralUtils::ForceBool(text), expected) << "text \"" << text << "\"";
}

TEST(GeneralUtils, TryParseBool)
{
    // Unlike ForceBool, this tells a real false from bad text: "off" succeeds with false, while
    // "no" fails and also leaves false in the output. Whole words must match, so "of" fails, and
    // "00" is not read as the number zero.
    RunParseTable<bool>(
        {
            { "on", true, true },
            { " On ", true, true },
            { "1", true, true },
            { "true", true, true },
            { "off", true, false },
            { " FALSE ", true, false },
            { "0", true, false },
            { "yes", false, false },
            { "no", false, false },
            { "", false, false },
            { "  ", false, false },
            { "00", false, false },
            { "of", false, false },
        },
        [](const char* text, bool& value) { return GeneralUtils::TryParseBool(text, value); });
}

TEST(GeneralUtils, TryParseIntAcceptsEveryNumberStyle)
{
    // A sign may stand before or after the number, or be given by parentheses, and one currency
    // symbol may stand on either side. A fraction or exponent is fine as long as the result is
    // whole: "2000e-3" is 2, "1.5e1" is 15. Zero with a huge exponent stays 0 and does not
    // overflow. "(2,147,483,648)" is one above the largest positive value and passes because it is
    // negative, so the range check must take the sign into account.
    RunParseTable<std::int32_t>(
        {
            { "42", true, 42 },
            { "  42\t", true, 42 },
            { "+42", true, 42 },
            { "-42", true, -42 },
            { "42-", true, -42 },
            { "42+", true, 42 },
            { "- 42", true, -42 },
            { "(42)", true, -42 },
            { " ( 42 ) ", true, -42 },
            { "1,000", true, 1000 },
            { "1,234,567", true, 1234567 },
            { "1,0", true, 10 }, // group sizes are not enforced
            { "12.0", true, 12 },
            { "12.000", true, 12 },
            { "12.", true, 12 },
            { "1,000.00", true, 1000 },
            { "1e3", true, 1000 },
            { "1E+2", true, 100 },
            { "1.5e1", true, 15 },
            { "2000e-3", true, 2 },
            { "0e99999999999", true, 0 },
            { "$5", true, 5 },
            { "5$", true, 5 },
            { "-$5", true, -5 },
            { "$-5", true, -5 },
            { "($5)", true, -5 },
            { "$(5)", true, -5 },
            { "\u20AC 12", true, 12 },
            { "12 \u20AC", true, 12 },
            { "\u00A51,000", true, 1000 },
            { "\u00A37", true, 7 },
            { "\u00A43", true, 3 },
            { "0", true, 0 },
            { "-0", true, 0 },
            { "000123", true, 123 },
            { "0.5e1", true, 5 },
            { "2147483647", true, INT_MAX_ },
            { "-2147483648", true, INT_MIN_ },
            { "(2,147,483,648)", true, INT_MIN_ },
        },
        [](const char* text, std::int32_t& value) { return GeneralUtils::TryParseInt(text, value); });
}

TEST(GeneralUtils, TryParseIntRejectsGarbageFractionsAndOverflow)
{
    RunParseTable<std::int32_t>(
        {
            { "", false, 0 },
            { "   ", false, 0 },
            { "-", false, 0 },
            { "()", false, 0 },
            { "$", false, 0 },
            { "abc", false, 0 },
            { "12abc", false, 0 },
            { "0x10", false, 0 },
            { "12.5", false, 0 },
            { "1.5", false, 0 },
            { "0.1", false, 0 },
            { "1e-1", false, 0 },
            { "2147483648", false, 0 },
            { "-2147483649", false, 0 },
            { "1e10", false, 0 },
            { "1e99999999999", false, 0 },
            { "99999999999999999999999", false, 0 },
            { "1 000", false, 0 },
            { ",1", false, 0 },
            { "1,", false, 0 },
            { "1,,000", false, 0 },
            { "1,000,", false, 0 },
            { "--5", false, 0 },
            { "-5-", false, 0 },
            { "+-5", false, 0 },
            { "(5", false, 0 },
            { "5)", false, 0 },
            { "(-5)", false, 0 },
            { "(5)-", false, 0 },
            { "$$5", false, 0 },
            { "$5\u20AC", false, 0 },
            { "1e", false, 0 },
            { "1e+", false, 0 },
            { "e5", false, 0 },
            { ".", false, 0 },
            { "1.2.3", false, 0 },
            { "1 2", false, 0 },
            { "NaN", false, 0 },
        },
        [](const char* text, std::int32_t& value) { return GeneralUtils::TryParseInt(text, value); });
}

TEST(GeneralUtils, TryParseLongAndULongLimits)
{
    // The limits are exact to the last digit, so the digits must not pass through a double on the
    // way. A double has 53 bits of precision and would round 9223372036854775807 up to
    // 9223372036854775808, which is out of range.
    RunParseTable<std::int64_t>(
        {
            { "9223372036854775807", true, std::numeric_limits<std::int64_t>::max() },
            { "-9223372036854775808", true, std::numeric_limits<std::int64_t>::min() },
            { "9,223,372,036,854,775,807", true, std::numeric_limits<std::int64_t>::max() },
            { "3000000000", true, 3000000000LL },
            { "9223372036854775808", false, 0 },
            { "-9223372036854775809", false, 0 },
            { "1e19", false, 0 },
        },
        [](const char* text, std::int64_t& value) { return GeneralUtils::TryParseLong(text, value); });
    // A minus sign is refused for its effect and not for its presence: "-0" and "(0)" are zero and
    // pass, "-1" and "(1)" do not. The row with "e19" moves the point 19 places to the right and
    // must still keep all twenty digits.
    RunParseTable<std::uint64_t>(
        {
            { "18446744073709551615", true, std::numeric_limits<std::uint64_t>::max() },
            { "1.8446744073709551615e19", true, std::numeric_limits<std::uint64_t>::max() },
            { "-0", true, 0 },
            { "(0)", true, 0 },
            { "18446744073709551616", false, 0 },
            { "-1", false, 0 },
            { "(1)", false, 0 },
        },
        [](const char* text, std::uint64_t& value) { return GeneralUtils::TryParseULong(text, value); });
}

TEST(GeneralUtils, TryParseFloatAndDouble)
{
    // Too large and too small are treated differently. "3.5e38" is beyond the largest float and
    // fails instead of giving infinity, while "1e-50" succeeds with zero. The words NaN and
    // Infinity are refused, as is a C-style "f" suffix.
    RunParseTable<float>(
        {
            { "1.5", true, 1.5f },
            { " -2.25e2 ", true, -225.0f },
            { "(1.5)", true, -1.5f },
            { "1,234.5", true, 1234.5f },
            { ".5", true, 0.5f },
            { "5.", true, 5.0f },
            { "$1.5", true, 1.5f },
            { "0.1", true, 0.1f },
            { "1,5", true, 15.0f }, // ',' groups in the invariant culture
            { "3.4028235e38", true, std::numeric_limits<float>::max() },
            { "1e-50", true, 0.0f }, // too small: zero
            { "3.5e38", false, 0 },
            { "1e39", false, 0 },
            { "", false, 0 },
            { "abc", false, 0 },
            { "1.5f", false, 0 },
            { "NaN", false, 0 },
            { "Infinity", false, 0 },
            { "1e", false, 0 },
        },
        [](const char* text, float& value) { return GeneralUtils::TryParseFloat(text, value); });
    // The comparison is exact, so each text must give the nearest double: "0.30000000000000004"
    // has to equal 0.1 + 0.2 to the last bit. "4.9e-324" is the smallest positive double and must
    // not become zero. In "0.000001e-300" the leading zeros and the exponent combine to 1e-306,
    // which still fits.
    RunParseTable<double>(
        {
            { "0.30000000000000004", true, 0.1 + 0.2 },
            { "1.7976931348623157e308", true, std::numeric_limits<double>::max() },
            { "4.9e-324", true, 4.9e-324 },
            { "0.000001e-300", true, 1e-306 },
            { "123456789012345678901234567890", true, 1.2345678901234568e29 },
            { "1e-400", true, 0.0 },
            { "1e309", false, 0 },
            { "1e400", false, 0 },
            { "-1e99999999999", false, 0 },
        },
        [](const char* text, double& value) { return GeneralUtils::TryParseDouble(text, value); });
}

TEST(GeneralUtils, ParsingFollowsTheCurrentCulture)
{
    const CoreTests::CultureScope scope(CoreTests::DotGroupingCulture());
    // With '.' for groups and ',' for decimals, "1.5" loses its separator and becomes 15, since
    // group sizes are not enforced. "1,234.5" fails because a group separator comes after the
    // decimal one.
    RunParseTable<double>(
        {
            { "1.234,5", true, 1234.5 },
            { "12,5", true, 12.5 },
            { "-1.000.000,25 \u20AC", true, -1000000.25 },
            { "1,5e2", true, 150.0 },
            { "1.5", true, 15.0 },
            { "1,234.5", false, 0 },
        },
        [](const char* text, double& value) { return GeneralUtils::TryParseDouble(text, value); });
    // The same text changes meaning with the culture: "1,000" is one with three zero decimals
    // here, so it gives 1 where the invariant culture gives 1000.
    RunParseTable<std::int32_t>(
        {
            { "1.000", true, 1000 },
            { "1,0", true, 1 },
            { "1,5", false, 0 },
            { "1,000", true, 1 },
        },
        [](const char* text, std::int32_t& value) { return GeneralUtils::TryParseInt(text, value); });
}

TEST(GeneralUtils, AGivenCultureWinsOverTheCurrentOne)
{
    // The current culture uses ',' for decimals while the calls below pass the invariant one.
    // "1,234.5" fails under the current culture in the test above and gives 1234.5 here, so the
    // argument decides.
    const CoreTests::CultureScope scope(CoreTests::DotGroupingCulture());
    const Basalt::ICulture& invariant = *Basalt::Culture::Invariant();
    RunParseTable<double>({ { "1,234.5", true, 1234.5 }, { "1.234,5", false, 0 }, { "0.5", true, 0.5 } },
        [&](const char* text, double& value) { return GeneralUtils::TryParseDouble(text, invariant, value); });
    RunParseTable<std::int32_t>({ { "1,000", true, 1000 }, { "12.0", true, 12 }, { "12.5", false, 0 } },
        [&](const char* text, std::int32_t& value) { return GeneralUtils::TryParseInt(text, invariant, value); });
    float f = 0;
    EXPECT_TRUE(GeneralUtils::TryParseFloat("-2.5", invariant, f));
    EXPECT_EQ(f, -2.5f);
    std::uint64_t u = 0;
    EXPECT_FALSE(GeneralUtils::TryParseULong("-1", invariant, u));
}

TEST(GeneralUtils, ParsingKnowsCultureSignsAndNoBreakSpaces)
{
    // Four fields differ from the defaults of NumberFormat. The no-break space groups digits and
    // U+2212 is the minus sign.
    Basalt::NumberFormat nf;
    nf.groupSeparator = "\u00A0";
    nf.decimalSeparator = ",";
    nf.negativeSign = "\u2212";
    nf.currencySymbol = "CHF";
    const CoreTests::CultureScope scope(std::make_shared<CoreTests::TestCulture>("xx-NBSP", nf));
    // A plain space is accepted in place of the no-break space, and the ASCII '-' beside the
    // culture's own minus sign. The separator rules still hold: two blanks in a row fail, and so
    // does a group separator with no digit after it.
    RunParseTable<std::int32_t>(
        {
            { "1\u00A0000", true, 1000 },
            { "1 000", true, 1000 },
            { "\u22125", true, -5 },
            { "-5", true, -5 },
            { "5\u2212", true, -5 },
            { "CHF 12", true, 12 },
            { "1  000", false, 0 },
            { "1\u00A0", false, 0 },
        },
        [](const char* text, std::int32_t& value) { return GeneralUtils::TryParseInt(text, value); });
}

TEST(GeneralUtils, ForceGivesZeroWhenTheTextDoesNotParse)
{
    // The Force functions return the bare value, so a result of 0 may mean zero or bad text;
    // callers who must know use TryParse. "12.5" gives 0 and is not cut down to 12.
    EXPECT_EQ(GeneralUtils::ForceInt(" 1,000 "), 1000);
    EXPECT_EQ(GeneralUtils::ForceInt("garbage"), 0);
    EXPECT_EQ(GeneralUtils::ForceInt("12.5"), 0);
    EXPECT_EQ(GeneralUtils::ForceInt("2147483648"), 0);
    EXPECT_EQ(GeneralUtils::ForceLong("(5,000,000,000)"), -5000000000LL);
    EXPECT_EQ(GeneralUtils::ForceLong("9223372036854775808"), 0);
    EXPECT_EQ(GeneralUtils::ForceULong("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(GeneralUtils::ForceULong("-1"), 0u);
    EXPECT_EQ(GeneralUtils::ForceFloat(" 1.5 "), 1.5f);
    EXPECT_EQ(GeneralUtils::ForceFloat("1e39"), 0.0f);
    EXPECT_EQ(GeneralUtils::ForceFloat(""), 0.0f);
}

TEST(GeneralUtils, TrimAndLowerCase)
{
    // The six ASCII blanks are removed at both ends and blanks inside the text stay. The no-break
    // space is kept, although the number parser accepts it as a group separator.
    const std::pair<const char*, const char*> trims[] = {
        { "  a b  ", "a b" },
        { "\t\r\n\v\fx\n", "x" },
        { "", "" },
        { "   ", "" },
        { "\u00A0x", "\u00A0x" },
    };
    for (const auto& [text, expected] : trims)
        EXPECT_EQ(GeneralUtils::Trim(text), expected);
    // Letters outside ASCII pass through unchanged, so UTF-8 text stays intact.
    EXPECT_EQ(GeneralUtils::ToLowerAscii("MiXeD 09 \u00C4"), "mixed 09 \u00C4");
}

TEST(GeneralUtils, SafeFormatForwards)
{
    EXPECT_EQ(GeneralUtils::SafeFormat("{0} of {1}", 3, "four"), "3 of four");
    // Without arguments the text comes back as it is, so a placeholder that nothing fills is no
    // error.
    EXPECT_EQ(GeneralUtils::SafeFormat("{0}"), "{0}");
}
