/*
 * Keeps one current locale and its number culture in two static fields, and works out the starting
 * pair from options, configuration and the stored preference. SetLocale is the step that changes
 * both fields together and hands the culture to the formatter; Initialize and SetLocaleName end
 * there. Cultures come from a per-locale cache, and the name queries go through ParseLocaleName or
 * EnumUtils. RegisterLocalizationStartup must run before the application manager runs its start-up
 * hooks, because Initialize is called from one.
 */
#include "framework/data/Localization.h"

#include "framework/config/Vars.h"
#include "framework/app/ApplicationMgr.h"
#include "framework/core/EnumUtils.h"
#include "framework/data/GameStrings.h"
#include "framework/data/IcuCulture.h"
#include "framework/data/Options.h"
#include "framework/data/TimeUtils.h"
#include "platform/Console.h"
#include "platform/Delegate.h"
#include "platform/Preferences.h"

#include <array>
#include <exception>
#include <utility>

namespace Basalt {

Locale Localization::m_locale = Localization::DEFAULT_LOCALE;
// Null until the first SetLocale; GetCultureInfo tests for that and falls back to the formatter's
// culture.
std::shared_ptr<const ICulture> Localization::m_cultureInfo;

namespace {

// Cultures are immutable once built, and reading one from the locale database costs far more
// than a look-up, so each locale's culture is built once.
std::shared_ptr<const ICulture> CultureOf(Locale locale)
{
    // One slot per locale, indexed by the enumeration value. This relies on the values running
    // from 0 without gaps, as they do now (0 to 13 for 14 slots).
    static std::array<std::shared_ptr<const ICulture>, ALL_LOCALES.size()> s_cultures;
    // Going through uint32_t turns a negative value into a huge index: -1 becomes 4294967295 and
    // fails the bound check below instead of reading before the array.
    const auto index = static_cast<std::size_t>(static_cast<uint32_t>(locale));
    if (index >= s_cultures.size())
        return IcuCulture::Create(LocaleCultureName(locale));
    if (!s_cultures[index])
        s_cultures[index] = IcuCulture::Create(LocaleCultureName(locale));
    return s_cultures[index];
}

PlatformDependentValue<bool> MakeLocaleFromOptions()
{
    PlatformDependentValue<bool> value(PlatformCategory::OS);
    value.SetPC(false);
    value.SetMac(false);
    value.SetiOS(true);
    value.SetAndroid(true);
    value.SetWebGL(true);
    return value;
}

} // namespace

const PlatformDependentValue<bool>& Localization::LOCALE_FROM_OPTIONS()
{
    static const PlatformDependentValue<bool> s_value = MakeLocaleFromOptions();
    return s_value;
}

void Localization::Initialize()
{
    // A fresh copy resolves against the device as it is now, not as it was on a first call.
    PlatformDependentValue<bool> fromOptions = LOCALE_FROM_OPTIONS();
    // Reset acts on the local copy, so the shared constant behind LOCALE_FROM_OPTIONS stays as it
    // was built.
    fromOptions.Reset();

    std::optional<Locale> candidate;
    if (fromOptions.Value()) {
        if (const std::optional<std::string> text = Options::Get().GetValue<std::optional<std::string>>(Option::LOCALE))
            candidate = ParseLocaleName(*text);
    }
    // Also reached when the options hold a text that names no locale, so a bad option falls
    // through to the configuration.
    if (!candidate) {
        const std::string configured = Vars::Key("Localization.Locale").GetStr(DEFAULT_LOCALE_NAME);
        candidate = ParseLocaleName(configured).value_or(DEFAULT_LOCALE);
    }
    // The candidate is set on both paths by now, and serves just as the default. With candidate
    // deDE, a stored "frFR" gives frFR, nothing stored gives deDE, and a stored "xx" gives zhCN,
    // not deDE.
    const std::string saved
        = Platform::Preferences::GetString(std::string(SavedLanguage), std::string(LocaleName(*candidate)));
    SetLocale(ParseLocaleName(saved).value_or(DEFAULT_LOCALE));
}

Locale Localization::GetLocale()
{
    return m_locale;
}

void Localization::SetLocale(Locale locale)
{
    m_locale = locale;
    m_cultureInfo = CultureOf(locale);
    Culture::SetCurrent(m_cultureInfo);
}

std::string Localization::GetLocaleName()
{
    return std::string(LocaleName(m_locale));
}

bool Localization::SetLocaleName(std::string_view name)
{
    // Parsing comes before any change, so a refused name leaves locale and culture as they were.
    const std::optional<Locale> locale = ParseLocaleName(name);
    if (!locale)
        return false;
    SetLocale(*locale);
    return true;
}

bool Localization::IsValidLocaleName(std::string_view name)
{
    return ParseLocaleName(name).has_value();
}

std::shared_ptr<const ICulture> Localization::GetCultureInfo()
{
    return m_cultureInfo ? m_cultureInfo : Culture::Current();
}

bool Localization::IsForeignLocale(Locale locale)
{
    return locale != Locale::zhCN;
}

bool Localization::IsForeignLocaleName(std::string_view name)
{
    try {
        // Parse reports an unknown name by throwing; the handler turns that into false, so a false
        // answer does not prove that the name is zhCN.
        return IsForeignLocale(EnumUtils::Parse<Locale>(name));
    } catch (const std::exception& e) {
        Platform::Console::LogException(e);
        return false;
    }
}

const std::vector<Locale>& Localization::GetForeignLocales()
{
    // Built on the first call and then shared by reference: 13 locales, in the order of
    // ALL_LOCALES.
    static const std::vector<Locale> s_locales = [] {
        std::vector<Locale> locales;
        for (const Locale locale : ALL_LOCALES)
            if (IsForeignLocale(locale))
                locales.push_back(locale);
        return locales;
    }();
    return s_locales;
}

const std::vector<std::string>& Localization::GetForeignLocaleNames()
{
    // Derived from GetForeignLocales, so the two lists match index by index.
    static const std::vector<std::string> s_names = [] {
        std::vector<std::string> names;
        for (const Locale locale : GetForeignLocales())
            names.emplace_back(LocaleName(locale));
        return names;
    }();
    return s_names;
}

bool Localization::IsIMELocale()
{
    return m_locale == Locale::zhCN || m_locale == Locale::zhTW || m_locale == Locale::koKR;
}

std::string Localization::ConvertLocaleToCultureName(Locale locale)
{
    return LocaleCultureName(locale);
}

std::string Localization::ConvertLocaleToCultureName(std::string_view localeName)
{
    // Guards the substr calls below: substr(2, 2) throws on a text shorter than two characters,
    // and one of three would give half a region.
    if (localeName.size() < 4)
        return std::string();
    std::string culture(localeName.substr(0, 2));
    culture += '-';
    // Upper-cases ASCII letters by hand, independent of the current culture. The name is not
    // checked against the locales: "enus" gives "en-US" and "abcdef" gives "ab-CD".
    for (const char c : localeName.substr(2, 2))
        culture += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return culture;
}

void Localization::ResetForTests()
{
    // Sets the fields directly because SetLocale would install the zhCN culture; with the pointer
    // empty, GetCultureInfo answers the formatter's culture again.
    m_locale = DEFAULT_LOCALE;
    m_cultureInfo.reset();
    Culture::SetCurrent(nullptr);
}

void RegisterLocalizationStartup()
{
    // Attaching again is harmless (and puts the tables back after a caller detached them);
    // a second hook would initialise and subscribe twice.
    TimeUtils::SetGameStringLookup([](const std::string& key) { return GameStrings::Get(key); },
        [](const std::string& key, int64_t amount) { return GameStrings::Format(key, amount); });
    static bool s_hookAdded = false;
    if (s_hookAdded)
        return;
    // Set before the hook is added, so a call made from within AddStartupHook would already return
    // early.
    s_hookAdded = true;
    ApplicationMgr::AddStartupHook([](ApplicationMgr& app) {
        Localization::Initialize();
        app.Resetting() += Platform::Delegate<void()>(&GameStrings::OnReset, "GameStrings.OnReset");
    });
}

} // namespace Basalt
