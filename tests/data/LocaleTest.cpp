/*
 * Pins down the locale enumeration and the plural rules against tables written out by hand. One
 * table ties every locale to its number, name, culture name and rule, and is walked in step with
 * ALL_LOCALES, so order matters as well as content. The other tests cover near-miss names, numbers
 * outside the enumeration, and the form index that PluralIndex gives for chosen counts.
 */
#include "framework/core/EnumUtils.h"
#include "framework/data/Locale.h"

#include <gtest/gtest.h>

#include <string>

using Basalt::Locale;
using Basalt::PluralRule;

namespace {

TEST(Locale, EveryLocaleHasItsValueNameCultureAndRule)
{
    struct Row {
        Locale locale;
        int value;
        const char* name;
        const char* culture;
        PluralRule rule;
    };
    // Rows stand in the order of ALL_LOCALES, because the loop compares both by the same index. A
    // new locale needs a row at the matching position.
    const Row rows[] = {
        { Locale::zhCN, 0, "zhCN", "zh-CN", PluralRule::A },
        { Locale::zhTW, 1, "zhTW", "zh-TW", PluralRule::A },
        { Locale::enUS, 2, "enUS", "en-US", PluralRule::B },
        { Locale::enGB, 3, "enGB", "en-GB", PluralRule::B },
        { Locale::frFR, 4, "frFR", "fr-FR", PluralRule::A },
        { Locale::deDE, 5, "deDE", "de-DE", PluralRule::B },
        { Locale::koKR, 6, "koKR", "ko-KR", PluralRule::A },
        { Locale::esES, 7, "esES", "es-ES", PluralRule::B },
        { Locale::esMX, 8, "esMX", "es-MX", PluralRule::B },
        { Locale::ruRU, 9, "ruRU", "ru-RU", PluralRule::R },
        { Locale::itIT, 10, "itIT", "it-IT", PluralRule::B },
        { Locale::ptBR, 11, "ptBR", "pt-BR", PluralRule::B },
        { Locale::ptPT, 12, "ptPT", "pt-PT", PluralRule::B },
        { Locale::plPL, 13, "plPL", "pl-PL", PluralRule::P },
    };
    // Fatal on purpose: with fewer entries in ALL_LOCALES than rows, the loop below would index
    // past its end.
    ASSERT_EQ(std::size(rows), Basalt::ALL_LOCALES.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(Basalt::ALL_LOCALES[i], row.locale);
        EXPECT_EQ(static_cast<int>(row.locale), row.value);
        EXPECT_EQ(Basalt::LocaleName(row.locale), row.name);
        EXPECT_EQ(Basalt::EnumUtils::GetName(row.locale), row.name);
        EXPECT_EQ(Basalt::ParseLocaleName(row.name), row.locale);
        EXPECT_EQ(Basalt::LocaleCultureName(row.locale), row.culture);
        EXPECT_EQ(Basalt::PluralRuleOf(row.locale), row.rule) << row.name;
    }
}

TEST(Locale, NamesMatchExactly)
{
    // Near misses of "enUS": wrong case, the culture name, an underscore, stray spaces, a longer
    // and a shorter text, and nothing at all. None may be trimmed or folded into a match.
    for (const char* text : { "enus", "ENUS", "en-US", "en_US", " enUS", "enUS ", "enUSx", "en", "" })
        EXPECT_EQ(Basalt::ParseLocaleName(text), std::nullopt) << '"' << text << '"';
}

TEST(Locale, AValueOutsideTheEnumerationUsesRuleBAndHasNoName)
{
    // The valid numbers are 0 to 13, so -1 and 14 lie just outside either end.
    for (const int value : { -1, 14, 1000 }) {
        const auto locale = static_cast<Locale>(value);
        EXPECT_EQ(Basalt::PluralRuleOf(locale), PluralRule::B);
        EXPECT_EQ(Basalt::LocaleName(locale), "");
        EXPECT_EQ(Basalt::LocaleCultureName(locale), "");
    }
}

TEST(Locale, PluralIndexOverATableOfNumbers)
{
    struct Row {
        int64_t n;
        int a, b, r, p;
    };
    // The last digit alone doesn't decide: 22 gives R index 1 but 12 gives 2, and 112 follows 12.
    // R and P part at 21 and 101, where R returns to form 0 while P stays at 2.
    const Row rows[] = {
        // n      A  B  R  P
        { 0, 0, 1, 2, 2 },
        { 1, 0, 0, 0, 0 },
        { 2, 1, 1, 1, 1 },
        { 5, 1, 1, 2, 2 },
        { 11, 1, 1, 2, 2 },
        { 12, 1, 1, 2, 2 },
        { 21, 1, 1, 0, 2 },
        { 22, 1, 1, 1, 1 },
        { 25, 1, 1, 2, 2 },
        { 101, 1, 1, 0, 2 },
        { 111, 1, 1, 2, 2 },
        { 1000, 1, 1, 2, 2 },
        { 14, 1, 1, 2, 2 },
        { 104, 1, 1, 1, 1 },
        { 112, 1, 1, 2, 2 },
        // Signed remainders: negative numbers take the "other" forms of R and P.
        { -1, 0, 1, 2, 2 },
        { -2, 0, 1, 2, 2 },
        { -21, 0, 1, 2, 2 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Basalt::PluralIndex(PluralRule::A, row.n), row.a) << "A " << row.n;
        EXPECT_EQ(Basalt::PluralIndex(PluralRule::B, row.n), row.b) << "B " << row.n;
        EXPECT_EQ(Basalt::PluralIndex(PluralRule::R, row.n), row.r) << "R " << row.n;
        EXPECT_EQ(Basalt::PluralIndex(PluralRule::P, row.n), row.p) << "P " << row.n;
    }
}

} // namespace
