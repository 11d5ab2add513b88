#pragma once
// Private to platform/web: what a request shares with the transfer thread, and the thread's
// entry points. Nothing outside this folder includes it (it brings in the transfer library).
#include "platform/web/WebRequest.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>

namespace Platform {

using WebClock = std::chrono::steady_clock;

// Header names compare case-insensitively (ASCII only, as the protocol says).
inline bool WebEqualsIgnoreCase(std::string_view a, std::string_view b)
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

struct WebRequest::Impl {
    explicit Impl(WebRequestDesc d)
        : desc(std::move(d))
    { }
    ~Impl();

    const WebRequestDesc desc;

    // --- Shared with every thread ---
    std::atomic<bool> done { false };
    std::atomic<bool> abortRequested { false };
    std::atomic<std::int64_t> downloaded { 0 };
    std::atomic<std::int64_t> total { -1 };
    std::atomic<bool> rangeHonoured { false };
    std::mutex waitMutex; // only so that Wait() cannot miss the notification
    std::condition_variable waitDone;

    // --- The outcome: written by the transfer thread before `done` is released, read after it
    // is acquired, never changed again. ---
    WebResult result = WebResult::Pending;
    int status = 0;
    std::string error;
    std::string body;
    std::vector<WebHeader> headers;
    std::int64_t contentLength = -1;
    int systemError = 0; // errno of a failed write to the output file

    // --- Transfer thread only (the callbacks below run inside curl_multi_perform) ---
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string postBody;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool sawStatusLine = false;
    std::string reason;
    bool sinkReady = false;
    bool toFile = false;
    bool errorPage = false;
    std::FILE* file = nullptr;
    std::int64_t bodyLimit = 0;
    std::int64_t fileBytes = 0; // written to the output file by this response
    WebResult failure = WebResult::Pending; // why a callback stopped the transfer
    std::string failureText;
    WebClock::time_point lastActivity;
    WebClock::duration stallLimit {}; // zero: never
    curl_off_t uploaded = 0;
};

// The transfer side of a request; the service loop in WebService.cpp drives these.
class WebTransferThread {
public:
    using Impl = WebRequest::Impl;

    static std::shared_ptr<WebRequest> Create(WebRequestDesc desc);
    static Impl& ImplOf(WebRequest& request) { return *request.m_impl; }

    // Hands a validated request to the transfer thread (starting it when needed).
    static void Submit(std::shared_ptr<WebRequest> request);
    // Makes the transfer thread look at its requests now (after an Abort()).
    static void Wake();
    static void Shutdown();
    static int ActiveCount();

    // Per transfer, on the transfer thread (or, for a request that never started, the sender's).
    // Start builds the easy handle; on failure it says why and the request is not started.
    static bool Start(Impl& t, WebResult& failure, std::string& failureText);
    // Ends a transfer the library finished with `code`.
    static void FinishCurl(Impl& t, CURLcode code);
    // Ends a transfer for a reason of ours (abort, stall, shutdown, invalid description).
    static void Finish(Impl& t, WebResult result, std::string error);
    static bool Stalled(const Impl& t, WebClock::time_point now);
    // Time until the transfer would count as stalled; max() when it never will.
    static WebClock::duration UntilStall(const Impl& t, WebClock::time_point now);
};

} // namespace Platform
