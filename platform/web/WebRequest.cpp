/*
 * Checks a request's description, encodes forms and multipart bodies, and gives callers their view
 * of a transfer run by WebTransferThread. WebRequest::Send() finishes an unfit description at once
 * with a reason and submits the others. Both sides share the request's Impl: the byte counters are
 * atomics that can be read at any time, while result, status, error, headers and body are plain
 * fields that the accessors touch only once done is seen to be true. Until then they answer with
 * neutral values.
 */
#include "platform/web/WebRequest.h"

#include "platform/web/WebService.h"
#include "platform/web/WebTransfer.h"

#include <atomic>

namespace Platform {

namespace {

// The accessors return references, so they need lasting empty objects to refer to while a request
// is still running.
const std::string s_emptyText;
const std::vector<WebHeader> s_noHeaders;

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && WebEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Empty when the description can be sent; otherwise why not.
std::string Validate(const WebRequestDesc& desc)
{
    if (desc.url.empty())
        return "No address given";
    const bool web = StartsWithIgnoreCase(desc.url, "http://") || StartsWithIgnoreCase(desc.url, "https://");
    const bool file = StartsWithIgnoreCase(desc.url, "file://");
    if (!web && !(file && desc.allowFileAddress))
        return file ? "A file: address was not allowed for this request: " + desc.url
                    : "Only http: and https: addresses can be sent: " + desc.url;
    if (desc.maxFileBytes < 0)
        return "maxFileBytes cannot be negative";
    if (desc.method != WebMethod::Post && (!desc.form.empty() || !desc.body.empty() || !desc.parts.empty()))
        return "Form fields and a body need the Post method";
    // Counts the kinds of content that are filled: form and body together make 2 and are refused,
    // while none at all makes 0 and is a valid empty post.
    if (int(!desc.form.empty()) + int(!desc.body.empty()) + int(!desc.parts.empty()) > 1)
        return "Give either form fields, a body or multipart parts, not two of them";
    for (const WebFormPart& part : desc.parts) {
        // The names go into a quoted header parameter: a quote or a line break would end it.
        auto unfit = [](const std::string& text) { return text.find_first_of("\"\r\n") != std::string::npos; };
        // The content type stands on a header line of its own, outside quotes, so only line breaks
        // are refused there; a quote is allowed.
        if (part.name.empty() || unfit(part.name) || unfit(part.fileName)
            || part.contentType.find_first_of("\r\n") != std::string::npos)
            return "Invalid multipart part: \"" + part.name + "\"";
    }
    if (desc.rangeFrom < -1)
        return "rangeFrom must be -1 (none) or an offset of 0 or more";
    if (desc.appendToFile && desc.outputFile.empty())
        return "appendToFile needs an outputFile";
    if (desc.maxRedirects < 0 || desc.maxBodyBytes < 0)
        return "maxRedirects and maxBodyBytes cannot be negative";
    for (const WebHeader& h : desc.headers) {
        // A colon or space would break the name apart, and a line break in either text would end
        // the header early. An empty value is allowed.
        if (h.name.empty() || h.name.find_first_of(":\r\n ") != std::string::npos
            || h.value.find_first_of("\r\n") != std::string::npos)
            return "Invalid header name or value: " + h.name;
    }
    return {};
}

bool HasScheme(std::string_view url, std::string_view scheme)
{
    if (url.size() < scheme.size())
        return false;
    // Only the address is lowered, so the scheme must be passed in lower case.
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    return true;
}

// A boundary that occurs in no part. Random digits make a clash unlikely; the check makes it
// impossible.
std::string ChooseBoundary(const std::vector<WebFormPart>& parts)
{
    // Shared by all calls and advanced atomically, so requests sent from several threads at once
    // start from different values.
    static std::atomic<std::uint64_t> s_counter { 0x9E3779B97F4A7C15ull };
    for (;;) {
        std::uint64_t x = s_counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
        // Spreads the counter's bits, so that successive values do not give look-alike digits.
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        static constexpr char HEX[] = "0123456789abcdef";
        std::string boundary = "MorrowFormBoundary";
        // One digit for each four bits, lowest first: a value of 0x2A gives "a2" followed by
        // fourteen zeros.
        for (int i = 0; i < 16; ++i)
            boundary += HEX[(x >> (i * 4)) & 0xF];
        bool clash = false;
        for (const WebFormPart& part : parts)
            clash = clash || part.data.find(boundary) != std::string::npos;
        // After a clash the loop goes round again with the next counter value.
        if (!clash)
            return boundary;
    }
}

} // namespace

const char* WebResultName(WebResult result)
{
    switch (result) {
    case WebResult::Pending:
        return "Pending";
    case WebResult::Ok:
        return "Ok";
    case WebResult::HttpError:
        return "HttpError";
    case WebResult::ConnectFailed:
        return "ConnectFailed";
    case WebResult::ResolveFailed:
        return "ResolveFailed";
    case WebResult::Timeout:
        return "Timeout";
    case WebResult::Stalled:
        return "Stalled";
    case WebResult::TlsError:
        return "TlsError";
    case WebResult::Aborted:
        return "Aborted";
    case WebResult::WriteError:
        return "WriteError";
    case WebResult::TooLarge:
        return "TooLarge";
    case WebResult::BodyIncomplete:
        return "BodyIncomplete";
    case WebResult::NetworkError:
        return "NetworkError";
    case WebResult::BadResponse:
        return "BadResponse";
    case WebResult::TooManyRedirects:
        return "TooManyRedirects";
    case WebResult::InvalidRequest:
        return "InvalidRequest";
    case WebResult::FileError:
        return "FileError";
    case WebResult::InternalError:
        return "InternalError";
    case WebResult::Refused:
        return "Refused";
    case WebResult::SecurityError:
        return "SecurityError";
    }
    // Reached only by a value that matches none of the cases above.
    return "Unknown";
}

std::string UrlEscape(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative, and shifting it would then index outside HEX; as an
        // unsigned byte both halves lie in 0 to 15.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += c;
        } else {
            // A space (0x20) becomes "%20". Text beyond ASCII is escaped byte by byte, so a
            // two-byte UTF-8 character turns into two such groups.
            out += '%';
            out += HEX[b >> 4];
            out += HEX[b & 0x0F];
        }
    }
    return out;
}

std::string FormEncode(const std::vector<WebFormField>& fields)
{
    std::string out;
    for (const WebFormField& f : fields) {
        // Even a field with an empty name and value writes "=", so from the second field on there
        // is always a separator: "a=1&b=2".
        if (!out.empty())
            out += '&';
        out += UrlEscape(f.name);
        out += '=';
        out += UrlEscape(f.value);
    }
    return out;
}

std::string MultipartEncode(const std::vector<WebFormPart>& parts, std::string_view boundary)
{
    std::string out;
    for (const WebFormPart& part : parts) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"";
        // Name and file name go in unescaped, which relies on Validate() having refused quotes and
        // line breaks in them.
        out += part.name;
        out += '"';
        if (!part.fileName.empty()) {
            out += "; filename=\"";
            out += part.fileName;
            out += '"';
        }
        out += "\r\n";
        if (!part.contentType.empty()) {
            out += "Content-Type: ";
            out += part.contentType;
            out += "\r\n";
        }
        // The empty line ends the part's headers; without it the data would be read as more of
        // them.
        out += "\r\n";
        out += part.data;
        // This line break belongs to the boundary that follows, not to the data, so the data
        // arrives unchanged whether or not it ends in one itself.
        out += "\r\n";
    }
    // The two dashes after the boundary mark the end of the whole body.
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

WebRequest::WebRequest(WebRequestDesc desc)
    : m_impl(std::make_unique<Impl>(std::move(desc)))
{ }

// Defined here because deleting the Impl needs its complete type.
WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebTransferThread::Create(WebRequestDesc desc)
{
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(desc)));
}

std::shared_ptr<WebRequest> WebRequest::Send(WebRequestDesc desc)
{
    // The policy check comes first and looks only at the address, so a refused scheme is told
    // apart from every other reason not to start.
    const bool allowedScheme = HasScheme(desc.url, "http://") || HasScheme(desc.url, "https://")
        || (desc.allowFileAddress && HasScheme(desc.url, "file://"));
    // An empty address is left to Validate(), which reports it as InvalidRequest instead of
    // SecurityError.
    if (!desc.url.empty() && !allowedScheme) {
        // Built before the description is moved away, because the text quotes its address.
        std::string problem = HasScheme(desc.url, "file://")
            ? "A file: address was not allowed for this request: " + desc.url
            : "Only http: and https: addresses can be sent: " + desc.url;
        std::shared_ptr<WebRequest> request = WebTransferThread::Create(std::move(desc));
        WebTransferThread::Finish(*request->m_impl, WebResult::SecurityError, std::move(problem));
        return request;
    }
    // The caller gets a request object here too, already finished with the reason, so a refusal is
    // read in the same way as a failed transfer.
    if (std::string problem = Validate(desc); !problem.empty()) {
        std::shared_ptr<WebRequest> request = WebTransferThread::Create(std::move(desc));
        WebTransferThread::Finish(*request->m_impl, WebResult::InvalidRequest, std::move(problem));
        return request;
    }
    // Must follow Validate(), which would refuse parts and a body together. From here on only the
    // body counts, and a content type set by the caller is replaced, since it has to name the same
    // boundary.
    if (!desc.parts.empty()) {
        const std::string boundary = ChooseBoundary(desc.parts);
        desc.body = MultipartEncode(desc.parts, boundary);
        desc.contentType = "multipart/form-data; boundary=" + boundary;
        desc.parts.clear();
    }
    std::shared_ptr<WebRequest> request = WebTransferThread::Create(std::move(desc));
    WebTransferThread::Submit(request);
    return request;
}

bool WebRequest::IsDone() const
{
    // The acquire load lets a caller that sees true also see what was written before done was set
    // with release order; the accessors for plain fields rely on that and take no lock.
    return m_impl->done.load(std::memory_order_acquire);
}

bool WebRequest::Wait(double timeoutSeconds) const
{
    std::unique_lock lock(m_impl->waitMutex);
    const auto isDone = [this] { return m_impl->done.load(std::memory_order_acquire); };
    if (timeoutSeconds < 0) {
        // The condition is checked before sleeping and after each wake-up, so a request that
        // finished earlier returns at once and a stray wake-up does not end the wait.
        m_impl->waitDone.wait(lock, isDone);
        return true;
    }
    // Answers whether the request is done, so false means the time ran out; with 0 it is just a
    // check.
    return m_impl->waitDone.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), isDone);
}

void WebRequest::Abort()
{
    if (IsDone())
        return;
    // The flag is set before the wake-up, so the woken side can find it. This only asks for the
    // end: the request may still be running when Abort() returns.
    m_impl->abortRequested.store(true, std::memory_order_release);
    WebTransferThread::Wake();
}

std::int64_t WebRequest::DownloadedBytes() const
{
    return m_impl->downloaded.load(std::memory_order_acquire);
}

std::int64_t WebRequest::TotalBytes() const
{
    return m_impl->total.load(std::memory_order_acquire);
}

bool WebRequest::RangeHonoured() const
{
    return m_impl->rangeHonoured.load(std::memory_order_acquire);
}

WebResult WebRequest::Result() const
{
    return IsDone() ? m_impl->result : WebResult::Pending;
}

int WebRequest::StatusCode() const
{
    return IsDone() ? m_impl->status : 0;
}

const std::string& WebRequest::Error() const
{
    // A reference taken while the request runs is to the shared empty text and does not change
    // later, so call again once it is done.
    return IsDone() ? m_impl->error : s_emptyText;
}

int WebRequest::SystemErrorCode() const
{
    return IsDone() ? m_impl->systemError : 0;
}

std::optional<std::string> WebResponseInfo::Header(std::string_view name) const
{
    if (headers == nullptr)
        return std::nullopt;
    for (const WebHeader& h : *headers) {
        // The first match wins when a header is repeated, and the caller gets a copy of its value.
        if (WebEqualsIgnoreCase(h.name, name))
            return h.value;
    }
    return std::nullopt;
}

const std::string& WebRequest::Text() const
{
    // Looks only at done, not at the result, so after a failure this shows whatever body is
    // stored.
    return IsDone() ? m_impl->body : s_emptyText;
}

std::span<const std::uint8_t> WebRequest::Bytes() const
{
    const std::string& body = Text();
    // A view into the stored body without a copy; it must not be used after the request is gone.
    return { reinterpret_cast<const std::uint8_t*>(body.data()), body.size() };
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const
{
    // While the request runs the list is empty, so the answer is the same as for a missing header.
    for (const WebHeader& h : ResponseHeaders()) {
        if (WebEqualsIgnoreCase(h.name, name))
            return h.value;
    }
    return std::nullopt;
}

const std::vector<WebHeader>& WebRequest::ResponseHeaders() const
{
    return IsDone() ? m_impl->headers : s_noHeaders;
}

std::int64_t WebRequest::ContentLength() const
{
    // -1 stands for not yet known, which keeps it apart from an announced length of 0.
    return IsDone() ? m_impl->contentLength : -1;
}

const std::string& WebRequest::Url() const
{
    return m_impl->desc.url;
}

void WebService::Shutdown()
{
    WebTransferThread::Shutdown();
}

int WebService::ActiveCount()
{
    return WebTransferThread::ActiveCount();
}

} // namespace Platform
