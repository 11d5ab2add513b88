#pragma once
// HttpFile — one address downloaded into a file in the background, resuming a partial file.
//
//     auto file = std::make_unique<Basalt::HttpFile>(url, path, true);  // starts at once
//     co_await *file;                          // a frame routine waits while keepWaiting()
//     if (file->isDone()) ... else if (file->error()) Log::System().Error("{0}", *file->error());
//
// With continueFromLast and an existing file of N > 0 bytes the request asks for the open-ended
// range "bytes=N-" (a 64-bit offset) and what follows is appended; progress counts against N plus
// the new content length. How the answer is taken:
//   206 whose Content-Range starts at N   appended
//   200                                   the server ignored the range: the file is rewritten
//                                         from its start and the counters start from 0
//   anything else below 400 (416, a 206   an error; the file stays as it was
//     for another offset, ...)
//   400 and above                         an error naming the status; the file stays as it was,
//                                         and the server's error page is never written
// The file is created or truncated only once a response that will fill it has arrived, so a
// failed request leaves any existing file alone.
//
// A response without a Content-Length ends the transfer with an error (it cannot get a buffer).
// A body that ends before its announced length is an error naming the bytes received and
// expected; the partial file is kept for the next resume. An empty body holding every announced
// byte is done: progress 1.
//
// Threads. The response and the body are handled on the web layer's transfer thread (the body in
// chunks of at most DefaultDownloadBufferLength bytes); the getters may be called from any thread
// and read atomics. error() is none until the transfer has finished. Cancel() asks the transfer
// to stop after the chunk in hand; it then finishes without an error, cancelled() true. Keep-alive
// is off for every request; server certificates are always verified.
//
// Destroying an HttpFile marks it cancelled and aborts the transfer; what the transfer thread
// still uses lives on until that thread is done with it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform {
class WebRequest;
}

namespace Basalt {

class HttpFile {
public:
    static constexpr std::int64_t DefaultDownloadBufferLength = 65536;

    HttpFile(std::string url, std::string filePath, bool continueFromLast);
    ~HttpFile();
    HttpFile(const HttpFile&) = delete;
    HttpFile& operator=(const HttpFile&) = delete;

    // The response's announced length (-1 until known); the expected final size of the file
    // (-1 until known); bytes in the file so far that belong to this download.
    std::int64_t contentLength() const;
    std::int64_t size() const;
    std::int64_t bytesReceived() const;
    float progress() const; // 0..1
    std::optional<std::string> error() const;
    bool cancelled() const;
    bool isDone() const { return progress() >= 1.0f; }
    bool keepWaiting() const;

    void Cancel();

    const std::string& url() const { return m_url; }
    const std::string& filePath() const { return m_filePath; }

private:
    struct State;
    std::string m_url;
    std::string m_filePath;
    std::shared_ptr<State> m_state;                 // shared with the transfer thread
    std::shared_ptr<Platform::WebRequest> m_request;
};

} // namespace Basalt
