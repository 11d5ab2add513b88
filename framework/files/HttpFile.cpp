/*
 * Streams one web response into a local file, picking up at the end of an existing file when
 * asked. The constructor prepares a shared State and hands the web layer three callbacks:
 * OnResponse checks the answer, fixes the totals and opens the file, OnData writes chunks and
 * advances the counters, and Finish closes the file and settles the outcome. The callbacks hold
 * State by shared pointer and never touch the HttpFile itself, so either side may go first. The
 * getters read State's atomics, and the plain error string is read only once `finished` is 1.
 */
#include "framework/files/HttpFile.h"

#include "platform/web/WebRequest.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Basalt {

namespace {

namespace fs = std::filesystem;

// Folds only ASCII letters, so the result does not depend on the locale. The size check comes
// first and keeps b[i] in range.
bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The first match wins when a header is repeated. The result points into `headers` and is valid
// only as long as that vector is.
const std::string* FindHeader(const std::vector<Platform::WebHeader>& headers, std::string_view name)
{
    for (const Platform::WebHeader& h : headers) {
        if (EqualsIgnoreCase(h.name, name))
            return &h.value;
    }
    return nullptr;
}

// Strips spaces at both ends, then requires all the rest to be one non-negative number: " 120 "
// gives 120, while an empty text gives none.
std::optional<std::int64_t> ParseLength(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so the end check is what rejects
    // "12x". A number too large for 64 bits sets ec, and "-5" parses but fails the sign test.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// The first byte of "bytes FIRST-LAST/TOTAL", or none.
std::optional<std::int64_t> RangeStart(const std::string* contentRange)
{
    if (contentRange == nullptr)
        return std::nullopt;
    std::string_view v = *contentRange;
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    if (v.substr(0, 6) != "bytes ")
        return std::nullopt;
    v.remove_prefix(6);
    return ParseLength(v.substr(0, v.find('-')));
}

} // namespace

// Everything the transfer thread touches. The counters and flags are atomics because the main
// thread reads them while the transfer thread writes them; the file and the error belong to the
// transfer thread until `finished` is released.
struct HttpFile::State {
    std::atomic<std::int32_t> cancelled { 0 };
    // 0 while running, 2 while Finish is settling the outcome, 1 when done. Readers test for 1, so
    // 2 still counts as running.
    std::atomic<std::int32_t> finished { 0 };
    std::atomic<std::int64_t> contentLength { -1 };
    std::atomic<std::int64_t> fileSize { -1 };
    std::atomic<std::int64_t> bytesReceived { 0 };
    std::atomic<float> progressPercentage { 0 };
    std::int64_t bufferLength = 0;
    std::int64_t rangeFrom = 0; // the offset asked for; 0: no range
    // Body bytes of this response alone, without the resumed part, so that it compares directly
    // with contentLength.
    std::int64_t bytesThisResponse = 0;
    std::FILE* writeStream = nullptr;
    std::optional<std::string> error; // written before `finished` is released
    std::string path;

    // Closes the stream only if Finish never did; Finish nulls the pointer after closing, which
    // prevents a second fclose.
    ~State()
    {
        if (writeStream != nullptr)
            std::fclose(writeStream);
    }

    // The first error wins, so a specific cause recorded in OnResponse or OnData is not replaced
    // by the web layer's general one in Finish.
    void Fail(std::string text)
    {
        if (!error)
            error = std::move(text);
    }

    // Derives progress from the two counters: 500 of 800 bytes gives 0.625. An unknown total (-1)
    // gives 0, and the ratio is capped at 1.
    void SetProgress()
    {
        const std::int64_t total = fileSize.load(std::memory_order_relaxed);
        const std::int64_t have = bytesReceived.load(std::memory_order_relaxed);
        float p = 0;
        if (total > 0)
            p = float(std::min(1.0, double(have) / double(total)));
        else if (total == 0)
            p = 1; // nothing announced and nothing missing
        progressPercentage.store(p, std::memory_order_release);
    }

    // The response step: decides whether the body continues the file, replaces it, or is refused
    // (the reason, which the web layer ends the transfer with; empty: the body is taken).
    std::string OnResponse(const Platform::WebResponseInfo& response)
    {
        const int status = response.status;
        const std::vector<Platform::WebHeader>& headers = *response.headers;
        if (status >= 400)
            return {}; // the web layer ends it as an HTTP error and keeps the body to itself
        const char* mode = nullptr;
        if (rangeFrom > 0) {
            if (status == 206) {
                const std::optional<std::int64_t> start = RangeStart(FindHeader(headers, "Content-Range"));
                if (!start || *start != rangeFrom) {
                    Fail("HttpFile - the server answered the range from " + std::to_string(rangeFrom)
                        + " with " + (start ? "bytes from " + std::to_string(*start) : std::string("no valid Content-Range")));
                    return *error;
                }
                mode = "ab";
            } else if (status == 200) {
                // The whole body again: what is in the file must go, or it would be doubled.
                bytesReceived.store(0, std::memory_order_release);
                mode = "wb";
            }
        } else if (status == 200 || status == 204) {
            mode = "wb";
        }
        // Reached for combinations with no defined way to fill the file, such as a 206 when no
        // range was asked for or a 204 to a ranged request.
        if (mode == nullptr) {
            Fail("HttpFile - unexpected status " + std::to_string(status)
                + (rangeFrom > 0 ? " for the range from " + std::to_string(rangeFrom) : std::string()));
            return *error;
        }
        std::optional<std::int64_t> length;
        if (const std::string* value = FindHeader(headers, "Content-Length"))
            length = ParseLength(*value);
        // A 204 carries no body, so its length is 0 whatever the headers say; the file is created
        // empty and progress becomes 1.
        if (status == 204)
            length = 0;
        if (!length) {
            Fail("HttpFile - the response announces no content length");
            return *error;
        }
        bufferLength = std::min<std::int64_t>(*length, DefaultDownloadBufferLength);
        contentLength.store(*length, std::memory_order_release);
        // bytesReceived holds only what stays in the file: resuming at 500 with 300 announced
        // gives 800, while a 200 has already reset it to 0 and gives just the length. That reset
        // must therefore stay ahead of this line.
        fileSize.store(*length + bytesReceived.load(std::memory_order_relaxed), std::memory_order_release);
        // Opening comes after every check above because "wb" truncates at once; a refused response
        // must not cost the existing file its contents.
        writeStream = std::fopen(path.c_str(), mode);
        if (writeStream == nullptr) {
            Fail("HttpFile - cannot open \"" + path + "\" for writing: " + std::strerror(errno));
            return *error;
        }
        SetProgress();
        return {};
    }

    // The read step: one chunk of the body.
    void OnData(std::string_view chunk)
    {
        if (cancelled.load(std::memory_order_acquire) != 0)
            return; // the chunk in hand when Cancel came is the last one taken
        if (std::fwrite(chunk.data(), 1, chunk.size(), writeStream) != chunk.size()) {
            Fail("HttpFile - cannot write \"" + path + "\": " + std::strerror(errno));
            // The web layer ends the transfer when its body callback raises.
            throw std::runtime_error(*error);
        }
        // Counted only after a complete write, so a failed chunk does not move the counters.
        bytesThisResponse += std::int64_t(chunk.size());
        bytesReceived.fetch_add(std::int64_t(chunk.size()), std::memory_order_acq_rel);
        SetProgress();
    }

    // The finish step, at most once.
    void Finish(Platform::WebResult result, const std::string& webError)
    {
        std::int32_t expected = 0;
        // Only the first caller moves 0 to 2 and goes on; a later call returns without touching
        // the stream or the error.
        if (!finished.compare_exchange_strong(expected, 2, std::memory_order_acq_rel))
            return;
        if (writeStream != nullptr) {
            // Written bytes may still sit in the stdio buffer, so a full disk can first show up
            // here. The close is a separate step and runs even when the flush failed.
            const bool ok = std::fflush(writeStream) == 0;
            const bool closed = std::fclose(writeStream) == 0;
            writeStream = nullptr;
            if (!ok || !closed)
                Fail("HttpFile - cannot write \"" + path + "\": " + std::strerror(errno));
        }
        const bool wasCancelled = cancelled.load(std::memory_order_acquire) != 0;
        const std::int64_t announced = contentLength.load(std::memory_order_acquire);
        if (!error && !wasCancelled) {
            // Resumed at 500 with 300 announced and 120 arrived, the message reads 620 of 800
            // bytes (120 of 300 in this response). With `announced` still -1 no response was
            // accepted, and the web result alone decides.
            const bool shortBody = announced >= 0 && bytesThisResponse < announced
                && (result == Platform::WebResult::Ok || result == Platform::WebResult::BodyIncomplete
                    || result == Platform::WebResult::NetworkError || result == Platform::WebResult::Stalled);
            if (shortBody) {
                Fail("HttpFile - the body ended after " + std::to_string(bytesReceived.load()) + " of "
                    + std::to_string(fileSize.load()) + " bytes (" + std::to_string(bytesThisResponse) + " of "
                    + std::to_string(announced) + " in this response)"
                    + (webError.empty() ? std::string() : ": " + webError));
            } else if (result != Platform::WebResult::Ok) {
                Fail(webError.empty() ? std::string(Platform::WebResultName(result)) : webError);
            }
        }
        if (!error && !wasCancelled)
            SetProgress();
        // Must stay the last write: the release pairs with the acquire in error() and makes the
        // string visible to the thread that sees 1.
        finished.store(1, std::memory_order_release);
    }
};

HttpFile::HttpFile(std::string url, std::string filePath, bool continueFromLast)
    : m_url(std::move(url))
    , m_filePath(std::move(filePath))
    , m_state(std::make_shared<State>())
{
    State& s = *m_state;
    s.path = m_filePath;
    std::error_code ec;
    // The error_code overload does not throw; a missing file simply means a download from the
    // start.
    if (continueFromLast && fs::is_regular_file(m_filePath, ec)) {
        const std::uintmax_t length = fs::file_size(m_filePath, ec);
        if (ec) {
            s.Fail("HttpFile - cannot read the size of \"" + m_filePath + "\": " + ec.message());
            s.finished.store(1, std::memory_order_release);
            return;
        }
        // The existing bytes count as received from the outset. An empty file leaves rangeFrom at
        // 0, so no range is requested.
        s.bytesReceived.store(std::int64_t(length), std::memory_order_release);
        s.rangeFrom = std::int64_t(length);
    }

    Platform::WebRequestDesc desc;
    desc.url = m_url;
    desc.keepAlive = false;
    desc.streamOnly = true;
    desc.maxChunkBytes = DefaultDownloadBufferLength;
    if (s.rangeFrom > 0)
        desc.rangeFrom = s.rangeFrom;
    std::shared_ptr<State> state = m_state;
    desc.onResponse = [state](const Platform::WebResponseInfo& response) { return state->OnResponse(response); };
    desc.onData = [state](std::string_view chunk) { state->OnData(chunk); };
    desc.onComplete = [state](Platform::WebResult result, const std::string& error) { state->Finish(result, error); };
    // Sent last, because the callbacks may run on the transfer thread from here on and rely on
    // path, rangeFrom and bytesReceived being set.
    m_request = Platform::WebRequest::Send(std::move(desc));
}

HttpFile::~HttpFile()
{
    // Raised before Abort, so that a Finish brought on by the abort sees the flag and does not
    // record the web result as an error.
    m_state->cancelled.store(1, std::memory_order_release);
    if (m_request)
        m_request->Abort();
}

std::int64_t HttpFile::contentLength() const { return m_state->contentLength.load(std::memory_order_acquire); }
std::int64_t HttpFile::size() const { return m_state->fileSize.load(std::memory_order_acquire); }
std::int64_t HttpFile::bytesReceived() const { return m_state->bytesReceived.load(std::memory_order_acquire); }
float HttpFile::progress() const { return m_state->progressPercentage.load(std::memory_order_acquire); }
bool HttpFile::cancelled() const { return m_state->cancelled.load(std::memory_order_acquire) != 0; }
bool HttpFile::keepWaiting() const { return m_state->finished.load(std::memory_order_acquire) != 1; }

std::optional<std::string> HttpFile::error() const
{
    if (m_state->finished.load(std::memory_order_acquire) != 1)
        return std::nullopt;
    return m_state->error;
}

// Does not itself end the waiting: keepWaiting() turns false once Finish stores 1. m_request is
// null when the constructor failed before sending.
void HttpFile::Cancel()
{
    m_state->cancelled.store(1, std::memory_order_release);
    if (m_request)
        m_request->Abort();
}

} // namespace Basalt
