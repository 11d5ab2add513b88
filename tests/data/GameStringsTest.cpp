/*
 * Checks localized texts from the file on disk to the finished sentence. The tests write
 * tab-separated string files into a temporary folder, load them as categories or as single tables,
 * and compare the looked-up, formatted and pluralized texts. Complaints are checked as well: the
 * logger prints to the console, and a helper hands over and clears what was printed, so its calls
 * split the output into stretches. Locale, loaded categories and build mode are static state
 * shared between tests, which is why the fixture resets them at both ends. The locale has to be
 * set before a category is loaded, since it picks the file.
 */
#include "framework/config/Vars.h"
#include "framework/app/ApplicationMgr.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/GameStringTable.h"
#include "framework/data/GameStrings.h"
#include "framework/data/Localization.h"
#include "diagnostics/LogFixture.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using Basalt::Locale;
using Basalt::Localization;
using Basalt::PluralNumber;
using Basalt::PluralRule;

namespace {

// One console line of the GameString logger without its prefix. The defaulted comparison lets
// whole vectors of expected lines be compared in one go, which checks number, order and type
// together.
struct Printed {
    Platform::LogType type;
    std::string text;
    bool operator==(const Printed&) const = default;
};

// GoogleTest finds this through argument-dependent look-up, so it has to stay in the namespace of
// Printed. Without it a failed comparison would dump raw bytes.
void PrintTo(const Printed& p, std::ostream* os)
{
    *os << "{" << static_cast<int>(p.type) << ", \"" << p.text << "\"}";
}

constexpr Platform::LogType WARNING = Platform::LogType::Warning;
constexpr Platform::LogType ERROR = Platform::LogType::Error;

// Game strings against real files: shipped copies in the temporary streaming-assets folder,
// downloaded copies in the update folder, and the GameString logger printing on the console.
class StringsFixture : public BasaltTests::LogFixture {
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        // TakePrinted reads the console, so the logger has to print there; otherwise the expected
        // warnings would not turn up.
        LoadConfig("[GameString]\nConsolePrinting = on\n");
        // Categories and locale are static and outlive the fixture object. A category left over
        // from another test would make LoadCategory refuse the same name here.
        Basalt::GameStrings::ResetForTests();
        Localization::ResetForTests();
        Platform::Preferences::Reload();
        SetInternal(false);
    }

    void TearDown() override
    {
        Basalt::GameStrings::ResetForTests();
        Localization::ResetForTests();
        LogFixture::TearDown();
        Platform::Application::ResetForTests();
        Platform::Preferences::Reload();
        // Same order as in SetInternal: the variables are refreshed first, then the mode derived
        // from them is dropped.
        Basalt::Vars::RefreshVars();
        Basalt::ApplicationMgr::ResetModeForTests();
    }

    // Switches the build mode through the config file, as a real client would read it. The file is
    // written first, then the variables are read again, and last the remembered mode is dropped so
    // that IsInternal works it out anew. A failed assertion in here ends this helper but not the
    // calling test.
    void SetInternal(bool internal)
    {
        m_dir.Write("streaming/client.config", internal ? "[Application]\nMode = Internal\n" : "[Application]\nMode = Public\n");
        Basalt::Vars::RefreshVars();
        Basalt::ApplicationMgr::ResetModeForTests();
        ASSERT_EQ(Basalt::ApplicationMgr::IsInternal(), internal);
    }

    // A shipped string file, Strings/{locale}/{cat}.txt.
    void Ship(Locale locale, const std::string& cat, const std::string& content)
    {
        // GetAssetPath returns a path relative to the streaming folder, such as
        // Strings/zhCN/UI.txt, so the folder is put in front.
        m_dir.Write("streaming/" + Basalt::GameStrings::GetAssetPath(locale, cat + ".txt"), content);
    }
    std::string ShippedPath(Locale locale, const std::string& cat) const
    {
        return Basalt::GameStrings::GetAssetPath(locale, cat + ".txt");
    }

    // What the GameString logger printed since the last call, in order.
    static std::vector<Printed> TakePrinted()
    {
        std::vector<Printed> found;
        const std::string prefix = "[GameString] ";
        for (const auto& m : Platform::Console::Recent())
            if (m.message.starts_with(prefix))
                found.push_back({ m.type, m.message.substr(prefix.size()) });
        // Clears the whole console record, lines of other loggers included, so the next call
        // reports just what came after this one.
        Platform::Console::ClearRecent();
        return found;
    }
};

// ---- Plural rules -------------------------------------------------------------------------------

class GameStrings : public StringsFixture { };

struct RuleCase {
    Locale locale;
    const char* text;
    const char* expected;
};

TEST_F(GameStrings, ParseLanguageRulesPicksTheLocalesForm)
{
    // The expected forms follow the number, not its last digit alone. In Russian 21 counts like 1
    // and 22 like 3, but 11 takes the third form. In Polish the first form is for 1 itself, and 12
    // differs from 22. French treats 0 like 1, English does not. The marker and its parentheses
    // vanish from the result, while the lead-in with the number stays.
    const RuleCase cases[] = {
        { Locale::enUS, "You drew 1 |4(card,cards).", "You drew 1 card." },
        { Locale::enUS, "You drew 3 |4(card,cards).", "You drew 3 cards." },
        { Locale::enUS, "You drew 0 |4(card,cards).", "You drew 0 cards." },
        { Locale::ruRU, "1 |4(карта,карты,карт)", "1 карта" },
        { Locale::ruRU, "3 |4(карта,карты,карт)", "3 карты" },
        { Locale::ruRU, "5 |4(карта,карты,карт)", "5 карт" },
        { Locale::ruRU, "11 |4(карта,карты,карт)", "11 карт" },
        { Locale::ruRU, "21 |4(карта,карты,карт)", "21 карта" },
        { Locale::ruRU, "22 |4(карта,карты,карт)", "22 карты" },
        { Locale::frFR, "0 |4(carte,cartes)", "0 carte" },
        { Locale::frFR, "1 |4(carte,cartes)", "1 carte" },
        { Locale::frFR, "2 |4(carte,cartes)", "2 cartes" },
        { Locale::plPL, "0 |4(karta,karty,kart)", "0 kart" },
        { Locale::plPL, "1 |4(karta,karty,kart)", "1 karta" },
        { Locale::plPL, "2 |4(karta,karty,kart)", "2 karty" },
        { Locale::plPL, "4 |4(karta,karty,kart)", "4 karty" },
        { Locale::plPL, "12 |4(karta,karty,kart)", "12 kart" },
        { Locale::plPL, "22 |4(karta,karty,kart)", "22 karty" },
        // The number may stand in the first form instead of the lead-in.
        { Locale::enUS, "Reward: |4(1 gem,{0} gems)", "Reward: 1 gem" },
        // Blanks around forms are trimmed; a text without a marker stands as it is.
        { Locale::enUS, "2 |4( card , cards )!", "2 cards!" },
        { Locale::enUS, "2 cards, no rules (really)", "2 cards, no rules (really)" },
        // Two rules, each with its own number; the second rule's lead-in starts after the first.
        { Locale::enUS, "1 |4(win,wins) in 7 |4(day,days)", "1 win in 7 days" },
        // A second rule without a number of its own reuses the first rule's number.
        { Locale::enUS, "3 |4(apple,apples) and |4(its pear,their pears)", "3 apples and their pears" },
    };
    for (const RuleCase& c : cases) {
        // ParseLanguageRules takes the plural rule from the current locale, so the locale is
        // switched for each row.
        Localization::SetLocale(c.locale);
        EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules(c.text), c.expected) << c.text;
    }
    // Looked at once after the loop: a warning from any of the rows would show up here.
    EXPECT_TRUE(TakePrinted().empty());
}

TEST_F(GameStrings, CommasInsideGroupedNumbersNeitherSplitFormsNorNumbers)
{
    Localization::SetLocale(Locale::enUS);
    // Split at every comma the forms would be "1", "000 coin", "1", "000 coins" and 1 would pick "000 coin".
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("Price: |4(1,000 coin,1,000 coins)"), "Price: 1,000 coins");
    // Read only up to the comma the number would be 1 and give "ship".
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("You own 1,000 |4(ship,ships)"), "You own 1,000 ships");
    // "1,2" is not grouped in threes. Stopping at the 1 would pick "a", so the digit after the
    // comma has to count.
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("1,2 |4(a,b)"), "1,2 b");
    // The comma is the group separator of the pattern in every culture: in German, where ',' is
    // the decimal separator, a lenient culture-aware read would see 1,000 as one.
    Localization::SetLocale(Locale::deDE);
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("1,000 |4(Karte,Karten)"), "1,000 Karten");
}

TEST_F(GameStrings, NumbersBeyondSixtyFourBitsKeepWhatTheRulesLookAt)
{
    // Most of these exceed 64 bits, yet the choice needs just the last two digits and whether the
    // number is exactly 1. The Russian number ending in 21 takes the first form, the one ending in
    // 12 the third. Keeping the last digits alone would not do: the English number ending in 01 is
    // not one and needs "coins". Leading zeros add nothing, so the French one is singular.
    const RuleCase cases[] = {
        { Locale::enUS, "99999999999 |4(coin,coins)", "99999999999 coins" },
        { Locale::enUS, "100000000000000000000001 |4(coin,coins)", "100000000000000000000001 coins" },
        { Locale::ruRU, "100000000000000000000021 |4(монета,монеты,монет)", "100000000000000000000021 монета" },
        { Locale::ruRU, "100000000000000000000012 |4(монета,монеты,монет)", "100000000000000000000012 монет" },
        { Locale::plPL, "1000000000000000000000000 |4(moneta,monety,monet)", "1000000000000000000000000 monet" },
        { Locale::frFR, "000000000000000000000001 |4(pièce,pièces)", "000000000000000000000001 pièce" },
    };
    for (const RuleCase& c : cases) {
        Localization::SetLocale(c.locale);
        EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules(c.text), c.expected) << c.text;
    }
}

TEST_F(GameStrings, CallerNumbersApplyToTheirRuleAndOptionallyToLaterOnes)
{
    Localization::SetLocale(Locale::enUS);
    struct Case {
        const char* text;
        // Each entry gives the index of a rule counted from 0, the number to use, and whether it
        // applies to this index alone or also to later rules without a number.
        std::vector<PluralNumber> numbers;
        const char* expected;
    };
    const Case cases[] = {
        // Only-this-index: the second rule keeps its own number.
        { "|4(day,days) left, 1 |4(try,tries)", { { 0, 5, true } }, "days left, 1 try" },
        // The caller's number wins over the number in the text.
        { "1 |4(day,days)", { { 0, 5, true } }, "1 days" },
        // Not only-this-index: a later rule without a number uses it too.
        { "|4(day,days) and |4(try,tries)", { { 0, 1, false } }, "day and try" },
        // A number for the second rule only.
        { "2 |4(win,wins) and 2 |4(loss,losses)", { { 1, 1, true } }, "2 wins and 2 loss" },
        // An index no rule has changes nothing.
        { "2 |4(win,wins)", { { 4, 1, false } }, "2 wins" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules(c.text, c.numbers), c.expected) << c.text;
    // Numbers supplied by the caller count as found, so rules without digits in their lead-in
    // raise no warning, and neither does the unused index 4.
    EXPECT_TRUE(TakePrinted().empty());

    // Only-this-index leaves nothing behind for a later rule without a number: it stays as written.
    const std::vector<PluralNumber> once { { 0, 1, true } };
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("|4(day,days) and |4(try,tries)", once), "day and |4(try,tries)");
    // The two indexes in the message are start and length: "|4(day,days)" takes up 12 characters,
    // and " and " after it has 5. The message counts rules from 1, so "rule 2" is the rule a
    // caller addresses with index 1.
    EXPECT_EQ(TakePrinted(),
        (std::vector<Printed> { { WARNING,
            "ParseLanguageRule4() - failed to parse a number in substring \" and \" (indexes 12-5) for rule 2 in "
            "string \"|4(day,days) and |4(try,tries)\"" } }));
}

TEST_F(GameStrings, RulesThatCannotBeAppliedStayAsWrittenWithAWarning)
{
    Localization::SetLocale(Locale::enUS);
    struct Case {
        Locale locale;
        const char* text;
        const char* expected;
        const char* warning;
    };
    // Four ways to fail: no parenthesis right after the marker, no closing one, no number in
    // reach, and too few forms, as 5 needs the third Russian form and two are given. In the first
    // two messages the index is the position of the marker in the string, 2 after "3 ".
    const Case cases[] = {
        { Locale::enUS, "3 |4 cards", "3 |4 cards",
            "ParseLanguageRuleArgs() - failed to parse '(' for rule at index 2 in string 3 |4 cards" },
        { Locale::enUS, "3 |4(card,cards", "3 |4(card,cards",
            "ParseLanguageRuleArgs() - failed to parse ')' for rule at index 2 in string 3 |4(card,cards" },
        { Locale::enUS, "Some |4(card,cards)", "Some |4(card,cards)",
            "ParseLanguageRule4() - failed to parse a number in substring \"Some \" (indexes 0-5) for rule 1 in "
            "string \"Some |4(card,cards)\"" },
        { Locale::ruRU, "5 |4(карта,карты)", "5 |4(карта,карты)",
            "ParseLanguageRule4() - not enough arguments for rule 1 in string \"5 |4(карта,карты)\"" },
    };
    for (const Case& c : cases) {
        Localization::SetLocale(c.locale);
        EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules(c.text), c.expected);
        // Comparing the whole list also shows that each text is reported exactly once.
        EXPECT_EQ(TakePrinted(), (std::vector<Printed> { { WARNING, c.warning } })) << c.text;
    }

    // A skipped rule stays inside the next rule's lead-in, whose number it may supply.
    Localization::SetLocale(Locale::enUS);
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("|4 oops 2 |4(cat,cats)"), "|4 oops 2 cats");
    // The single warning belongs to the first marker, which has no parenthesis after it; the
    // second rule is applied.
    ASSERT_EQ(TakePrinted().size(), 1u);
}

TEST_F(GameStrings, AMarkerInsideAnAppliedRulesFormsIsText)
{
    Localization::SetLocale(Locale::enUS);
    // The second marker lies inside the first rule's parentheses, before where the next lead-in
    // would start; it is text of the form that was not chosen.
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("2 |4(one|4,two) and 1 |4(cat,cats)"), "2 two and 1 cat");
    // Had the inner marker been tried as a rule of its own, its missing parenthesis would have
    // been reported.
    EXPECT_TRUE(TakePrinted().empty());
}

TEST_F(GameStrings, ACallersRuleOfChoiceOverridesTheLocale)
{
    Localization::SetLocale(Locale::enUS);
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("22 |4(a,b,c)", {}, PluralRule::R), "22 b");
    // Under enUS 0 takes the second form, as in "0 cards", so "c" here and "a" in the next line
    // can only come from the rule passed in.
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("0 |4(a,b,c)", {}, PluralRule::P), "0 c");
    EXPECT_EQ(Basalt::GameStrings::ParseLanguageRules("0 |4(a,b)", {}, PluralRule::A), "0 a");
}

// ---- Look-ups -----------------------------------------------------------------------------------

TEST_F(GameStrings, AMissingKeyIsTheText)
{
    // No locale is set here: after Localization::ResetForTests the current one is zhCN, so the
    // file has to be shipped for zhCN. Many tests below rely on this.
    Ship(Locale::zhCN, "UI", "TAG\tTEXT\nHELLO\t你好\n");
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UI"));
    EXPECT_FALSE(Basalt::GameStrings::HasKey("NO_SUCH_TAG"));
    // A miss hands back the key, so the returned text does not reveal it; HasKey is the way to
    // ask.
    EXPECT_EQ(Basalt::GameStrings::Get("NO_SUCH_TAG"), "NO_SUCH_TAG");
    // Without formatting: the key's own placeholders stay.
    EXPECT_EQ(Basalt::GameStrings::Format("NO_SUCH_{0}", 7), "NO_SUCH_{0}");
    // The caller's plural numbers come between the key and the format arguments; a missing key
    // ignores both.
    EXPECT_EQ(Basalt::GameStrings::FormatPlurals("NO_SUCH_{0}", { { 0, 1, true } }, 7), "NO_SUCH_{0}");
    // Tags compare exactly.
    EXPECT_EQ(Basalt::GameStrings::Get("hello"), "hello");
    EXPECT_EQ(Basalt::GameStrings::Get("HELLO"), "你好");
}

TEST_F(GameStrings, FormatFillsPlaceholdersInTheCurrentCultureThenAppliesRules)
{
    Ship(Locale::enUS, "UI", "TAG\tTEXT\n"
                             "CARDS\tYou drew {0} |4(card,cards).\n"
                             "GOLD\t{0:N2} gold\n"
                             "DAYS\t|4(day,days) left\n"
                             "TWO\t{0} |4(win,wins) in {1} |4(day,days)!\n");
    // Has to come before LoadCategory, which reads the file of the locale that is current at that
    // moment.
    Localization::SetLocale(Locale::enUS);
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UI"));
    // Placeholders are filled first: the 1 has to stand in the text before the rule can find it in
    // its lead-in and choose "card".
    EXPECT_EQ(Basalt::GameStrings::Format("CARDS", 1), "You drew 1 card.");
    EXPECT_EQ(Basalt::GameStrings::Format("CARDS", 4), "You drew 4 cards.");
    EXPECT_EQ(Basalt::GameStrings::Format("GOLD", 1234.5), "1,234.50 gold");
    // The text holds no number at all, so the form comes from the caller's 1.
    EXPECT_EQ(Basalt::GameStrings::FormatPlurals("DAYS", { { 0, 1, true } }), "day left");
    EXPECT_EQ(Basalt::GameStrings::Format("TWO", 1, 7), "1 win in 7 days!");
    EXPECT_EQ(Basalt::GameStrings::Format("TWO", 12, 1), "12 wins in 1 day!");
    // The second rule (index 1) gets 2 from the caller and picks "days", although the argument
    // printed before it is 1.
    EXPECT_EQ(Basalt::GameStrings::FormatPlurals("TWO", { { 1, 2, true } }, 1, 1), "1 win in 1 days!");
    EXPECT_TRUE(TakePrinted().empty());
    // Get applies the rules without caller numbers; this rule has none to find and stays.
    EXPECT_EQ(Basalt::GameStrings::Get("DAYS"), "|4(day,days) left");
    EXPECT_EQ(TakePrinted().size(), 1u);

    // The culture follows the locale; the table keeps the language it was loaded in.
    Localization::SetLocale(Locale::deDE);
    // The category is not loaded again: the English text stays, while the same number now gets a
    // point for grouping and a decimal comma.
    EXPECT_EQ(Basalt::GameStrings::Format("GOLD", 1234.5), "1.234,50 gold");
}

TEST_F(GameStrings, CategoriesAreSearchedInLoadOrder)
{
    Ship(Locale::zhCN, "FIRST", "TAG\tTEXT\nSHARED\tfrom first\nONLY_FIRST\tone\n");
    Ship(Locale::zhCN, "SECOND", "TAG\tTEXT\nSHARED\tfrom second\nONLY_SECOND\ttwo\n");
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("FIRST"));
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("SECOND"));
    // The category loaded first wins; the later one does not overwrite it.
    EXPECT_EQ(Basalt::GameStrings::Get("SHARED"), "from first");
    EXPECT_EQ(Basalt::GameStrings::Get("ONLY_SECOND"), "two");
    ASSERT_TRUE(Basalt::GameStrings::UnloadCategory("FIRST"));
    // Both texts were kept apart, so removing the first category uncovers the one from the second.
    EXPECT_EQ(Basalt::GameStrings::Get("SHARED"), "from second");
    // A tag that only the removed category had is a miss again and comes back as its key.
    EXPECT_EQ(Basalt::GameStrings::Get("ONLY_FIRST"), "ONLY_FIRST");
}

// ---- Categories ---------------------------------------------------------------------------------

TEST_F(GameStrings, LoadingAndUnloadingReportMisuse)
{
    Ship(Locale::zhCN, "UI", "TAG\tTEXT\nA\ta\n");
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UI"));
    EXPECT_TRUE(Basalt::GameStrings::IsCategoryLoaded("UI"));
    // A second load is refused with false and a warning instead of reading the file again.
    EXPECT_FALSE(Basalt::GameStrings::LoadCategory("UI"));
    EXPECT_EQ(TakePrinted(), (std::vector<Printed> { { WARNING, "LoadCategory() - UI is already loaded" } }));

    EXPECT_TRUE(Basalt::GameStrings::UnloadCategory("UI"));
    EXPECT_FALSE(Basalt::GameStrings::IsCategoryLoaded("UI"));
    EXPECT_FALSE(Basalt::GameStrings::UnloadCategory("UI"));
    // The list holds one line for two calls: the successful unload is silent, the repeated one
    // warns.
    EXPECT_EQ(TakePrinted(), (std::vector<Printed> { { WARNING, "UnloadCategory() - UI was never loaded" } }));
}

TEST_F(GameStrings, ACategoryThatFailsIsNotRegisteredAndMayBeLoadedLater)
{
    // Nothing was shipped under this name, so the read fails. The three lines report it from the
    // inside out: the file, then the table, then the category.
    EXPECT_FALSE(Basalt::GameStrings::LoadCategory("LATER"));
    const std::vector<Printed> printed = TakePrinted();
    // Fatal on purpose, because the lines below index into the list.
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0].type, WARNING);
    // Only the beginning is compared; what follows "Exception: " is the text of the read error.
    EXPECT_TRUE(printed[0].text.starts_with("GameStringTable.LoadFile() - Failed to read \"Strings/zhCN/LATER.txt\".\n\nException: "))
        << printed[0].text;
    EXPECT_EQ(printed[1], (Printed { ERROR, "GameStringTable.Load() - There are no entries for cat LATER." }));
    EXPECT_EQ(printed[2], (Printed { ERROR, "LoadCategory() - LATER failed to load" }));
    EXPECT_FALSE(Basalt::GameStrings::IsCategoryLoaded("LATER"));

    Ship(Locale::zhCN, "LATER", "TAG\tTEXT\nK\tv\n");
    // This works because the failed attempt left no registration behind; otherwise the call would
    // be refused as already loaded.
    EXPECT_TRUE(Basalt::GameStrings::LoadCategory("LATER"));
    EXPECT_EQ(Basalt::GameStrings::Get("K"), "v");
}

TEST_F(GameStrings, AFileWithoutEntriesIsRegisteredButNotLoaded)
{
    Ship(Locale::zhCN, "EMPTY", "# nothing yet\nTAG\tTEXT\n");
    // A valid header is enough for the load to succeed, but without entries the category does not
    // count as loaded. The two answers therefore differ here.
    EXPECT_TRUE(Basalt::GameStrings::LoadCategory("EMPTY"));
    EXPECT_FALSE(Basalt::GameStrings::IsCategoryLoaded("EMPTY"));
    EXPECT_FALSE(Basalt::GameStrings::LoadCategory("EMPTY")); // registered all the same
}

TEST_F(GameStrings, SharedTagsAreReportedInInternalBuildsOnly)
{
    Ship(Locale::zhCN, "FIRST", "TAG\tTEXT\nSHARED\t1\nMINE\t1\n");
    Ship(Locale::zhCN, "SECOND", "TAG\tTEXT\nSHARED\t2\nOTHER\t2\n");
    for (const bool internal : { false, true }) {
        // Without the reset the second pass would find both categories registered and LoadCategory
        // would return false.
        Basalt::GameStrings::ResetForTests();
        SetInternal(internal);
        ASSERT_TRUE(Basalt::GameStrings::LoadCategory("FIRST"));
        ASSERT_TRUE(Basalt::GameStrings::LoadCategory("SECOND"));
        // The message names the category being loaded first and the one already holding the tag
        // second. MINE and OTHER occur in one file each and are not mentioned.
        const std::vector<Printed> expected = internal
            ? std::vector<Printed> { { WARNING, "CheckConflicts() - Tag SHARED is used in SECOND and FIRST. All tags must be unique." } }
            : std::vector<Printed> {};
        EXPECT_EQ(TakePrinted(), expected) << "internal " << internal;
        // The report does not change the look-up: the first category wins in both modes.
        EXPECT_EQ(Basalt::GameStrings::Get("SHARED"), "1");
    }
}

TEST_F(GameStrings, OnResetDropsEveryCategoryAndLoadsGlobal)
{
    Ship(Locale::zhCN, "GLOBAL", "TAG\tTEXT\nG\tglobal\n");
    Ship(Locale::zhCN, "UPDATE", "TAG\tTEXT\nU\tupdate\n");
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UPDATE"));
    Basalt::GameStrings::OnReset();
    EXPECT_FALSE(Basalt::GameStrings::IsCategoryLoaded("UPDATE"));
    EXPECT_TRUE(Basalt::GameStrings::IsCategoryLoaded("GLOBAL"));
    EXPECT_EQ(Basalt::GameStrings::Get("U"), "U");
    EXPECT_EQ(Basalt::GameStrings::Get("G"), "global");
    // GLOBAL itself is reloaded, not kept: a reset after a language change reads the new language.
    Ship(Locale::enUS, "GLOBAL", "TAG\tTEXT\nG\tglobal in English\n");
    Localization::SetLocale(Locale::enUS);
    // Changing the locale does not reload by itself; the old text stays until OnReset.
    EXPECT_EQ(Basalt::GameStrings::Get("G"), "global");
    Basalt::GameStrings::OnReset();
    EXPECT_EQ(Basalt::GameStrings::Get("G"), "global in English");
}

TEST_F(GameStrings, ResettingTheApplicationReloadsGlobal)
{
    Ship(Locale::zhCN, "GLOBAL", "TAG\tTEXT\nG\tglobal\n");
    Ship(Locale::zhCN, "UPDATE", "TAG\tTEXT\nU\tupdate\n");
    // Registered before the engine takes its first step, because that step runs the start-up
    // hooks.
    Basalt::RegisterLocalizationStartup();
    Platform::ManualClock clock;
    Platform::Engine engine(Platform::EngineDesc { .clock = &clock });
    auto* app = Platform::GameObject::Create("Main")->AddComponent<Basalt::ApplicationMgr>();
    clock.Advance(0.1);
    engine.Step(); // the start-up hooks run
    // Loaded after the start-up step, so what drops it is the reset below and not the start-up.
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UPDATE"));
    app->Reset();
    // The check comes a few frames after Reset instead of right after the call, which gives the
    // engine time to carry the reset out.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.1);
        engine.Step();
    }
    EXPECT_FALSE(Basalt::GameStrings::IsCategoryLoaded("UPDATE"));
    // The test does not load GLOBAL itself, so this text shows that the registered hooks did.
    EXPECT_EQ(Basalt::GameStrings::Get("G"), "global");
}

TEST_F(GameStrings, TheDemoStringFilesCoverTheLauncherInEveryLocale)
{
    // Found relative to this source file, so the path in __FILE__ has to lead to the sources when
    // the test runs; the next line stops the test if it does not.
    const std::filesystem::path content = std::filesystem::path(__FILE__).parent_path() / "../../samples/content";
    ASSERT_TRUE(std::filesystem::is_directory(content / "Strings")) << content;
    SetInternal(true); // shared and repeated tags are reported; the mode is kept once read
    // Switched after SetInternal, which writes and reads its config in the temporary folder; from
    // here on the demo files are read instead.
    Platform::Application::SetStreamingAssetsPath(content.lexically_normal().generic_string());
    const char* const launcherKeys[] = { "UPDATE_GET_VERSION", "UPDATE_NOT_NETWORK", "UPDATE_GET_VERSION_ERROR",
        "UPDATE_GET_VERSION_ERROR1", "UPDATE_BTN_RETRY", "UPDATE_BTN_UPDATE", "UPDATE_DOWNLOAD_ASSET", "UPDATE_RES_ERROR",
        "UNZIP_RES_ERROR", "UPDATE_PROGRESS", "DECOMPRESS_PROGRESS", "INCREMENTAL_PROGRESS", "UPDATA_COMPARE_FAILED",
        "GLOBAL_MSGBOX_COMMON_NO", "增量更新文件:{0} 失败!", "IncrementalUpdate Error：{0}", "UPDATE_START_FAILED",
        "UPDATE_START_FAILED_EXIT", "UPDATE_BTN_EXIT" };
    for (const Locale locale : Basalt::ALL_LOCALES) {
        // A registered category cannot be loaded twice, so the previous locale's files have to go
        // before the new ones are read.
        Basalt::GameStrings::ResetForTests();
        Localization::SetLocale(locale);
        ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UPDATE")) << Basalt::LocaleName(locale);
        ASSERT_TRUE(Basalt::GameStrings::LoadCategory("GLOBAL")) << Basalt::LocaleName(locale);
        for (const char* key : launcherKeys) {
            // Asked separately because Format returns a missing key as it is, and that would pass
            // the check for a leftover marker.
            EXPECT_TRUE(Basalt::GameStrings::HasKey(key)) << Basalt::LocaleName(locale) << " " << key;
            // Every text fills its arguments and applies its rules without a complaint.
            const std::string text = Basalt::GameStrings::Format(key, 3, 21, 50, "1.2 MB/s");
            // A marker still in the text means that a plural rule could not be applied.
            EXPECT_EQ(text.find("|4"), std::string::npos) << text;
        }
        // In internal mode this also catches tags shared by UPDATE and GLOBAL and tags repeated
        // within one file.
        EXPECT_EQ(TakePrinted(), std::vector<Printed> {}) << Basalt::LocaleName(locale);
    }
    // The noun goes with the total, 21, and not with the 3. In Russian 21 counts like 1 and gives
    // "файла", while English, Polish and French use a plural.
    const std::pair<Locale, const char*> samples[] = {
        { Locale::enUS, "Unpacking resources: 3 of 21 files" },
        { Locale::ruRU, "Распаковка ресурсов: 3 из 21 файла" },
        { Locale::plPL, "Rozpakowywanie zasobów: 3 z 21 plików" },
        { Locale::frFR, "Décompression des ressources : 3 sur 21 fichiers" },
        { Locale::zhCN, "正在解压资源：3/21" },
    };
    for (const auto& [locale, expected] : samples) {
        Basalt::GameStrings::ResetForTests();
        Localization::SetLocale(locale);
        ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UPDATE"));
        EXPECT_EQ(Basalt::GameStrings::Format("DECOMPRESS_PROGRESS", 3, 21), expected);
    }
}

// ---- String files -------------------------------------------------------------------------------

class GameStringTable : public StringsFixture { };

TEST_F(GameStringTable, TheHeaderMayPlaceTagAndTextAnywhere)
{
    struct Case {
        const char* content;
        int keyIndex;
        int valueIndex;
        int lineNum;
    };
    const Case cases[] = {
        { "TAG\tTEXT\nK\tv\n", 0, 1, 1 },
        { "TEXT\tTAG\nv\tK\n", 1, 0, 1 },
        { "ID\tTAG\tNOTE\tTEXT\tX\n7\tK\tn\tv\tx\n", 1, 3, 1 },
        { "\n# comment\n\nNOTE\tTEXT\tTAG\nn\tv\tK\n", 2, 1, 4 },
        // The first of two equal columns counts.
        { "TAG\tTEXT\tTEXT\tTAG\nK\tv\tw\tL\n", 0, 1, 1 },
    };
    for (const Case& c : cases) {
        m_dir.Write("streaming/Strings/h.txt", c.content);
        Basalt::GameStringTable::Header header;
        std::vector<Basalt::GameStringTable::Entry> entries;
        // LoadFile takes the path as given, without locale or category, and fills a header and a
        // list of entries that are fresh for each row.
        ASSERT_TRUE(Basalt::GameStringTable::LoadFile("Strings/h.txt", header, entries)) << c.content;
        EXPECT_EQ(header.keyIndex, c.keyIndex);
        EXPECT_EQ(header.valueIndex, c.valueIndex);
        EXPECT_EQ(header.lineNum, c.lineNum);
        // In the row with doubled columns "w" and "L" are ignored; they do not make a second
        // entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].key, "K");
        EXPECT_EQ(entries[0].value, "v");
    }
    EXPECT_TRUE(TakePrinted().empty());
}

TEST_F(GameStringTable, AMalformedHeaderFailsTheLoad)
{
    // An empty file and one with nothing but comments count as having a malformed header too. A
    // good header with no entries after it is a different case and loads.
    const char* const headers[] = {
        "TAG\tVALUE\nK\tv\n", // no TEXT
        "KEY\tTEXT\nK\tv\n", // no TAG
        "tag\ttext\nK\tv\n", // names are case-sensitive
        "TAG TEXT\nK v\n", // blanks are no separators
        "# only comments\n\n", // no header at all
        "",
    };
    for (const char* content : headers) {
        Ship(Locale::zhCN, "BAD", content);
        Basalt::GameStringTable table;
        EXPECT_FALSE(table.Load("BAD")) << content;
        EXPECT_TRUE(table.GetAll().empty());
        // The file is reported as a warning, the table left without entries as an error.
        EXPECT_EQ(TakePrinted(),
            (std::vector<Printed> { { WARNING, "GameStringTable.LoadFile() - \"Strings/zhCN/BAD.txt\" had a malformed header." },
                { ERROR, "GameStringTable.Load() - There are no entries for cat BAD." } }))
            << content;
    }
}

TEST_F(GameStringTable, ShortLinesAreSkippedWithTheirNumberInTheFile)
{
    Ship(Locale::zhCN, "UI", "# strings\n"
                             "\n"
                             "ID\tTAG\tTEXT\n"
                             "1\tA\ta\n"
                             "# a comment in between\n"
                             "2\tB\n"
                             "\n"
                             "3\tC\tc\n"
                             "4\n");
    Basalt::GameStringTable table;
    // Malformed lines are reported and skipped, but they do not fail the load; A and C remain.
    ASSERT_TRUE(table.Load("UI"));
    EXPECT_EQ(TakePrinted(),
        (std::vector<Printed> { { ERROR, "GameStringTable.LoadFileEntries() - line 6 in \"Strings/zhCN/UI.txt\" is malformed" },
            { ERROR, "GameStringTable.LoadFileEntries() - line 9 in \"Strings/zhCN/UI.txt\" is malformed" } }));
    EXPECT_EQ(table.GetAll().size(), 2u);
    ASSERT_NE(table.Get("C"), nullptr);
    EXPECT_EQ(*table.Get("C"), "c");
    // The table answers a miss with a null pointer, unlike GameStrings::Get, which returns the
    // key. A result has to be checked before it is dereferenced.
    EXPECT_EQ(table.Get("B"), nullptr);
}

TEST_F(GameStringTable, TextsDecodeEscapesAndLineEndings)
{
    // The first three bytes are the UTF-8 byte order mark. Left in place they would become part of
    // the first column name and TAG would not be found. The hex escape ends before the T, which is
    // no hex digit.
    Ship(Locale::zhCN, "UI", "\xEF\xBB\xBFTAG\tTEXT\r\n"
                             "LINES\tfirst\\nsecond\r\n"
                             "TABS\ta\\tb\n"
                             "BACKSLASH\tC:\\\\dir\\x\n"
                             "EMPTY\t\n"
                             "LAST\tno line break at the end");
    Basalt::GameStringTable table;
    ASSERT_TRUE(table.Load("UI"));
    // Backslash-n and backslash-t are decoded, other backslashes stay as they are, doubled ones
    // included. The carriage return is not part of the text. An empty text is still an entry, so
    // its pointer is not null, and the last line counts without a line break.
    const std::pair<const char*, const char*> expected[] = {
        { "LINES", "first\nsecond" },
        { "TABS", "a\tb" },
        { "BACKSLASH", "C:\\\\dir\\x" },
        { "EMPTY", "" },
        { "LAST", "no line break at the end" },
    };
    for (const auto& [tag, text] : expected) {
        ASSERT_NE(table.Get(tag), nullptr) << tag;
        EXPECT_EQ(*table.Get(tag), text) << tag;
    }
    EXPECT_TRUE(TakePrinted().empty());
}

TEST_F(GameStringTable, ALaterEntryReplacesAnEarlierOneAndInternalBuildsReportIt)
{
    // SAME occurs twice with equal spelling, while Other, OTHER and other differ in case alone.
    const std::string content = "TAG\tTEXT\nSAME\tfirst\nOther\tx\nSAME\tsecond\nOTHER\ty\nother\tz\n";
    for (const bool internal : { false, true }) {
        SetInternal(internal);
        Ship(Locale::zhCN, "UI", content);
        Basalt::GameStringTable table;
        ASSERT_TRUE(table.Load("UI"));
        // The later line wins, the opposite of categories, where the earlier one does.
        EXPECT_EQ(*table.Get("SAME"), "second");
        EXPECT_EQ(*table.Get("Other"), "x"); // tags differing in case are different tags
        EXPECT_EQ(*table.Get("OTHER"), "y");
        const std::string path = "Strings/zhCN/UI.txt";
        // The conflict check ignores case although look-ups do not, so OTHER and other are
        // reported as well. Each repeat gives one line, in file order: SAME, OTHER, other.
        const std::vector<Printed> expected = internal
            ? std::vector<Printed> {
                  { ERROR, "GameStringTable.CheckConflicts() - Tag SAME appears more than once in " + path + ". All tags must be unique." },
                  { ERROR, "GameStringTable.CheckConflicts() - Tag OTHER appears more than once in " + path + ". All tags must be unique." },
                  { ERROR, "GameStringTable.CheckConflicts() - Tag other appears more than once in " + path + ". All tags must be unique." },
              }
            : std::vector<Printed> {};
        EXPECT_EQ(TakePrinted(), expected) << "internal " << internal;
    }
}

TEST_F(GameStringTable, TheUpdatedCopyTakesPrecedenceOverTheShippedOne)
{
    // Mobile platforms keep the update folder below the persistent data folder.
    for (const auto platform : { Platform::RuntimePlatform::IPhonePlayer, Platform::RuntimePlatform::Android }) {
        Platform::Application::SetRuntimePlatform(platform);
        m_dir.Write("streaming/Strings/enUS/UPDATE.txt", "TAG\tTEXT\nA\tshipped\nB\tshipped only\n");
        // Removes the update written in the previous pass, which would otherwise hide the shipped
        // file on the second platform.
        std::filesystem::remove_all(m_dir / "persistent/Updates");
        Basalt::GameStringTable table;
        ASSERT_TRUE(table.Load("UPDATE", Locale::enUS));
        EXPECT_EQ(*table.Get("A"), "shipped");

        m_dir.Write("persistent/Updates/Strings/enUS/UPDATE.txt", "TAG\tTEXT\nA\tupdated\n");
        // The same table is loaded again: its old entries are replaced, so the shipped text of B
        // is gone.
        ASSERT_TRUE(table.Load("UPDATE", Locale::enUS));
        EXPECT_EQ(*table.Get("A"), "updated");
        EXPECT_EQ(table.Get("B"), nullptr); // the updated copy replaces the file, not single entries
        EXPECT_EQ(table.GetCategory(), "UPDATE");
    }
}

TEST_F(GameStringTable, LoadsTheCurrentLocaleUnlessTold)
{
    Ship(Locale::zhCN, "UI", "TAG\tTEXT\nHI\t你好\n");
    Ship(Locale::ptBR, "UI", "TAG\tTEXT\nHI\tOlá\n");
    m_dir.Write("streaming/custom/ui.tsv", "TAG\tTEXT\nHI\tcustom\n");
    Basalt::GameStringTable table;
    ASSERT_TRUE(table.Load("UI"));
    EXPECT_EQ(*table.Get("HI"), "你好");
    Localization::SetLocale(Locale::ptBR);
    ASSERT_TRUE(table.Load("UI"));
    EXPECT_EQ(*table.Get("HI"), "Olá");
    // The locale passed in wins over the current one, which is ptBR by now.
    ASSERT_TRUE(table.Load("UI", Locale::zhCN));
    EXPECT_EQ(*table.Get("HI"), "你好");
    // With a path given, "UI" no longer picks the file; the path is relative to the streaming
    // folder.
    ASSERT_TRUE(table.Load("UI", "custom/ui.tsv"));
    EXPECT_EQ(*table.Get("HI"), "custom");
    EXPECT_TRUE(table.IsLoaded());
    // A failed load leaves the table empty rather than holding the previous file.
    EXPECT_FALSE(table.Load("UI", Locale::koKR));
    // The table held "custom" before this load, so an empty list shows that the old entries were
    // dropped.
    EXPECT_TRUE(table.GetAll().empty());
    EXPECT_FALSE(table.IsLoaded());
}

TEST_F(GameStringTable, TheWebPlayerFetchesTheTextThroughAFrameRoutine)
{
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::WebGLPlayer);
    Ship(Locale::zhCN, "UI", "TAG\tTEXT\nHI\t你好\n");
    m_dir.Write("streaming/custom/ui.tsv", "TAG\tTEXT\nHI\tcustom\n");

    // No engine: nothing to fetch on.
    {
        Basalt::GameStringTable table;
        // Fetching needs an engine to run the routine, so without one the load fails at once, with
        // the same kind of messages as an unreadable file.
        EXPECT_FALSE(table.Load("UI"));
        const std::vector<Printed> printed = TakePrinted();
        ASSERT_EQ(printed.size(), 2u);
        EXPECT_TRUE(printed[0].text.starts_with("GameStringTable.LoadFile() - Failed to read \"Strings/zhCN/UI.txt\"."));
        EXPECT_EQ(printed[1], (Printed { ERROR, "GameStringTable.Load() - There are no entries for cat UI." }));
    }

    Platform::ManualClock clock;
    Platform::Engine engine(Platform::EngineDesc { .clock = &clock });
    // Moves the clock by 0.1 before each step, so time passes along with the frames.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(0.1);
            engine.Step();
        }
    };

    // The text arrives in a later frame; until then the category is registered but empty.
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("UI"));
    // LoadCategory returned true because the fetch was started, not because the text is there.
    // Callers on this platform have to expect keys as texts until it arrives.
    EXPECT_FALSE(Basalt::GameStrings::IsCategoryLoaded("UI"));
    EXPECT_EQ(Basalt::GameStrings::Get("HI"), "HI");
    frames(2);
    EXPECT_TRUE(Basalt::GameStrings::IsCategoryLoaded("UI"));
    EXPECT_EQ(Basalt::GameStrings::Get("HI"), "你好");

    // Loaded again before the first text arrived: that text is dropped.
    Basalt::GameStringTable table;
    ASSERT_TRUE(table.Load("UI"));
    // Two fetches are now under way for one table, and the result of the earlier one must not
    // overwrite the later request.
    ASSERT_TRUE(table.Load("UI", "custom/ui.tsv"));
    frames(2);
    ASSERT_NE(table.Get("HI"), nullptr);
    EXPECT_EQ(*table.Get("HI"), "custom");

    // Destroyed before its text arrived: the arrival touches nothing (the sanitizers watch).
    auto doomed = std::make_unique<Basalt::GameStringTable>();
    ASSERT_TRUE(doomed->Load("UI"));
    // The fetch is still pending here and outlives the table, so its routine must notice that the
    // table is gone before it delivers.
    doomed.reset();
    frames(2);
    // Covers both cases above: neither the dropped text nor the destroyed table leaves a message.
    EXPECT_EQ(TakePrinted(), std::vector<Printed> {});

    // A missing file reports its problems when the fetch comes back.
    ASSERT_TRUE(table.Load("MISSING"));
    // Load has returned true and nothing is printed yet, since the missing file is not noticed
    // until the fetch ends. On this platform the return value alone does not prove success.
    EXPECT_EQ(TakePrinted(), std::vector<Printed> {});
    frames(2);
    const std::vector<Printed> late = TakePrinted();
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // printed.
    ASSERT_FALSE(late.empty());
    // Just the last line is compared, the table's own error; the lines reported before it are left
    // open.
    EXPECT_EQ(late.back(), (Printed { ERROR, "GameStringTable.Load() - There are no entries for cat MISSING." }));
    EXPECT_TRUE(table.GetAll().empty());
}

} // namespace
