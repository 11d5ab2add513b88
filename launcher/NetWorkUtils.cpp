/*
 * Sends POST requests one at a time, in the order they were posted, and reports each result to a
 * callback. postUrl wraps the arguments in an entry and gives it to postNext, which queues it and
 * starts PostRoutine on the application manager when nothing is in flight. The routine sends the
 * request, passes the reply or the ERROR text to Deliver, and calls Finish, which removes the
 * entry and starts the next. An entry stays at the front while it is in flight, so a non-empty
 * queue means busy. The queue has no lock, so calls must come from one thread.
 */
#include "launcher/NetWorkUtils.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/diagnostics/Logger.h"
#include "launcher/GameLog.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Routine.h"
#include "platform/web/WebRequest.h"

#include <charconv>
#include <exception>
#include <functional>
#include <utility>

namespace Morrow {

// Entries are shared pointers: the queue and the running routine both hold one, and comparing
// pointers tells apart two requests with equal contents.
std::deque<NetWorkUtils::Entry> NetWorkUtils::s_lstPostData;

namespace {

struct Settings {
    double connectTimeout = NetWorkUtils::DEFAULT_CONNECT_TIMEOUT_SECONDS;
    double stallTimeout = NetWorkUtils::DEFAULT_STALL_TIMEOUT_SECONDS;
    std::string caBundleFile;
};

// Built on first use, so a setter called during another file's static initialisation still finds
// valid settings.
Settings& CurrentSettings()
{
    static Settings s_settings;
    return s_settings;
}

// Bumped by ResetForTests: routines of an older generation end without touching the queue.
uint64_t s_generation = 1;
// True while postNext walks the queue, so that a callback posting from inside it only appends.
bool s_starting = false;

bool StartsWithHttps(std::string_view url)
{
    constexpr std::string_view HTTPS = "https";
    if (url.size() < HTTPS.size())
        return false;
    for (size_t i = 0; i < HTTPS.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != HTTPS[i])
            return false;
    }
    return true;
}

// The name of a status that completed without a transfer error (below 400), as the protocol names it.
std::string StatusName(int status)
{
    struct Name {
        int status;
        const char* name;
    };
    static constexpr Name NAMES[] = {
        { 100, "Continue" },
        { 101, "SwitchingProtocols" },
        { 200, "OK" },
        { 201, "Created" },
        { 202, "Accepted" },
        { 203, "NonAuthoritativeInformation" },
        { 204, "NoContent" },
        { 205, "ResetContent" },
        { 206, "PartialContent" },
        { 300, "MultipleChoices" },
        { 301, "MovedPermanently" },
        { 302, "Found" },
        { 303, "SeeOther" },
        { 304, "NotModified" },
        { 305, "UseProxy" },
        { 307, "TemporaryRedirect" },
        { 308, "PermanentRedirect" },
    };
    for (const auto& n : NAMES)
        if (n.status == status)
            return n.name;
    // A code outside the table is given as its number, so 207 becomes "207".
    return std::to_string(status);
}

// "{type}: {message}\n{stack trace}" of the error being handled.
std::string DescribeCurrentError()
{
    try {
        // Rethrows the exception in flight to learn its type, so this must be called from inside a
        // catch block; elsewhere the bare throw would end the process.
        throw;
    } catch (const std::exception& e) {
        // An exception that carries its own trace shows where it was thrown; otherwise the trace
        // is that of the place handling it.
        const auto* carrier = dynamic_cast<const Basalt::IStackTraceCarrier*>(&e);
        return Platform::Detail::DemangledName(typeid(e)) + ": " + e.what() + "\n"
            + (carrier ? carrier->StackTrace() : Platform::Console::CurrentStackTrace());
    } catch (...) {
        return "unknown error\n" + Platform::Console::CurrentStackTrace();
    }
}

// Runs a function when the routine's frame goes, unless dismissed.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> f)
        : m_f(std::move(f))
    { }
    ~ScopeExit()
    {
        // Runs inside a destructor, so an exception leaving the function would end the process.
        if (m_f)
            m_f();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void Dismiss() { m_f = nullptr; }

private:
    std::function<void()> m_f;
};

} // namespace

PostValue::PostValue(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes the shortest text that reads back as the same number and ignores the locale,
    // so 1.5 gives "1.5" and 2.0 gives "2", with no decimal comma.
    m_text = error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

// ------------------------------------------------------------------ interface

void NetWorkUtils::postUrl(std::string url, std::vector<std::optional<std::string>> keys,
    std::vector<PostValue> vals, PostCallback callBack, Platform::UserData data)
{
    auto entry = std::make_shared<PostData>();
    entry->url = std::move(url);
    entry->keys = std::move(keys);
    entry->vals = std::move(vals);
    entry->callBack = std::move(callBack);
    entry->callBackData = std::move(data);
    postNext(std::move(entry));
}

bool NetWorkUtils::isDataNetwork()
{
    return Platform::Application::InternetReachability()
        == Platform::NetworkReachability::ReachableViaCarrierDataNetwork;
}

bool NetWorkUtils::isHasNetwork()
{
    return Platform::Application::InternetReachability() != Platform::NetworkReachability::NotReachable;
}

// Joins the pairs by index and skips those without a key or a value: keys a, none, b with values
// 1, 2, 3 give "a=1&b=3". Keys are appended as they stand and only values are escaped, so a key
// must not contain '&' or '='.
std::string NetWorkUtils::FormBody(
    const std::vector<std::optional<std::string>>& keys, const std::vector<PostValue>& vals)
{
    std::string body;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Too few values keeps the pairs built so far and drops the rest; surplus values are
        // ignored without a message.
        if (i >= vals.size()) {
            GameLog::Launcher().Error(KEY_VALUE_MISMATCH);
            break;
        }
        if (!keys[i] || vals[i].IsNone())
            continue;
        // Goes by the text so far and not by the index, so a skipped first pair leaves no leading
        // '&'.
        if (!body.empty())
            body += '&';
        body += *keys[i];
        body += '=';
        body += Platform::UrlEscape(*vals[i].Text());
    }
    return body;
}

void NetWorkUtils::SetConnectTimeout(double seconds)
{
    // Zero, a negative number and NaN all fail this comparison and restore the default.
    CurrentSettings().connectTimeout = seconds > 0 ? seconds : DEFAULT_CONNECT_TIMEOUT_SECONDS;
}
double NetWorkUtils::ConnectTimeout()
{
    return CurrentSettings().connectTimeout;
}
void NetWorkUtils::SetStallTimeout(double seconds)
{
    CurrentSettings().stallTimeout = seconds > 0 ? seconds : DEFAULT_STALL_TIMEOUT_SECONDS;
}
double NetWorkUtils::StallTimeout()
{
    return CurrentSettings().stallTimeout;
}
void NetWorkUtils::SetCaBundleFile(std::string pemFile)
{
    CurrentSettings().caBundleFile = std::move(pemFile);
}
const std::string& NetWorkUtils::CaBundleFile()
{
    return CurrentSettings().caBundleFile;
}

// Includes the request in flight, which leaves the queue after its callback has run.
size_t NetWorkUtils::QueueCount()
{
    return s_lstPostData.size();
}

void NetWorkUtils::ResetForTests()
{
    // A routine still waiting holds the old number, so it ends without a callback and without
    // removing an entry queued after the reset.
    ++s_generation;
    s_lstPostData.clear();
    CurrentSettings() = Settings();
}

// ------------------------------------------------------------------ the queue

void NetWorkUtils::postNext(Entry data)
{
    // Null data means that nothing is added and the queue should just move on, as Finish asks.
    if (data) {
        // Read before the push, after which the queue is not empty in any case. If it was busy,
        // the running routine's Finish gets to the new entry; if s_starting is set, the loop below
        // does.
        const bool idle = s_lstPostData.empty();
        s_lstPostData.push_back(std::move(data));
        if (!idle || s_starting)
            return;
    }
    if (s_starting)
        return;
    // Iterative, so that a queue failing for want of a host does not recurse through callbacks.
    s_starting = true;
    while (!s_lstPostData.empty()) {
        // A copy of the pointer, since the callback in Deliver may change the queue while the
        // entry is still needed.
        Entry first = s_lstPostData.front();
        Basalt::ApplicationMgr* host = Basalt::ApplicationMgr::Get();
        if (host && host->IsAlive() && !host->IsDestroyRequested()
            && host->StartRoutine(PostRoutine(first, s_generation)))
            break;
        GameLog::Launcher().Error(
            "NetWorkUtils.postNext() - No application manager runs; \"{0}\" fails.", first->url);
        Deliver(*first, std::string(ERROR));
        // Removed after the callback, and only if still in front, because the callback may have
        // emptied the queue through ResetForTests.
        if (!s_lstPostData.empty() && s_lstPostData.front() == first)
            s_lstPostData.pop_front();
    }
    s_starting = false;
}

void NetWorkUtils::Finish(const Entry& data, uint64_t generation)
{
    if (generation != s_generation)
        return;
    // The front is compared first, so that a request which is no longer there does not remove
    // another one.
    if (!s_lstPostData.empty() && s_lstPostData.front() == data)
        s_lstPostData.pop_front();
    postNext(nullptr);
}

void NetWorkUtils::Abandon(const Entry& data, uint64_t generation)
{
    if (generation != s_generation)
        return;
    GameLog::Launcher().Error(
        "NetWorkUtils.postNext() - The request to \"{0}\" was stopped before it finished.", data->url);
    // Same order as a normal end: callback first, then removal, so a post made from the callback
    // is appended and not started at once.
    Deliver(*data, std::string(ERROR));
    Finish(data, generation);
}

void NetWorkUtils::Deliver(const PostData& data, const std::string& reply)
{
    // A callback whose target is gone has nobody left to tell.
    if (!data.callBack.IsValid())
        return;
    try {
        data.callBack(reply, data.callBackData);
    } catch (...) {
        // Swallowed after logging: an exception escaping here would skip Finish, leaving the entry
        // in front and the queue stuck behind it.
        GameLog::Launcher().Error(DescribeCurrentError());
    }
}

Platform::Routine NetWorkUtils::PostRoutine(Entry data, uint64_t generation)
{
    // Exactly one callback per request, also when this routine is stopped half-way (its host
    // destroyed, or an error escaping it).
    ScopeExit abandoned([data, generation] { Abandon(data, generation); });
    // The reference stays valid across the waits because the coroutine frame owns the data
    // parameter.
    const PostData& post = *data;
    const Settings& settings = CurrentSettings();

    Platform::WebRequestDesc desc;
    desc.url = post.url;
    desc.method = Platform::WebMethod::Post;
    // The settings are copied into the request here, so a later setter call affects requests that
    // have not started yet.
    desc.connectTimeoutSeconds = settings.connectTimeout;
    desc.stallTimeoutSeconds = settings.stallTimeout;
    desc.caBundleFile = settings.caBundleFile;

    // The web player gets the pairs as form fields and a limit on the whole request, and success
    // is whatever IsOk says, with no test for status 200.
    if (Platform::Application::IsWebPlayer()) {
        for (size_t i = 0; i < post.keys.size(); ++i) {
            if (i >= post.vals.size()) {
                GameLog::Launcher().Error(KEY_VALUE_MISMATCH);
                break;
            }
            // Unlike FormBody, a key whose value is none is still sent, with an empty value.
            if (post.keys[i])
                desc.form.push_back({ *post.keys[i], post.vals[i].Text().value_or(std::string()) });
        }
        desc.timeoutSeconds = WEB_TIMEOUT_SECONDS;
        const auto request = Platform::WebRequest::Send(std::move(desc));
        co_await request;
        // From here the routine delivers the result itself; a guard still armed would call back a
        // second time.
        abandoned.Dismiss();
        if (generation != s_generation)
            co_return;
        if (request->IsOk()) {
            GameLog::Launcher().Debug("postUrl url:" + post.url + " text:" + request->Text());
            Deliver(post, request->Text());
        } else {
            GameLog::Launcher().Error("postUrl error." + request->Error() + "\r\n" + request->Text());
            Deliver(post, std::string(ERROR));
        }
        Finish(data, generation);
        co_return;
    }

    if (StartsWithHttps(post.url))
        desc.httpVersion = Platform::WebHttpVersion::Http10;
    // As a header, not as the body's type: it is sent also when there is no body.
    desc.headers.push_back({ "Content-Type", std::string(CONTENT_TYPE) });
    // Without keys the body stays empty and just the header goes out.
    if (!post.keys.empty()) {
        desc.body = FormBody(post.keys, post.vals);
        GameLog::Launcher().Debug("postURL:{0} \npars:{1}", post.url, desc.body);
    }
    const auto request = Platform::WebRequest::Send(std::move(desc));
    // With the second wait below, this puts the callback at least two frames after the send, even
    // when the reply is there at once.
    co_await Platform::Wait::NextFrame();
    co_await request;
    co_await Platform::Wait::NextFrame();
    abandoned.Dismiss();
    if (generation != s_generation)
        co_return;

    const std::string& reply = request->Text();
    // Only 200 counts as success. A 204 completes without a transfer error, yet the caller gets
    // ERROR and the log says "NoContent".
    if (request->IsOk() && request->StatusCode() == 200) {
        GameLog::Launcher().Debug("postUrl url:" + post.url + " text:" + reply);
        Deliver(post, reply);
    } else if (request->IsOk()) {
        GameLog::Launcher().Error("postUrl error." + StatusName(request->StatusCode()) + "\r\n" + reply);
        Deliver(post, std::string(ERROR));
    } else {
        // An HTTP error is logged by its number, such as 404; other failures have no useful
        // status, so the result's name is logged.
        const std::string status = request->Result() == Platform::WebResult::HttpError
            ? std::to_string(request->StatusCode())
            : std::string(Platform::WebResultName(request->Result()));
        GameLog::Launcher().Error("postURL:{0} StatusCode:{1}", post.url, status);
        GameLog::Launcher().Error("postURL:{0} postUrl error:{1}", post.url, request->Error());
        Deliver(post, std::string(ERROR));
    }
    // Comes after Deliver, so the next request does not start before this callback has returned.
    Finish(data, generation);
}

} // namespace Morrow
