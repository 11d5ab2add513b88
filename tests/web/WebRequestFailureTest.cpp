// Transfers that go wrong: nothing listening, names that do not resolve, servers that fall
// silent or cut a body short, and transfers stopped by the caller or by the service.
#include "LoopbackServers.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebService.h"
#include "support/TempDir.h"

#include <atomic>
#include <thread>

using Platform::WebRequestDesc;
using Platform::WebResult;
using WebTests::Fetch;
using WebTests::Get;
using WebTests::ScriptedConnection;
using WebTests::ScriptedServer;
using WebTests::SecondsSince;
using Clock = std::chrono::steady_clock;

namespace {

// Promises 1000 bytes whatever follows, so a script that sends fewer leaves the client knowing
// that some are missing. It ends with the blank line, so body bytes can be appended directly.
const std::string HEAD_1000
    = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: application/octet-stream\r\n\r\n";

// Sends the head of a 1000-byte body and `sent` bytes of it, then falls silent until stopped.
ScriptedServer::Script SilentAfter(size_t sent)
{
    return [sent](ScriptedConnection& c) {
        c.Send(HEAD_1000 + std::string(sent, 'b'));
        // Longer than the limits set in these tests, so it is the client that ends the transfer;
        // destroying the server cuts the pause short.
        c.Pause(30.0);
    };
}

} // namespace

// UnusedPort has released its socket before the request goes out, so the connection is refused and
// there is no response to take a status from, hence 0.
TEST(WebRequest, RefusedConnectionIsConnectFailed)
{
    const auto request = Fetch(Get("http://127.0.0.1:" + std::to_string(WebTests::UnusedPort()) + "/"));
    EXPECT_EQ(request->Result(), WebResult::ConnectFailed) << request->Error();
    EXPECT_EQ(request->StatusCode(), 0);
    EXPECT_THAT(request->Error(), testing::HasSubstr("127.0.0.1"));
}

TEST(WebRequest, UnresolvableNameIsResolveFailed)
{
    WebRequestDesc desc = Get("http://nonexistent.invalid/");
    // The .invalid domain is reserved and does not resolve. Five seconds is below Fetch's limit of
    // ten, so a slow resolver should end the request itself before Fetch reports a failure.
    desc.connectTimeoutSeconds = 5.0;
    const auto request = Fetch(desc);
    EXPECT_EQ(request->Result(), WebResult::ResolveFailed) << request->Error();
    EXPECT_THAT(request->Error(), testing::HasSubstr("nonexistent.invalid"));
}

// Each row puts one limit of 0.3 s to work and expects the result that belongs to it, both before
// a response head and in the middle of a body.
TEST(WebRequest, TimeLimitsEndSilentTransfersInBoundedTime)
{
    struct Case {
        const char* what;
        size_t bytesBeforeSilence; // SIZE_MAX: not even a response head
        double timeout;
        double stall;
        WebResult expected;
    };
    const Case cases[] = {
        { "no answer, whole-transfer limit", SIZE_MAX, 0.3, -1, WebResult::Timeout },
        { "half a body, whole-transfer limit", 500, 0.3, -1, WebResult::Timeout },
        { "no answer, stall limit", SIZE_MAX, 0, 0.3, WebResult::Stalled },
        { "half a body, stall limit", 500, 0, 0.3, WebResult::Stalled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so no script still pausing from the row before can hold up this
        // one.
        ScriptedServer server(c.bytesBeforeSilence == SIZE_MAX
                ? ScriptedServer::Script([](ScriptedConnection& conn) { conn.Pause(30.0); })
                : SilentAfter(c.bytesBeforeSilence));
        WebRequestDesc desc = Get(server.Url("/slow"));
        desc.timeoutSeconds = c.timeout;
        desc.stallTimeoutSeconds = c.stall;
        const auto start = Clock::now();
        const auto request = Fetch(desc);
        const double elapsed = SecondsSince(start);
        EXPECT_EQ(request->Result(), c.expected) << request->Error();
        EXPECT_FALSE(request->Error().empty());
        // A little under 0.3 s to allow for timer rounding. The upper bound is far below Fetch's
        // 10 s and the script's 30 s, so neither of those can have ended the transfer.
        EXPECT_GE(elapsed, 0.25);
        EXPECT_LT(elapsed, 3.0);
        // SIZE_MAX is a marker and not a count, so rows without a response head have no number to
        // compare.
        if (c.bytesBeforeSilence != SIZE_MAX) {
            EXPECT_EQ(request->DownloadedBytes(), std::int64_t(c.bytesBeforeSilence));
        }
    }
}

TEST(WebRequest, SlowButSteadyBodyIsNotAStall)
{
    // A byte every 0.05 s for 0.8 s, under a stall limit of 0.3 s: the transfer lasts well past
    // the limit, but is never silent for that long.
    ScriptedServer server([](ScriptedConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n");
        for (int i = 0; i < 16; ++i) {
            if (!c.Pause(0.05) || !c.Send("s"))
                return;
        }
    });
    WebRequestDesc desc = Get(server.Url("/trickle"));
    desc.stallTimeoutSeconds = 0.3;
    const auto request = Fetch(desc);
    // Measured over the whole transfer, 0.3 s would have cut it after about six of the 16 bytes.
    EXPECT_EQ(request->Result(), WebResult::Ok) << request->Error();
    EXPECT_EQ(request->Text(), std::string(16, 's'));
}

TEST(WebRequest, BodyCutShortIsIncompleteAndKeepsWhatArrived)
{
    // When the script returns, the server closes the connection, so the other 500 promised bytes
    // never come.
    ScriptedServer server([](ScriptedConnection& c) { c.Send(HEAD_1000 + std::string(500, 'p')); });
    TestSupport::TempDir dir;
    // Once into memory, once into a file, which keeps its part for a later resume.
    for (const bool toFile : { false, true }) {
        SCOPED_TRACE(toFile ? "file" : "memory");
        WebRequestDesc desc = Get(server.Url("/cut"));
        if (toFile)
            desc.outputFile = dir / "partial.bin";
        const auto request = Fetch(desc);
        EXPECT_EQ(request->Result(), WebResult::BodyIncomplete) << request->Error();
        EXPECT_FALSE(request->IsOk());
        EXPECT_FALSE(request->Error().empty());
        EXPECT_EQ(request->DownloadedBytes(), 500);
        EXPECT_EQ(request->TotalBytes(), 1000);
        EXPECT_EQ(request->ContentLength(), 1000);
        const std::string kept = toFile ? dir.Read("partial.bin") : request->Text();
        EXPECT_EQ(kept, std::string(500, 'p'));
    }
}

TEST(WebRequest, AbortEndsARunningTransferAndProgressIsVisibleMeanwhile)
{
    ScriptedServer server(SilentAfter(100));
    const auto request = Platform::WebRequest::Send(Get(server.Url("/big")));
    const auto start = Clock::now();
    // Bounded, so a transfer that never gets this far fails the checks below and does not hang the
    // test.
    while (request->DownloadedBytes() < 100 && SecondsSince(start) < 5.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Progress counters are live while the outcome is still unknown.
    EXPECT_EQ(request->DownloadedBytes(), 100);
    EXPECT_EQ(request->TotalBytes(), 1000);
    EXPECT_FALSE(request->IsDone());
    EXPECT_TRUE(request->keepWaiting());
    EXPECT_EQ(request->Result(), WebResult::Pending);
    EXPECT_EQ(request->Text(), "");
    EXPECT_FALSE(request->Wait(0.05));

    const auto abortedAt = Clock::now();
    request->Abort();
    ASSERT_TRUE(request->Wait(5.0));
    EXPECT_LT(SecondsSince(abortedAt), 1.0);
    EXPECT_EQ(request->Result(), WebResult::Aborted);
    EXPECT_FALSE(request->Error().empty());
    // Text was empty while the transfer ran; once it is over, even by an abort, it gives what had
    // arrived.
    EXPECT_EQ(request->Text(), std::string(100, 'b'));
    request->Abort(); // once done, a no-op
    EXPECT_EQ(request->Result(), WebResult::Aborted);
}

TEST(WebRequest, ShutdownAbortsEverythingAndTheServiceStartsAgain)
{
    ScriptedServer silent(SilentAfter(10));
    std::vector<std::shared_ptr<Platform::WebRequest>> running;
    for (int i = 0; i < 3; ++i)
        running.push_back(Platform::WebRequest::Send(Get(silent.Url("/hang"))));
    const auto start = Clock::now();
    // Only the first request is watched: the server handles one connection at a time and stays in
    // its pause, so the other two wait unanswered in the listen queue. All three still count as
    // active.
    while (running[0]->DownloadedBytes() < 10 && SecondsSince(start) < 5.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Platform::WebService::ActiveCount(), 3);

    Platform::WebService::Shutdown();
    for (const auto& request : running) {
        EXPECT_TRUE(request->IsDone()); // no waiting: Shutdown returns after every transfer ended
        EXPECT_EQ(request->Result(), WebResult::Aborted);
    }
    EXPECT_EQ(Platform::WebService::ActiveCount(), 0);
    Platform::WebService::Shutdown(); // twice is harmless

    ScriptedServer answering(
        [](ScriptedConnection& c) { c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); });
    // Sent after Shutdown with no explicit start, so the service has to come up by itself.
    const auto after = Fetch(Get(answering.Url("/again")));
    EXPECT_EQ(after->Result(), WebResult::Ok) << after->Error();
    EXPECT_EQ(after->Text(), "ok");
}

TEST(WebRequest, GarbageInsteadOfHttpIsABadResponse)
{
    // The blank line completes a head, so the client has something whole to judge, but its first
    // line is no HTTP status line.
    ScriptedServer server([](ScriptedConnection& c) { c.Send("SSH-2.0-not-http\r\n\r\n"); });
    const auto request = Fetch(Get(server.Url("/")));
    EXPECT_EQ(request->Result(), WebResult::BadResponse) << request->Error();
    EXPECT_FALSE(request->Error().empty());
}

TEST(WebRequest, ClosingWithoutAnyAnswerIsANetworkError)
{
    // The server accepts and reads the request before it closes, so the connection itself
    // succeeded; that sets this case apart from ConnectFailed.
    ScriptedServer server([](ScriptedConnection&) {});
    const auto request = Fetch(Get(server.Url("/")));
    EXPECT_EQ(request->Result(), WebResult::NetworkError) << request->Error();
    EXPECT_FALSE(request->Error().empty());
}
