/*
 * Fetches the version text, reads it for this application, bundle and device, and turns the result
 * into one event for the caller. Initialize stores the inputs and starts CheckRoutine, which
 * downloads the text, hands it to ReadVersionFile and copies the result into the members. It then
 * settles on an application update or asks the UpdateManager about content. Report delivers the
 * event and gives up the callback. A generation number ties each routine to its Initialize call,
 * so after a wait the routine must compare it before touching members that a newer check may own.
 */
#include "framework/files/VersionChecker.h"

#include "framework/core/GeneralUtils.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "framework/files/HttpRequest.h"
#include "framework/files/UpdateManager.h"
#include "framework/files/WWWDownloader.h"
#include "platform/Application.h"
#include "platform/TypeRegistry.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

namespace Basalt {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string SetText(const std::set<std::string>& set)
{
    std::string out = "[";
    for (const std::string& s : set) {
        // A size above 1 means something already follows the bracket, so the separator goes
        // between entries only: a and b give "[a, b]".
        if (out.size() > 1)
            out += ", ";
        out += s;
    }
    return out + "]";
}

// A bool, or a text read as one; none for any other type.
std::optional<bool> BoolMember(const Json& object, const char* name)
{
    // An empty result makes ReadMembers leave the field as it was, which lets a bundle's object
    // override only the flags it names.
    const auto found = object.find(name);
    if (found == object.end())
        return std::nullopt;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_string())
        return GeneralUtils::ForceBool(found->get_ref<const std::string&>());
    return std::nullopt;
}

// Reads the members of one object into `file`; false (with the reason) for a bad version text.
bool ReadMembers(const Json& object, const std::string& deviceIdentifier, VersionFile& file, bool& haveVersion, std::string& error)
{
    // ReadMembers may run twice on the same VersionFile, first for the outer object and then for
    // the bundle's. Absent members keep their earlier value, and haveVersion is set but not
    // cleared, so the version may come from either object.
    if (const auto v = object.find("version"); v != object.end()) {
        if (!v->is_string()) {
            error = "\"version\" is not a text";
            return false;
        }
        const auto parsed = VersionNumber::Parse(v->get_ref<const std::string&>());
        if (!parsed) {
            error = "\"version\" is not a version number: " + v->get<std::string>();
            return false;
        }
        file.version = *parsed;
        haveVersion = true;
    }
    if (const auto v = object.find("testVersion"); v != object.end()) {
        if (!v->is_string()) {
            error = "\"testVersion\" is not a text";
            return false;
        }
        const std::string& text = v->get_ref<const std::string&>();
        // An empty text removes a test version read earlier, so a bundle's object can switch off
        // the one from the outer object.
        if (text.empty()) {
            file.testVersion.reset();
        } else if (const auto parsed = VersionNumber::Parse(text)) {
            file.testVersion = *parsed;
        } else {
            error = "\"testVersion\" is not a version number: " + text;
            return false;
        }
    }
    if (const auto v = object.find("appurl"); v != object.end() && v->is_string())
        file.appUrl = v->get<std::string>();
    if (const auto b = BoolMember(object, "required"))
        file.required = *b;
    if (const auto b = BoolMember(object, "jumpBrowser"))
        file.jumpBrowser = *b;
    if (const auto v = object.find("whiteList"); v != object.end() && v->is_array()) {
        // A later list replaces the earlier one instead of joining it.
        file.whiteList.clear();
        for (const Json& element : *v) {
            if (element.is_string())
                file.whiteList.insert(element.get<std::string>());
        }
        // The flag is set here and not cleared, so a device matched by the outer list stays
        // matched when the bundle's list lacks it, and nothing is logged then.
        if (!file.whiteList.empty() && file.whiteList.contains(deviceIdentifier))
            file.onWhiteList = true;
        else if (!file.onWhiteList)
            Log::UpdateManager().Debug(VersionChecker::NOT_ON_WHITE_LIST, deviceIdentifier, SetText(file.whiteList));
    }
    return true;
}

} // namespace

const char* VersionCheckEventName(VersionCheckEvent e)
{
    // There is no default label, so compilers that check switches over enums can point out a
    // missing enumerator. The return below serves values outside the enumeration.
    switch (e) {
    case VersionCheckEvent::NONE: return "NONE";
    case VersionCheckEvent::PARSE_COMPLETE: return "PARSE_COMPLETE";
    case VersionCheckEvent::DOWNLOAD_COMPLETE: return "DOWNLOAD_COMPLETE";
    case VersionCheckEvent::DOWNLOAD_APK: return "DOWNLOAD_APK";
    case VersionCheckEvent::DOWNLOAD_RESOURCES: return "DOWNLOAD_RESOURCES";
    case VersionCheckEvent::DOWNLOAD_RESOURCES_DIRECTLY: return "DOWNLOAD_RESOURCES_DIRECTLY";
    case VersionCheckEvent::INSTALL_APK: return "INSTALL_APK";
    case VersionCheckEvent::JUMP_TO_APPSTORE: return "JUMP_TO_APPSTORE";
    case VersionCheckEvent::JUMP_TO_ANDROIDSTORE: return "JUMP_TO_ANDROIDSTORE";
    case VersionCheckEvent::ERROR_IN_PARSE: return "ERROR_IN_PARSE";
    case VersionCheckEvent::ERROR_IN_DOWNLOAD: return "ERROR_IN_DOWNLOAD";
    }
    return "UNKNOWN";
}

// Works on its arguments alone and reads in two layers: first the chosen top object, then the
// bundle's object over it. Any failure returns none, and the reason is written only when the
// caller passed an error pointer.
std::optional<VersionFile> VersionChecker::ReadVersionFile(std::string_view text, const std::string& applicationVersion,
    const std::string& bundleIdentifier, const std::string& deviceIdentifier, std::string* error)
{
    std::string why;
    const auto fail = [&](std::string reason) -> std::optional<VersionFile> {
        if (error != nullptr)
            *error = std::move(reason);
        return std::nullopt;
    };
    // The last argument turns exceptions off, so malformed text comes back as a discarded value to
    // test instead of a throw.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded())
        return fail("not JSON");
    if (!root.is_object())
        return fail("not a JSON object");
    const Json* top = &root;
    if (const auto own = root.find(applicationVersion); own != root.end() && own->is_object() && !own->empty())
        top = &*own;
    VersionFile file;
    bool haveVersion = false;
    if (!ReadMembers(*top, deviceIdentifier, file, haveVersion, why))
        return fail(why);
    // The lookup is in the chosen object, so once an application version's object is in use, a
    // bundle entry at the root is not seen.
    if (const auto bundle = top->find(bundleIdentifier); !bundleIdentifier.empty() && bundle != top->end()) {
        Json inner;
        if (bundle->is_object()) {
            inner = *bundle;
        } else if (bundle->is_string()) {
            const std::string& innerText = bundle->get_ref<const std::string&>();
            inner = Json::parse(innerText.begin(), innerText.end(), nullptr, false);
        }
        // A bundle entry of another type leaves inner null, and a text that is not JSON leaves it
        // discarded. Neither is an object, so both are skipped without failing the read.
        if (inner.is_object() && !ReadMembers(inner, deviceIdentifier, file, haveVersion, why))
            return fail(why);
    }
    if (!haveVersion)
        return fail("no \"version\"");
    return file;
}

void VersionChecker::OnCreate() { s_instance = this; }

void VersionChecker::OnDestroy()
{
    // Cleared only while it still refers to this component, so destroying an older checker does
    // not drop a newer one that has taken its place.
    if (s_instance == Platform::Ref<VersionChecker>(this))
        s_instance.Reset();
}

void VersionChecker::Initialize(Callback callback, std::string bundleVersion, std::string bundleIdentifier)
{
    // Raising the number first makes a routine that is still waiting stale: it ends when it
    // resumes, and its callback is replaced below without having been called.
    const std::uint64_t generation = ++m_generation;
    m_appUrl.clear();
    m_isforceUpdate = false;
    m_downloadComplete = std::move(callback);
    m_currentBundleVersion = std::move(bundleVersion);
    m_currentBundleIdentifier = std::move(bundleIdentifier);
    StartRoutine(CheckRoutine(generation));
}

void VersionChecker::Report(VersionCheckEvent e, std::uint64_t generation)
{
    if (generation != m_generation)
        return;
    // The callback is moved out and the member cleared before the call, so a callback that starts
    // a new check through Initialize does not have its new callback wiped. The explicit nullptr is
    // needed because a moved-from std::function has an unspecified state.
    Callback callback = std::move(m_downloadComplete);
    m_downloadComplete = nullptr;
    if (callback)
        callback(e);
}

Platform::Routine VersionChecker::CheckRoutine(std::uint64_t generation)
{
    WWWDownloader* downloader = WWWDownloader::Get();
    if (downloader == nullptr) {
        Log::VersionChecker().Error("VersionChecker.Initialize() - no WWWDownloader to fetch {0} with", std::string(VERSION_FILE));
        Report(VersionCheckEvent::ERROR_IN_DOWNLOAD, generation);
        co_return;
    }
    // Held jointly by the routine and the download callback, so the storage lives as long as
    // either needs it. It stays empty when no load is delivered.
    auto text = std::make_shared<std::optional<std::string>>();
    Platform::RoutineHandle fetching = downloader->Download(std::string(VERSION_FILE), [text](std::shared_ptr<Platform::WebLoad> load) {
        if (load)
            *text = load->Text();
    });
    co_await fetching;
    if (generation != m_generation)
        co_return;
    // Only an absent text counts as a download error; one that is present but empty goes on and
    // fails as not JSON.
    if (!*text) {
        Report(VersionCheckEvent::ERROR_IN_DOWNLOAD, generation);
        co_return;
    }

    std::string error;
    const std::optional<VersionFile> file = ReadVersionFile(**text, m_currentBundleVersion, m_currentBundleIdentifier,
        Platform::Device::UniqueIdentifier(), &error);
    const std::optional<VersionNumber> current = VersionNumber::Parse(m_currentBundleVersion);
    // Set only when the file itself was read, so that a reason given by ReadVersionFile is not
    // overwritten.
    if (file && !current)
        error = "the application version \"" + m_currentBundleVersion + "\" is not a version number";
    if (!file || !current) {
        Log::VersionChecker().Error(PARSE_FAILED, error);
        Report(VersionCheckEvent::ERROR_IN_PARSE, generation);
        co_return;
    }
    // Members are filled only after both the file and the application version have parsed. After a
    // failed check they still hold the previous results, apart from the URL and the force flag,
    // which Initialize resets.
    m_latestVersion = file->version;
    m_testVersion = file->testVersion;
    m_appUrl = file->appUrl;
    m_isforceUpdate = file->required;
    m_isJumpBrowser = file->jumpBrowser;
    m_whiteList = file->whiteList;
    m_isOnWhiteList = file->onWhiteList;
    m_currentClientVersion = *current;
    const VersionNumber picked = m_isOnWhiteList && m_testVersion ? *m_testVersion : m_latestVersion;
    m_latestClientVersion = picked.WithoutRevision();

    // Without a package URL an outdated application cannot be replaced, so the check goes on to
    // content instead.
    if (m_currentClientVersion < m_latestClientVersion && !m_appUrl.empty()) {
        m_isUpdateApp = true;
        const Platform::RuntimePlatform platform = Platform::Application::Platform();
        if (platform == Platform::RuntimePlatform::IPhonePlayer) {
            Report(VersionCheckEvent::JUMP_TO_APPSTORE, generation);
        } else if (platform != Platform::RuntimePlatform::Android || m_isJumpBrowser) {
            Report(VersionCheckEvent::JUMP_TO_ANDROIDSTORE, generation);
        } else {
            auto request = std::make_shared<HttpRequest>(m_appUrl);
            co_await request;
            if (generation != m_generation)
                co_return;
            // Assigned only after the generation check, so a stale routine does not overwrite the
            // size belonging to a newer one.
            m_appSize = request->contentLength();
            if (request->error() || m_appSize <= 0) {
                Log::VersionChecker().Error("VersionChecker - the package \"{0}\" gave no length: {1}", m_appUrl,
                    request->error().value_or("no Content-Length"));
                Report(VersionCheckEvent::ERROR_IN_DOWNLOAD, generation);
                co_return;
            }
            std::string name = m_appUrl;
            // The query is cut before the last slash is sought, as it may contain slashes itself:
            // "dl/game.apk?from=a/b" becomes "dl/game.apk" and then "game.apk". A URL ending in
            // '/' gives an empty name, and no local file is looked for.
            if (const size_t query = name.find_first_of("?#"); query != std::string::npos)
                name.resize(query);
            name = name.substr(name.rfind('/') + 1);
            std::error_code ec;
            const fs::path existing = fs::path(FileUtils::PersistentDataPath()) / name;
            if (!name.empty() && fs::is_regular_file(existing, ec)) {
                const std::uintmax_t have = fs::file_size(existing, ec);
                // From here m_appSize is what remains, not the full length: 100 announced with 60
                // on disk leaves 40 and a download, while 100 on disk leaves 0 and an install. If
                // the file's size cannot be read, the full length stands.
                if (!ec)
                    m_appSize -= std::int64_t(have);
            }
            Report(m_appSize <= 0 ? VersionCheckEvent::INSTALL_APK : VersionCheckEvent::DOWNLOAD_APK, generation);
        }
        co_return;
    }

    m_isUpdateApp = false;
    const std::int32_t latestContent = m_currentClientVersion == m_latestClientVersion ? picked.Revision() : 0;
    UpdateManager* manager = UpdateManager::Get();
    if (manager == nullptr) {
        Log::VersionChecker().Error("VersionChecker - no UpdateManager to check content version {0} with", latestContent);
        Report(VersionCheckEvent::ERROR_IN_DOWNLOAD, generation);
        co_return;
    }
    struct Answer {
        // Tells an answer without an error apart from no answer yet, as error is empty in both
        // cases.
        bool in = false;
        std::optional<std::string> error;
    };
    auto answer = std::make_shared<Answer>();
    manager->BeginInitialize(m_currentBundleVersion, latestContent, [answer](const std::optional<std::string>& error) {
        answer->in = true;
        answer->error = error;
    }, false);
    // A plain pointer in the wait's predicate: `answer` outlives the wait, and GCC 12 destroys a
    // captured shared_ptr of a co_await operand twice.
    if (const Answer* pending = answer.get(); !pending->in)
        co_await Platform::Wait::Until([pending] { return pending->in || UpdateManager::Get() == nullptr; });
    if (generation != m_generation)
        co_return;
    // Looked up again because the manager may have gone during the wait, which also ends in that
    // case; the earlier pointer could then dangle.
    manager = UpdateManager::Get();
    // Failures are sorted out first, so the file count is read only when there is progress, and
    // the network kind matters only when something is left to download.
    const std::optional<UpdateProgress> progress = manager ? manager->GetProgress() : std::nullopt;
    if (!answer->in || answer->error || !progress)
        Report(VersionCheckEvent::ERROR_IN_DOWNLOAD, generation);
    else if (progress->numFilesToDownload == 0)
        Report(VersionCheckEvent::DOWNLOAD_COMPLETE, generation);
    else if (Platform::Application::InternetReachability() == Platform::NetworkReachability::ReachableViaLocalAreaNetwork)
        Report(VersionCheckEvent::DOWNLOAD_RESOURCES_DIRECTLY, generation);
    else
        Report(VersionCheckEvent::DOWNLOAD_RESOURCES, generation);
}

void RegisterVersionCheckerType()
{
    // Makes repeated calls harmless: once the name is known, nothing is registered again.
    if (Platform::TypeRegistry::Find("Basalt.VersionChecker") != nullptr)
        return;
    Platform::TypeRegistry::Register<VersionChecker, Platform::Component>("Basalt.VersionChecker");
}

} // namespace Basalt
