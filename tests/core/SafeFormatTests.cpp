/*
 * Checks SafeFormat(), which replaces placeholders of the form {index,width:format} and copies
 * whatever it cannot use instead of failing. The tests are mostly tables of format, arguments and
 * expected text that RunTable() feeds through the span overload; the rest call it with plain
 * values. Tables without a CultureScope expect the invariant culture to be current, so a test that
 * installs another one must restore it before the next runs.
 */
#include "TestCultures.h"
#include "framework/core/Culture.h"
#include "framework/core/SafeFormat.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using Basalt::FormatArg;
using Basalt::SafeFormat;

namespace {

struct Case {
    const char* format;
    // Arguments made from literals borrow their text, which is fine here because literals live as
    // long as the program. A named local string would have to outlive the table.
    std::vector<FormatArg> args;
    const char* expected;
};

void RunTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // A mismatch is recorded and the loop goes on, so one run shows all failing rows.
        EXPECT_EQ(SafeFormat(c.format, std::span<const FormatArg>(c.args)), c.expected)
            << "format \"" << c.format << "\"";
    }
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

} // namespace

TEST(SafeFormat, NoArgumentsReturnsTheFormatAsItStands)
{
    // With no arguments the text is not scanned, so even doubled braces stay doubled. Plain text
    // with braces can therefore be passed as the format.
    for (const char* format : { "{0}", "a {{ b }} c", "{", "}", "{0:N2} {1,5}", "{x}", "" })
        EXPECT_EQ(SafeFormat(format), format);
    // An empty span counts as no arguments too.
    EXPECT_EQ(SafeFormat("{0}", std::span<const FormatArg>()), "{0}");
}

TEST(SafeFormat, PlaceholdersAndArguments)
{
    // Null and an empty optional give empty text. The 8-bit integers print as numbers, so 65 is
    // not 'A', while char and char32_t print as characters. An index may have several digits.
    RunTable({
        { "{0}", { 42 }, "42" },
        { "value={0};", { -42 }, "value=-42;" },
        { "{0}-{1}-{2}", { 1, "b", 2.5 }, "1-b-2.5" },
        { "{1} {0}", { "world", "hello" }, "hello world" },
        { "{0}{0}{1}{0}", { "a", "b" }, "aaba" },
        { "{0}", { "" }, "" },
        { "[{0}]", { nullptr }, "[]" },
        { "[{0}]", { std::nullopt }, "[]" },
        { "{0} {1}", { true, false }, "True False" },
        { "{0}{1}", { 'x', U'\u00E9' }, "x\u00E9" },
        { "{0}", { static_cast<std::uint8_t>(65) }, "65" },
        { "{0}", { static_cast<std::int8_t>(-5) }, "-5" },
        { "{0}", { std::numeric_limits<std::int64_t>::min() }, "-9223372036854775808" },
        { "{0}", { std::numeric_limits<std::uint64_t>::max() }, "18446744073709551615" },
        { "{0:N2}", { "text" }, "text" }, // formats apply to numbers only
        { "{0:X}", { true }, "True" },
        { "{10}", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten" }, "ten" },
    });
}

TEST(SafeFormat, EscapedBraces)
{
    // Braces pair up from the left: "{{{0}}}" is an escaped '{', the placeholder {0} and an
    // escaped '}', giving "{5}" for 5. In "{0}}}" the first '}' closes the placeholder and the
    // other two make one brace.
    RunTable({
        { "{{0}}", { 5 }, "{0}" },
        { "{{{0}}}", { 5 }, "{5}" },
        { "a}}b{{c", { 1 }, "a}b{c" },
        { "{0}}}", { 1 }, "1}" },
    });
}

TEST(SafeFormat, BadPlaceholdersAreCopiedAsWritten)
{
    // A bad placeholder is copied whole, with its width and format, and scanning goes on after it,
    // so a good one later in the text still works. Bad means an index without an argument, a
    // missing number or closing brace, a space before the index, or an index or width of too many
    // digits.
    RunTable({
        { "{2}", { "a", "b" }, "{2}" },
        { "x{5,3:N2}y{0}", { 1 }, "x{5,3:N2}y1" },
        { "{0", { 1 }, "{0" },
        { "{0:N2", { 1 }, "{0:N2" },
        { "{a} {0}", { 1 }, "{a} 1" },
        { "{}", { 1 }, "{}" },
        { "{ 0}", { 1 }, "{ 0}" },
        { "{-1}", { 1 }, "{-1}" },
        { "{0,}", { 1 }, "{0,}" },
        { "{0,x}", { 1 }, "{0,x}" },
        { "{0,1000000}", { 1 }, "{0,1000000}" },
        { "{1234567}", { 1 }, "{1234567}" },
        { "lone } brace {0}", { 1 }, "lone } brace 1" },
        { "{0:a{b}", { 1 }, "{0:a{b}" },
        { "trailing {", { 1 }, "trailing {" },
    });
}

TEST(SafeFormat, Alignment)
{
    // A positive width pads on the left, a negative one on the right. The format is applied first
    // and its result padded: 1234.56 as N1 is "1,234.6", 7 characters, so width 8 adds one space.
    // A null argument still fills its column.
    RunTable({
        { "{0,5}", { 42 }, "   42" },
        { "{0,-5}|", { 42 }, "42   |" },
        { "{0,-8}|", { "ab" }, "ab      |" },
        { "{1,5}", { "a", "b" }, "    b" },
        { "{0 , 4}|{0 ,-4}|", { 7 }, "   7|7   |" },
        { "{0,2}", { "abcd" }, "abcd" }, // never cut
        { "{0,3}", { "\u00E9" }, "  \u00E9" }, // counted in characters, not bytes
        { "{0,3}", { nullptr }, "   " },
        { "{0,8:N1}", { 1234.56 }, " 1,234.6" },
        { "{0,-10:N1}|", { 1234.56 }, "1,234.6   |" },
        { "{0,6:D3}", { -5 }, "  -005" },
    });
}

TEST(SafeFormat, IntegerFormats)
{
    // D counts digits without the sign, so -5 as D3 is "-005". X shows two's complement in the
    // width of the argument's type: -1 as int gives eight digits, -2 as int16_t gives "FFFE". The
    // 64-bit limits under N0 must come out exact, which a detour through double would not give. E
    // has six decimals by default and at least three exponent digits; G turns to an exponent when
    // the number has more digits than asked for, so 12345 is "1.23E+04" with G3 but plain with G5.
    RunTable({
        { "{0:D3}", { 7 }, "007" },
        { "{0:D3}", { -5 }, "-005" },
        { "{0:D}", { 123 }, "123" },
        { "{0:d1}", { 1234 }, "1234" },
        { "{0:X}", { 255 }, "FF" },
        { "{0:x}", { 255 }, "ff" },
        { "{0:X8}", { 255 }, "000000FF" },
        { "{0:X}", { -1 }, "FFFFFFFF" },
        { "{0:X}", { static_cast<std::int16_t>(-2) }, "FFFE" },
        { "{0:x}", { static_cast<std::int64_t>(-1) }, "ffffffffffffffff" },
        { "{0:X}", { std::numeric_limits<std::uint64_t>::max() }, "FFFFFFFFFFFFFFFF" },
        { "{0:N0}", { 1234567 }, "1,234,567" },
        { "{0:N}", { -1234 }, "-1,234.00" },
        { "{0:N0}", { std::numeric_limits<std::uint64_t>::max() }, "18,446,744,073,709,551,615" },
        { "{0:N0}", { std::numeric_limits<std::int64_t>::min() }, "-9,223,372,036,854,775,808" },
        { "{0:N0}", { 999 }, "999" },
        { "{0:F3}", { 12 }, "12.000" },
        { "{0:F}", { -7 }, "-7.00" },
        { "{0:E}", { 12345 }, "1.234500E+004" },
        { "{0:E1}", { 125 }, "1.3E+002" },
        { "{0:E0}", { 0 }, "0E+000" },
        { "{0:G}", { -17 }, "-17" },
        { "{0:G3}", { 12345 }, "1.23E+04" },
        { "{0:G5}", { 12345 }, "12345" },
        { "{0:P0}", { 1 }, "100 %" },
        { "{0:C}", { -5 }, "(\u00A45.00)" },
        { "{0:D5}", { std::numeric_limits<std::int64_t>::min() }, "-9223372036854775808" },
    });
}

TEST(SafeFormat, FloatingFormats)
{
    // Rounding works on the exact binary value, and just a true tie goes away from zero: 2.25 and
    // 0.125 are stored exactly and round up, while 1.005 is stored slightly lower and gives
    // "1.00". A carry may add a digit and a group, as in 999.5 to "1,000". The case of the format
    // letter decides the case of the exponent mark. NaN and infinity ignore the format.
    RunTable({
        { "{0:N2}", { 1234.5 }, "1,234.50" },
        { "{0:N1}", { -1234.56 }, "-1,234.6" },
        { "{0:N0}", { 999.5 }, "1,000" },
        { "{0:N3}", { 0.0005 }, "0.001" },
        { "{0:F1}", { 2.25 }, "2.3" }, // an exact tie goes away from zero
        { "{0:F2}", { 0.125 }, "0.13" },
        { "{0:F0}", { 2.5 }, "3" },
        { "{0:F0}", { -2.5 }, "-3" },
        { "{0:F0}", { 0.5 }, "1" },
        { "{0:F2}", { 2.675 }, "2.67" }, // 2.675 is stored as 2.67499999...
        { "{0:F2}", { 1.005 }, "1.00" },
        { "{0:F1}", { -0.04 }, "0.0" }, // rounds to zero: no sign
        { "{0:F}", { 3.14159 }, "3.14" },
        { "{0:F0}", { 1e20 }, "100000000000000000000" },
        { "{0:F0}", { 1e23 }, "99999999999999991611392" }, // the exact value of the nearest double
        { "{0:F10}", { 0.1f }, "0.1000000015" }, // a float's own value, not its shortest text
        { "{0:E2}", { 1234.5 }, "1.23E+003" },
        { "{0:e1}", { -0.0625 }, "-6.3e-002" },
        { "{0:E3}", { 1e-300 }, "1.000E-300" },
        { "{0:P1}", { 0.125 }, "12.5 %" },
        { "{0:P}", { 0.5 }, "50.00 %" },
        { "{0:P0}", { -0.25 }, "-25 %" },
        { "{0:G}", { 1.5 }, "1.5" },
        { "{0:G3}", { 1.23456 }, "1.23" },
        { "{0:G2}", { 0.000012345 }, "1.2E-05" },
        { "{0:g2}", { 123456.0 }, "1.2e+05" },
        { "{0:R}", { 0.1 }, "0.1" },
        { "{0:C}", { 1234.5 }, "\u00A41,234.50" },
        { "{0:D3}", { 1.5 }, "1.5" }, // integer-only formats fall back to the plain text
        { "{0:X}", { 2.5 }, "2.5" },
        { "{0:Z}", { 12 }, "12" }, // unknown letter
        { "{0:N123}", { 1.5 }, "1.5" }, // precision too large
        { "{0:}", { 1.5 }, "1.5" },
        { "{0:N2}", { NaN }, "NaN" },
        { "{0:F1} {1:0.0}", { INF, -INF }, "Infinity -Infinity" },
    });
}

TEST(SafeFormat, ShortestRoundTripText)
{
    // Prints the fewest digits that read back as the same value, judged in the argument's own
    // type, so 0.1f is "0.1". Exponent form starts when zeros would have to fill more than 15
    // places, or 7 for a float: 1e14 is written out and 1e15 is not, while 12345678901234567.0
    // needs 17 digits for its 17 places and stays plain. Small values switch between 0.0001 and
    // 0.00001. Negative zero loses its sign.
    RunTable({
        { "{0}", { 0.1 }, "0.1" },
        { "{0}", { 1.5 }, "1.5" },
        { "{0}", { 0.1 + 0.2 }, "0.30000000000000004" },
        { "{0}", { -60.0 }, "-60" },
        { "{0}", { 100000000000000.0 }, "100000000000000" },
        { "{0}", { 1e15 }, "1E+15" },
        { "{0}", { 1e20 }, "1E+20" },
        { "{0}", { 12345678901234567.0 }, "12345678901234568" },
        { "{0}", { 123456789012345680.0 }, "1.2345678901234568E+17" },
        { "{0}", { 0.0001 }, "0.0001" },
        { "{0}", { 0.00001 }, "1E-05" },
        { "{0}", { 1.25e-7 }, "1.25E-07" },
        { "{0}", { 5e-324 }, "5E-324" },
        { "{0}", { std::numeric_limits<double>::max() }, "1.7976931348623157E+308" },
        { "{0}", { 0.0 }, "0" },
        { "{0}", { -0.0 }, "0" },
        { "{0}", { 0.1f }, "0.1" },
        { "{0}", { 1234567.0f }, "1234567" },
        { "{0}", { 16777216.0f }, "16777216" },
        { "{0}", { 1e7f }, "1E+07" },
        { "{0}", { std::numeric_limits<float>::max() }, "3.4028235E+38" },
        { "{0}", { NaN }, "NaN" },
        { "{0} {1}", { INF, -INF }, "Infinity -Infinity" },
    });
}

TEST(SafeFormat, PictureFormats)
{
    // In a picture, '0' prints a digit in any case and '#' just where one is needed, so 0 with "#"
    // is empty. A comma between digit marks groups; directly before the point or at the end of the
    // whole part it divides by 1000. So 1234567 with "0,.0" is 1234.567, printed as "1234.6", and
    // two commas turn 2500000 into 2.5, then 3. An unquoted '%' multiplies by 100. Sections stand
    // for positive, negative and zero; the negative one supplies its own sign, so "(0)" shows -5
    // as "(5)".
    RunTable({
        { "{0:00}", { 7 }, "07" },
        { "{0:00}:{1:00}", { 5, 39 }, "05:39" },
        { "{0:00}", { 123 }, "123" },
        { "{0:0.00}", { 3.14159 }, "3.14" },
        { "{0:0.00}", { -3 }, "-3.00" },
        { "{0:0.#}", { 2.0 }, "2" },
        { "{0:0.#}", { 2.25 }, "2.3" },
        { "{0:0.0#}", { 1.5 }, "1.5" },
        { "{0:#,##0}", { 1234567 }, "1,234,567" },
        { "{0:#,##0.0#}", { 1234.5 }, "1,234.5" },
        { "{0:#,#}", { 1000 }, "1,000" },
        { "[{0:#}]", { 0 }, "[]" },
        { "{0:#.##}", { 0.5 }, ".5" },
        { "{0:0%}", { 0.256 }, "26%" },
        { "{0:0,.0'K'}", { 1234567 }, "1234.6K" },
        { "{0:0.0,}", { 1234567 }, "1234567.0" }, // a comma after the point neither scales nor groups
        { "{0:0,,'M'}", { 2500000 }, "3M" },
        { "{0:+0;-0;zero}", { 5 }, "+5" },
        { "{0:+0;-0;zero}", { -5 }, "-5" },
        { "{0:+0;-0;zero}", { 0 }, "zero" },
        { "{0:0;(0)}", { -5 }, "(5)" },
        { "{0:0;}", { -5 }, "-5" }, // empty section: the first one with a sign
        { "{0:(###) ###-####}", { static_cast<std::int64_t>(5551234567) }, "(555) 123-4567" },
        { "{0:\\#0}", { 7 }, "#7" },
        { "{0:0' items'}", { 3 }, "3 items" },
        { "{0:0\"%\"}", { 3 }, "3%" },
        { "{0:abc}", { 3 }, "abc" },
        { "{0:0.00}", { 1e22 }, "10000000000000000000000.00" },
    });
}

TEST(SafeFormat, ArgumentKinds)
{
    struct Point {
        int x;
        int y;
        // Calls SafeFormat() while an outer call is preparing its arguments, so the function must
        // cope with being nested.
        std::string ToString() const { return SafeFormat("({0}, {1})", x, y); }
    };
    // Based on an 8-bit type to show that an enum prints its number and not the character with
    // that code.
    enum class Color : std::uint8_t { Red = 3 };
    const std::string owned = "owned";
    const std::string_view view = "view";
    const std::runtime_error error("boom");
    const std::optional<int> some = 5;
    const std::optional<int> none;
    // The exception contributes its what() text.
    EXPECT_EQ(SafeFormat("{0} {1} {2} {3}", owned, view, error, Point { 1, 2 }), "owned view boom (1, 2)");
    EXPECT_EQ(SafeFormat("[{0}][{1}][{2}]", some, none, Color::Red), "[5][][3]");
    const char* nullText = nullptr;
    EXPECT_EQ(SafeFormat("[{0}]", nullText), "[]");
    EXPECT_EQ(SafeFormat("{0}", std::string("temporary")), "temporary");
    // Characters are written as UTF-8. 0xD800 is half of a surrogate pair and no character by
    // itself, so the replacement character U+FFFD takes its place.
    EXPECT_EQ(SafeFormat("{0}{1}{2}", u'\u00FC', U'\U0001F600', static_cast<char32_t>(0xD800)),
        "\u00FC\U0001F600\uFFFD");
}

TEST(SafeFormat, UsesTheCurrentCulture)
{
    const CoreTests::CultureScope scope(CoreTests::DotGroupingCulture());
    // The ',' and '.' inside a picture keep their meaning in the format and are replaced by the
    // culture's separators in the output: "#,##0.00" gives "1.234.567,89". Plain integers have no
    // separators to change.
    RunTable({
        { "{0:N2}", { 1234.5 }, "1.234,50" }, { "{0}", { 1.5 }, "1,5" }, { "{0}", { 1e20 }, "1E+20" },
        { "{0:F1}", { -2.25 }, "-2,3" }, { "{0:E2}", { 1234.5 }, "1,23E+003" },
        { "{0:P1}", { 0.125 }, "12,5%" }, { "{0:C}", { -1234.5 }, "-1.234,50 \u20AC" },
        { "{0:#,##0.00}", { 1234567.891 }, "1.234.567,89" },
        { "{0:N0}", { std::numeric_limits<std::uint64_t>::max() }, "18.446.744.073.709.551.615" },
        { "{0} {1}", { 1234, "1.5" }, "1234 1.5" }, // plain integers and texts are untouched
    });
}

TEST(SafeFormat, CultureWithSecondaryGroupsAndOwnSigns)
{
    const CoreTests::CultureScope scope(CoreTests::OddCulture());
    RunTable({
        { "{0:N0}", { 123456789 }, "12\u202F34\u202F56\u202F789" },
        { "{0:N}", { -1234.56 }, "1\u202F234.6\u2212" },
        { "{0}", { -5 }, "\u22125" },
        { "{0:D3}", { -5 }, "\u2212005" },
        { "{0:E1}", { 0.05 }, "5.0E\u2212002" },
        { "{0,6:N0}", { 12345 }, "12\u202F345" }, // the narrow space counts as one character
        { "{0,7:N0}", { 12345 }, " 12\u202F345" },
    });
}

TEST(SafeFormat, ExplicitCultureOverridesTheCurrentOne)
{
    const auto dot = CoreTests::DotGroupingCulture();
    // The passed culture applies to placeholders without a format too, so 0.5 becomes "0,5".
    EXPECT_EQ(SafeFormat(*dot, "{0:N2} {1}", 1234.5, 0.5), "1.234,50 0,5");
    EXPECT_EQ(SafeFormat(*dot, "{0}"), "{0}");
    // The same arguments are formatted twice below; they hold the number and not a text, so the
    // culture is chosen at each call.
    const FormatArg args[] = { 1234.5 };
    EXPECT_EQ(SafeFormat(*dot, "{0:N1}", args), "1.234,5");
    EXPECT_EQ(SafeFormat("{0:N1}", args), "1,234.5"); // the current culture is still the invariant one
}
