#pragma once
// Basalt::UpdateManager — keeps the downloadable content of one application version up to date,
// file by file (the framework's content path; the launcher has its own, Morrow::UpdateManager).
//
//     auto* manager = go->AddComponent<Basalt::UpdateManager>();
//     manager->m_remoteUri = { "https://cdn-a.example.org/game", "https://cdn-b.example.org/game" };
//     manager->BeginInitialize("1.2.3", 12, [](const std::optional<std::string>& error) {
//         if (!error) Basalt::UpdateManager::Get()->BeginDownload([](auto& error) { ... });
//     }, false);
//     ... every frame: manager->GetProgress()->progressPercentage
//
// Layout. The content folder is "{persistent data}/Updates/{client version}" on Android and iOS,
// else the relative "Updates/{client version}"; a file's cached path is "{content folder}/{name}",
// and the local manifest is the cached "update.txt". On the servers, every base address holds
//     {base}/{platform name}/{client version}/update_{content version}.txt
//     {base}/{platform name}/{client version}/{name with "_" + first 7 MD5 digits before its last '.'}
// each fetched with "?t=" and a time stamp (path segments percent-encoded).
//
// Steps. BeginInitialize reads the local content version (GetVersion of the local manifest, 0
// without one); when it is below the latest, or for a debug check, it fetches the server's
// manifest and lists the files whose MD5 differs from the local manifest's; otherwise it writes
// "Assets Version({0}) is Latest Version!" and answers at once. BeginDownload fetches the list in
// order: a cached file whose MD5 already matches is kept; every other file is received, written
// beside its target, checked by MD5 and only then renamed over it. When every file is in, the
// server's manifest is saved (written beside, renamed) as the new local one. Each fetch makes up
// to max(1, m_tryCount) passes over the base addresses, moving to the next after each failure.
//
// Errors are texts handed to the callbacks (none when fine) and kept for GetError(); a successful
// attempt clears the error of a failed one before it. Things from the server that are refused:
// a manifest with a bad line ("Bad update manifest"), and one naming a file that could leave the
// content folder or has no '.' (UpdateManifest::IsSafeFileName): the initialisation answers
// "UpdateManager - unsafe file name \"{0}\" in update manifest" and nothing is downloaded.
// With no base address, nothing is fetched and the error says so.
//
// StopWaitingForUpdate lets the game go on without an optional update: it calls the download
// callback at once with the current error, and a running download stops after its current file
// and calls the callback once more. A required update cannot be skipped.
//
// Sizes and progress are 64-bit; progressPercentage is a fraction 0..1 (1 when nothing is to
// download). Main thread only; the downloads are frame routines of this component. Frames go on
// while files are checked: a received file is hashed and written as it arrives, on the web layer's
// transfer thread (no second pass over it), and a cached file larger than INLINE_WORK_BYTES is
// hashed on a worker thread. Once a file is installed, the transfer thread starts the next one
// (when it is not cached) itself, and the loop takes it up as its first attempt: a list of small
// files goes at the pace of the network, not of one file per frame or two. A newer Begin… call
// cancels the file in flight.
#include "framework/files/UpdateManifest.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Routine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class WebLoad;
}

namespace Basalt {

namespace Detail {
struct DownloadChain;
struct StartedFile;
}

struct UpdateProgress {
    std::int64_t sizeToDownload = 0;
    std::int64_t sizeDownloaded = 0;
    std::int32_t numFilesToDownload = 0;
    std::int32_t numFilesDownloaded = 0;
    float progressPercentage = 0;
};

class UpdateManager : public Platform::Component {
public:
    static constexpr std::string_view UpdateFile = "update.txt";
    static constexpr std::string_view LATEST_VERSION = "Assets Version({0}) is Latest Version!";
    static constexpr std::string_view CDN_LINE = "CDN: {0}";
    static constexpr std::string_view DOWNLOAD_LINE = "Download {0}";
    static constexpr std::string_view DOWNLOAD_FAILED_LINE = "Download {0} - {1}";
    static constexpr std::string_view MANIFEST_LINE = "Update Manifest: {0}";
    static constexpr std::string_view LIST_MISSING = "Download failed - Update list is null!";
    static constexpr std::string_view CHECK_CACHED = "Check cached {0}";
    static constexpr std::string_view FILE_STREAM_ERROR = "FileStream Error: {0}";
    static constexpr std::string_view FINISHED_DOWNLOADING = "Finished downloading {0}";
    static constexpr std::string_view MD5_MISMATCH = "MD5 mismatch {0} {1}";
    static constexpr std::string_view CANNOT_STOP = "Cannot stop waiting for update, update is required!";
    static constexpr std::string_view UNSAFE_NAME = "UpdateManager - unsafe file name \"{0}\" in update manifest";
    static constexpr std::string_view NO_BASE_ADDRESS = "UpdateManager - no content server address";
    static constexpr std::int64_t INLINE_WORK_BYTES = std::int64_t(1) << 20;
    // The most a received file is read in one go (the transfer's receive buffer): large enough
    // that a typical content file comes in a few reads, small enough to stay off the heap's
    // page-mapping path.
    static constexpr std::int64_t RECEIVE_CHUNK_BYTES = std::int64_t(64) << 10;

    using Callback = std::function<void(const std::optional<std::string>& error)>;

    std::vector<std::string> m_remoteUri;
    std::int32_t m_tryCount = 1;
    std::int32_t m_remoteUriIndex = 0;
    std::string m_clientVersion;
    std::int32_t m_assetsVersion = 0;
    bool m_updateIsRequired = false;
    std::optional<std::string> m_error;
    Callback m_initCallback;
    Callback m_downloadCallback;
    std::optional<UpdateProgress> m_updateProgress;
    std::int64_t m_sizeFilesDownloaded = 0;
    std::int64_t m_currentFileSize = 0;
    std::shared_ptr<Platform::WebLoad> m_currentDownload;
    bool m_skipDownloading = false;
    std::optional<std::vector<UpdateItem>> m_updateList;
    std::optional<UpdateManifest> m_remoteManifest;
    std::optional<UpdateManifest> m_localManifest;
    std::optional<std::map<std::string, std::string>> m_remapPathDic;

    static inline Platform::Ref<UpdateManager> s_instance;
    static UpdateManager* Get() { return s_instance.Get(); }

    void SetClientVersion(std::string version) { m_clientVersion = std::move(version); }
    bool updateIsRequired() const { return m_updateIsRequired; }
    std::int32_t assetsVersion() const { return m_assetsVersion; }
    const std::optional<std::string>& GetError() const { return m_error; }

    std::string CachedFileFolder() const;
    std::string CachedFilePath(std::string_view fileName) const;
    // The address of a file on the current base address, tagged as above.
    std::string RemoteAddress(std::string_view fileName, std::string_view tag) const;

    void BeginInitialize(std::string clientVersion, std::int32_t latestAssetVersion, Callback callback, bool isDebug);
    void BeginDownload(Callback callback);
    std::optional<UpdateProgress> GetProgress();
    bool StopWaitingForUpdate();
    std::string RemapBundleName(const std::string& bundleName, const std::string& assetName);

    void OnCreate() override;
    void OnDestroy() override;

private:
    Platform::Routine InitializeRoutine(std::int32_t latestAssetVersion, std::uint64_t generation);
    Platform::Routine DownloadRoutine(std::uint64_t generation);
    Platform::Routine DownloadFileRoutine(UpdateItem item, size_t index, std::shared_ptr<Detail::DownloadChain> chain,
        std::shared_ptr<Detail::StartedFile> started, std::uint64_t generation);
    // "{base address in use}/{platform name}/{client version}/": where every address starts.
    std::string RemotePrefix() const;
    void CloseChain();
    void NextBaseAddress();
    std::int64_t AttemptCount() const;

    std::uint64_t m_generation = 0; // a newer Begin… call ends the routines of an older one
    std::shared_ptr<Detail::DownloadChain> m_chain; // the running download loop's list (see the .cpp)
};

void RegisterUpdateManagerType();

} // namespace Basalt
