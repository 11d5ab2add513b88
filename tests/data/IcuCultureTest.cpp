/*
 * Builds cultures by name with IcuCulture::Create and compares what SafeFormat writes with exact
 * UTF-8 texts, down to the kind of space used. Known names must give their country's separators,
 * symbols and patterns, while unusable names must still give a working culture with invariant
 * conventions. Most tests hand the culture to SafeFormat directly. The last one installs it as the
 * current culture, formats without naming one, and then sets null so that the default is back for
 * whatever runs next.
 */
#include "framework/core/Culture.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/IcuCulture.h"
#include "framework/data/Locale.h"
#include "platform/Console.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// U+00A0 no-break space, U+202F narrow no-break space: what the locale database writes.
#define NBSP "\u00A0"
// Both macros are string literals, so the compiler joins them to their neighbours: "1" NNBSP
// "234,50" is one text.
#define NNBSP "\u202F"

TEST(IcuCulture, NumbersOfTheFourteenCultures)
{
    struct Row {
        const char* culture;
        const char* n2; // {0:N2} of 1234.5
        const char* n0; // {0:N0} of -1234567
        const char* p1; // {0:P1} of 0.256
        const char* c; // {0:C} of 1234.5
    };
    // Rows stand in the order of ALL_LOCALES, because the loop pairs them by index. The won is
    // shown without decimals, so 1234.5 becomes 1,235; rounding halves to even would give 1,234.
    // Four-digit whole parts are grouped in every row.
    const Row rows[] = {
        { "zh-CN", "1,234.50", "-1,234,567", "25.6%", "\u00A51,234.50" },
        { "zh-TW", "1,234.50", "-1,234,567", "25.6%", "$1,234.50" },
        { "en-US", "1,234.50", "-1,234,567", "25.6%", "$1,234.50" },
        { "en-GB", "1,234.50", "-1,234,567", "25.6%", "\u00A31,234.50" },
        { "fr-FR", "1" NNBSP "234,50", "-1" NNBSP "234" NNBSP "567", "25,6" NBSP "%", "1" NNBSP "234,50" NBSP "\u20AC" },
        { "de-DE", "1.234,50", "-1.234.567", "25,6" NBSP "%", "1.234,50" NBSP "\u20AC" },
        { "ko-KR", "1,234.50", "-1,234,567", "25.6%", "\u20A91,235" },
        { "es-ES", "1.234,50", "-1.234.567", "25,6" NBSP "%", "1.234,50" NBSP "\u20AC" },
        { "es-MX", "1,234.50", "-1,234,567", "25.6%", "$1,234.50" },
        { "ru-RU", "1" NBSP "234,50", "-1" NBSP "234" NBSP "567", "25,6" NBSP "%", "1" NBSP "234,50" NBSP "\u20BD" },
        { "it-IT", "1.234,50", "-1.234.567", "25,6%", "1.234,50" NBSP "\u20AC" },
        { "pt-BR", "1.234,50", "-1.234.567", "25,6%", "R$" NBSP "1.234,50" },
        { "pt-PT", "1" NBSP "234,50", "-1" NBSP "234" NBSP "567", "25,6%", "1" NBSP "234,50" NBSP "\u20AC" },
        { "pl-PL", "1" NBSP "234,50", "-1" NBSP "234" NBSP "567", "25,6%", "1" NBSP "234,50" NBSP "z\u0142" },
    };
    // An ASSERT, because the loop indexes ALL_LOCALES by row number and must not run past its end.
    ASSERT_EQ(std::size(rows), Basalt::ALL_LOCALES.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // Stops at the first misplaced row, so that later mismatches are not blamed on the wrong
        // culture.
        ASSERT_EQ(Basalt::LocaleCultureName(Basalt::ALL_LOCALES[i]), row.culture);
        const auto culture = Basalt::IcuCulture::Create(row.culture);
        EXPECT_EQ(culture->Name(), row.culture);
        EXPECT_EQ(Basalt::SafeFormat(*culture, "{0:N2}", 1234.5), row.n2) << row.culture;
        EXPECT_EQ(Basalt::SafeFormat(*culture, "{0:N0}", -1234567), row.n0) << row.culture;
        // P scales by 100 before rounding: 0.256 becomes 25.6.
        EXPECT_EQ(Basalt::SafeFormat(*culture, "{0:P1}", 0.256), row.p1) << row.culture;
        EXPECT_EQ(Basalt::SafeFormat(*culture, "{0:C}", 1234.5), row.c) << row.culture;
    }
}

TEST(IcuCulture, NegativePatternsSymbolsAndSpecialValues)
{
    const auto us = Basalt::IcuCulture::Create("en-US");
    const auto de = Basalt::IcuCulture::Create("de-DE");
    // The minus sign leads in both cultures, but en-US puts it before the currency symbol and
    // de-DE puts the symbol after the number.
    EXPECT_EQ(Basalt::SafeFormat(*us, "{0:C}", -5), "-$5.00");
    EXPECT_EQ(Basalt::SafeFormat(*de, "{0:C}", -5), "-5,00" NBSP "\u20AC");
    EXPECT_EQ(Basalt::SafeFormat(*de, "{0:P0}", -0.5), "-50" NBSP "%");
    EXPECT_EQ(Basalt::SafeFormat(*us, "{0:N2}", std::numeric_limits<double>::infinity()), "\u221E");
    EXPECT_EQ(Basalt::SafeFormat(*us, "{0:N2}", -std::numeric_limits<double>::infinity()), "-\u221E");
    EXPECT_EQ(Basalt::SafeFormat(*us, "{0:N2}", std::numeric_limits<double>::quiet_NaN()), "NaN");
    // Pictures use the culture's separators too.
    EXPECT_EQ(Basalt::SafeFormat(*de, "{0:#,##0.0}", 1234567.25), "1.234.567,3");
    // The underscore form names the same culture.
    EXPECT_EQ(Basalt::SafeFormat(*Basalt::IcuCulture::Create("de_DE"), "{0:N2}", 1234.5), "1.234,50");
}

TEST(IcuCulture, AnUnknownLanguageGetsTheInvariantConventions)
{
    // The database itself would answer with bare last-resort data: no grouping, "INF".
    for (const char* name : { "xx-YY", "qq" }) {
        const auto unknown = Basalt::IcuCulture::Create(name);
        // The name stays as requested even though the conventions are the invariant ones.
        EXPECT_EQ(unknown->Name(), name);
        EXPECT_EQ(Basalt::SafeFormat(*unknown, "{0:N2}", 1234.5), "1,234.50");
        EXPECT_EQ(Basalt::SafeFormat(*unknown, "{0:P0}", 0.5), "50 %");
        EXPECT_EQ(Basalt::SafeFormat(*unknown, "{0:N0}", std::numeric_limits<double>::infinity()), "Infinity");
    }
}

TEST(IcuCulture, ANameTheDatabaseCannotReadIsReportedAndGetsTheInvariantConventions)
{
    // Emptied first, so that a match below can only come from the Create call that follows.
    Platform::Console::ClearRecent();
    const auto broken = Basalt::IcuCulture::Create("not a culture!");
    EXPECT_EQ(broken->Name(), "not a culture!");
    EXPECT_EQ(Basalt::SafeFormat(*broken, "{0:N2}", 1234.5), "1,234.50");
    bool reported = false;
    // One matching entry is enough, and only the text up to the colon is compared; the reason
    // after it is left open.
    for (const auto& m : Platform::Console::Recent())
        reported |= m.message.starts_with("[System] IcuCulture.Create() - No number conventions for \"not a culture!\": ");
    EXPECT_TRUE(reported);
}

TEST(IcuCulture, ACultureIsAnOrdinaryCurrentCulture)
{
    Basalt::Culture::SetCurrent(Basalt::IcuCulture::Create("ru-RU"));
    EXPECT_EQ(Basalt::SafeFormat("{0:N2}", 1234.5), "1" NBSP "234,50");
    // Null selects the default culture again, which the next line confirms by its comma and point.
    Basalt::Culture::SetCurrent(nullptr);
    EXPECT_EQ(Basalt::SafeFormat("{0:N2}", 1234.5), "1,234.50");
}

} // namespace
