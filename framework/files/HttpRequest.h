#pragma once
// HttpRequest — asks for an address and waits only for the response's headers, to learn what the
// server would send (its content length) without downloading it.
//
//     auto request = std::make_shared<Basalt::HttpRequest>(packageUrl);   // starts at once
//     co_await request;                       // waits while keepWaiting()
//     int64_t bytes = request->contentLength(); // 0 without a response
//
// Once the status line and headers are in, the transfer is stopped: a body, however large, is
// never downloaded. A status of 400 or above, like a failed connection, gives no response and an
// error. The request is a GET with keep-alive off; certificates are always verified.
// Threads: the response is stored on the web layer's transfer thread; the getters may be called
// from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class WebRequest;
struct WebHeader;
}

namespace Basalt {

class HttpRequest {
public:
    // What the server answered.
    struct Response {
        int status = 0;
        std::int64_t contentLength = -1; // -1: not announced
        std::vector<std::pair<std::string, std::string>> headers;
    };

    explicit HttpRequest(std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // While neither a response nor an error has arrived.
    bool keepWaiting() const;
    // The response's content length; 0 without a response (and -1 for a response without one).
    std::int64_t contentLength() const;
    // None until the response is in, and for ever when it failed.
    std::optional<Response> response() const;
    std::optional<std::string> error() const;
    const std::string& url() const { return m_url; }

private:
    struct State;
    std::string m_url;
    std::shared_ptr<State> m_state;
    std::shared_ptr<Platform::WebRequest> m_request;
};

} // namespace Basalt
