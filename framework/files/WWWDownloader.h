#pragma once
// WWWDownloader — fetches a name from a list of content-delivery base addresses, with a time-out
// per attempt, retries and fail-over, remembering the base address that last worked.
//
//     auto* downloader = go->AddComponent<Basalt::WWWDownloader>();
//     downloader->m_remoteUri = { "https://cdn-a.example.org/game", "https://cdn-b.example.org/game" };
//     downloader->Download("version.txt", [](std::shared_ptr<Platform::WebLoad> load) {
//         if (load) use(load->Text());          // none: every attempt failed
//     });
//
// Addresses. A name starting with "http://" or "https://" is fetched as it stands. Any other
// name is joined to the current base address (one '/' between them, every '\' turned into '/')
// and gets "?t=" and the current binary time stamp, so that no cache answers it.
//
// Attempts. At most max(1, m_tryCount) passes over the list, starting at the base address stored
// in the preferences store under "PREFERRED_CDN_INDEX" (brought into range: any stored value,
// negative ones included, picks a valid address). Each attempt is a web load watched once a
// frame; when it is not done after more than m_timeout seconds of game time it is dropped with
// the error "timeout". After a failed attempt the warning "downloading error from {address}"
// goes to the engine console, the next base address (wrapping around) is stored as the one to
// start with, and the next attempt goes there. The callback gets the first load that succeeds,
// or none after the last failure. With no base address at all, nothing is attempted and the
// callback gets none at once (m_error says why); full addresses need no base address.
//
// Local copies. DownloadAndCacheText keeps the text of the last successful download of a name in
// the persistent data folder as "<file name without extension>.txt" and answers it (or the empty
// text) when the download fails. DownloadAndCacheTexture keeps the picture as a JPEG,
// "<file name without extension>.jpg", and answers the stored picture (or none) when the
// download fails or its bytes are not a PNG or JPEG picture; such bytes never replace the copy.
// Copies are written beside their final name and renamed over it.
//
// Main thread only. The downloads are frame routines of this component: destroying it ends them
// (their callbacks are then never called) and drops their loads.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Routine.h"
#include "platform/picture/Picture.h"
#include "platform/web/WebLoad.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class WWWDownloader : public Platform::Component {
public:
    static constexpr std::string_view PREFERRED_CDN_INDEX = "PREFERRED_CDN_INDEX";
    static constexpr std::string_view TIMEOUT_ERROR = "timeout";
    static constexpr std::string_view DOWNLOAD_WARNING = "downloading error from ";

    using LoadCallback = std::function<void(std::shared_ptr<Platform::WebLoad>)>;
    using TextCallback = std::function<void(const std::string&)>;
    using PictureCallback = std::function<void(std::optional<Platform::Picture>)>;

    std::vector<std::string> m_remoteUri;
    std::int32_t m_tryCount = 3;
    float m_timeout = 2;
    std::string m_error;
    std::int32_t m_remoteUriIndex = 0;

    static inline Platform::Ref<WWWDownloader> s_instance;
    static WWWDownloader* Get() { return s_instance.Get(); }

    Platform::RoutineHandle Download(std::string name, LoadCallback callback);
    Platform::RoutineHandle DownloadAndCacheText(std::string name, TextCallback callback);
    Platform::RoutineHandle DownloadAndCacheTexture(std::string name, PictureCallback callback);

    // The address an attempt on the current base address uses for `name`.
    std::string AddressOf(const std::string& name) const;
    static bool IsFullAddress(std::string_view name);
    // Where the local copies of `name` are kept.
    static std::string CachedTextPath(const std::string& name);
    static std::string CachedPicturePath(const std::string& name);

    void OnCreate() override;
    void OnDestroy() override;

private:
    Platform::Routine DownloadRoutine(std::string name, LoadCallback callback);
};

// Registers "Basalt.WWWDownloader" with its fields, for scenes and object templates. Calling it
// again changes nothing.
void RegisterWWWDownloaderType();

} // namespace Basalt
