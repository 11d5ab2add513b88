// Options (types, defaults, listeners) and the "options.txt" store.
#include "DataFixture.h"
#include "framework/config/ConfigFile.h"
#include "framework/core/Culture.h"
#include "framework/data/LocalOptions.h"
#include "framework/data/Localization.h"
#include "framework/data/Options.h"
#include "framework/data/OptionsLine.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <gmock/gmock.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>


using Basalt::LoadResult;
using Basalt::Option;
using Basalt::OptionValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Tests two process-wide singletons, the typed options with their change listeners and the store
// behind options.txt, and then the line matcher and key sorting the store's text format rests on.
// The store tests put a whole file on disk, load it, and compare the values, the load result, the
// console errors and the text written back. Both fixtures undo what they did to the singletons,
// because state left there would be seen by the next test. The matcher and sorting tests need no
// fixture: they run a quick path and a slower reference path over the same input and demand equal
// answers.
class Options : public BasaltTests::DataFixture {
protected:
    void TearDown() override
    {
        // The full qualification is needed: inside this fixture plain Options names the fixture
        // class itself. The reset drops the listeners and console-visible state of one test before
        // the base fixture is torn down.
        Basalt::Options::Get().ResetForTests();
        BasaltTests::DataFixture::TearDown();
    }
};

// The store outlives a test, so it is cleared on both sides: before, against entries left by code
// outside this fixture, and after, so that nothing leaks out.
class LocalOptions : public BasaltTests::DataFixture {
protected:
    // Bound while the fixture object is constructed, which is before SetUp runs, so Get() has to
    // work without the base fixture's preparation.
    Basalt::LocalOptions& store = Basalt::LocalOptions::Get();

    void SetUp() override
    {
        BasaltTests::DataFixture::SetUp();
        store.Clear();
    }
    void TearDown() override
    {
        store.Clear();
        // One test switches the language to German; without this reset the tests after it would
        // run in that language.
        Basalt::Localization::ResetForTests();
        BasaltTests::DataFixture::TearDown();
    }
    // Puts the text on disk first and loads it second, as Initialize reads what is there at that
    // moment. It does not call Clear, so a test that needs an empty store beforehand does that
    // itself.
    void Start(const std::string& file)
    {
        m_dir.Write("persistent/options.txt", file);
        store.Initialize();
    }
    // Reads the disk and not the store's memory, so a comparison with it shows that a save really
    // happened, or that none did.
    std::string File() const { return m_dir.Read("persistent/options.txt"); }
    static std::vector<std::string> ConfigErrors()
    {
        std::vector<std::string> found;
        // The prefix "[Config] " is 9 characters long, so substr(9) leaves the bare message.
        // Messages pile up in the console until ClearRecent, which is why tests that count errors
        // clear it just before the step they look at.
        for (const auto& m : ConsoleStartingWith("[Config] "))
            found.push_back(m.message.substr(9));
        return found;
    }
};

} // namespace

TEST_F(Options, TypesDefaultsAndDescriptions)
{
    Basalt::Options& options = Basalt::Options::Get();
    EXPECT_EQ(options.GetOptionType(Option::SOUND_VOLUME), Basalt::OptionType::Float);
    EXPECT_EQ(options.GetOptionType(Option::LOCAL_TUTORIAL_PROGRESS), Basalt::OptionType::Long);
    // The cast makes a value outside the enum. It is answered with nullopt and one console line,
    // not with an exception.
    EXPECT_EQ(options.GetOptionType(static_cast<Option>(99)), std::nullopt);
    EXPECT_EQ(ConsoleStartingWith("[System] Options.GetOptionType() - 99 does not have an option type!").size(), 1u);
    EXPECT_EQ(Basalt::OptionDataTables::DefaultOf(Option::SOUND_VOLUME), OptionValue(0.85f));
    // Having a type does not imply having a default: this option is read as an int32 further down,
    // yet the table holds nothing for it.
    EXPECT_EQ(Basalt::OptionDataTables::DefaultOf(Option::GFX_WIDTH), std::nullopt);
    EXPECT_EQ(Basalt::OptionDataTables::DefaultOf(Option::GFX_QUALITY), OptionValue(int32_t { 1 }));
    EXPECT_EQ(Basalt::OptionDescription(Option::LOCALE)->Value, OptionValue(std::string("testLocale")));
    // The description's value is a separate thing from the default: for this option it is 0, while
    // DefaultOf gives 1.
    EXPECT_EQ(Basalt::OptionDescription(Option::GFX_QUALITY)->Value, OptionValue(int32_t { 0 }));
    EXPECT_EQ(Basalt::OptionDescription(Option::GFX_FULLSCREEN)->Value, OptionValue(false));
    EXPECT_EQ(Basalt::OptionDescription(Option::SOUND)->Value, OptionValue(true));

    // No values kept: reads give the zero value or the caller's default; writes are dropped.
    EXPECT_EQ(options.GetValue<float>(Option::SOUND_VOLUME), 0.0f);
    EXPECT_EQ(options.GetValue<float>(Option::SOUND_VOLUME, 0.7f), 0.7f);
    // The read after this still gives 0.7, the caller's default, and not 0.2.
    options.SetValue(Option::SOUND_VOLUME, 0.2f);
    EXPECT_EQ(options.GetValue<float>(Option::SOUND_VOLUME, 0.7f), 0.7f);
    // Asking for an optional makes "no value" distinguishable from an empty string, since the zero
    // value of an optional is nullopt.
    EXPECT_EQ(options.GetValue<std::optional<std::string>>(Option::LOCALE), std::nullopt);
    // HasOption is true for the whole enum although no values are kept, so it must not be used to
    // ask whether a value was stored.
    for (const auto& [name, option] : Basalt::EnumInfo<Option>::VALUES)
        EXPECT_TRUE(options.HasOption(option)) << name;
}

// A listener is identified by its callback together with its user data: the same pair registers
// once, and the same callback with other data is a second listener that has to be unregistered
// separately.
TEST_F(Options, ListenersInOrderOptionFirstWithoutDuplicates)
{
    // A local struct cannot capture the test's log, so it holds a pointer to it, which make()
    // fills in before the callback can be called.
    struct Target : Platform::Component {
        std::vector<std::string>* log = nullptr;
        // Writes one entry as name, option, existed flag and, if there is user data, its number.
        // "a:HUD:0:1" is object a, option HUD, existed false, data 1; without data the entry ends
        // after the flag.
        void OnChanged(Option option, const std::optional<OptionValue>&, bool existed, const Platform::UserData& data)
        {
            log->push_back(Name() + ":" + std::string(Basalt::EnumUtils::GetName(option)) + ":" + (existed ? "1" : "0")
                + (data ? ":" + std::to_string(*data.As<int>()) : ""));
        }
    };
    Platform::Engine engine;
    std::vector<std::string> log;
    // Builds one named target and the callback bound to it. The name is set on the component
    // because OnChanged logs Name(), and that is how the entries are told apart.
    auto make = [&](const char* name) {
        auto* t = Platform::GameObject::Create(name)->AddComponent<Target>();
        t->SetName(name);
        t->log = &log;
        return Basalt::Options::ChangedCallback(t, &Target::OnChanged, "Target.OnChanged");
    };
    Basalt::Options& options = Basalt::Options::Get();
    const auto a = make("a");
    const auto b = make("b");
    const auto g = make("g");
    // The same object is passed to the register and unregister calls, so they all mean the same
    // listener.
    const Platform::UserData one = Platform::UserData::Make(1);
    // b goes in before a, so that the log can show the order of registration and not an order by
    // name.
    EXPECT_TRUE(options.RegisterChangedListener(Option::HUD, b));
    EXPECT_TRUE(options.RegisterChangedListener(Option::HUD, a, one));
    EXPECT_FALSE(options.RegisterChangedListener(Option::HUD, a, one));
    EXPECT_TRUE(options.RegisterChangedListener(Option::HUD, a)); // other user data: another listener
    EXPECT_TRUE(options.RegisterGlobalChangedListener(g));
    EXPECT_FALSE(options.RegisterGlobalChangedListener(g));

    // Expected are b, then a twice (with data 1 and without), then the global g. The refused
    // duplicates must not add calls.
    options.FireChangedEvent(Option::HUD, true, false);
    EXPECT_THAT(log, ElementsAre("b:HUD:0", "a:HUD:0:1", "a:HUD:0", "g:HUD:0"));

    // Takes away just the registration with data 1. A second attempt finds nothing and returns
    // false, while the one without data stays until its own call.
    EXPECT_TRUE(options.UnregisterChangedListener(Option::HUD, a, one));
    EXPECT_FALSE(options.UnregisterChangedListener(Option::HUD, a, one));
    EXPECT_TRUE(options.UnregisterChangedListener(Option::HUD, a));
    EXPECT_TRUE(options.HasListeners(Option::HUD));
    // Emptied so that the next check sees nothing but the calls that removing the listeners
    // causes.
    log.clear();
    // Removal is not silent: the remaining listener b and the global g are called one last time,
    // with the existed flag set, and afterwards the option has no listeners.
    options.RemoveListeners(Option::HUD, false);
    EXPECT_THAT(log, ElementsAre("b:HUD:1", "g:HUD:1"));
    EXPECT_FALSE(options.HasListeners(Option::HUD));
    EXPECT_TRUE(options.RegisterChangedListener(Option::MUSIC, b));
    EXPECT_TRUE(options.UnregisterChangedListener(Option::MUSIC, b));
    EXPECT_FALSE(options.HasListeners(Option::MUSIC)); // the last one out drops the list
}

// An older line carries a type letter between key and value, as in "hud:b=false". Loading one is
// enough to have the file rewritten, without any Set.
TEST_F(LocalOptions, AnOlderLineConvertsAndRewritesTheFileAtOnce)
{
    // Also holds a comment, an empty line and a padded line, none of which counts as an error. The
    // padding around lastServer is trimmed away.
    Start("hud:b=false\nSOUND_VOLUME=0.5\n# comment\n\n  lastServer=3  \n");
    EXPECT_EQ(store.loadResult(), LoadResult::SUCCESS);
    EXPECT_EQ(store.GetBool("hud"), false);
    EXPECT_EQ(store.GetFloat("SOUND_VOLUME"), 0.5f);
    EXPECT_EQ(store.GetString("lastServer"), "3");
    // No option gives lastServer a type, so "3" stays a string. Asking for it as an int throws,
    // although the text would parse as one.
    EXPECT_THROW(store.GetInt("lastServer"), Basalt::OptionTypeError);
    // The rewrite drops the type letter, the comment and the empty line, spells the bool "False",
    // and sorts without regard to case: hud, lastServer, SOUND_VOLUME.
    EXPECT_EQ(File(), "hud=False\nlastServer=3\nSOUND_VOLUME=0.5\n");
}

// A value's type comes from the older type letter if there is one, otherwise from the option the
// key names, and is a string for keys that name no option.
TEST_F(LocalOptions, LinesAsTheyRead)
{
    struct Case {
        const char* line;
        const char* key;
        // Its alternative matters as much as its value: it selects the getter the test calls.
        OptionValue value;
    };
    // "ON" is true for hud although the option is spelled HUD. A comma is accepted between
    // thousands, and "wide" for an int gives 0. 9000000000 is beyond the int32 maximum of
    // 2147483647 and so needs the long type. LOCALE=9 is a number standing for ruRU, while 77
    // stands for no locale and stays text. "a=b=c" splits at the first equals sign.
    const Case cases[] = {
        { "HUD:B=1", "HUD:B", std::string("1") }, // an upper-case type letter is no older line
        { "hud=ON", "hud", true }, { "MUSIC_VOLUME=1,000.5", "MUSIC_VOLUME", 1000.5f },
        { "GFX_WIDTH=wide", "GFX_WIDTH", int32_t { 0 } }, { "LOCAL_TUTORIAL_PROGRESS=9000000000", "LOCAL_TUTORIAL_PROGRESS", int64_t { 9000000000 } },
        { "LOCALE=9", "LOCALE", std::string("ruRU") }, { "LOCALE=deDE", "LOCALE", std::string("deDE") },
        { "LOCALE=77", "LOCALE", std::string("77") }, { "a=b=c", "a", std::string("b=c") }, { "x:s=y", "x", std::string("y") },
    };
    for (const Case& c : cases) {
        // Several cases share the key LOCALE; without clearing, an entry of the case before could
        // make Has succeed.
        store.Clear();
        Start(std::string(c.line) + "\n");
        // An ASSERT, because the string branch below dereferences what GetString returns, which
        // must not be done for a missing key.
        ASSERT_TRUE(store.Has(c.key)) << c.line;
        // Variants are equal only if they hold the same alternative, so an int 0 would not pass
        // for a float 0.
        EXPECT_EQ(std::visit([](const auto& v) { return OptionValue(v); }, c.value),
            [&] {
                if (std::holds_alternative<bool>(c.value)) return OptionValue(store.GetBool(c.key));
                if (std::holds_alternative<float>(c.value)) return OptionValue(store.GetFloat(c.key));
                if (std::holds_alternative<int32_t>(c.value)) return OptionValue(store.GetInt(c.key));
                if (std::holds_alternative<int64_t>(c.value)) return OptionValue(store.GetLong(c.key));
                return OptionValue(*store.GetString(c.key));
            }())
            << c.line;
    }
    Start("LOCALE=9\n");
    EXPECT_EQ(File(), "LOCALE=ruRU\n"); // rewritten in the current form
}

// Four unreadable lines still count as a successful load. One more makes it fail, and from then on
// the file is left alone so that its contents are not lost.
TEST_F(LocalOptions, FourBadLinesAreToleratedAFifthFailsAndNothingIsWrittenAfter)
{
    Start("a=1\n:\nnoequals\n=x\n===\n:b=1\nb=2\n"); // ":b=1" is a key ":b"
    EXPECT_EQ(store.loadResult(), LoadResult::SUCCESS);
    EXPECT_EQ(store.GetString("b"), "2");
    EXPECT_EQ(ConfigErrors().size(), 4u);
    EXPECT_EQ(ConfigErrors()[0], "LocalOptions.LoadAllLines() - Failed to load line 2.");

    EXPECT_EQ(store.GetString(":b"), "1");

    // "=" takes the place of ":b=1", which makes five bad lines.
    const std::string damaged = "a=1\n:\nnoequals\n=x\n===\n=\nb=2\n";
    Start(damaged);
    EXPECT_EQ(store.loadResult(), LoadResult::FAIL);
    // After a failed load a change is still accepted and can be read back, but it lives in memory
    // alone; the file keeps its damaged text.
    EXPECT_TRUE(store.Set("c", std::string("3")));
    EXPECT_EQ(store.GetString("c"), "3");
    EXPECT_EQ(File(), damaged);
}

TEST_F(LocalOptions, ChangesAreSavedAtOnceSortedIgnoringCase)
{
    Start("");
    // Set in an order that is neither sorted nor reversed. A comparison by bytes would put "beta"
    // after "Gamma", as capitals come first in ASCII.
    for (const char* key : { "Gamma", "beta", "Alpha" })
        store.Set(key, std::string("1"));
    EXPECT_THAT(store.SortedKeys(), ElementsAre("Alpha", "beta", "Gamma"));
    EXPECT_EQ(File(), "Alpha=1\nbeta=1\nGamma=1\n");
    store.Set("SOUND_VOLUME", 0.25f);
    store.Set("HUD", true);
    store.Delete("beta");
    // No save is asked for anywhere: two Set calls and a Delete are each enough to bring the file
    // up to date.
    EXPECT_EQ(File(), "Alpha=1\nGamma=1\nHUD=True\nSOUND_VOLUME=0.25\n");

    // The numbers are written and read the same whatever the language.
    Basalt::Localization::SetLocale(Basalt::Locale::deDE);
    // German writes this number with a decimal comma. In the file that would change how it reads
    // back, so the text must keep the point.
    store.Set("MUSIC_VOLUME", 1234.5f);
    EXPECT_THAT(File(), HasSubstr("MUSIC_VOLUME=1234.5\n"));
    // Loads the file again while German is still set, so the reading side is checked in that
    // language too.
    store.Initialize();
    EXPECT_EQ(store.GetFloat("MUSIC_VOLUME"), 1234.5f);
    EXPECT_EQ(store.GetFloat("SOUND_VOLUME"), 0.25f);
}

// Set refuses an entry whose line in the file would load as something else. Accepting it would
// leave memory and the next load in disagreement.
TEST_F(LocalOptions, EntriesThatWouldNotReadBackAreRefused)
{
    Start("keep=1\n");
    // A line break would split the entry in two, and an equals sign in the key would move the
    // split. A leading "#" makes a comment, and "a:b=1" would read as key a with a type letter.
    // "k=x:s=y" would read as key "k=x" with value "y". Outer spaces are trimmed on loading, an
    // empty key is a bad line, and the last key starts with the bytes of a UTF-8 byte order mark.
    const std::pair<std::string, std::string> refused[] = {
        { "note", "two\nlines" }, { "a=b", "1" }, { "#hidden", "1" }, { "a:b", "1" }, { "k", "x:s=y" },
        { "line\nbreak", "1" }, { " padded", "1" }, { "k", "trailing " }, { "", "1" }, { "\xEF\xBB\xBFmark", "1" },
    };
    for (const auto& [key, value] : refused) {
        // Makes the count of one below belong to this entry alone.
        Platform::Console::ClearRecent();
        EXPECT_FALSE(store.Set(key, value)) << key << "=" << value;
        EXPECT_EQ(ConfigErrors().size(), 1u) << key;
        EXPECT_FALSE(store.Has(key));
    }
    EXPECT_EQ(File(), "keep=1\n");
    // Looks risky but reads back: the colon is not followed by a type letter and an equals sign,
    // the space is inside, and the second equals sign comes after the split.
    EXPECT_TRUE(store.Set("path", std::string("C:\\a b=c")));
    store.Initialize();
    EXPECT_EQ(store.GetString("path"), "C:\\a b=c");
}

TEST_F(LocalOptions, AFileThatCannotBeReadFailsTheLoadAndIsNotWrittenOver)
{
    // A directory of that name exists but cannot be read as a file, which gives a read error
    // without touching permissions.
    std::filesystem::create_directories(m_dir / "persistent/options.txt"); // there, but no file to read
    store.Initialize();
    EXPECT_EQ(store.loadResult(), LoadResult::FAIL);
    EXPECT_THAT(ConfigErrors(), ElementsAre(::testing::StartsWith("LocalOptions.LoadFile() - Failed to read ")));
    // As after too many bad lines, the change is kept in memory and no save is tried over what
    // could not be read.
    EXPECT_TRUE(store.Set("c", std::string("3")));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "persistent/options.txt"));

    std::filesystem::remove(m_dir / "persistent/options.txt");
    Platform::Console::ClearRecent();
    // The failure does not stick: a new Initialize judges the load afresh.
    store.Initialize(); // no file: nothing stored yet, and that is no failure
    EXPECT_EQ(store.loadResult(), LoadResult::SUCCESS);
    EXPECT_TRUE(ConfigErrors().empty());
}

// The return value of Set tells whether the entry was accepted, not whether it reached the disk; a
// failed save shows in the console.
TEST_F(LocalOptions, ASaveThatFailsIsReportedAndTheChangeStaysInMemory)
{
    Start("a=1\n");
    // Done after a successful load, because a failed one would stop saves altogether and none
    // would be tried here.
    std::filesystem::remove_all(m_dir / "persistent"); // the folder the file was read from is gone
    Platform::Console::ClearRecent();
    EXPECT_TRUE(store.Set("c", std::string("3")));
    EXPECT_THAT(ConfigErrors(), ElementsAre(::testing::StartsWith("LocalOptions.Save() - Failed to save ")));
    EXPECT_EQ(store.GetString("c"), "3");
    // The save made neither the folder's file nor a file beside it (a file logger configured
    // by an earlier test may make its own folder there when the error is printed).
    const std::filesystem::path folder = m_dir / "persistent";
    EXPECT_FALSE(std::filesystem::exists(folder / "options.txt"));
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

// The hand matcher answers for plain lines exactly what the two patterns answer: every line of
// up to six characters over the symbols that steer the patterns, then lines of other shapes.
TEST(OptionsLine, TheHandMatcherAgreesWithThePatterns)
{
    Basalt::OptionsLine::Parser parser;
    // MatchPlain returns whether it could decide, and puts its verdict in plain, where nullopt
    // means the line does not match. An ASSERT in a lambda leaves just the lambda, so the
    // remaining lines are still tried.
    auto agree = [&](const std::string& line) {
        std::optional<Basalt::OptionsLine::Parts> plain;
        ASSERT_TRUE(Basalt::OptionsLine::Parser::MatchPlain(line, plain)) << line;
        ASSERT_EQ(plain, parser.MatchByPatterns(line)) << "\"" << line << "\"";
    };
    // A type letter, the same in upper case, a letter that is no type, both separators and two
    // kinds of white space. Seven symbols up to length six make 137257 lines, the empty one
    // included.
    const std::string symbols = "bBx:= \t";
    std::vector<std::string> lines { "" };
    // Grows the list by length: begin to end covers the lines made in the round before, and each
    // is extended by every symbol. The first round turns "" into seven lines, the second those
    // into 49.
    for (size_t begin = 0, length = 0; length < 6; ++length) {
        // Taken before the inner loop adds to the list; with a moving end the loop would run into
        // its own output and not finish.
        const size_t end = lines.size();
        for (size_t i = begin; i < end; ++i)
            for (const char c : symbols)
                lines.push_back(lines[i] + c);
        begin = end;
    }
    for (const std::string& line : lines)
        agree(line);
    // Longer lines with further type letters, several separators and punctuation, which the short
    // ones above cannot contain.
    for (const char* line : { "hud:b=false", "HUD:B=1", "a:B=1:s=2", "k=v:s=x", "x:s=y", "C:\\a b=c", "a::s=1", "::s=",
             "lastServer=3", "a=b=c", "===", "=x", ":b=1", "key:l=9000000000", "k:i=", "k:d=0.5:s=x", "~!@#$%^&*()_+{}|<>?=`" })
        agree(line);

    // Anything else is left to the patterns, which Match then asks.
    for (const std::string& line : { std::string("caf\xC3\xA9:s=1"), std::string("\xFF=1"), std::string("a\x01=b"), std::string("k=\0x", 4) }) {
        std::optional<Basalt::OptionsLine::Parts> plain;
        // False means undecided here, not "no match"; a caller must not take the untouched plain
        // for an answer.
        EXPECT_FALSE(Basalt::OptionsLine::Parser::MatchPlain(line, plain)) << line;
        EXPECT_EQ(parser.Match(line), parser.MatchByPatterns(line)) << line;
    }
    EXPECT_EQ(parser.Match("caf\xC3\xA9:s=1"), (Basalt::OptionsLine::Parts { "caf\xC3\xA9", "1", 1 }));
    EXPECT_EQ(parser.Match("\xFF=1"), std::nullopt); // not UTF-8: no pattern matches
}

// Ranks read off a culture's collator order plain keys as the collator does, in cultures with
// contractions ("ch" in Czech, "aa" in Danish), a Turkish dotless i, ignorable punctuation (Thai)
// and reordered scripts; where the ranks cannot speak for the collator they decline.
TEST(OptionsLine, RankedKeysSortAsTheCollatorSortsThem)
{
    std::vector<std::string> keys;
    // The printable ASCII characters, space to "~", one key apiece.
    for (char c = 0x20; c < 0x7F; ++c)
        keys.emplace_back(1, c);
    // Pairing these gives contractions such as "ch", "aa" and "ll", and mixes letters with digits,
    // punctuation and a tab.
    const std::string often = "aAbBcChHiIlLzZ09 -_.:\t";
    for (const char a : often)
        for (const char b : often)
            keys.push_back(std::string { a, b });
    for (const char* key : { "Alpha", "beta", "Gamma", "alpha", "ALPHA", "chata", "cizi", "hrad", "Aalborg", "Zebra", "10", "9", "a-b",
             "ab", "a_b", "a b", "key7919", "key15838", "GFX_WIDTH", "gfx_width", "LOCALE", "i", "I", "dz", "lj", "ll" })
        keys.emplace_back(key);

    // Counts the cultures in which the ranks accepted the whole key list.
    int ranked = 0;
    for (const char* culture : { "", "zh-CN", "zh-TW", "en-US", "en-GB", "fr-FR", "de-DE", "ko-KR", "es-ES", "es-MX", "ru-RU", "it-IT",
             "pt-BR", "pt-PT", "pl-PL", "cs-CZ", "da-DK", "tr-TR", "hu-HU", "th-TH", "hr-HR", "ja-JP", "fr-CA", "en-US-POSIX" }) {
        // The sort functions take no culture argument and go by the current one, so it has to be
        // set before any of them is called.
        Basalt::Culture::SetCurrent(std::make_shared<Basalt::Culture>(culture, Basalt::NumberFormat {}));
        // The keys the ranks take (all of them in most cultures) come out in the collator's order.
        std::vector<std::string> taken;
        for (const std::string& key : keys) {
            // A list of one has nothing to sort; the call is made for its return value, which
            // tells whether the ranks accept this key.
            std::vector<std::string> one { key };
            if (Basalt::OptionsLine::SortKeysByRanks(one))
                taken.push_back(key);
        }
        std::vector<std::string> byRanks = taken;
        std::vector<std::string> byCollator = taken;
        // With no key accepted there is nothing the ranks could be held to, so their answer is
        // ignored then.
        ASSERT_TRUE(Basalt::OptionsLine::SortKeysByRanks(byRanks) || taken.empty()) << culture;
        Basalt::OptionsLine::SortKeysByCollator(byCollator);
        EXPECT_EQ(byRanks, byCollator) << "culture \"" << culture << "\"";
        ranked += taken.size() == keys.size();

        std::vector<std::string> all = keys;
        std::vector<std::string> allByCollator = keys;
        // The full list may hold keys the ranks decline. SortKeys has to give the collator's order
        // whichever way it takes.
        Basalt::OptionsLine::SortKeys(all);
        Basalt::OptionsLine::SortKeysByCollator(allByCollator);
        EXPECT_EQ(all, allByCollator) << culture;

        // Both against the collator's own comparison, one pair at a time.
        std::string name = culture;
        // ICU locale names use underscores: "en-US-POSIX" becomes "en_US_POSIX". The empty name is
        // ICU's root locale.
        std::replace(name.begin(), name.end(), '-', '_');
        // ICU calls do nothing if the status they are given already holds an error, so it must
        // start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(name.c_str()), status));
        ASSERT_TRUE(U_SUCCESS(status) && collator) << culture;
        // At secondary strength accents count and case does not, so "alpha", "Alpha" and "ALPHA"
        // are equal to the collator.
        collator->setStrength(icu::Collator::SECONDARY);
        std::vector<std::string> reference = keys;
        std::sort(reference.begin(), reference.end(), [&](const std::string& a, const std::string& b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            const UCollationResult order = collator->compareUTF8(a, b, compareStatus);
            // Keys the collator holds equal are ordered by their bytes: "ALPHA", "Alpha", "alpha".
            // Without this tie-break std::sort, which is not stable, could leave them in any order
            // and the comparison would be meaningless.
            return order != UCOL_EQUAL ? order == UCOL_LESS : a < b;
        });
        EXPECT_EQ(allByCollator, reference) << culture;
    }
    // Without this bound, ranks that declined everything would pass all the checks above.
    EXPECT_GE(ranked, 10); // the quick way is taken in the game's own languages

    Basalt::Culture::SetCurrent(std::make_shared<Basalt::Culture>("en-US", Basalt::NumberFormat {}));
    // The literal is split after the escape because "c" is a hex digit and would otherwise be read
    // as part of it.
    std::vector<std::string> mixed { "zeta", "\xC3\xA9" "clair", "Eagle" }; // a key beyond ASCII: the collator sorts
    EXPECT_FALSE(Basalt::OptionsLine::SortKeysByRanks(mixed));
    Basalt::OptionsLine::SortKeys(mixed);
    // The accented e sorts as an e, so "ea" comes before "ec". By bytes that key would be last,
    // behind "zeta".
    EXPECT_THAT(mixed, ElementsAre("Eagle", "\xC3\xA9" "clair", "zeta"));
    // Takes the test's culture away again, as the current culture is shared with the tests that
    // follow.
    Basalt::Culture::SetCurrent(nullptr);
}
