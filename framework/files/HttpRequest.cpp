/*
 * Sends a request, keeps the status and headers of the answer, and stops the transfer before the
 * body. The response callback fills the shared State and sets `outcome` to 1, while the completion
 * callback sets it to 2 with an error if no response was stored. The getters check `outcome` first
 * and read the plain fields only in the state that owns them.
 */
#include "framework/files/HttpRequest.h"

#include "platform/web/WebRequest.h"

#include <charconv>
#include <string_view>

namespace Basalt {

struct HttpRequest::State {
    // 0 waiting, 1 response in, 2 failed. The response or the error is written before the flag.
    std::atomic<int> outcome { 0 };
    Response response;
    std::string error;
};

namespace {

// Gives -1 for anything but a complete non-negative number, the same value that Response uses for
// a length not announced.
std::int64_t ParseLength(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::int64_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

} // namespace

HttpRequest::HttpRequest(std::string url)
    : m_url(std::move(url))
    , m_state(std::make_shared<State>())
{
    Platform::WebRequestDesc desc;
    desc.url = m_url;
    desc.keepAlive = false;
    desc.streamOnly = true;
    std::shared_ptr<State> state = m_state;
    desc.onResponse = [state](const Platform::WebResponseInfo& info) -> std::string {
        if (info.status >= 400)
            return {}; // finished by the web layer as an HTTP error, reported below
        Response r;
        r.status = info.status;
        for (const Platform::WebHeader& h : *info.headers) {
            r.headers.emplace_back(h.name, h.value);
            // 14 is the length of "content-length", so other names are mostly skipped without
            // making a lowercase copy. A value that does not parse leaves -1, and a later
            // duplicate may still supply the length.
            if (r.contentLength < 0 && h.name.size() == 14) {
                std::string lower = h.name;
                for (char& c : lower)
                    c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
                if (lower == "content-length")
                    r.contentLength = ParseLength(h.value);
            }
        }
        state->response = std::move(r);
        state->outcome.store(1, std::memory_order_release);
        // The headers are all that was wanted: the transfer ends Refused here, without the body.
        return "HttpRequest - only the headers were wanted";
    };
    desc.onComplete = [state](Platform::WebResult result, const std::string& error) {
        // Refusing the body also ends in this callback with a result other than success; without
        // this check the stored response would be turned into a failure.
        if (state->outcome.load(std::memory_order_acquire) == 1)
            return;
        // The result's name stands in when the web layer gives no text, so a failure is not left
        // with an empty message.
        state->error = error.empty() ? Platform::WebResultName(result) : error;
        state->outcome.store(2, std::memory_order_release);
    };
    m_request = Platform::WebRequest::Send(std::move(desc));
}

HttpRequest::~HttpRequest()
{
    // The callbacks share ownership of State, so one that still runs after this object is gone has
    // valid memory to write to.
    if (m_request)
        m_request->Abort();
}

bool HttpRequest::keepWaiting() const { return m_state->outcome.load(std::memory_order_acquire) == 0; }

std::int64_t HttpRequest::contentLength() const
{
    if (m_state->outcome.load(std::memory_order_acquire) != 1)
        return 0;
    return m_state->response.contentLength;
}

std::optional<HttpRequest::Response> HttpRequest::response() const
{
    if (m_state->outcome.load(std::memory_order_acquire) != 1)
        return std::nullopt;
    return m_state->response;
}

std::optional<std::string> HttpRequest::error() const
{
    if (m_state->outcome.load(std::memory_order_acquire) != 2)
        return std::nullopt;
    return m_state->error;
}

} // namespace Basalt
