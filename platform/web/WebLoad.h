#pragma once
// WebLoad — the engine's simple web load: fetch one address into memory, polled once a frame.
//
//     auto load = Platform::WebLoad::Start("https://cdn.example.org/notice.txt");
//     ... every frame: if (load->IsDone()) { if (load->Error().empty()) use(load->Text()); }
//     // or in a frame routine: co_await load;   (a WebLoad is a waitable object)
//
// What a load shows, from the thread that polls it:
//   IsDone()      the transfer has ended, well or badly
//   Progress()    0..1: body bytes received / the announced length (0 while that is unknown),
//                 1 once done without error
//   Error()       empty while running and on success; otherwise why it failed: the transport's
//                 failure, or "HTTP <status> ..." for a status of 400 or above
//   Bytes(), Text()  the body once done without error (empty otherwise)
//   GetPicture()  the body decoded as PNG or JPEG (Picture.h); none when it is neither
//
// Dropping the last reference to a running load cancels its transfer. A server that stops
// sending ends the load through the web layer's stall time-out (WebRequest.h, 30 s unless
// stallTimeoutSeconds says otherwise); callers with a tighter budget drop the load themselves.
// Bodies are held in memory and bounded by the web layer's in-memory limit.
#include "platform/picture/Picture.h"
#include "platform/web/WebRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace Platform {

struct WebLoadOptions {
    double stallTimeoutSeconds = 0; // as in WebRequestDesc: 0 = the default, < 0 = never
    double connectTimeoutSeconds = 0;
    std::string caBundleFile;
};

class WebLoad {
public:
    // Starts at once; never null. An address the web layer refuses gives a load that is done
    // with an error.
    static std::shared_ptr<WebLoad> Start(std::string url, WebLoadOptions options = {});
    // The same from a whole description, for a caller that wants more of the web layer (a body
    // streamed into a file and hashed as it arrives, say): polled, shown and cancelled like any
    // load. A body that went to desc.outputFile or to a stream only leaves Bytes() and Text() empty.
    static std::shared_ptr<WebLoad> Start(WebRequestDesc desc);

    ~WebLoad(); // aborts a transfer still running
    WebLoad(const WebLoad&) = delete;
    WebLoad& operator=(const WebLoad&) = delete;

    bool IsDone() const;
    bool keepWaiting() const { return !IsDone(); }
    float Progress() const;
    const std::string& Error() const;
    std::span<const std::uint8_t> Bytes() const;
    const std::string& Text() const;
    std::optional<Picture> GetPicture() const;
    // Bytes received so far (any thread).
    std::int64_t BytesDownloaded() const;
    const std::string& Url() const;

private:
    explicit WebLoad(std::shared_ptr<WebRequest> request);
    std::shared_ptr<WebRequest> m_request;
};

} // namespace Platform
