/*
 * Maps each locale to its name and plural rule through one constant table, and picks plural forms
 * by arithmetic on the number. Look-ups by locale go through RowOf, whose null result for a value
 * outside the table becomes an empty name or rule B.
 */
#include "framework/data/Locale.h"

#include <cstddef>

namespace Basalt {

namespace {

struct LocaleRow {
    std::string_view name;
    PluralRule rule;
};

// Indexed by the enumeration value.
constexpr LocaleRow LOCALE_ROWS[] = {
    { "zhCN", PluralRule::A },
    { "zhTW", PluralRule::A },
    { "enUS", PluralRule::B },
    { "enGB", PluralRule::B },
    { "frFR", PluralRule::A },
    { "deDE", PluralRule::B },
    { "koKR", PluralRule::A },
    { "esES", PluralRule::B },
    { "esMX", PluralRule::B },
    { "ruRU", PluralRule::R },
    { "itIT", PluralRule::B },
    { "ptBR", PluralRule::B },
    { "ptPT", PluralRule::B },
    { "plPL", PluralRule::P },
};
// This catches a missing or extra row but not a swapped one, so rows must be kept in enumeration
// order by hand.
static_assert(std::size(LOCALE_ROWS) == ALL_LOCALES.size());

const LocaleRow* RowOf(Locale locale)
{
    // Going through uint32_t turns a negative value into a huge index (-1 becomes 4294967295), so
    // one upper-bound test rejects both ends.
    const auto index = static_cast<std::size_t>(static_cast<uint32_t>(locale));
    return index < std::size(LOCALE_ROWS) ? &LOCALE_ROWS[index] : nullptr;
}

char ToUpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string_view LocaleName(Locale locale)
{
    const LocaleRow* row = RowOf(locale);
    return row != nullptr ? row->name : std::string_view();
}

std::optional<Locale> ParseLocaleName(std::string_view name)
{
    for (const Locale locale : ALL_LOCALES)
        if (LOCALE_ROWS[static_cast<std::size_t>(locale)].name == name)
            return locale;
    return std::nullopt;
}

std::string LocaleCultureName(Locale locale)
{
    const std::string_view name = LocaleName(locale);
    // Covers the empty name of an unknown locale, and keeps the reads of name[2] and name[3] in
    // range.
    if (name.size() < 4)
        return std::string();
    std::string culture;
    culture.reserve(5);
    culture.append(name.substr(0, 2));
    culture += '-';
    culture += ToUpperAscii(name[2]);
    culture += ToUpperAscii(name[3]);
    return culture;
}

PluralRule PluralRuleOf(Locale locale)
{
    const LocaleRow* row = RowOf(locale);
    return row != nullptr ? row->rule : PluralRule::B;
}

int PluralIndex(PluralRule rule, int64_t n)
{
    const int64_t mod10 = n % 10;
    const int64_t mod100 = n % 100;
    // Tested before the last digit in rules R and P: 12 ends in 2 but takes form 2, while 22 takes
    // form 1.
    const bool teen = mod100 >= 11 && mod100 <= 14;
    switch (rule) {
    case PluralRule::A:
        return n > 1 ? 1 : 0;
    case PluralRule::R:
        if (teen)
            return 2;
        if (mod10 == 1)
            return 0;
        return mod10 >= 2 && mod10 <= 4 ? 1 : 2;
    case PluralRule::P:
        if (n == 0)
            return 2;
        if (n == 1)
            return 0;
        if (teen)
            return 2;
        // Unlike rule R, a last digit of 1 gets no special case here: 21 gives 2 under P but 0
        // under R.
        return mod10 >= 2 && mod10 <= 4 ? 1 : 2;
    case PluralRule::B:
        break;
    }
    // Also reached by a rule value outside the enumeration, which matches no case.
    return n == 1 ? 0 : 1;
}

} // namespace Basalt
