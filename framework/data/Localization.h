#pragma once

// Localization: the application's current language and the number culture that goes with it.
//
//   Basalt::RegisterLocalizationStartup();      // the host, once, before the first frame
//   ...
//   Basalt::Localization::GetLocale()            -> Locale::enUS
//   Basalt::Localization::SetLocaleName("deDE"); // SafeFormat("{0:N2}", 1234.5) -> "1.234,50"
//   Basalt::Localization::IsForeignLocale(Basalt::Locale::zhCN) -> false
//
// Start-up (Initialize, run by the application manager through RegisterLocalizationStartup):
//   1. Where the platform takes the language from the options (LOCALE_FROM_OPTIONS: iOS,
//      Android and the web player, not PC or Mac), the options' text "LOCALE", when it is
//      exactly a locale name, is the candidate.
//   2. Otherwise the setting "Localization.Locale" of "client.config" (Vars.h), when it is
//      exactly a locale name; else zhCN.
//   3. The stored preference "SavedLanguage" (Platform::Preferences), with the candidate's name
//      as its default, decides: the locale it names exactly becomes current; a stored text that
//      names no locale (a language since removed) gives zhCN.
// Step 1 asks Options for LOCALE (Options.h); it answers none unless the game installed a
// value store that holds a text for it.
//
// SetLocale changes the language and installs the locale's culture (IcuCulture.h) as the
// current culture of the composite formatter (Culture::SetCurrent); it neither stores the
// preference nor reloads string tables (categories keep the language they were loaded in).
// Before the first SetLocale the locale is zhCN and the culture the formatter's current one.
//
// RegisterLocalizationStartup adds one start-up hook to the application manager that runs
// Initialize and subscribes GameStrings::OnReset to ApplicationMgr::Resetting (once per process:
// later calls add no second hook), and attaches the game strings to TimeUtils' elapsed-time
// texts (SetGameStringLookup).
//
// IsForeignLocaleName of a text that is no locale name writes the error to the engine console's
// exception channel and gives false. Main thread only; other threads read the culture through
// Culture::Current().

#include "framework/app/PlatformDependentValue.h"
#include "framework/core/Culture.h"
#include "framework/data/Locale.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class Localization final {
public:
    Localization() = delete;

    // Key of the stored language in the preferences store.
    static constexpr std::string_view SavedLanguage = "SavedLanguage";
    static constexpr Locale DEFAULT_LOCALE = Locale::zhCN;
    static constexpr std::string_view DEFAULT_LOCALE_NAME = "zhCN";
    // Whether this platform takes the start-up language from the options (by operating system).
    static const PlatformDependentValue<bool>& LOCALE_FROM_OPTIONS();

    static void Initialize();

    static Locale GetLocale();
    static void SetLocale(Locale locale);
    static std::string GetLocaleName();
    // False (and nothing changes) unless name is exactly a locale name.
    static bool SetLocaleName(std::string_view name);
    static bool IsValidLocaleName(std::string_view name);

    // The culture of the current locale; the formatter's current culture before any SetLocale.
    static std::shared_ptr<const ICulture> GetCultureInfo();

    // Every locale but zhCN is foreign.
    static bool IsForeignLocale(Locale locale);
    static bool IsForeignLocaleName(std::string_view name);
    static const std::vector<Locale>& GetForeignLocales();
    static const std::vector<std::string>& GetForeignLocaleNames();
    // The current locale types through an input method editor: zhCN, zhTW, koKR.
    static bool IsIMELocale();

    // "en-US" for enUS: the name's first two letters, "-", the next two in upper case. A name of
    // fewer than four characters gives the empty text.
    static std::string ConvertLocaleToCultureName(Locale locale);
    static std::string ConvertLocaleToCultureName(std::string_view localeName);

    // Tests: back to zhCN with the invariant culture.
    static void ResetForTests();

private:
    static Locale m_locale;
    static std::shared_ptr<const ICulture> m_cultureInfo;
};

// Adds the start-up hook described above (once per process) and attaches TimeUtils.
void RegisterLocalizationStartup();

} // namespace Basalt
