#pragma once

// GameStrings: localized texts by tag, with composite placeholders and plural rules.
//
//   Basalt::GameStrings::LoadCategory("UPDATE");          // Strings/{locale}/UPDATE.txt
//   Basalt::GameStrings::Get("UPDATE_BTN_RETRY")           -> "Retry"
//   Basalt::GameStrings::Format("UPDATE_GET_VERSION_ERROR1", 503)
//        -> "The update server answered with error 503. Please try again later."
//   Basalt::GameStrings::Get("NO_SUCH_TAG")                -> "NO_SUCH_TAG"
//
// Categories. Each category is one string file in the current language (GameStringTable.h),
// loaded by LoadCategory and kept until UnloadCategory or the next reset of the application
// (OnReset, subscribed to ApplicationMgr::Resetting at start-up, see Localization.h), which
// drops every category and loads "GLOBAL" again. A category keeps the language it was loaded
// in. Look-ups search the categories in load order; the first that has the tag (exactly) wins.
// In internal builds (ApplicationMgr::IsInternal) a tag that a newly loaded category shares with
// one already loaded is reported.
//
// Look-ups never fail: a tag no category has gives the tag itself, so untranslated texts show.
// Get applies the plural rules to the text; Format first fills "{0}", "{1}" ... (SafeFormat.h, in
// the current culture), then applies the plural rules; FormatPlurals also hands numbers to the
// rules. A missing tag is returned as it is, without formatting.
//
// Plural rules. "|4" followed by a parenthesised, comma-separated list of forms is replaced by
// the form the current language's plural rule (Locale.h) picks for a number:
//   "You have 3 |4(card,cards)"  enUS -> "You have 3 cards"
//   "{0} |4(файл,файла,файлов)"  ruRU, Format with 22 -> "22 файла"
//   "Won 1 |4(game,games) in 5 |4(day,days)"  -> "Won 1 game in 5 days"
// The number is the first number (NUMBER_PATTERN: digits, possibly grouped with commas,
// "1,000") in the rule's first form, else the last number in the text between the previous rule
// and this one; a rule that finds neither reuses the number of the rule before it. A caller's
// PluralNumber for a rule (m_index counts rules from 0) overrides both; unless
// m_useForOnlyThisIndex is set, later rules that find no number of their own reuse it as well.
// Commas inside a number do not separate forms ("(1,000 coins,coin)" has two forms), and
// blanks around each form are trimmed. Numbers are read with ',' as the group separator in
// every culture, since that is what the pattern matches; a number too large for 64 bits keeps
// its last digits for the rule (which only looks at n > 1, n == 0, n == 1 and n % 100).
//
// A rule that cannot be applied stays in the text as written, with a warning on the GameString
// logger (index is the marker's byte position, rule the count of markers from 1):
//   "ParseLanguageRuleArgs() - failed to parse '(' for rule at index {index} in string {text}"
//   "ParseLanguageRuleArgs() - failed to parse ')' for rule at index {index} in string {text}"
//   "ParseLanguageRule4() - failed to parse a number in substring \"{lead-in}\" (indexes
//       {start}-{length}) for rule {rule} in string \"{text}\""
//   "ParseLanguageRule4() - not enough arguments for rule {rule} in string \"{text}\""
// A "|4" inside the forms of a rule that was applied is part of that rule's text, not a rule.
//
// Loading problems, on the GameString logger:
//   "LoadCategory() - {cat} is already loaded"        Warning, LoadCategory gives false
//   "LoadCategory() - {cat} failed to load"           Error, not registered, may be tried again
//   "CheckConflicts() - Tag {tag} is used in {new cat} and {other cat}. All tags must be unique."
//                                                     Warning, internal builds; still registered
//   "UnloadCategory() - {cat} was never loaded"       Warning, UnloadCategory gives false
//
// Main thread only.

#include "framework/core/SafeFormat.h"
#include "framework/data/GameStringTable.h"
#include "framework/data/Locale.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace Basalt {

// A caller's number for one plural rule of a text.
struct PluralNumber {
    int32_t m_index = 0; // which rule, counted from 0
    int32_t m_number = 0;
    bool m_useForOnlyThisIndex = false; // else later rules without a number of their own use it too
};

class GameStrings final {
public:
    GameStrings() = delete;

    static constexpr std::string_view UnknownName = "UNKNOWN";
    static constexpr std::string_view GlobalName = "GLOBAL";
    static constexpr std::string_view NUMBER_PATTERN = "(?:[0-9]+,)*[0-9]+";
    static constexpr char LANGUAGE_RULE_ARG_DELIMITERS = ',';

    // --- Categories ----------------------------------------------------------------------------
    static bool LoadCategory(std::string_view cat);
    // Registered and at least one entry read.
    static bool IsCategoryLoaded(std::string_view cat);
    static bool UnloadCategory(std::string_view cat);
    // Every category dropped, then "GLOBAL" loaded.
    static void OnReset();

    // --- Texts ---------------------------------------------------------------------------------
    static bool HasKey(std::string_view key);
    static std::string Get(std::string_view key);

    template <Formattable... A> static std::string Format(std::string_view key, const A&... args)
    {
        return FormatPlurals(key, std::span<const PluralNumber>(), args...);
    }

    template <Formattable... A>
    static std::string FormatPlurals(std::string_view key, std::span<const PluralNumber> numbers, const A&... args)
    {
        const std::string* text = Find(key);
        if (text == nullptr)
            return std::string(key);
        if constexpr (sizeof...(A) == 0)
            return ParseLanguageRules(*text, numbers);
        else
            return ApplyRules(SafeFormat(*text, args...), numbers);
    }
    template <Formattable... A>
    static std::string FormatPlurals(std::string_view key, std::initializer_list<PluralNumber> numbers, const A&... args)
    {
        return FormatPlurals(key, std::span<const PluralNumber>(numbers.begin(), numbers.size()), args...);
    }

    // --- Plural rules on any text --------------------------------------------------------------
    static std::string ParseLanguageRules(std::string_view text);
    static std::string ParseLanguageRules(std::string_view text, std::span<const PluralNumber> numbers);
    // With the given rule instead of the current locale's.
    static std::string ParseLanguageRules(std::string_view text, std::span<const PluralNumber> numbers, PluralRule rule);

    // "Strings/{0}/{1}": the locale's name and the file name.
    static std::string GetAssetPath(Locale locale, std::string_view fileName);

    // Tests: every category dropped, nothing loaded.
    static void ResetForTests();

private:
    // The text of the tag in the first category that has it, or null.
    static const std::string* Find(std::string_view key);
    // The rules applied to a text the caller gives up (returned as it is when it has none).
    static std::string ApplyRules(std::string text, std::span<const PluralNumber> numbers);
};

} // namespace Basalt
