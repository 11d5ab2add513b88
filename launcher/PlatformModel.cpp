/*
 * Works out which server addresses to use and keeps the installed resource version and the
 * installation identifier in the preferences store. CenterURL is chosen once, in the constructor,
 * while the content-delivery base is looked up again on each call. A later change to
 * ServerAddresses or to the environment therefore shows in the splash and video addresses but not
 * in a CenterURL already chosen.
 */
#include "launcher/PlatformModel.h"

#include "launcher/GameLog.h"
#include "launcher/LauncherSettings.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Preferences.h"

#include <cstdlib>
#include <random>

namespace Morrow {

namespace {

std::string WithSlash(std::string url)
{
    // Callers append relative paths directly, so the slash must be there. Empty text stays empty,
    // which keeps "no server" distinct from "/".
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url;
}

std::string Environment(std::string_view name)
{
    // The copy supplies the terminating null that getenv needs and a string_view does not promise.
    // An unset variable and one set to nothing both come back empty, so callers fall through to
    // the next source.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string();
}

std::string CdnBase()
{
    std::string fromEnvironment = Environment(PlatformModel::CDN_URL_ENVIRONMENT_VARIABLE);
    return WithSlash(fromEnvironment.empty() ? ServerAddresses::Current().cdn : fromEnvironment);
}

} // namespace

ServerAddresses& ServerAddresses::Current()
{
    static ServerAddresses addresses;
    return addresses;
}

const std::string& ServerAddresses::Of(Hosts host) const
{
    switch (host) {
    case Hosts::TEST_REMOTE: return testRemote;
    case Hosts::PUB_REMOTE: return pubRemote;
    case Hosts::PK_REMOTE: return pkRemote;
    case Hosts::PK_PUBLIC: return pkPublic;
    // Leaves the switch for the shared return, which also covers a value outside the enumeration.
    case Hosts::TEST_LOCAL: break;
    }
    return testLocal;
}

std::optional<Hosts> ServerAddresses::HostFor(int32_t platform)
{
    // Checked before the cast. The limit is PK_PUBLIC (3) and not the last enumerator, so 4 gives
    // none although TEST_LOCAL has that value.
    if (platform < 0 || platform > int32_t(Hosts::PK_PUBLIC))
        return std::nullopt;
    return Hosts(platform);
}

PlatformModel::PlatformModel()
    : version(::Platform::Application::Version())
{
    // Not in the initialiser list: Platform is declared after CenterURL.
    CenterURL = CenterURLFor(Platform);
}

std::string PlatformModel::CenterURLFor(int32_t platform)
{
    if (const std::string& fromHost = LauncherSettings::Current().serverUrl; !fromHost.empty())
        return WithSlash(fromHost);
    if (std::string fromEnvironment = Environment(SERVER_URL_ENVIRONMENT_VARIABLE); !fromEnvironment.empty())
        return WithSlash(std::move(fromEnvironment));
    const std::optional<Hosts> host = ServerAddresses::HostFor(platform);
    if (!host) {
        GameLog::Launcher().Error("PlatformModel() - The source identifier {0} selects no version server.", platform);
        return {};
    }
    return WithSlash(ServerAddresses::Current().Of(*host));
}

int32_t PlatformModel::resVersion()
{
    if (m_curResVersion == 0)
        m_curResVersion = ::Platform::Preferences::GetInt(std::string(PlatformDataConst::RES_VERSION), SHIPPED_RES_VERSION);
    return m_curResVersion;
}

void PlatformModel::resVersion(int32_t value)
{
    m_curResVersion = value;
    ::Platform::Preferences::SetInt(std::string(PlatformDataConst::RES_VERSION), value);
}

std::string PlatformModel::deviceUniqueIdentifier()
{
    const std::string key(PlatformDataConst::DEVICE_UNIQUE_IDENTIFIER);
    std::string stored = ::Platform::Preferences::GetString(key);
    if (stored.empty()) {
        stored = NewGuid();
        ::Platform::Preferences::SetString(key, stored);
    }
    return stored;
}

std::string PlatformModel::NewGuid()
{
    std::random_device entropy;
    std::mt19937_64 generator((uint64_t(entropy()) << 32) ^ entropy());
    uint64_t high = generator();
    uint64_t low = generator();
    // Clears and sets bits 12 to 15, the nibble that put(high, 12, 4) writes first, so the third
    // group starts with 4.
    high = (high & ~uint64_t(0xF000)) | 0x4000;                  // version 4
    // Only the top two bits are fixed, so the fourth group starts with 8, 9, a or b.
    low = (low & ~(uint64_t(0xC) << 60)) | (uint64_t(0x8) << 60); // variant 10xx
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    // Nibble 0 is the most significant: put(high, 8, 4) shifts by 28, 24, 20 and 16. The five
    // calls write 8 + 4 + 4 + 4 + 12 = 32 digits, and four hyphens make 36.
    const auto put = [&](uint64_t word, int fromNibble, int count) {
        for (int i = fromNibble; i < fromNibble + count; ++i)
            out += DIGITS[(word >> (60 - 4 * i)) & 0xF];
    };
    put(high, 0, 8);
    out += '-';
    put(high, 8, 4);
    out += '-';
    put(high, 12, 4);
    out += '-';
    put(low, 0, 4);
    out += '-';
    put(low, 4, 12);
    return out;
}

std::string PlatformModel::CDNSplashURL() const { return CdnBase() + "patch/Splash/"; }

std::string PlatformModel::CDNVideoURL() const { return CdnBase() + "patch/video/"; }

std::string PlatformModel::GetVideoURL(std::string_view videoName) const
{
    const size_t slash = videoName.rfind('/');
    std::string_view name = slash == std::string_view::npos ? videoName : videoName.substr(slash + 1);
    // Cuts at the first dot, not the last: "movies/intro.v2.mov" becomes "intro" and ends as
    // "intro.mp4". Without a dot, find returns npos and the whole name stays.
    name = name.substr(0, name.find('.'));
    std::string url = CDNVideoURL() + std::string(name) + ".mp4";
    ::Platform::Console::LogWarning(url);
    return url;
}

} // namespace Morrow
