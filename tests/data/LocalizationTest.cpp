/*
 * Tests how the current language is chosen at start-up, changed later, and carried into number
 * formats, culture names and game strings. The code under test keeps its state in statics, so the
 * fixture gives each test a temporary folder for its files and resets that state before and after.
 * A start-up test first sets the platform, client.config, the stored preference and the options
 * store, then calls Initialize and reads the locale back. The last test takes the longer way,
 * through the registered hook and an engine step.
 */
#include "framework/config/Vars.h"
#include "framework/app/ApplicationMgr.h"
#include "framework/app/PlatformSettings.h"
#include "framework/core/Culture.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/GameStrings.h"
#include "framework/data/Localization.h"
#include "framework/data/Options.h"
#include "framework/data/TimeUtils.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Preferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Basalt::Locale;

namespace {

using RP = Platform::RuntimePlatform;

// A game's option values, holding just LOCALE.
class LocaleStore : public Basalt::OptionValueStore {
public:
    explicit LocaleStore(std::string locale) : m_locale(std::move(locale)) {}
    std::optional<Basalt::OptionValue> Get(Basalt::Option option) const override
    {
        // Other options report no value, so a lookup of anything but LOCALE behaves as if it had
        // never been set.
        return option == Basalt::Option::LOCALE ? std::optional<Basalt::OptionValue>(m_locale) : std::nullopt;
    }
    // Writes are dropped, so the text given to the constructor stays what Get returns for the
    // whole test.
    void Set(Basalt::Option, const Basalt::OptionValue&) override {}

private:
    std::string m_locale;
};

// Inside the tests the bare name Localization means this fixture, which is why the class under
// test is always written with its Basalt:: prefix.
class Localization : public ::testing::Test {
protected:
    TestSupport::TempDir m_dir;

    void SetUp() override
    {
        // The reset comes before the two paths, since they have to outlast it. "streaming" is the
        // folder where Configure writes client.config and where the last test puts its strings.
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath(m_dir / "persistent");
        Platform::Application::SetStreamingAssetsPath(m_dir / "streaming");
        Platform::Preferences::Reload();
        Basalt::Localization::ResetForTests();
        // Entries logged by an earlier test would break the checks that expect an empty log and
        // then exactly one entry.
        Platform::Console::ClearRecent();
    }

    void TearDown() override
    {
        // These are process-wide, so a value left behind would leak into whichever test runs next.
        // The temporary folder still exists here, as m_dir is destroyed only after TearDown.
        Basalt::Localization::ResetForTests();
        Basalt::Options::Get().ResetForTests();
        Basalt::GameStrings::ResetForTests();
        Platform::Application::ResetForTests();
        Platform::Preferences::Reload();
        Basalt::PlatformSettings::ResetForTests();
        Basalt::Vars::RefreshVars();
        Basalt::ApplicationMgr::ResetModeForTests();
    }

    void UsePlatform(RP platform)
    {
        Platform::Application::SetRuntimePlatform(platform);
        // Settings derived from the platform have to be recomputed after each switch, or
        // Initialize would still see those of the previous one.
        Basalt::PlatformSettings::RecomputeDeviceSettings();
    }

    // "Localization.Locale" of client.config; none writes no such entry.
    void Configure(std::optional<std::string> locale)
    {
        // The file is written even without a locale, so that an entry from the previous case is
        // replaced. "deDE" gives a [Localization] section with "Locale = deDE"; nullopt gives only
        // an unrelated [Application] section.
        m_dir.Write("streaming/client.config",
            locale ? "[Localization]\nLocale = " + *locale + "\n" : std::string("[Application]\nMode = Public\n"));
        // Brings the new file into the variables; without it they would keep the values read
        // earlier.
        Basalt::Vars::RefreshVars();
    }
};

TEST_F(Localization, StartUpLanguageComesFromOptionsConfigThenTheStoredPreference)
{
    struct Case {
        const char* what;
        RP platform;
        std::optional<std::string> options; // the options' "LOCALE" text
        std::optional<std::string> config; // "Localization.Locale"
        std::optional<std::string> saved; // "SavedLanguage"
        Locale expected;
    };
    // The stored preference comes first, then the options on Android, iOS and the web player, then
    // the config, and zhCN last. An options text that names no locale falls through to the config:
    // "english" with "frFR" gives frFR. A stored text does not fall through: "tlh" or an empty
    // text gives zhCN although the config says deDE.
    const Case cases[] = {
        { "options on Android", RP::Android, "enUS", "deDE", std::nullopt, Locale::enUS },
        { "options on iOS", RP::IPhonePlayer, "koKR", "deDE", std::nullopt, Locale::koKR },
        { "options on the web player", RP::WebGLPlayer, "plPL", "deDE", std::nullopt, Locale::plPL },
        { "options ignored on PC", RP::WindowsPlayer, "enUS", "deDE", std::nullopt, Locale::deDE },
        { "options ignored on Mac", RP::OSXPlayer, "enUS", "deDE", std::nullopt, Locale::deDE },
        { "options without LOCALE", RP::Android, std::nullopt, "frFR", std::nullopt, Locale::frFR },
        { "options naming no locale", RP::Android, "english", "frFR", std::nullopt, Locale::frFR },
        { "options compare exactly", RP::Android, "enus", "frFR", std::nullopt, Locale::frFR },
        { "config alone", RP::LinuxPlayer, std::nullopt, "ruRU", std::nullopt, Locale::ruRU },
        { "config naming no locale", RP::LinuxPlayer, std::nullopt, "ru-RU", std::nullopt, Locale::zhCN },
        { "no config entry", RP::LinuxPlayer, std::nullopt, std::nullopt, std::nullopt, Locale::zhCN },
        { "stored preference wins over options", RP::Android, "enUS", "deDE", "itIT", Locale::itIT },
        { "stored preference wins over config", RP::LinuxPlayer, std::nullopt, "deDE", "esMX", Locale::esMX },
        { "stored text naming no locale", RP::Android, "enUS", "deDE", "tlh", Locale::zhCN },
        { "stored empty text", RP::LinuxPlayer, std::nullopt, "deDE", "", Locale::zhCN },
    };
    for (const Case& c : cases) {
        // All cases share one SetUp, so each has to clear what the one before it left: the locale,
        // the preferences and the options store.
        Basalt::Localization::ResetForTests();
        UsePlatform(c.platform);
        Configure(c.config);
        Platform::Preferences::DeleteAll();
        // An absent key and an empty text are different cases: nullopt leaves the key out and lets
        // options or config decide, while "" is stored and wins.
        if (c.saved)
            Platform::Preferences::SetString(std::string(Basalt::Localization::SavedLanguage), *c.saved);
        // A null store removes that of the previous case, so "options without LOCALE" runs with no
        // store at all.
        Basalt::Options::Get().SetValueStore(c.options ? std::make_shared<LocaleStore>(*c.options) : nullptr);

        Basalt::Localization::Initialize();
        EXPECT_EQ(Basalt::Localization::GetLocale(), c.expected) << c.what;
    }
}

TEST_F(Localization, WithoutAnOptionsStoreTheConfigDecides)
{
    // Android is a platform where the options would be asked, so the config decides here only
    // because no store is set.
    UsePlatform(RP::Android);
    Configure("ptPT");
    Basalt::Localization::Initialize();
    EXPECT_EQ(Basalt::Localization::GetLocale(), Locale::ptPT);
    // Initialize reads the preference but does not write it.
    EXPECT_FALSE(Platform::Preferences::HasKey("SavedLanguage"));
}

TEST_F(Localization, SetLocaleInstallsTheLocalesNumberCulture)
{
    struct Case {
        Locale locale;
        const char* n2;
    };
    // The group separators of French and Russian look like plain spaces but are not: U+202F is the
    // narrow no-break space, U+00A0 the ordinary no-break space.
    const Case cases[] = {
        { Locale::deDE, "1.234,50" },
        { Locale::enUS, "1,234.50" },
        { Locale::frFR, "1\u202F234,50" },
        { Locale::ruRU, "1\u00A0234,50" },
        { Locale::zhCN, "1,234.50" },
    };
    for (const Case& c : cases) {
        Basalt::Localization::SetLocale(c.locale);
        // No culture is passed to SafeFormat, so the text shows which one SetLocale made current.
        // For deDE, 1234.5 with two decimals becomes "1.234,50".
        EXPECT_EQ(Basalt::SafeFormat("{0:N2}", 1234.5), c.n2) << Basalt::LocaleName(c.locale);
        EXPECT_EQ(Basalt::Localization::GetCultureInfo()->Name(), Basalt::LocaleCultureName(c.locale));
        EXPECT_EQ(Basalt::Culture::Current(), Basalt::Localization::GetCultureInfo());
    }
}

TEST_F(Localization, SetLocaleNameTakesExactNamesOnly)
{
    EXPECT_TRUE(Basalt::Localization::SetLocaleName("esES"));
    EXPECT_EQ(Basalt::Localization::GetLocale(), Locale::esES);
    EXPECT_EQ(Basalt::Localization::GetLocaleName(), "esES");
    // Each refused name must leave esES in place. "es-ES" is the culture name of that very locale
    // and still isn't accepted.
    for (const char* bad : { "eses", "es-ES", "", "Spanish" }) {
        EXPECT_FALSE(Basalt::Localization::SetLocaleName(bad)) << bad;
        EXPECT_FALSE(Basalt::Localization::IsValidLocaleName(bad)) << bad;
        EXPECT_EQ(Basalt::Localization::GetLocale(), Locale::esES);
    }
    EXPECT_TRUE(Basalt::Localization::IsValidLocaleName("plPL"));
}

TEST_F(Localization, ForeignLocalesAreAllButSimplifiedChinese)
{
    // Skipping the first entry drops zhCN, which leaves 13 of the 14 locales in their original
    // order.
    std::vector<Locale> expected(Basalt::ALL_LOCALES.begin() + 1, Basalt::ALL_LOCALES.end());
    EXPECT_EQ(Basalt::Localization::GetForeignLocales(), expected);
    const std::vector<std::string>& names = Basalt::Localization::GetForeignLocaleNames();
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names.front(), "zhTW");
    EXPECT_EQ(names.back(), "plPL");
    EXPECT_FALSE(Basalt::Localization::IsForeignLocale(Locale::zhCN));
    EXPECT_TRUE(Basalt::Localization::IsForeignLocale(Locale::zhTW));
    EXPECT_FALSE(Basalt::Localization::IsForeignLocaleName("zhCN"));
    EXPECT_TRUE(Basalt::Localization::IsForeignLocaleName("koKR"));
    // Asking about known names logs nothing, whether the answer is yes or no. This has to be
    // checked before the unknown name below adds its entry.
    EXPECT_TRUE(Platform::Console::Recent().empty());

    // An unknown name answers false, like zhCN, but also logs one exception that quotes the text.
    EXPECT_FALSE(Basalt::Localization::IsForeignLocaleName("xxXX"));
    const auto recent = Platform::Console::Recent();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].type, Platform::LogType::Exception);
    EXPECT_NE(recent[0].message.find("xxXX"), std::string::npos) << recent[0].message;
}

TEST_F(Localization, InputMethodLocalesAreTheChineseAndKorean)
{
    for (const Locale locale : Basalt::ALL_LOCALES) {
        Basalt::Localization::SetLocale(locale);
        const bool ime = locale == Locale::zhCN || locale == Locale::zhTW || locale == Locale::koKR;
        EXPECT_EQ(Basalt::Localization::IsIMELocale(), ime) << Basalt::LocaleName(locale);
    }
}

TEST_F(Localization, CultureNamesFollowTheLocaleName)
{
    EXPECT_EQ(Basalt::Localization::ConvertLocaleToCultureName(Locale::ptBR), "pt-BR");
    EXPECT_EQ(Basalt::Localization::ConvertLocaleToCultureName("ptBR"), "pt-BR");
    // The text needn't name a real locale: the first two letters are kept, the next two are put in
    // upper case, and a hyphen joins them. Anything after the fourth letter is ignored, as the
    // next line shows.
    EXPECT_EQ(Basalt::Localization::ConvertLocaleToCultureName("xxyy"), "xx-YY");
    EXPECT_EQ(Basalt::Localization::ConvertLocaleToCultureName("enUSbeyond"), "en-US");
    // Too short to hold two plus two letters: nothing, rather than reading past the text.
    EXPECT_EQ(Basalt::Localization::ConvertLocaleToCultureName("en"), "");
    EXPECT_EQ(Basalt::Localization::ConvertLocaleToCultureName(""), "");
}

TEST_F(Localization, TheStartUpHookInitialisesBeforeTheFirstFrame)
{
    // The config has to be in place before the engine steps, because the hook reads it then.
    Configure("enGB");
    Basalt::RegisterLocalizationStartup();
    Basalt::RegisterLocalizationStartup(); // a second call adds nothing
    Platform::ManualClock clock;
    Platform::Engine engine(Platform::EngineDesc { .clock = &clock });
    Platform::GameObject::Create("Main")->AddComponent<Basalt::ApplicationMgr>();
    // Neither registering the hook nor adding the component changes the locale; it is still the
    // default here, and enGB appears only after the first step.
    EXPECT_EQ(Basalt::Localization::GetLocale(), Locale::zhCN);
    clock.Advance(0.1);
    engine.Step();
    EXPECT_EQ(Basalt::Localization::GetLocale(), Locale::enGB);
    EXPECT_EQ(Basalt::SafeFormat("{0:N1}", 1234.5), "1,234.5");

    // Elapsed-time texts now come from the game strings.
    m_dir.Write("streaming/Strings/enGB/TIME.txt", "TAG\tTEXT\nDATETIME_SPLASHSCREEN_MINUTES\t{0} |4(minute,minutes) ago\n");
    // The category name matches the file TIME.txt in the folder of the current locale, so this
    // load also depends on enGB having been set above.
    ASSERT_TRUE(Basalt::GameStrings::LoadCategory("TIME"));
    const auto& set = Basalt::TimeUtils::SPLASHSCREEN_DATETIME_STRINGSET;
    // The |4(minute,minutes) part picks its word by the plural rule of enGB, which is B: 5 gives
    // index 1, "minutes", and 1 gives index 0, "minute".
    EXPECT_EQ(Basalt::TimeUtils::GetElapsedTimeString(Basalt::ElapsedTimeType::MINUTES, 5, set), "5 minutes ago");
    EXPECT_EQ(Basalt::TimeUtils::GetElapsedTimeString(Basalt::ElapsedTimeType::MINUTES, 1, set), "1 minute ago");
}

} // namespace
