#pragma once
// VersionChecker — reads "version.txt" from the content servers and decides whether the
// application must be replaced, content must be downloaded, or everything is current; it reports
// the outcome as exactly one VersionCheckEvent per check.
//
//     auto* checker = go->AddComponent<Basalt::VersionChecker>();   // beside a WWWDownloader and,
//                                                                   // for content, an UpdateManager
//     checker->Initialize([](Basalt::VersionCheckEvent e) { ... }, Platform::Application::Version(),
//         Platform::Application::Identifier());
//
// "version.txt" is a JSON object (anything else is a parse error):
//     { "version": "1.2.3.40",          newest application 1.2.3, newest content 40
//       "testVersion": "1.2.4.1",       the same for devices on the white list ("" or absent: none)
//       "appurl": "https://...",         the new application package or store page
//       "required": true,                bool, or text: "true", "1" or "on" after trimming, any case
//       "jumpBrowser": false,            likewise
//       "whiteList": ["<device id>"],    device identifiers (Platform::Device::UniqueIdentifier)
//       "<application version>": {...}, a non-empty object read instead of the top one
//       "<bundle identifier>": {...} }   an object, or a text holding one, read last, overriding
// Members of other types are ignored, except that a "version" or "testVersion" that is not a
// text (or not a version number), or a missing "version", makes the file a parse error.
//
// Outcomes:
//   ERROR_IN_DOWNLOAD       "version.txt" not fetched (or no WWWDownloader); the package request
//                           failed or announced no length; the content initialisation failed or
//                           gave no progress; there is no UpdateManager to check content with
//   ERROR_IN_PARSE          "Parse version.txt Failed! ({0})" on the VersionChecker logger
//   JUMP_TO_ANDROIDSTORE    an application update on Android with jumpBrowser, and an
//                           application update on any platform other than Android and iOS (the
//                           game opens AppUrl in a browser there)
//   JUMP_TO_APPSTORE        an application update on iOS
//   DOWNLOAD_APK / INSTALL_APK  an application update on Android: the package's remaining bytes
//                           (its length less an existing file of its name in the persistent data
//                           folder, in 64 bits) are above 0 / are not
//   DOWNLOAD_COMPLETE       nothing to download
//   DOWNLOAD_RESOURCES(_DIRECTLY)  content to download, not on / on a local-area network
// The callback is cleared once called; a new Initialize replaces a check still running (whose
// callback is then never called).
#include "framework/files/VersionNumber.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Routine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Basalt {

enum class VersionCheckEvent : std::int32_t {
    NONE = 0,
    PARSE_COMPLETE = 1,
    DOWNLOAD_COMPLETE = 2,
    DOWNLOAD_APK = 3,
    DOWNLOAD_RESOURCES = 4,
    DOWNLOAD_RESOURCES_DIRECTLY = 5,
    INSTALL_APK = 6,
    JUMP_TO_APPSTORE = 7,
    JUMP_TO_ANDROIDSTORE = 8,
    ERROR_IN_PARSE = 9,
    ERROR_IN_DOWNLOAD = 10,
};

const char* VersionCheckEventName(VersionCheckEvent e);

// What one "version.txt" says, read for one application version, bundle and device.
struct VersionFile {
    VersionNumber version;
    std::optional<VersionNumber> testVersion;
    std::string appUrl;
    bool required = false;
    bool jumpBrowser = false;
    std::set<std::string> whiteList;
    bool onWhiteList = false;
};

class VersionChecker : public Platform::Component {
public:
    static constexpr std::string_view VERSION_FILE = "version.txt";
    static constexpr std::string_view PARSE_FAILED = "Parse version.txt Failed! ({0})";
    static constexpr std::string_view NOT_ON_WHITE_LIST = "not find device: {0} on whitelist {1}";

    using Callback = std::function<void(VersionCheckEvent)>;

    VersionNumber m_latestVersion;
    VersionNumber m_currentClientVersion;
    VersionNumber m_latestClientVersion;
    std::optional<VersionNumber> m_testVersion;
    std::string m_currentBundleVersion;
    std::string m_currentBundleIdentifier;
    bool m_isforceUpdate = false;
    bool m_isJumpBrowser = false;
    bool m_isOnWhiteList = false;
    std::string m_appUrl;
    std::int64_t m_appSize = 0;
    bool m_isUpdateApp = false;
    std::set<std::string> m_whiteList;
    Callback m_downloadComplete;

    static inline Platform::Ref<VersionChecker> s_instance;
    static VersionChecker* Get() { return s_instance.Get(); }

    void Initialize(Callback callback, std::string bundleVersion, std::string bundleIdentifier);

    const std::string& AppUrl() const { return m_appUrl; }
    std::int64_t AppSize() const { return m_appSize; }
    bool IsUpdateApp() const { return m_isUpdateApp; }
    bool IsForceUpdate() const { return m_isforceUpdate; }
    bool IsJumpBrowser() const { return m_isJumpBrowser; }
    const VersionNumber& CurrentClientVersion() const { return m_currentClientVersion; }
    const VersionNumber& LatestClientVersion() const { return m_latestClientVersion; }

    // Reads a "version.txt" text; none (and the reason in `error`) when it is not a valid one.
    static std::optional<VersionFile> ReadVersionFile(std::string_view text, const std::string& applicationVersion,
        const std::string& bundleIdentifier, const std::string& deviceIdentifier, std::string* error = nullptr);

    void OnCreate() override;
    void OnDestroy() override;

private:
    Platform::Routine CheckRoutine(std::uint64_t generation);
    void Report(VersionCheckEvent e, std::uint64_t generation);
    std::uint64_t m_generation = 0;
};

void RegisterVersionCheckerType();

} // namespace Basalt
