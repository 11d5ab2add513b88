#pragma once

// Locale: the fourteen languages of the game, their culture names and their plural rules.
//
//   Basalt::Locale locale = Basalt::Locale::ruRU;
//   Basalt::LocaleName(locale)                      -> "ruRU"  (string files live in Strings/ruRU/)
//   Basalt::ParseLocaleName("ruRU")                 -> Locale::ruRU; "rurU", "ru-RU", "" -> none
//   Basalt::LocaleCultureName(locale)               -> "ru-RU"
//   Basalt::PluralIndex(Basalt::PluralRuleOf(locale), 22) -> 1  (the second of three forms)
//
// Names are exact and case-sensitive: they are folder names and XML element names. The culture
// name is the locale name's first two letters, "-", and the next two in upper case.
//
// Plural rules choose which form of a word a number takes (index = position in a rule's list of
// forms, from 0; remainders as in signed integer arithmetic, so negative numbers of the R and P
// rules take the "other" form):
//   A  (Chinese, French, Korean)   1 when n > 1, else 0: 0 and 1 share the first form
//   B  (English and most others)   0 when n == 1, else 1
//   R  (Russian)                   2 when n % 100 is 11..14; else 0 when n % 10 == 1;
//                                  else 1 when n % 10 is 2..4; else 2
//   P  (Polish)                    2 when n == 0; 0 when n == 1; 2 when n % 100 is 11..14;
//                                  1 when n % 10 is 2..4; else 2
// A value outside the enumeration (a number cast to Locale) uses rule B.
//
// Enumeration names for EnumUtils (GetName, TryGetEnum, Parse) are declared below.

#include "framework/core/EnumUtils.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Basalt {

enum class Locale : int32_t {
    zhCN = 0,
    zhTW = 1,
    enUS = 2,
    enGB = 3,
    frFR = 4,
    deDE = 5,
    koKR = 6,
    esES = 7,
    esMX = 8,
    ruRU = 9,
    itIT = 10,
    ptBR = 11,
    ptPT = 12,
    plPL = 13,
};

enum class PluralRule : int32_t { A = 0, B = 1, R = 2, P = 3 };

// Every locale, in enumeration order.
inline constexpr std::array<Locale, 14> ALL_LOCALES = {
    Locale::zhCN, Locale::zhTW, Locale::enUS, Locale::enGB, Locale::frFR, Locale::deDE, Locale::koKR,
    Locale::esES, Locale::esMX, Locale::ruRU, Locale::itIT, Locale::ptBR, Locale::ptPT, Locale::plPL,
};

// The locale's name ("enUS"); the empty text for a value outside the enumeration.
std::string_view LocaleName(Locale locale);
// The locale named exactly so, or none.
std::optional<Locale> ParseLocaleName(std::string_view name);
// "en-US"; the empty text for a value outside the enumeration.
std::string LocaleCultureName(Locale locale);

PluralRule PluralRuleOf(Locale locale);
// Which form (from 0) the number takes under the rule.
int PluralIndex(PluralRule rule, int64_t number);

} // namespace Basalt

template <> struct Basalt::EnumInfo<Basalt::Locale> {
    static constexpr std::string_view FULL_NAME = "Basalt.Locale";
    static constexpr std::pair<std::string_view, Basalt::Locale> VALUES[] = {
        { "zhCN", Basalt::Locale::zhCN },
        { "zhTW", Basalt::Locale::zhTW },
        { "enUS", Basalt::Locale::enUS },
        { "enGB", Basalt::Locale::enGB },
        { "frFR", Basalt::Locale::frFR },
        { "deDE", Basalt::Locale::deDE },
        { "koKR", Basalt::Locale::koKR },
        { "esES", Basalt::Locale::esES },
        { "esMX", Basalt::Locale::esMX },
        { "ruRU", Basalt::Locale::ruRU },
        { "itIT", Basalt::Locale::itIT },
        { "ptBR", Basalt::Locale::ptBR },
        { "ptPT", Basalt::Locale::ptPT },
        { "plPL", Basalt::Locale::plPL },
    };
};

template <> struct Basalt::EnumInfo<Basalt::PluralRule> {
    static constexpr std::string_view FULL_NAME = "Basalt.PluralRule";
    static constexpr std::pair<std::string_view, Basalt::PluralRule> VALUES[] = {
        { "A", Basalt::PluralRule::A },
        { "B", Basalt::PluralRule::B },
        { "R", Basalt::PluralRule::R },
        { "P", Basalt::PluralRule::P },
    };
};
