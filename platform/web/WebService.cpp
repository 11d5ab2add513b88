// The transfer thread: one multi handle drives every transfer; senders hand requests over under a
// lock and wake the thread out of its poll.
#include "platform/web/WebService.h"

#include "platform/web/WebTransfer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace Platform {

namespace {

using Impl = WebTransferThread::Impl;
using RequestPtr = std::shared_ptr<WebRequest>;

// The longest the thread sleeps without being woken; a safety net, not a time-keeper.
constexpr long MAX_POLL_MS = 1000;

struct ServiceState {
    std::mutex shutdownMutex; // one Shutdown at a time, so a second caller also waits for the join
    std::mutex mutex; // guards everything below
    std::thread thread;
    CURLM* multi = nullptr;
    std::vector<RequestPtr> pending;
    bool stopping = false;
    bool globalInitDone = false;
    bool globalInitFailed = false;
    std::atomic<int> active { 0 };
    // Counts every request handed over (after it is in `pending`); the thread, awake, watches it.
    std::atomic<std::uint64_t> submitted { 0 };
    // Set while the thread is about to poll or polling: only then does a sender wake it.
    std::atomic<bool> sleeping { false };

    void Shutdown();
    // At process exit, so that no transfer thread outlives the state it runs on.
    ~ServiceState() { Shutdown(); }
};

// Built on first use, which the language makes thread-safe.
ServiceState& State()
{
    static ServiceState s_state;
    return s_state;
}

// The count drops before the outcome is published, so that whoever sees every request done
// also sees none active.
void FinishRequest(ServiceState& s, const RequestPtr& request, WebResult result, std::string error)
{
    s.active.fetch_sub(1, std::memory_order_acq_rel);
    WebTransferThread::Finish(WebTransferThread::ImplOf(*request), result, std::move(error));
}

void RunTransfers(ServiceState& s, CURLM* multi)
{
    std::unordered_map<CURL*, RequestPtr> running;
    std::vector<RequestPtr> incoming;
    std::vector<RequestPtr> firstTurn; // added in this turn, with an onStarted to call after it
    for (;;) {
        bool stop = false;
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(s.mutex);
            seen = s.submitted.load(std::memory_order_seq_cst);
            incoming.swap(s.pending);
            stop = s.stopping;
        }
        for (RequestPtr& request : incoming) {
            Impl& t = WebTransferThread::ImplOf(*request);
            if (stop || t.abortRequested.load(std::memory_order_acquire)) {
                FinishRequest(
                    s, request, WebResult::Aborted, stop ? "Aborted: the web service shut down" : "Aborted");
                continue;
            }
            WebResult failure = WebResult::InternalError;
            std::string failureText;
            if (!WebTransferThread::Start(t, failure, failureText)) {
                FinishRequest(s, request, failure, std::move(failureText));
                continue;
            }
            if (curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
                FinishRequest(
                    s, request, WebResult::InternalError, "The transfer library refused the transfer");
                continue;
            }
            if (t.desc.onStarted)
                firstTurn.push_back(request);
            running.emplace(t.easy, std::move(request));
        }
        incoming.clear();
        if (stop)
            break;

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        // Before any completion is handled, so that it never follows onComplete.
        for (const RequestPtr& request : firstTurn) {
            try {
                WebTransferThread::ImplOf(*request).desc.onStarted();
            } catch (...) {
                // Preparation only; the transfer goes on as if it had not been asked for.
            }
        }
        firstTurn.clear();
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto found = running.find(easy);
            if (found == running.end())
                continue;
            RequestPtr request = std::move(found->second);
            running.erase(found);
            curl_multi_remove_handle(multi, easy);
            s.active.fetch_sub(1, std::memory_order_acq_rel);
            WebTransferThread::FinishCurl(WebTransferThread::ImplOf(*request), code);
        }

        // Aborts and stalls are ours to enforce; the library knows neither.
        const WebClock::time_point now = WebClock::now();
        WebClock::duration nextStall = WebClock::duration::max();
        for (auto it = running.begin(); it != running.end();) {
            Impl& t = WebTransferThread::ImplOf(*it->second);
            const bool aborted = t.abortRequested.load(std::memory_order_acquire);
            if (aborted || WebTransferThread::Stalled(t, now)) {
                RequestPtr request = std::move(it->second);
                curl_multi_remove_handle(multi, it->first);
                it = running.erase(it);
                if (aborted) {
                    FinishRequest(s, request, WebResult::Aborted, "Aborted");
                } else {
                    char text[96];
                    std::snprintf(text, sizeof text, "Stalled: nothing received for %g s",
                        std::chrono::duration<double>(t.stallLimit).count());
                    FinishRequest(s, request, WebResult::Stalled, text);
                }
                continue;
            }
            nextStall = std::min(nextStall, WebTransferThread::UntilStall(t, now));
            ++it;
        }

        // Announce the sleep, then look once more: a sender either sees the flag and wakes the
        // thread, or its request is seen here (both are sequentially consistent).
        s.sleeping.store(true, std::memory_order_seq_cst);
        if (s.submitted.load(std::memory_order_seq_cst) != seen) {
            s.sleeping.store(false, std::memory_order_relaxed);
            continue;
        }

        long waitMs = -1;
        curl_multi_timeout(multi, &waitMs);
        if (waitMs < 0 || waitMs > MAX_POLL_MS)
            waitMs = MAX_POLL_MS;
        if (nextStall != WebClock::duration::max()) {
            const auto stallMs = std::chrono::ceil<std::chrono::milliseconds>(nextStall).count();
            waitMs = std::min<long>(waitMs, std::max<long>(1, long(stallMs)));
        }
        if (waitMs > 0 && curl_multi_poll(multi, nullptr, 0, int(waitMs), nullptr) != CURLM_OK) {
            // Should polling itself ever fail, this keeps the loop from spinning a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        s.sleeping.store(false, std::memory_order_relaxed);
    }

    for (auto& [easy, request] : running) {
        curl_multi_remove_handle(multi, easy);
        FinishRequest(s, request, WebResult::Aborted, "Aborted: the web service shut down");
    }
}

} // namespace

void WebTransferThread::Submit(std::shared_ptr<WebRequest> request)
{
    ServiceState& s = State();
    s.active.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock lock(s.mutex);
    if (!s.globalInitDone) {
        // Once per process; the library's global state outlives every restart of the thread.
        s.globalInitDone = true;
        s.globalInitFailed = curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK;
    }
    const char* refusal = nullptr;
    if (s.globalInitFailed)
        refusal = "The transfer library failed to initialise";
    else if (s.stopping)
        refusal = "Aborted: the web service is shutting down";
    if (refusal == nullptr && !s.thread.joinable()) {
        s.multi = curl_multi_init();
        if (s.multi == nullptr) {
            refusal = "The transfer library could not start";
        } else {
            try {
                s.thread = std::thread(RunTransfers, std::ref(s), s.multi);
            } catch (const std::system_error&) {
                curl_multi_cleanup(s.multi);
                s.multi = nullptr;
                refusal = "The transfer thread could not be started";
            }
        }
    }
    if (refusal != nullptr) {
        const WebResult result = s.stopping ? WebResult::Aborted : WebResult::InternalError;
        lock.unlock();
        FinishRequest(s, request, result, refusal);
        return;
    }
    s.pending.push_back(std::move(request));
    // An awake thread sees the count move before it would sleep (RunTransfers); only a sleeping
    // one is woken. A request sent from a transfer's own callback so costs no wake-up.
    lock.unlock();
    s.submitted.fetch_add(1, std::memory_order_seq_cst);
    if (s.sleeping.load(std::memory_order_seq_cst))
        Wake();
}

void WebTransferThread::Wake()
{
    ServiceState& s = State();
    std::lock_guard lock(s.mutex);
    // There is no handle before the first transfer or after a shutdown, and then nothing needs
    // waking. The lock keeps Shutdown from freeing the handle during the call.
    if (s.multi != nullptr)
        curl_multi_wakeup(s.multi);
}

void WebTransferThread::Shutdown()
{
    State().Shutdown();
}

void ServiceState::Shutdown()
{
    ServiceState& s = *this;
    std::lock_guard serial(s.shutdownMutex);
    std::thread thread;
    {
        std::lock_guard lock(s.mutex);
        // Never started, or already joined by an earlier call.
        if (!s.thread.joinable())
            return;
        if (s.thread.get_id() == std::this_thread::get_id())
            return; // from an onData callback: joining itself would hang forever
        s.stopping = true;
        curl_multi_wakeup(s.multi);
        // Moved to a local so that the join can run without the lock, while stopping stays set and
        // makes Submit refuse newcomers.
        thread = std::move(s.thread);
    }
    // The transfer thread takes the mutex every round, so joining with it held would deadlock.
    thread.join();
    std::lock_guard lock(s.mutex);
    // Only now is the handle free of users. Clearing the flag afterwards lets a later Submit start
    // the service again.
    curl_multi_cleanup(s.multi);
    s.multi = nullptr;
    s.stopping = false;
}

int WebTransferThread::ActiveCount()
{
    // Counts submitted requests, queued or running, that have not finished.
    return State().active.load(std::memory_order_acquire);
}

} // namespace Platform
