#pragma once
// NetWorkUtils: the launcher's HTTP post queue.
//
// Form posts to the maker's HTTP services go out one at a time, in the order they were asked for,
// and each reply text (or ERROR) reaches its callback on the main thread:
//
//     Morrow::NetWorkUtils::postUrl(centerUrl + "server/checkVersion",
//         { "mac", "source", "ver" }, { mac, 3, version },
//         Morrow::PostCallback(this, &UpdateManager::onGetVersionInfo, "UpdateManager.onGetVersionInfo"));
//
// The queue. The first queued request is the one in flight; a new request waits its turn behind
// it. A request leaves the queue only after its callback returned, and only then does the next one
// start, so a callback that posts again sees its new request sent after every request queued
// before it. Every request gets exactly one callback: the reply text for a 200 answer, ERROR for
// anything else (another status, a transport failure, a time-out, a refused certificate, no
// application manager to run on, the application manager destroyed while the request ran). An
// error raised by a callback is caught and written to the Launcher log as an error; the queue
// goes on. A callback whose target object was destroyed is skipped. Nothing is retried: the caller
// decides (the version check shows a retry dialog).
//
// A request runs as a frame routine of the application manager (ApplicationMgr::Get()), which only
// polls the transfer once per frame; the transfer itself runs on the web layer's transfer thread.
// So the queue, the callbacks and the log lines are touched on the main thread only.
//
// The wire format:
//   - POST to the address; HTTP/1.0 when the address begins with "https" (any case), the web
//     layer's default otherwise. Header "Content-Type: application/x-www-form-urlencoded;
//     charset=utf-8".
//   - Body: key "=" value pairs joined by "&", in list order. Keys are sent unchanged; values are
//     escaped with Platform::UrlEscape (every byte but A-Z a-z 0-9 - . _ ~ percent-encoded, so
//     "x y" is "x%20y"). Keys and values are matched by position; a pair whose key or value is
//     none is left out, without a stray "&". When there are more keys than values the pairs before
//     the first missing value are sent and "参数键值不匹配~" is written to the Launcher log as an
//     error. With no keys at all no body is written.
//   - The reply is the whole response body, as UTF-8 text.
//   - HTTPS certificates are verified against the system's trust store, always; SetCaBundleFile
//     names a PEM file to trust instead (a private server, a test), which still verifies.
//
// Time limits (settings, static, in seconds; they apply to requests started afterwards):
//   connect  DEFAULT_CONNECT_TIMEOUT_SECONDS = 10: resolving the name and connecting. Far beyond a
//            healthy connect on a mobile network, short enough that a dead network ends in the retry
//            dialog while the player still waits.
//   stall    DEFAULT_STALL_TIMEOUT_SECONDS = 30: no byte sent or received for that long. Rides out a
//            network handover (Wi-Fi to carrier) but ends a server that accepted and fell silent.
// There is no limit on the whole transfer: a slow but moving reply is never cut. A value <= 0 goes
// back to the default.
//
// The Launcher log lines (GameLog::Launcher), exactly:
//   Debug  "postURL:{url} \npars:{body}"                      before sending, when there are keys
//   Debug  "postUrl url:{url} text:{reply}"                   a 200 answer
//   Error  "postUrl error.{status name}\r\n{reply}"           a complete answer with another status
//                                                             below 400 ("NoContent", "Found", ...)
//   Error  "postURL:{url} StatusCode:{status}"                then
//   Error  "postURL:{url} postUrl error:{error}"              a failed transfer: status is the HTTP
//                                                             status of an answer of 400 or above,
//                                                             else the web layer's result name
//                                                             ("ConnectFailed", "TlsError", ...)
//   Error  "参数键值不匹配~"                                   more keys than values
//   Error  "{error type}: {message}\n{stack trace}"           a callback raised an error
//   Error  "NetWorkUtils.postNext() - No application manager runs; \"{url}\" fails."
//   Error  "NetWorkUtils.postNext() - The request to \"{url}\" was stopped before it finished."
//
// The web variant (Platform::Application::IsWebPlayer()): the pairs go as an ordinary form of the
// web layer (names and values escaped once; a missing value is the empty text; a missing key is
// left out; the same mismatch line), the whole transfer times out after WEB_TIMEOUT_SECONDS, and
// any answer below 400 counts as success. A failure writes "postUrl error.{error}\r\n{reply}" as an
// error and answers ERROR.
//
// Main thread only.
#include "platform/Delegate.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Platform {
class Routine;
}

namespace Morrow {

// The reply text (or NetWorkUtils::ERROR) and the caller's data, passed back unchanged.
using PostCallback = Platform::Delegate<void(const std::string& reply, const Platform::UserData& data)>;

// One form value: any value, sent as its text form, or none (left out of the body).
// Texts are sent as they are; integers in decimal; floating-point numbers in their shortest form
// that reads back the same ("0.5", "1e+20"); booleans as "true" and "false".
class PostValue {
public:
    PostValue() = default;
    PostValue(std::nullopt_t) { }
    PostValue(std::nullptr_t) { }
    PostValue(std::string text)
        : m_text(std::move(text))
    { }
    PostValue(std::string_view text)
        : m_text(std::string(text))
    { }
    PostValue(const char* text)
    {
        if (text)
            m_text = std::string(text);
    }
    PostValue(std::optional<std::string> text)
        : m_text(std::move(text))
    { }
    template <std::integral T>
    requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char8_t>)
        PostValue(T value)
        : m_text(std::to_string(value))
    { }
    PostValue(bool value)
        : m_text(value ? "true" : "false")
    { }
    PostValue(double value);
    PostValue(float value)
        : PostValue(static_cast<double>(value))
    { }

    bool IsNone() const { return !m_text.has_value(); }
    const std::optional<std::string>& Text() const { return m_text; }

private:
    std::optional<std::string> m_text;
};

// One queued request.
struct PostData {
    std::string url;
    std::vector<std::optional<std::string>> keys;
    std::vector<PostValue> vals;
    PostCallback callBack;
    Platform::UserData callBackData;
};

class NetWorkUtils {
public:
    NetWorkUtils() = delete;

    // The reply handed to a callback when a request failed.
    static constexpr std::string_view ERROR = "ERROR";
    static constexpr std::string_view CONTENT_TYPE = "application/x-www-form-urlencoded; charset=utf-8";
    static constexpr std::string_view KEY_VALUE_MISMATCH = "参数键值不匹配~";
    static constexpr double WEB_TIMEOUT_SECONDS = 5;
    static constexpr double DEFAULT_CONNECT_TIMEOUT_SECONDS = 10;
    static constexpr double DEFAULT_STALL_TIMEOUT_SECONDS = 30;

    // Queues a request (see the top of this file).
    static void postUrl(std::string url, std::vector<std::optional<std::string>> keys,
        std::vector<PostValue> vals, PostCallback callBack, Platform::UserData data = {});

    // The device's network reachability is a carrier data network.
    static bool isDataNetwork();
    // The device has any network reachability.
    static bool isHasNetwork();

    // The body of the main variant for these pairs (logs the mismatch line when values run out).
    static std::string FormBody(
        const std::vector<std::optional<std::string>>& keys, const std::vector<PostValue>& vals);

    // Settings.
    static void SetConnectTimeout(double seconds);
    static double ConnectTimeout();
    static void SetStallTimeout(double seconds);
    static double StallTimeout();
    // A PEM file of certificates to trust instead of the system's store; empty: the system's store.
    static void SetCaBundleFile(std::string pemFile);
    static const std::string& CaBundleFile();

    // Requests queued, the one in flight included.
    static size_t QueueCount();
    // Tests: forgets every queued request without calling back (a request in flight then ends
    // silently) and puts the settings back to their defaults.
    static void ResetForTests();

private:
    using Entry = std::shared_ptr<PostData>;
    static void postNext(Entry data);
    static Platform::Routine PostRoutine(Entry data, uint64_t generation);
    // Removes the finished request and starts the next one.
    static void Finish(const Entry& data, uint64_t generation);
    static void Deliver(const PostData& data, const std::string& reply);
    // The request's routine ended before delivering (stopped, or its host was destroyed).
    static void Abandon(const Entry& data, uint64_t generation);

    // The queue; its first element is the request in flight.
    static std::deque<Entry> s_lstPostData;
};

} // namespace Morrow
