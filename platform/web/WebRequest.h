#pragma once
// WebRequest — HTTP and HTTPS transfers that run in the background while the caller polls.
//
// Every transfer runs on the one transfer thread of the web service (WebService.h); the thread
// that sent a request only looks at it, so a frame loop never blocks on the network.
//
//   1. Describe the transfer; every field left at its zero value takes the default:
//        Platform::WebRequestDesc desc;
//        desc.url = "https://example.org/api";
//        desc.method = Platform::WebMethod::Post;
//        desc.form = {{"user", "x y"}, {"lang", "fr"}};      // sent as user=x%20y&lang=fr
//   2. auto request = Platform::WebRequest::Send(std::move(desc));   // never null; starts at once
//   3. Poll: request->IsDone() once per frame, or `co_await request;` in a frame routine (a
//      request is a waitable object through keepWaiting()). While it runs, DownloadedBytes() and
//      TotalBytes() give the progress, from any thread.
//   4. When done: Result() says how it ended (Ok, or the reason it failed); StatusCode(),
//      Error(), Text() / Bytes(), ResponseHeader(name), ContentLength().
// A thread other than the frame loop's may block instead with request->Wait(seconds).
//
// Downloading into a file: set outputFile and the body streams there instead of into memory.
// To resume a partial file, set rangeFrom to its length and appendToFile. A server that ignores
// the range answers 200 with the whole body: the file is then rewritten from its start and
// RangeHonoured() reads false. A response with status 400 or above never touches the file; its
// body (the server's error page) is kept in memory instead, so an answer 416 to the range of a
// file that is already complete leaves that file as it was.
//
// Streaming. A caller that writes the body itself (a resumable file download, a hash on the
// fly) sets onResponse, onData and onComplete: onResponse sees the status and headers before
// the first body byte and may refuse the response there (Refused: a length learnt without the
// body); onData then gets the body in chunks of at most maxChunkBytes; a status of 400 or above
// is an HttpError whose body never reaches onData. With streamOnly the body is not also kept in
// memory, so a stream may be of any length. All three run on the transfer thread, in that
// order, and Abort() from any thread stops the transfer between two chunks.
//
// Results, not exceptions. Send never throws and never returns null; a description that cannot
// be sent finishes at once with InvalidRequest. Once done, Error() is empty exactly when Result()
// is Ok and otherwise names the cause, with the transfer library's own message where it has one.
//
// Time limits, all in seconds, fractions allowed:
//   timeoutSeconds         the whole transfer; 0 = no limit.
//   connectTimeoutSeconds  resolving the name and connecting; 0 = 10 s, < 0 = the library's own.
//   stallTimeoutSeconds    no byte received (or sent) for that long; 0 = 30 s, < 0 = never.
// The defaults exist so that a request sent without any limit (the launcher's post queue sets
// none) still ends on a dead network: 10 s is far beyond any healthy connect, even on a mobile
// network, and 30 s of silence rides out a network handover but still lets a retry dialog come
// up in a time a player will wait.
//
// Security. Server certificates and host names are always verified against the system's trust
// store; there is no way to switch that off. caBundleFile may name a PEM file to trust instead
// (a private server, a test), which still verifies.
//
// Addresses. Only http: and https: addresses are sent unless allowFileAddress is set; anything
// else is refused by policy before anything runs: it finishes at once with SecurityError,
// distinct from every other failure to start (InvalidRequest). An address that came from outside (a server's reply)
// must never read the local disk, so reading files is something a caller asks for by name, for
// addresses it made itself. Redirects only ever lead to http: and https:.
//
// Bounding a download: maxFileBytes caps what the body may write to outputFile (TooLarge, with
// what was written kept), and onResponse sees the final response's status and headers before
// its first body byte and may refuse it (Refused; the file is not touched). A
// failing write keeps its system error code in SystemErrorCode() (ENOSPC for a full disk).
//
// Multipart forms: parts (Post only, instead of form and body) are sent as multipart/form-data,
// each with its field name and, when given, its file name and content type, in order. The
// boundary is chosen so that it occurs in no part's data.
//
// What it will not do: follow redirects unless maxRedirects allows it, decompress bodies (none
// are asked for, so ContentLength() is the size on the wire), retry, cache, keep cookies, talk
// any protocol but http:, https: and (when allowed) file:, or upload from a file. Headers are
// those of the final response only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class WebMethod : std::uint8_t { Get = 0, Post = 1, Head = 2 };

enum class WebHttpVersion : std::uint8_t {
    Default = 0, // whatever the library negotiates (HTTP/2 over TLS where the server offers it)
    Http10 = 1,
    Http11 = 2,
};

struct WebHeader {
    std::string name;
    std::string value;
};

struct WebFormField {
    std::string name;
    std::string value;
};

enum class WebResult : int {
    Pending = -1, // not finished yet
    Ok = 0, // a complete response with a status below 400
    HttpError = 1, // a complete response with status 400 or above (see StatusCode())
    ConnectFailed = 2, // nothing accepted the connection
    ResolveFailed = 3, // the host name did not resolve
    Timeout = 4, // timeoutSeconds or connectTimeoutSeconds ran out
    Stalled = 5, // nothing arrived for stallTimeoutSeconds
    TlsError = 6, // handshake failed or the certificate did not verify
    Aborted = 7, // Abort(), or the web service shut down
    WriteError = 8, // the output file could not be opened or written
    TooLarge = 9, // an in-memory body would exceed maxBodyBytes
    BodyIncomplete = 10, // the connection ended before the announced length arrived
    NetworkError = 11, // sending or receiving failed part-way, or the server sent nothing
    BadResponse = 12, // not a valid HTTP response, or a 206 for a range other than the one asked
    TooManyRedirects = 13,
    InvalidRequest = 14, // malformed address, unsupported protocol, inconsistent description
    FileError = 15, // a file: address could not be read
    InternalError = 16, // the transfer library could not set up the transfer
    Refused = 17, // onResponse refused the response (see Error() for its reason)
    SecurityError = 18, // the address's scheme is refused by policy; nothing was sent
};

// "Ok", "HttpError", ... for logs.
const char* WebResultName(WebResult result);

// One part of a multipart form.
struct WebFormPart {
    std::string name; // the field name
    std::string fileName; // empty: a plain field without a file name
    std::string contentType; // empty: none is sent (the receiver takes text/plain)
    std::string data; // the bytes, sent as they are
};

// The final response as onResponse sees it, before any body byte has arrived.
struct WebResponseInfo {
    int status = 0; // 0 for a file: address
    const std::vector<WebHeader>* headers = nullptr;
    std::int64_t contentLength = -1; // announced length of this body; -1 unknown
    bool rangeHonoured = false; // as RangeHonoured() will read

    // First header of that name (compared case-insensitively), or none.
    std::optional<std::string> Header(std::string_view name) const;
};

struct WebRequestDesc {
    std::string url; // http:// or https:// (file:// only with allowFileAddress)
    bool allowFileAddress = false;
    WebMethod method = WebMethod::Get;
    std::vector<WebHeader> headers; // sent as given; a Content-Type here overrides the one below

    // Post only, one of the two. The form is sent as application/x-www-form-urlencoded, in order,
    // names and values escaped as UrlEscape does. A Post with neither sends an empty body.
    std::vector<WebFormField> form;
    std::string body;
    std::string contentType; // of body; empty = application/octet-stream
    // Post only, instead of form and body: a multipart/form-data body (see above).
    std::vector<WebFormPart> parts;

    std::int64_t rangeFrom = -1; // >= 0: ask for the bytes from this offset on ("Range: bytes=N-")
    WebHttpVersion httpVersion = WebHttpVersion::Default;

    double timeoutSeconds = 0;
    double connectTimeoutSeconds = 0;
    double stallTimeoutSeconds = 0;
    int maxRedirects = 0; // 0 = a redirect is the response (StatusCode() 3xx, Location header)

    // When set, a successful body goes to this file (its folder must exist) and not to memory.
    // Without appendToFile the file is created or truncated once the response arrives; with it,
    // the body is appended, unless a range was asked for and not honoured (then truncated).
    std::string outputFile;
    bool appendToFile = false;
    // > 0: the body may write at most this many bytes to outputFile; one more ends the transfer
    // with TooLarge (what fits is written and stays). 0 = no cap.
    std::int64_t maxFileBytes = 0;

    std::int64_t maxBodyBytes = 0; // in-memory bodies only; 0 = DEFAULT_MAX_BODY_BYTES

    // Called ON THE TRANSFER THREAD with each chunk of a successful body as it arrives, besides
    // the chunk going to memory or the file. Keep it short; it must not block, and anything it
    // shares with other threads needs its own synchronisation.
    std::function<void(std::string_view chunk)> onData;

    // Called ON THE TRANSFER THREAD once per request, as soon as the final response's status
    // line and headers are in and before any body byte (also for an error status, for an empty
    // body, for Head, and when the body then breaks off; a file: address, which has no headers,
    // is seen at its first body byte or its end). Not called for a request that ends before
    // (no connection, a timeout) or for a 206 whose Content-Range starts elsewhere than
    // rangeFrom (that ends BadResponse first). An empty answer lets it go on; any other text
    // refuses it: the transfer ends with Refused and that text as Error() (an exception it
    // raises refuses too), the headers stay readable, and the output file is neither created
    // nor touched. A caller that only wants the headers refuses with a reason of its own.
    std::function<std::string(const WebResponseInfo& response)> onResponse;

    std::string caBundleFile; // PEM certificates to trust instead of the system's store

    // --- Streaming: for callers that take the body themselves (see "Streaming" above) -------
    // true: a successful body goes to onData only, never to memory (so no in-memory limit
    // applies; an error page is still kept, within that limit).
    bool streamOnly = false;
    // > 0: onData never receives more than this many bytes in one call.
    std::int64_t maxChunkBytes = 0;
    // false: the connection is closed after this transfer and never reused for another.
    bool keepAlive = true;
    // Called ON THE TRANSFER THREAD at most once, right after the transfer's first turn: its
    // request has normally gone out then (on a connection being opened, the connect is under
    // way), so work done here overlaps the wait for the answer (a caller creating the file it
    // will write, say). Never after onComplete; for a very quick answer it may come after
    // onResponse and onData began, so it must not undo what they do. What it raises is ignored.
    std::function<void()> onStarted;
    // Called once with the outcome just before IsDone() turns true: ON THE TRANSFER THREAD, or
    // on the sender's thread inside Send for a description that is refused at once.
    std::function<void(WebResult result, const std::string& error)> onComplete;
};

class WebRequest {
public:
    static constexpr double DEFAULT_CONNECT_TIMEOUT_SECONDS = 10.0;
    static constexpr double DEFAULT_STALL_TIMEOUT_SECONDS = 30.0;
    static constexpr std::int64_t DEFAULT_MAX_BODY_BYTES = std::int64_t(256) << 20;

    // Starts the transfer (and the web service, the first time). Any thread.
    static std::shared_ptr<WebRequest> Send(WebRequestDesc desc);

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // --- Any thread, any time ---------------------------------------------------------------
    bool IsDone() const;
    bool keepWaiting() const { return !IsDone(); }
    // Blocks until done or until timeoutSeconds passed (< 0: no limit); returns IsDone().
    // Not from the frame loop's thread while it should keep drawing, and never from onData
    // (that is the transfer thread, which would wait for itself). Anywhere else it cannot
    // dead-lock, because the transfer thread does the work.
    bool Wait(double timeoutSeconds = -1.0) const;
    // Stops the transfer soon; it then finishes with Aborted. No effect once done.
    void Abort();

    // Body bytes of the final response received so far, and its announced length (-1 unknown).
    // For a resumed download these count the new part only: add rangeFrom when RangeHonoured().
    std::int64_t DownloadedBytes() const;
    std::int64_t TotalBytes() const;
    // True once the response is known to carry exactly the range asked for (a 206, or a file:
    // address). Set before the first body byte is counted.
    bool RangeHonoured() const;

    // --- After IsDone(); neutral values (Pending, 0, empty, -1) before ------------------------
    WebResult Result() const;
    bool IsOk() const { return Result() == WebResult::Ok; }
    int StatusCode() const; // HTTP status of the final response; 0 without one (and for file:)
    const std::string& Error() const;
    // The system's error code (errno) of a failed write to outputFile; 0 otherwise.
    int SystemErrorCode() const;
    // The in-memory body: the whole body without outputFile, the error page for a status of 400
    // or above, empty for a body that went to the file.
    const std::string& Text() const;
    std::span<const std::uint8_t> Bytes() const;
    // First header of that name (compared case-insensitively), or none.
    std::optional<std::string> ResponseHeader(std::string_view name) const;
    const std::vector<WebHeader>& ResponseHeaders() const;
    std::int64_t ContentLength() const; // the final response's announced length; -1 unknown

    const std::string& Url() const;

private:
    struct Impl;
    explicit WebRequest(WebRequestDesc desc);
    friend class WebTransferThread;
    std::unique_ptr<Impl> m_impl;
};

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (a space becomes %20), the escaping
// used for form fields. Text is taken as UTF-8 bytes.
std::string UrlEscape(std::string_view text);
// name=value pairs joined by '&', both sides escaped, in order.
std::string FormEncode(const std::vector<WebFormField>& fields);
// The multipart/form-data body of the parts with this boundary (which must occur in no part).
std::string MultipartEncode(const std::vector<WebFormPart>& parts, std::string_view boundary);

} // namespace Platform
