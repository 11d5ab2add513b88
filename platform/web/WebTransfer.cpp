// One transfer: setting up the easy handle, receiving headers and body, and publishing the outcome.
#include "platform/web/WebTransfer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace Platform {

namespace {

using Impl = WebTransferThread::Impl;

// The output file's buffer: a typical content file goes to the disk in one write when it is
// closed, a long download in writes of this size rather than in the stream's default pieces.
constexpr size_t FILE_BUFFER_BYTES = size_t(256) << 10;

// Returns a view into the caller's characters, so the source has to outlive the result. Line ends
// are stripped only at the back, because header lines arrive from the library with their "\r\n".
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Lets a header supplied by the caller suppress the default that Start would add under the same
// name.
bool HasHeader(const std::vector<WebHeader>& headers, std::string_view name)
{
    for (const WebHeader& h : headers) {
        if (WebEqualsIgnoreCase(h.name, name))
            return true;
    }
    return false;
}

// Accepts a string only when the whole of it is one non-negative number: "100" gives 100, while
// "", "12a", "-5" and a value too big for 64 bits give nullopt.
std::optional<std::int64_t> ParseInt64(std::string_view s)
{
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops quietly at the first character it cannot use, so without the comparison of
    // `end` "12a" would pass as 12.
    if (ec != std::errc() || end != s.data() + s.size() || value < 0)
        return std::nullopt;
    return value;
}

// Milliseconds for the library, never 0 for a positive time (0 would mean "no limit" there).
long ToMilliseconds(double seconds)
{
    // Rounding up keeps a short limit from vanishing: 0.0004 s is 0.4 ms and becomes 1.
    const double ms = std::ceil(seconds * 1000.0);
    // Compared as a double before the cast, since converting a double outside the range of long is
    // undefined. Where long has 32 bits the cap is about 24.8 days.
    if (ms >= double(std::numeric_limits<long>::max()))
        return std::numeric_limits<long>::max();
    return std::max(1L, long(ms));
}

// FinishCurl consults this only when no callback has recorded a failure of its own; codes without
// a case become NetworkError.
WebResult MapCurlCode(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return WebResult::Ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return WebResult::ResolveFailed;
    case CURLE_COULDNT_CONNECT:
        return WebResult::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return WebResult::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return WebResult::TlsError;
    // What the library reports after OnProgress returned nonzero for an abort request.
    case CURLE_ABORTED_BY_CALLBACK:
        return WebResult::Aborted;
    case CURLE_WRITE_ERROR:
        return WebResult::WriteError;
    // Comes from the size limit set in Start, when the library itself sees that the body is too
    // large. OnWrite reports the same result for a body whose size was not announced.
    case CURLE_FILESIZE_EXCEEDED:
        return WebResult::TooLarge;
    case CURLE_PARTIAL_FILE:
        return WebResult::BodyIncomplete;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
        return WebResult::BadResponse;
    case CURLE_TOO_MANY_REDIRECTS:
        return WebResult::TooManyRedirects;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_NOT_BUILT_IN:
        return WebResult::InvalidRequest;
    case CURLE_FILE_COULDNT_READ_FILE:
        return WebResult::FileError;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return WebResult::InternalError;
    default:
        return WebResult::NetworkError;
    }
}

// Joins the library's general text for the code with the detail it left in the error buffer. The
// buffer is empty when there was no detail, and a detail equal to the general text is not
// repeated.
std::string CurlErrorText(CURLcode code, const char* buffer)
{
    std::string text = curl_easy_strerror(code);
    if (buffer[0] != '\0' && text != buffer) {
        text += ": ";
        text += Trim(buffer);
    }
    return text;
}

// Keeps the first failure only; Pending means none so far. A callback calls this before it returns
// a short count, because the library would otherwise report just a general write error.
void Fail(Impl& t, WebResult result, std::string text)
{
    if (t.failure == WebResult::Pending) {
        t.failure = result;
        t.failureText = std::move(text);
    }
}

// Reads errno at the time of the call, so call it straight after the operation that failed.
std::string SystemError(const char* what, const std::string& path)
{
    return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

// Whether the header block that just ended is the response the caller gets, not an interim
// one (1xx) or a redirect the library is about to follow.
bool IsFinalResponse(const Impl& t)
{
    if (t.status >= 100 && t.status < 200)
        return false;
    if (t.status >= 300 && t.status < 400 && t.desc.maxRedirects > 0)
        return !HasHeader(t.headers, "Location");
    return true;
}

// Runs once, when the final response's headers are in (for a file: address, which has none, at
// its first body byte or its end): checks the range, lets the caller's onResponse accept or
// refuse the response, and decides where its body goes: an error page to memory, a successful
// body to the file (appended only when that continues the file) or memory. The file is opened
// here rather than at the first body byte, so that what onResponse learnt (a new validator, a
// fresh start) and the file's content never disagree, even when no body byte ever comes.
bool PrepareSink(Impl& t)
{
    t.sinkReady = true;
    const WebRequestDesc& d = t.desc;
    t.errorPage = t.status >= 400;
    // Without a status line the address was a file: one, where the library honours ranges.
    const bool honoured = d.rangeFrom >= 0 && !t.errorPage && (t.status == 206 || !t.sawStatusLine);
    if (honoured && t.status == 206) {
        // "bytes 100-999/1000": a server that sends another part than asked would corrupt a resume.
        for (const WebHeader& h : t.headers) {
            if (!WebEqualsIgnoreCase(h.name, "Content-Range"))
                continue;
            std::string_view v = Trim(h.value);
            if (v.substr(0, 6) == "bytes ") {
                v.remove_prefix(6);
                const auto start = ParseInt64(v.substr(0, v.find('-')));
                if (start && *start != d.rangeFrom) {
                    Fail(t, WebResult::BadResponse,
                        "The server sent bytes from " + std::to_string(*start) + " but "
                            + std::to_string(d.rangeFrom) + " were asked for");
                    return false;
                }
            }
        }
    }
    t.rangeHonoured.store(honoured, std::memory_order_release);
    if (t.total.load(std::memory_order_relaxed) < 0) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            t.total.store(length, std::memory_order_release);
    }
    if (d.onResponse) {
        WebResponseInfo info;
        info.status = t.status;
        info.headers = &t.headers;
        info.contentLength = t.total.load(std::memory_order_relaxed);
        info.rangeHonoured = honoured;
        std::string refusal;
        try {
            refusal = d.onResponse(info);
        } catch (const std::exception& e) {
            refusal = std::string("The onResponse callback raised an error: ") + e.what();
        } catch (...) {
            refusal = "The onResponse callback raised an error";
        }
        if (!refusal.empty()) {
            Fail(t, WebResult::Refused, std::move(refusal));
            return false;
        }
    }
    t.toFile = !d.outputFile.empty() && !t.errorPage && d.method != WebMethod::Head;
    if (t.toFile) {
        const bool append = d.appendToFile && (d.rangeFrom < 0 || honoured);
        t.file = std::fopen(d.outputFile.c_str(), append ? "ab" : "wb");
        if (t.file == nullptr) {
            t.systemError = errno;
            Fail(t, WebResult::WriteError, SystemError("Cannot open for writing", d.outputFile));
            return false;
        }
        // The stream's own small buffer would cut every chunk into several writes.
        std::setvbuf(t.file, nullptr, _IOFBF, FILE_BUFFER_BYTES);
    }
    return true;
}

size_t OnHeader(char* buffer, size_t size, size_t count, void* user)
{
    Impl& t = *static_cast<Impl*>(user);
    const size_t length = size * count;
    t.lastActivity = WebClock::now();
    const std::string_view line = Trim(std::string_view(buffer, length));
    if (line.substr(0, 5) == "HTTP/") {
        // A new response begins (after a 1xx or a followed redirect): only the last one counts.
        t.sawStatusLine = true;
        t.headers.clear();
        t.reason.clear();
        t.status = 0;
        t.total.store(-1, std::memory_order_release);
        const size_t codeAt = line.find(' ');
        if (codeAt != std::string_view::npos) {
            const std::string_view rest = line.substr(codeAt + 1);
            std::from_chars(rest.data(), rest.data() + std::min<size_t>(rest.size(), 3), t.status);
            if (rest.size() > 4)
                t.reason = Trim(rest.substr(4));
        }
        return length;
    }
    if (line.empty()) {
        // The blank line that ends a header block: for the final response, the moment to judge
        // it, before any body byte (and whether or not one ever comes).
        if (t.sawStatusLine && !t.sinkReady && IsFinalResponse(t) && !PrepareSink(t))
            return 0;
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return length;
    WebHeader header { std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))) };
    if (WebEqualsIgnoreCase(header.name, "Content-Length")) {
        if (const auto value = ParseInt64(header.value))
            t.total.store(*value, std::memory_order_release);
    }
    t.headers.push_back(std::move(header));
    return length;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    Impl& t = *static_cast<Impl*>(user);
    const size_t length = size * count;
    t.lastActivity = WebClock::now();
    if (!t.sinkReady && !PrepareSink(t))
        return 0;
    size_t taken = length;
    bool overCap = false;
    if (t.toFile) {
        const std::int64_t cap = t.desc.maxFileBytes;
        if (cap > 0 && std::int64_t(length) > cap - t.fileBytes) {
            overCap = true;
            taken = size_t(cap - t.fileBytes);
        }
        if (taken > 0 && std::fwrite(data, 1, taken, t.file) != taken) {
            t.systemError = errno;
            Fail(t, WebResult::WriteError, SystemError("Cannot write", t.desc.outputFile));
            return 0;
        }
        t.fileBytes += std::int64_t(taken);
    } else if (!(t.desc.streamOnly && !t.errorPage)) {
        if (std::int64_t(t.body.size() + length) > t.bodyLimit) {
            Fail(t, WebResult::TooLarge,
                "The response body exceeds the limit of " + std::to_string(t.bodyLimit) + " bytes");
            return 0;
        }
        t.body.append(data, length);
    }
    t.downloaded.fetch_add(std::int64_t(taken), std::memory_order_acq_rel);
    if (t.desc.onData && !t.errorPage && taken > 0) {
        try {
            const size_t most = t.desc.maxChunkBytes > 0 ? size_t(t.desc.maxChunkBytes) : taken;
            for (size_t at = 0; at < taken; at += most)
                t.desc.onData(std::string_view(data + at, std::min(most, taken - at)));
        } catch (const std::exception& e) {
            Fail(t, WebResult::Aborted, std::string("The onData callback raised an error: ") + e.what());
            return 0;
        } catch (...) {
            Fail(t, WebResult::Aborted, "The onData callback raised an error");
            return 0;
        }
    }
    if (overCap) {
        Fail(t, WebResult::TooLarge,
            "The response body runs past the limit of " + std::to_string(t.desc.maxFileBytes) + " bytes for the file");
        return 0;
    }
    return length;
}

// The library calls this regularly, even while no data moves, which is how an abort request
// reaches a silent transfer. The download counters are ignored because OnHeader and OnWrite
// already note that activity.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadedNow)
{
    // Sending a large body is progress too; only silence in both directions is a stall.
    Impl& t = *static_cast<Impl*>(user);
    // Only growth counts: a repeated report of 4096 bytes leaves lastActivity alone, so a stuck
    // upload can still be found stalled.
    if (uploadedNow > t.uploaded) {
        t.uploaded = uploadedNow;
        t.lastActivity = WebClock::now();
    }
    return t.abortRequested.load(std::memory_order_acquire) ? 1 : 0;
}

// The easy handle goes first because it still refers to the header list. Clearing both pointers
// makes a second call harmless, such as the one from the destructor. A handle that was added to a
// multi handle has to be removed from it before this.
void ReleaseHandle(Impl& t)
{
    if (t.easy != nullptr) {
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.headerList != nullptr) {
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }
}

// Closes the output file; a failing close loses data, so it turns success into WriteError.
void CloseFile(Impl& t, WebResult& result, std::string& error)
{
    if (t.file == nullptr)
        return;
    const bool flushed = std::fflush(t.file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(t.file) == 0;
    if (!flushed || !closed)
        t.systemError = t.systemError != 0 ? t.systemError : (!flushed ? flushError : errno);
    t.file = nullptr;
    if ((!flushed || !closed) && result == WebResult::Ok) {
        result = WebResult::WriteError;
        error = SystemError("Cannot write", t.desc.outputFile);
    }
}

void Publish(Impl& t, WebResult result, std::string error)
{
    t.result = result;
    t.error = std::move(error);
    if (t.desc.onComplete) {
        try {
            t.desc.onComplete(t.result, t.error);
        } catch (...) {
            // The outcome stands as it is; a raising callback must not keep the request open.
        }
    }
    {
        std::lock_guard lock(t.waitMutex);
        t.done.store(true, std::memory_order_release);
    }
    t.waitDone.notify_all();
}

} // namespace

// After FinishCurl or Finish both the file and the handle are already gone; this covers a request
// dropped before either ran.
WebRequest::Impl::~Impl()
{
    if (file != nullptr)
        std::fclose(file);
    ReleaseHandle(*this);
}

bool WebTransferThread::Start(Impl& t, WebResult& failure, std::string& failureText)
{
    const WebRequestDesc& d = t.desc;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
        failure = WebResult::InternalError;
        failureText = "The transfer library could not create a transfer";
        return false;
    }
    CURL* e = t.easy;
    bool ok = true;
    const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };

    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
    set(curl_easy_setopt(e, CURLOPT_URL, d.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, d.allowFileAddress ? "http,https,file" : "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    if (d.maxRedirects > 0) {
        set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
        set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(d.maxRedirects)));
    }

    // Verification is the library's default already; stated here so that no later edit can
    // quietly lose it.
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!d.caBundleFile.empty()) {
        set(curl_easy_setopt(e, CURLOPT_CAINFO, d.caBundleFile.c_str()));
        set(curl_easy_setopt(e, CURLOPT_CAPATH, nullptr));
    }

    switch (d.httpVersion) {
    case WebHttpVersion::Default:
        break;
    case WebHttpVersion::Http10:
        set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0)));
        break;
    case WebHttpVersion::Http11:
        set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
        break;
    }

    for (const WebHeader& h : d.headers) {
        // "Name;" is the library's way of sending a header with an empty value.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    switch (d.method) {
    case WebMethod::Get:
        set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
        break;
    case WebMethod::Head:
        set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
        break;
    case WebMethod::Post: {
        t.postBody = d.form.empty() ? d.body : FormEncode(d.form);
        set(curl_easy_setopt(e, CURLOPT_POST, 1L));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.postBody.size())));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.data()));
        if (!HasHeader(d.headers, "Content-Type")) {
            const std::string type = !d.form.empty() ? "application/x-www-form-urlencoded; charset=utf-8"
                : d.contentType.empty()              ? "application/octet-stream"
                                                     : d.contentType;
            t.headerList = curl_slist_append(t.headerList, ("Content-Type: " + type).c_str());
        }
        // The library would hold larger bodies back for a "100 Continue" that many servers never
        // send, costing a second per post.
        if (!HasHeader(d.headers, "Expect"))
            t.headerList = curl_slist_append(t.headerList, "Expect:");
        break;
    }
    }
    if (!d.keepAlive) {
        set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L));
        if (!HasHeader(d.headers, "Connection"))
            t.headerList = curl_slist_append(t.headerList, "Connection: close");
    }
    if (d.maxChunkBytes > 0) {
        // The library's receive buffer sized to the chunks asked for, within its limits: fewer,
        // fuller calls for a large chunk size.
        const long buffer = long(std::clamp<std::int64_t>(d.maxChunkBytes, 1024, CURL_MAX_READ_SIZE));
        set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, buffer));
    } else if (!d.outputFile.empty()) {
        // A download into a file: receive in pieces as large as the file's write buffer, so a
        // large body takes a fraction of the reads and callbacks of the library's default.
        set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(FILE_BUFFER_BYTES)));
    }
    if (t.headerList != nullptr)
        set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList));

    if (d.rangeFrom >= 0) {
        // An open-ended range as text, so that offsets past 2 GiB go out whole.
        const std::string range = std::to_string(d.rangeFrom) + "-";
        set(curl_easy_setopt(e, CURLOPT_RANGE, range.c_str())); // copied by the library
    }

    if (d.timeoutSeconds > 0)
        set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMilliseconds(d.timeoutSeconds)));
    const double connect = d.connectTimeoutSeconds == 0 ? WebRequest::DEFAULT_CONNECT_TIMEOUT_SECONDS
                                                        : d.connectTimeoutSeconds;
    if (connect > 0)
        set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ToMilliseconds(connect)));
    const double stall
        = d.stallTimeoutSeconds == 0 ? WebRequest::DEFAULT_STALL_TIMEOUT_SECONDS : d.stallTimeoutSeconds;
    if (stall > 0) {
        t.stallLimit = std::chrono::duration_cast<WebClock::duration>(std::chrono::duration<double>(stall));
    }

    t.bodyLimit = d.maxBodyBytes == 0 ? WebRequest::DEFAULT_MAX_BODY_BYTES : d.maxBodyBytes;
    if (d.outputFile.empty() && !d.streamOnly)
        set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.bodyLimit)));

    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress));
    set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t));

    if (!ok) {
        ReleaseHandle(t);
        failure = WebResult::InternalError;
        failureText = "The transfer library refused an option";
        return false;
    }
    t.lastActivity = WebClock::now();
    return true;
}

void WebTransferThread::FinishCurl(Impl& t, CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.status = int(status);

    WebResult result = WebResult::Ok;
    std::string error;
    if (t.failure != WebResult::Pending) {
        // A callback stopped the transfer and knows better than the library's "write error".
        result = t.failure;
        error = std::move(t.failureText);
    } else if (code != CURLE_OK) {
        result = MapCurlCode(code);
        // The library also calls a reply that is not HTTP at all an unsupported protocol; once a
        // connection was made, that is the server's fault, not the address's.
        const char* peer = nullptr;
        if (code == CURLE_UNSUPPORTED_PROTOCOL
            && curl_easy_getinfo(t.easy, CURLINFO_PRIMARY_IP, &peer) == CURLE_OK && peer != nullptr
            && peer[0] != '\0')
            result = WebResult::BadResponse;
        error = CurlErrorText(code, t.errorBuffer);
    } else {
        // A file: address with an empty body never reached OnWrite; the file must still be
        // created or truncated.
        if (!t.sinkReady && !PrepareSink(t)) {
            result = t.failure;
            error = std::move(t.failureText);
        } else if (t.status >= 400) {
            result = WebResult::HttpError;
            error = "HTTP " + std::to_string(t.status) + (t.reason.empty() ? "" : " " + t.reason);
        }
    }
    CloseFile(t, result, error);

    t.contentLength = -1;
    for (const WebHeader& h : t.headers) {
        if (WebEqualsIgnoreCase(h.name, "Content-Length")) {
            if (const auto value = ParseInt64(h.value))
                t.contentLength = *value;
            break;
        }
    }
    if (t.contentLength < 0 && !t.sawStatusLine) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            t.contentLength = length;
    }
    ReleaseHandle(t);
    Publish(t, result, std::move(error));
}

// The given result stands, and a failure recorded by a callback is not consulted. Headers and body
// received so far are kept, while contentLength stays -1. For a request without a handle the
// status query is skipped.
void WebTransferThread::Finish(Impl& t, WebResult result, std::string error)
{
    if (t.easy != nullptr) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.status = int(status);
    }
    CloseFile(t, result, error);
    ReleaseHandle(t);
    Publish(t, result, std::move(error));
}

// With a limit of 30 s and the last activity at second 100, this becomes true at second 130.
bool WebTransferThread::Stalled(const Impl& t, WebClock::time_point now)
{
    return t.stallLimit != WebClock::duration::zero() && now - t.lastActivity >= t.stallLimit;
}

// The counterpart of Stalled for choosing how long to sleep: in the same example it gives 20 s at
// second 110, and zero instead of a negative time once the limit has passed. Adding the max()
// result to a time point would overflow.
WebClock::duration WebTransferThread::UntilStall(const Impl& t, WebClock::time_point now)
{
    if (t.stallLimit == WebClock::duration::zero())
        return WebClock::duration::max();
    return std::max(WebClock::duration::zero(), t.lastActivity + t.stallLimit - now);
}

} // namespace Platform
