#pragma once
// PlatformModel: who this installation is, which version server it asks, and which resource
// version it has installed. One instance, through the generic Singleton:
//
//     Morrow::PlatformModel& model = Singleton<Morrow::PlatformModel>::Instance();
//     model.CenterURL + "server/checkVersion";     // the version server's address
//     int32_t installed = model.resVersion();       // 1 for what ships with the application
//     model.resVersion(7);                          // stored at once, durable
//
// Identity. `version` is the application's version as the platform reports it; `Platform` is
// the source identifier of this build (3, the publisher's channel); `deviceUniqueIdentifier`
// is a random GUID made on the first run and kept in the preferences store.
//
// The version server. CenterURL (ending in '/') is chosen when the model is made, first of:
//   1. LauncherSettings::Current().serverUrl (the morrow host's --server <url>);
//   2. the environment variable SERVER_URL_ENVIRONMENT_VARIABLE ("MORROW_SERVER_URL");
//   3. the deployment address of the host the source identifier selects (ServerAddresses):
//        Platform 0 TEST_REMOTE   development version server, plain HTTP, port 8080
//        Platform 1 PUB_REMOTE    public version server, plain HTTP, port 8080
//        Platform 2 PK_REMOTE     publisher-channel version server, plain HTTP, port 8080
//        Platform 3 PK_PUBLIC     publisher's login/version server, HTTPS, default port
//      TEST_LOCAL (plain HTTP, port 1080) is selected by no identifier. An identifier outside
//      0..3 selects nothing: CenterURL is then empty and an error goes to the Launcher log.
// The content-delivery base (CDNSplashURL, CDNVideoURL) is ServerAddresses::cdn, or the
// environment variable CDN_URL_ENVIRONMENT_VARIABLE ("MORROW_CDN_URL") when set.
//
// The installed resource version (resVersion). The preferences key "ResVersion" holds it; a
// store without the key means the shipped resources, version 1. The value is cached in
// m_curResVersion, where 0 also stands for "not read yet": a stored 0 (the update flow's mark
// for "fetch the full package next time") is therefore read again on every access, and stays 0.
// Setting it writes the cache and the store (Platform::Preferences: written through at once,
// replaced atomically, so a crash leaves the old or the new value and never a damaged file).
//
// Main thread only, like the preferences store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Morrow {

// The version servers a build can be pointed at.
enum class Hosts : int32_t {
    TEST_REMOTE = 0,
    PUB_REMOTE = 1,
    PK_REMOTE = 2,
    PK_PUBLIC = 3,
    TEST_LOCAL = 4,
};

// Named source identifiers.
struct PlatformConst {
    static constexpr int32_t LOCAL_SOURCE = 0;
    static constexpr int32_t PUBLIC = 1;
};

// Keys of the preferences store this model uses.
struct PlatformDataConst {
    static constexpr std::string_view STR_VERSION = "STR_VERSION";
    static constexpr std::string_view RES_VERSION = "ResVersion";
    static constexpr std::string_view DEVICE_UNIQUE_IDENTIFIER = "DeviceUniqueIdentifier";
};

// The deployment addresses (each ending in '/'). The defaults point at this machine; a
// deployment sets its own before the model is made (or overrides them as above).
struct ServerAddresses {
    std::string testRemote = "http://127.0.0.1:8080/";
    std::string pubRemote = "http://127.0.0.1:8080/";
    std::string pkRemote = "http://127.0.0.1:8080/";
    std::string pkPublic = "https://127.0.0.1/";
    std::string testLocal = "http://127.0.0.1:1080/";
    std::string cdn = "http://127.0.0.1:8080/";

    static ServerAddresses& Current();
    const std::string& Of(Hosts host) const;
    // The host a source identifier selects; none outside 0..3.
    static std::optional<Hosts> HostFor(int32_t platform);
};

class PlatformModel {
public:
    static constexpr std::string_view SERVER_URL_ENVIRONMENT_VARIABLE = "MORROW_SERVER_URL";
    static constexpr std::string_view CDN_URL_ENVIRONMENT_VARIABLE = "MORROW_CDN_URL";
    // The resource version of what ships with the application.
    static constexpr int32_t SHIPPED_RES_VERSION = 1;

    PlatformModel();

    std::string version;
    std::string CenterURL;
    int32_t Platform = 3;
    // True: an application version change never wipes the cache folder.
    bool isSmallPackage = false;
    int32_t m_curResVersion = 0;
    // Offered to the game code; the launcher does not read it.
    bool IsMainland = false;

    bool IsDevelopMode() const { return Platform <= 0; }

    int32_t resVersion();
    void resVersion(int32_t value);

    // The stored installation identifier; made (a random GUID, 36 characters, hyphenated,
    // lowercase) and stored when absent or empty.
    std::string deviceUniqueIdentifier();

    std::string CDNSplashURL() const;   // the content-delivery base + "patch/Splash/"
    std::string CDNVideoURL() const;    // the content-delivery base + "patch/video/"
    // CDNVideoURL + the last '/'-separated segment of videoName cut at its first '.' + ".mp4";
    // also written to the engine console as a warning.
    std::string GetVideoURL(std::string_view videoName) const;

    // The version-server base a model made now would choose for this source identifier.
    static std::string CenterURLFor(int32_t platform);
    // A random version-4 GUID in its 36-character lowercase form.
    static std::string NewGuid();
};

} // namespace Morrow
