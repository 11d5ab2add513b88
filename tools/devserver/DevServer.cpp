#include "tools/devserver/DevServer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Morrow::Tools {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* CHECK_VERSION_PATH = "/server/checkVersion";
constexpr const char* SUBMIT_PATH = "/submit/";

// The text of the first <tag>…</tag> of an XML document, or empty.
std::string ElementText(const std::string& xml, const std::string& tag)
{
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t from = xml.find(open);
    if (from == std::string::npos)
        return {};
    const size_t start = from + open.size();
    const size_t end = xml.find(close, start);
    return end == std::string::npos ? std::string() : xml.substr(start, end - start);
}

std::string Unescaped(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        static const std::pair<const char*, const char*> ENTITIES[]
            = { { "&lt;", "<" }, { "&gt;", ">" }, { "&amp;", "&" }, { "&#13;", "\r" }, { "&quot;", "\"" } };
        bool done = false;
        for (const auto& [entity, ch] : ENTITIES)
            if (text.compare(i, std::strlen(entity), entity) == 0) {
                out += ch;
                i += std::strlen(entity);
                done = true;
                break;
            }
        if (!done)
            out += text[i++];
    }
    return out;
}
constexpr int64_t CHUNK_BYTES = 64 * 1024;
// Rate-limited responses are sent in slices this many times a second: often enough that the
// rate is even, rarely enough that the slices are not tiny.
constexpr int SLICES_PER_SECOND = 20;

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: it would match at every position and the loop
// would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

std::string LanguageJson(const LanguageRecord& record)
{
    nlohmann::ordered_json j;
    j["zhCN"] = record.zhCN;
    j["zhTW"] = record.zhTW;
    j["enUS"] = record.enUS;
    j["reward"] = record.reward;
    return j.dump();
}

// Takes the reply by value, because the placeholder is replaced in the copy and the stored
// settings must keep it for the next call. Replacing before the dump also reaches text that
// LanguageJson has already put into desc or update.
std::string ReplyJson(VersionReply reply, const std::string& self)
{
    for (std::string* text :
        { &reply.desc, &reply.ip, &reply.update, &reply.updateURL, &reply.resURL, &reply.resDesc })
        ReplaceAll(*text, "{self}", self);
    nlohmann::ordered_json j;
    j["retcode"] = reply.retcode;
    j["desc"] = reply.desc;
    j["ip"] = reply.ip;
    j["update"] = reply.update;
    j["updateURL"] = reply.updateURL;
    j["resURL"] = reply.resURL;
    j["resDesc"] = reply.resDesc;
    j["resVer"] = reply.resVer;
    j["isFource"] = reply.isFource;
    j["isTest"] = reply.isTest;
    return j.dump();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Malformed escapes are kept instead of failing: "%4" and "%zz" come out unchanged. "%41" gives 4
// * 16 + 1 = 65, the letter A, and the index then jumps over the two digits so they are not copied
// as well.
std::string FormDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0
            && HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// A relative file path below the content folder, or empty when the request path could leave
// it or names nothing.
std::string SafeRelativePath(const std::string& requestPath)
{
    std::string relative;
    size_t start = 0;
    while (start <= requestPath.size()) {
        size_t end = requestPath.find('/', start);
        if (end == std::string::npos)
            end = requestPath.size();
        const std::string segment = requestPath.substr(start, end - start);
        if (segment == ".." || segment == "." || segment.find('\\') != std::string::npos
            || segment.find('\0') != std::string::npos)
            return {};
        if (!segment.empty())
            relative += (relative.empty() ? "" : "/") + segment;
        start = end + 1;
    }
    return relative;
}

std::string ContentType(const std::string& path)
{
    const std::string ext = fs::path(path).extension().string();
    if (ext == ".zip")
        return "application/zip";
    if (ext == ".txt")
        return "text/plain; charset=utf-8";
    if (ext == ".json")
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}

// The whole text has to be consumed, so "12x" fails, as does a number too large for T. A failed
// call can still have written to out, 12 in this case, so callers must not rely on it after false.
template <class T> bool ParseUnsigned(std::string_view text, T& out)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

enum class RangeKind { None, Satisfiable, Unsatisfiable };

// One "bytes=" range of a file of `size` bytes; anything else (several ranges, other units,
// nonsense) is treated as no range at all, as the protocol allows.
RangeKind ParseRange(const std::string& header, int64_t size, int64_t& first, int64_t& last)
{
    if (!header.starts_with("bytes=") || header.find(',') != std::string::npos)
        return RangeKind::None;
    std::string_view rangeSet = std::string_view(header).substr(6);
    while (!rangeSet.empty() && rangeSet.front() == ' ')
        rangeSet.remove_prefix(1);
    const size_t dash = rangeSet.find('-');
    if (dash == std::string_view::npos)
        return RangeKind::None;
    const std::string_view from = rangeSet.substr(0, dash);
    const std::string_view to = rangeSet.substr(dash + 1);
    // A suffix counts from the end: with size 1000, "-200" gives 800 to 999, and "-5000" is held
    // at 0 and gives the whole file.
    if (from.empty()) {
        int64_t suffix = 0;
        if (!ParseUnsigned(to, suffix))
            return RangeKind::None;
        if (suffix == 0 || size == 0)
            return RangeKind::Unsatisfiable;
        first = std::max<int64_t>(0, size - suffix);
        last = size - 1;
        return RangeKind::Satisfiable;
    }
    if (!ParseUnsigned(from, first))
        return RangeKind::None;
    last = size - 1;
    if (!to.empty()) {
        // The order test comes before the limit to the file's end. For size 1000, "990-2000"
        // becomes 990 to 999, but "1500-2000" must stay a start past the end; limited first, its
        // last would be 999 and the range would be ignored instead of answered with 416.
        if (!ParseUnsigned(to, last) || last < first)
            return RangeKind::None;
        last = std::min(last, size - 1);
    }
    return first >= size ? RangeKind::Unsatisfiable : RangeKind::Satisfiable;
}

// Resets (TCP RST) the server's connection from 127.0.0.1:remotePort to localPort. The library
// owns the socket and closes it later, so the descriptor is replaced by /dev/null in one step:
// that drops the last reference to the socket (an abortive close, with linger 0, is a reset)
// and leaves the library a descriptor that it may shut down and close harmlessly.
bool ResetConnection(int localPort, int remotePort)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return false;
    bool done = false;
    while (dirent* entry = ::readdir(fds)) {
        int fd = -1;
        if (!ParseUnsigned(std::string_view(entry->d_name), fd) || fd == ::dirfd(fds))
            continue;
        sockaddr_in local {}, peer {};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET
            || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0
            || ntohs(local.sin_port) != localPort || ntohs(peer.sin_port) != remotePort)
            continue;
        const linger abortive { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            done = ::dup2(null, fd) >= 0;
            ::close(null);
        }
        break;
    }
    ::closedir(fds);
    return done;
}

// A strong validator of the file's current content, as far as its size and time tell.
std::string EntityTag(const fs::path& file, int64_t size)
{
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    const auto ticks = ec ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return "\"" + std::to_string(size) + "-" + std::to_string(ticks) + "\"";
}

} // namespace

// Splits at '&' and '=' before decoding, so an escaped "%26" or "%3D" inside a value stays part of
// it. Only the first '=' separates: "k=a=b" gives k the value "a=b". A name without '=' gets an
// empty value.
std::map<std::string, std::string> DecodeForm(const std::string& body)
{
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string_view pair = std::string_view(body).substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            if (eq == std::string_view::npos)
                fields[FormDecode(pair)] = "";
            else
                fields[FormDecode(pair.substr(0, eq))] = FormDecode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return fields;
}

struct DevServer::Impl {
    explicit Impl(DevServerConfig c)
        : config(std::move(c))
        , version(config.version)
    { }

    const DevServerConfig config;
    httplib::Server server;
    std::thread thread;
    std::atomic<int> port { 0 };
    std::atomic<bool> running { false };
    bool started = false; // a server runs once: the library's server cannot listen again after stop

    mutable std::mutex mutex; // guards everything below
    std::condition_variable wake;
    bool stopping = false;
    VersionConfig version;
    std::vector<std::map<std::string, std::string>> forms;
    std::vector<Exchange> exchanges;
    std::vector<int> ruleRequests = std::vector<int>(config.files.size(), 0);
    std::function<void(const Exchange&)> listener;
    std::vector<ReceivedReport> reports;
    std::function<void(const ReceivedReport&)> reportListener;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port.load()); }

    // Waits, unless the server stops first; false then.
    bool Pause(double seconds)
    {
        std::unique_lock lock(mutex);
        // Zero or less means no time limit: the call then returns only once the server stops, and
        // with false. A stall of 0 seconds relies on this, while a caller that means no wait at
        // all must test for it first, as CheckVersion does.
        if (seconds <= 0) {
            wake.wait(lock, [this] { return stopping; });
            return false;
        }
        return !wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
    }

    bool Stopping() const
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // The exact rule for the path, else the "*" rule; -1 for none.
    int RuleIndex(const std::string& relative) const
    {
        // An exact path wins even behind a "*": with the rules "*" and "a.zip", a request for
        // "a.zip" gives 1 and one for "b.txt" gives 0. Among equal paths the first rule counts.
        int wildcard = -1;
        for (size_t i = 0; i < config.files.size(); ++i) {
            if (config.files[i].path == relative)
                return int(i);
            if (config.files[i].path == "*" && wildcard < 0)
                wildcard = int(i);
        }
        return wildcard;
    }

    void Submit(const httplib::Request& req, httplib::Response& res)
    {
        const auto part = req.files.find("file");
        if (part == req.files.end()) {
            res.status = 400;
            res.set_content("no \"file\" part in the form", "text/plain");
            return;
        }
        const std::string& content = part->second.content;
        ReceivedReport report;
        report.hash = ElementText(content, "HashBlock");
        if (report.hash.size() != 40 || report.hash.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            report.hash.clear();
        report.summary = Unescaped(ElementText(content, "Summary"));
        report.summary = report.summary.substr(0, report.summary.find('\n'));
        report.bytes = int64_t(content.size());
        std::function<void(const ReceivedReport&)> notify;
        {
            std::lock_guard lock(mutex);
            char name[32];
            std::snprintf(name, sizeof name, "report-%04zu-", reports.size() + 1);
            std::error_code ec;
            fs::create_directories(config.reportFolder, ec);
            report.file = (fs::path(config.reportFolder) / (name + (report.hash.empty() ? "unknown" : report.hash) + ".xml")).generic_string();
            std::ofstream out(report.file, std::ios::binary | std::ios::trunc);
            out.write(content.data(), std::streamsize(content.size()));
            out.close();
            if (!out) {
                res.status = 500;
                res.set_content("cannot store the report in " + config.reportFolder, "text/plain");
                return;
            }
            reports.push_back(report);
            notify = reportListener;
        }
        if (notify)
            notify(report);
        res.set_content("stored", "text/plain");
    }

    void CheckVersion(const httplib::Request& req, httplib::Response& res)
    {
        VersionConfig current;
        {
            // The form is logged on arrival, before any delay, and the settings are copied so that
            // a SetVersionConfig during the delay does not change this answer. The lock has to end
            // before Pause, which takes the same mutex.
            std::lock_guard lock(mutex);
            forms.push_back(DecodeForm(req.body));
            current = version;
        }
        if (current.delaySeconds > 0 && !Pause(current.delaySeconds)) {
            res.status = 503;
            return;
        }
        const VersionResponse answer = MakeVersionResponse(current);
        res.status = answer.status;
        const bool json = answer.status == 200 && current.answer != VersionAnswer::Garbage;
        res.set_content(answer.body, json ? "application/json; charset=utf-8" : "text/html; charset=utf-8");
    }

    VersionResponse MakeVersionResponse(const VersionConfig& v) const
    {
        const std::string self = Url();
        VersionReply reply = v.reply;
        // Each case changes just the members it needs in a copy of the configured reply. HttpError
        // and Garbage return at once, so "{self}" is not replaced in their text.
        switch (v.answer) {
        case VersionAnswer::Reply:
            break;
        case VersionAnswer::HttpError:
            return { v.httpStatus, "checkVersion answered " + std::to_string(v.httpStatus) + " on purpose" };
        case VersionAnswer::Maintenance:
            reply.retcode = 5206;
            reply.desc = LanguageJson(v.notice);
            break;
        case VersionAnswer::AppUpdate:
            if (reply.updateURL.empty())
                reply.updateURL = v.updateURL;
            reply.update = LanguageJson(v.update);
            break;
        case VersionAnswer::Garbage:
            return { 200, v.garbage };
        }
        return { 200, ReplyJson(reply, self) };
    }

    void ServeFile(const httplib::Request& req, httplib::Response& res)
    {
        // The library would apply the ranges again to what this handler answers; the handler
        // answers ranges itself, so that 206 and 416 follow the rules above and not the library
        // version's.
        const_cast<httplib::Request&>(req).ranges.clear();
        const std::string relative = SafeRelativePath(req.path);
        std::error_code ec;
        const fs::path file = fs::path(config.contentFolder) / relative;
        if (relative.empty() || !fs::is_regular_file(file, ec)) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        const int64_t size = int64_t(fs::file_size(file, ec));
        if (ec) {
            res.status = 404;
            return;
        }
        const std::string etag = EntityTag(file, size);
        res.set_header("ETag", etag);

        const FileRule* rule = nullptr;
        bool faulty = false; // the rule's faults apply to this request
        if (const int index = RuleIndex(relative); index >= 0) {
            rule = &config.files[size_t(index)];
            int count = 0;
            if (req.method != "HEAD") {
                std::lock_guard lock(mutex);
                count = ++ruleRequests[size_t(index)];
            }
            faulty = rule->cutRequests == 0 || count <= rule->cutRequests;
        }
        // A server that knows no ranges: it neither offers them nor reads the Range header.
        const bool ignoreRange = rule && rule->ignoreRange;

        int64_t first = 0;
        int64_t last = size - 1;
        // If-Range: the range holds only for the content the client's validator names; for any
        // other the whole file is sent (a 200), and the client starts again.
        const bool rangeValid = !req.has_header("If-Range") || req.get_header_value("If-Range") == etag;
        const RangeKind range = req.has_header("Range") && rangeValid && !ignoreRange
            ? ParseRange(req.get_header_value("Range"), size, first, last)
            : RangeKind::None;
        if (!ignoreRange)
            res.set_header("Accept-Ranges", "bytes");
        if (range == RangeKind::Unsatisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            if (rule && faulty && rule->lie416 > 0) {
                // The announced error body never comes: the connection closes after the headers.
                res.set_content_provider(size_t(rule->lie416), "text/plain",
                    [](size_t, size_t, httplib::DataSink&) { return false; });
            }
            return;
        }
        if (range == RangeKind::None) {
            first = 0;
            last = size - 1;
            res.status = 200;
        } else {
            res.status = 206;
            res.set_header("Content-Range",
                "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
        }
        const int64_t length = last - first + 1;
        if (rule && faulty && rule->emptyChunked) {
            res.set_chunked_content_provider(ContentType(relative), [](size_t, httplib::DataSink& sink) {
                sink.done();
                return true;
            });
            return;
        }
        if (length <= 0) {
            res.set_content("", ContentType(relative));
            return;
        }

        struct Send {
            std::ifstream in;
            int64_t first = 0;
            int64_t length = 0;
            int64_t fileBytes = 0; // of `length`, those taken from the file (the rest is overrun)
            int64_t sent = 0;
            int64_t cutAt = -1;
            int64_t resetAt = -1;
            int localPort = 0;
            int remotePort = 0;
            int64_t stallAt = -1;
            double stallSeconds = 0;
            bool stalled = false;
            int64_t bytesPerSecond = 0;
            int64_t rateBase = 0; // bytes sent when rateStart was taken
            Clock::time_point rateStart = Clock::now();
        };
        auto send = std::make_shared<Send>();
        send->in.open(file, std::ios::binary);
        send->first = first;
        send->length = length;
        send->fileBytes = length;
        send->bytesPerSecond = config.bytesPerSecond;
        send->localPort = req.local_port;
        send->remotePort = req.remote_port;
        if (rule) {
            if (faulty && rule->cutAfter >= 0)
                send->cutAt = rule->cutAfter;
            if (faulty && rule->resetAfter >= 0)
                send->resetAt = rule->resetAfter;
            send->stallAt = rule->stallAfter;
            send->stallSeconds = rule->stallSeconds;
            if (rule->bytesPerSecond > 0)
                send->bytesPerSecond = rule->bytesPerSecond;
        }
        if (rule && faulty && rule->overrunBytes > 0) {
            send->length = length + rule->overrunBytes;
            res.set_chunked_content_provider(ContentType(relative), [this, send](size_t, httplib::DataSink& sink) {
                if (send->sent >= send->length) {
                    sink.done();
                    return true;
                }
                return SendSome(*send, sink);
            });
            return;
        }
        res.set_content_provider(size_t(length), ContentType(relative),
            [this, send](size_t, size_t, httplib::DataSink& sink) { return SendSome(*send, sink); });
    }

    template <class S> bool SendSome(S& s, httplib::DataSink& sink)
    {
        if (Stopping())
            return false;
        int64_t chunk = std::min(CHUNK_BYTES, s.length - s.sent);
        if (s.cutAt >= 0) {
            if (s.sent >= s.cutAt)
                return false; // closes the connection: the client sees the body end early
            chunk = std::min(chunk, s.cutAt - s.sent);
        }
        if (s.resetAt >= 0) {
            if (s.sent >= s.resetAt) {
                ResetConnection(s.localPort, s.remotePort);
                return false;
            }
            chunk = std::min(chunk, s.resetAt - s.sent);
        }
        if (s.stallAt >= 0 && !s.stalled) {
            if (s.sent >= s.stallAt) {
                s.stalled = true;
                if (!Pause(s.stallSeconds))
                    return false;
                s.rateStart = Clock::now();
                s.rateBase = s.sent;
                return true;
            }
            chunk = std::min(chunk, s.stallAt - s.sent);
        }
        if (s.bytesPerSecond > 0) {
            chunk = std::min(chunk, std::max<int64_t>(1, s.bytesPerSecond / SLICES_PER_SECOND));
            // Never ahead of the rate: the bytes sent so far may not outrun the time passed.
            const double due = double(s.sent - s.rateBase) / double(s.bytesPerSecond);
            const double waited = std::chrono::duration<double>(Clock::now() - s.rateStart).count();
            if (due > waited && !Pause(due - waited))
                return false;
        }
        std::string buffer(size_t(chunk), '\0');
        // Past the file's bytes (an overrun) the body goes on with zeros.
        const int64_t fromFile = std::clamp<int64_t>(s.fileBytes - s.sent, 0, chunk);
        if (fromFile > 0) {
            s.in.seekg(s.first + s.sent);
            s.in.read(buffer.data(), fromFile);
            if (s.in.gcount() != fromFile)
                return false;
        }
        if (!sink.write(buffer.data(), buffer.size()))
            return false;
        s.sent += chunk;
        return true;
    }

    void Record(const httplib::Request& req, const httplib::Response& res)
    {
        Exchange e;
        e.method = req.method;
        e.path = req.path;
        e.range = req.get_header_value("Range");
        e.status = res.status;
        const std::string length = res.get_header_value("Content-Length");
        e.bodyBytes = length.empty() ? int64_t(res.body.size()) : std::atoll(length.c_str());
        std::function<void(const Exchange&)> notify;
        {
            std::lock_guard lock(mutex);
            exchanges.push_back(e);
            notify = listener;
        }
        // Called with the mutex released, so that a listener may itself call Exchanges. As it runs
        // from a copy, a listener that has just been replaced can still be called.
        if (notify)
            notify(e);
    }
};

DevServer::DevServer(DevServerConfig config)
    : m_impl(std::make_unique<Impl>(std::move(config)))
{ }

// Needed before the members go: destroying a std::thread that is still joinable ends the process,
// and the handlers refer to Impl.
DevServer::~DevServer()
{
    Stop();
}

StartResult DevServer::Start(std::string* error)
{
    Impl& s = *m_impl;
    if (s.started)
        return StartResult::AlreadyStarted;
    std::error_code ec;
    if (!fs::is_directory(s.config.contentFolder, ec)) {
        if (error)
            *error = "the content folder \"" + s.config.contentFolder + "\" does not exist";
        return StartResult::NoContentFolder;
    }
    s.server.Post(CHECK_VERSION_PATH,
        [&s](const httplib::Request& req, httplib::Response& res) { s.CheckVersion(req, res); });
    s.server.Post(SUBMIT_PATH, [&s](const httplib::Request& req, httplib::Response& res) { s.Submit(req, res); });
    s.server.Get("/.*", [&s](const httplib::Request& req, httplib::Response& res) { s.ServeFile(req, res); });
    // Recorded once the response is complete but before its first byte is written: a client
    // that has seen the answer must find the exchange listed (the logger would run only after
    // the whole body went out).
    s.server.set_post_routing_handler(
        [&s](const httplib::Request& req, httplib::Response& res) { s.Record(req, res); });
    // The library's default also sets SO_REUSEPORT, with which a second server binds the same port
    // and the two share its connections; a taken port must be refused instead.
    s.server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Long enough for a client to reuse its connection for the next file, short enough that
    // Stop does not wait long for an idle kept-alive connection.
    s.server.set_keep_alive_max_count(1000);
    s.server.set_keep_alive_timeout(2);
    const int port = s.config.port == 0
        ? s.server.bind_to_any_port("127.0.0.1")
        : (s.server.bind_to_port("127.0.0.1", s.config.port) ? s.config.port : -1);
    if (port <= 0) {
        if (error)
            *error = "cannot listen on 127.0.0.1:" + std::to_string(s.config.port);
        return StartResult::BindFailed;
    }
    s.started = true;
    s.port = port;
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    // Stop before the loop runs would leave the listening thread waiting for ever.
    while (!s.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.running = true;
    return StartResult::Ok;
}

void DevServer::Stop()
{
    Impl& s = *m_impl;
    if (!s.thread.joinable())
        return;
    {
        std::lock_guard lock(s.mutex);
        // Set under the lock so that a thread in Pause cannot miss it between its test and its
        // sleep. The waits must end before the join, or a stalled response would hold it up, and
        // the lock must be released by then because handlers and Record need it to finish.
        s.stopping = true;
    }
    s.wake.notify_all();
    s.server.stop();
    s.thread.join();
    s.running = false;
}

bool DevServer::IsRunning() const
{
    return m_impl->running;
}
int DevServer::Port() const
{
    return m_impl->port;
}
std::string DevServer::Url() const
{
    return m_impl->Url();
}

void DevServer::SetVersionConfig(VersionConfig version)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->version = std::move(version);
}

std::vector<std::map<std::string, std::string>> DevServer::CheckVersionForms() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->forms;
}

std::vector<Exchange> DevServer::Exchanges() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->exchanges;
}

std::vector<ReceivedReport> DevServer::Reports() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->reports;
}

void DevServer::SetReportListener(std::function<void(const ReceivedReport&)> listener)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->reportListener = std::move(listener);
}

void DevServer::SetExchangeListener(std::function<void(const Exchange&)> listener)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->listener = std::move(listener);
}

DevServer::VersionResponse DevServer::MakeVersionResponse() const
{
    VersionConfig current;
    {
        // Copies under the lock and builds the answer outside it. delaySeconds plays no part here,
        // and before Start the port put in for "{self}" is 0.
        std::lock_guard lock(m_impl->mutex);
        current = m_impl->version;
    }
    return m_impl->MakeVersionResponse(current);
}

} // namespace Morrow::Tools
