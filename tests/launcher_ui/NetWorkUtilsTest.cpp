// The post queue against real servers on 127.0.0.1: order, body encoding, failures, HTTPS.
#include "launcher/NetWorkUtils.h"

#include "LauncherTestSupport.h"
#include "LoopbackServer.h"
#include "framework/app/ApplicationMgr.h"
#include "platform/Application.h"
#include "support/SelfSignedCertificate.h"

#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

using Morrow::PostCallback;
using Morrow::PostValue;
using Platform::UserData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Queue = Morrow::NetWorkUtils;

namespace {

using Clock = std::chrono::steady_clock;

// A copy of what one request carried, so it stays valid after the handler has returned. The time
// is taken on entry, before any delay the route adds.
struct Arrival {
    std::string path;
    std::string body;
    std::string contentType;
    std::string version;
    Clock::time_point at;
};

// What the server saw, from its threads.
class Recorder {
public:
    // Each route calls this first and Leave last, so the span between the two counts as one
    // request in flight.
    void Enter(const httplib::Request& req)
    {
        std::lock_guard lock(m_mutex);
        m_arrivals.push_back(
            { req.path, req.body, req.get_header_value("Content-Type"), req.version, Clock::now() });
        // The peak is raised right after the increment. Two overlapping requests make it 2 and it
        // stays 2 after both leave; strictly serial ones never take it above 1.
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    }
    void Leave()
    {
        std::lock_guard lock(m_mutex);
        --m_inFlight;
    }
    // Returns a copy made under the lock, so a test can walk the list while server threads still
    // append to it.
    std::vector<Arrival> Arrivals() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    int MaxInFlight() const
    {
        std::lock_guard lock(m_mutex);
        return m_maxInFlight;
    }
    // Handlers of silent routes wait here until the test lets them go.
    void Hold()
    {
        // The wait tests a flag, so a Release that comes before Hold is not lost. The flag is
        // never set back: after one Release, later requests to a held route pass straight through.
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return m_release; });
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::vector<Arrival> m_arrivals;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

// The handlers keep a reference to the recorder and run on server threads, so the recorder must
// outlive the server it is given with.
void AddRoutes(httplib::Server& server, Recorder& recorder)
{
    server.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        recorder.Enter(req);
        res.set_content("got:" + req.body, "text/plain");
        recorder.Leave();
    });
    server.Post("/slow", [&](const httplib::Request& req, httplib::Response& res) {
        recorder.Enter(req);
        // Long enough for a second request, if it were sent too early, to arrive during this one
        // and show up in MaxInFlight.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        res.set_content("slow:" + req.body, "text/plain");
        recorder.Leave();
    });
    server.Post(R"(/status/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        recorder.Enter(req);
        // The status comes from the path, so "/status/404" answers 404. The body is set for every
        // status, and it is up to HTTP whether it reaches the client, as with 204.
        res.status = std::stoi(req.matches[1]);
        res.set_content("boom", "text/plain");
        recorder.Leave();
    });
    server.Post("/version", [&](const httplib::Request& req, httplib::Response& res) {
        recorder.Enter(req);
        res.set_content(req.version, "text/plain");
        recorder.Leave();
    });
    server.Post("/hang", [&](const httplib::Request& req, httplib::Response& res) {
        // Entered before the wait, so a test can see that the request has arrived while no reply
        // has been sent.
        recorder.Enter(req);
        recorder.Hold();
        res.set_content("late", "text/plain");
        recorder.Leave();
    });
}

class NetWorkUtils : public LauncherUiTests::LauncherTest {
protected:
    // Declared before server and so destroyed after it: the server's destructor joins its threads
    // while the recorder they use still exists.
    Recorder recorder;
    LauncherUiTests::LoopbackServer server;
    Basalt::ApplicationMgr* app = nullptr;
    std::vector<std::string> replies;

    void SetUp() override
    {
        LauncherTest::SetUp();
        Basalt::ApplicationMgr::ResetModeForTests();
        // The queue is reached through static calls, so requests and time-outs set by an earlier
        // test would otherwise carry over into this one.
        Queue::ResetForTests();
        AddRoutes(server.Routes(), recorder);
        server.Start();
        // The application manager hosts the queue's work. Without one, a request fails instead of
        // being sent.
        app = Platform::GameObject::Create("App")->AddComponent<Basalt::ApplicationMgr>();
    }

    void TearDown() override
    {
        // Must come first: a handler still waiting in "/hang" would keep the server from shutting
        // down when the fixture is destroyed. The queue is then reset while the engine still
        // exists.
        recorder.Release();
        Queue::ResetForTests();
        LauncherTest::TearDown();
    }

    // A callback that notes "tag:reply".
    PostCallback Note(std::string tag)
    {
        // The tag tells which request a reply belongs to, so one list checks order, content and
        // the number of calls together.
        return PostCallback::Lambda(
            [this, tag](const std::string& reply, const UserData&) { replies.push_back(tag + ":" + reply); });
    }
    bool WaitForReplies(size_t count, double limit = 15)
    {
        // Frames have to run while waiting, since callbacks are delivered as the engine steps.
        // More replies than asked for also end the wait, so the tests check the exact list
        // afterwards.
        return FramesUntil([&] { return replies.size() >= count; }, limit);
    }
    static std::vector<std::string> StartingWith(
        const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const auto& l : lines)
            if (l.starts_with(prefix))
                found.push_back(l);
        return found;
    }
};

TEST_F(NetWorkUtils, SendsPostsOfOneFrameOneAfterTheOtherInOrder)
{
    Clock::time_point firstCallback;
    const UserData data = UserData::Make(std::string("mine"));
    UserData passedBack;
    // The slow route goes first on purpose: if both requests were sent together, the quick echo
    // would answer first and the order of replies would change.
    Queue::postUrl(server.Url("/slow"), { "n" }, { 1 },
        PostCallback::Lambda([&](const std::string& reply, const UserData& d) {
            firstCallback = Clock::now();
            passedBack = d;
            replies.push_back("first:" + reply);
        }),
        data);
    Queue::postUrl(server.Url("/echo"), { "n" }, { 2 }, Note("second"));
    // No frame has run yet, so both requests still count, including the one at the head.
    EXPECT_EQ(Queue::QueueCount(), 2u);

    ASSERT_TRUE(WaitForReplies(2));
    EXPECT_THAT(replies, ElementsAre("first:slow:n=1", "second:got:n=2"));
    EXPECT_TRUE(passedBack == data) << "the callback data comes back as the same object";
    const auto arrivals = recorder.Arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    // The server runs in this process and both times come from the same steady clock, so they can
    // be compared directly.
    EXPECT_GE(arrivals[1].at, firstCallback)
        << "the second request may start only after the first callback returned";
    EXPECT_EQ(recorder.MaxInFlight(), 1);
    EXPECT_EQ(Queue::QueueCount(), 0u);
}

TEST_F(NetWorkUtils, EncodesTheFormBodyKeysAsTheyAreValuesEscaped)
{
    // A pair with a missing key or value is left out whole: { 1, null, "x y" } for a, b, c gives
    // "a=1&c=x%20y". Keys go out raw, so "k y" keeps its space, while values are escaped byte by
    // byte in UTF-8. The value 1 << 40 needs more than 32 bits and must not be cut off.
    struct Case {
        std::vector<std::optional<std::string>> keys;
        std::vector<PostValue> vals;
        std::string body;
    };
    const std::vector<Case> cases {
        { { "a", "b", "c" }, { 1, std::nullopt, "x y" }, "a=1&c=x%20y" },
        { { "a", "b" }, { std::nullopt, 2 }, "b=2" },
        { { std::nullopt, "b" }, { 1, 3 }, "b=3" },
        { { "k y", "中" }, { "中文", 0.5 }, "k y=%E4%B8%AD%E6%96%87&中=0.5" },
        { { "a", "t", "f", "big" }, { "a&b=c+d", true, false, int64_t(1) << 40 },
            "a=a%26b%3Dc%2Bd&t=true&f=false&big=1099511627776" },
        { {}, {}, "" },
    };
    // All cases are queued before a frame runs. As the queue keeps order, index i below names the
    // same case in cases, arrivals and replies.
    for (size_t i = 0; i < cases.size(); ++i)
        Queue::postUrl(server.Url("/echo"), cases[i].keys, cases[i].vals, Note(std::to_string(i)));
    ASSERT_TRUE(WaitForReplies(cases.size()));

    const auto arrivals = recorder.Arrivals();
    ASSERT_EQ(arrivals.size(), cases.size());
    const auto debug = LauncherDebug();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(arrivals[i].body, cases[i].body);
        EXPECT_EQ(arrivals[i].contentType, "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(replies[i], std::to_string(i) + ":got:" + cases[i].body);
        const std::string pars = "postURL:" + server.Url("/echo") + " \npars:" + cases[i].body;
        // A request without keys has no parameters to report, so its "pars" line must not appear.
        EXPECT_EQ(std::count(debug.begin(), debug.end(), pars), cases[i].keys.empty() ? 0 : 1);
    }
    EXPECT_THAT(LauncherErrors(), IsEmpty());
}

TEST_F(NetWorkUtils, SendsThePairsBeforeTheFirstMissingValueAndSaysSo)
{
    // Three keys but one value: "a=1" is sent, and the list ends at b. The two missing values give
    // one error, not two.
    Queue::postUrl(server.Url("/echo"), { "a", "b", "c" }, { 1 }, Note("short"));
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_THAT(replies, ElementsAre("short:got:a=1"));
    EXPECT_THAT(LauncherErrors(), ElementsAre("参数键值不匹配~"));
}

TEST_F(NetWorkUtils, LogsTheRequestAndTheReplyOfA200)
{
    Queue::postUrl(server.Url("/echo"), { "k" }, { "v" }, Note("ok"));
    ASSERT_TRUE(WaitForReplies(1));
    const std::string url = server.Url("/echo");
    // The first line is written for the request and the second for its reply; nothing else may be
    // logged at debug level on success.
    EXPECT_THAT(LauncherDebug(),
        ElementsAre("postURL:" + url + " \npars:k=v", "postUrl url:" + url + " text:got:k=v"));
}

TEST_F(NetWorkUtils, AnUnreachableServerGivesOneErrorAndTheNextRequestStarts)
{
    // The port was bound and released just before, so nothing listens there and the connection is
    // refused quickly instead of timing out.
    const std::string dead
        = "http://127.0.0.1:" + std::to_string(LauncherUiTests::UnusedPort()) + "/server/checkVersion";
    Queue::postUrl(dead, { "mac" }, { "m" }, Note("dead"));
    Queue::postUrl(server.Url("/echo"), { "n" }, { 2 }, Note("next"));
    ASSERT_TRUE(WaitForReplies(2));
    // Extra frames give a second callback or a repeated error the chance to show up before the
    // exact lists are checked.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_THAT(replies, ElementsAre("dead:ERROR", "next:got:n=2"));
    const auto errors = LauncherErrors();
    // One failed connection writes two lines, first the kind of failure and then its cause, but
    // runs the callback once.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "postURL:" + dead + " StatusCode:ConnectFailed");
    EXPECT_THAT(errors[1], ::testing::StartsWith("postURL:" + dead + " postUrl error:"));
    EXPECT_GT(errors[1].size(), ("postURL:" + dead + " postUrl error:").size())
        << "the error names its cause";
}

TEST_F(NetWorkUtils, AnswersOtherStatusesWithErrorAndLogsThem)
{
    const std::string url500 = server.Url("/status/500");
    const std::string url404 = server.Url("/status/404");
    Queue::postUrl(url500, { "a" }, { 1 }, Note("500"));
    Queue::postUrl(url404, {}, {}, Note("404"));
    Queue::postUrl(server.Url("/status/201"), {}, {}, Note("201"));
    Queue::postUrl(server.Url("/status/204"), {}, {}, Note("204"));
    ASSERT_TRUE(WaitForReplies(4));
    // A plain 200 is the one success here: even 201 and 204 give the callback "ERROR".
    EXPECT_THAT(replies, ElementsAre("500:ERROR", "404:ERROR", "201:ERROR", "204:ERROR"));
    const auto errors = LauncherErrors();
    // The failures 500 and 404 write two lines each, while 201 and 204 write one each: 2 + 2 + 1 +
    // 1 = 6. So errors[4] belongs to 201 and errors[5] to 204, which has no body after the line
    // break.
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0], "postURL:" + url500 + " StatusCode:500");
    EXPECT_THAT(errors[1], ::testing::StartsWith("postURL:" + url500 + " postUrl error:"));
    EXPECT_EQ(errors[2], "postURL:" + url404 + " StatusCode:404");
    EXPECT_EQ(errors[4], "postUrl error.Created\r\nboom");
    EXPECT_EQ(errors[5], "postUrl error.NoContent\r\n");
}

TEST_F(NetWorkUtils, CallbacksThatFailOrLostTheirTargetDoNotStopTheQueue)
{
    Queue::postUrl(
        server.Url("/echo"), {}, {}, PostCallback::Lambda([&](const std::string&, const UserData&) {
            replies.push_back("throws");
            // The queue has to catch this, log it and move on; an exception that got out would
            // leave the two requests behind it unanswered.
            throw std::runtime_error("callback failed");
        }));
    struct Target : Platform::Component { };
    auto* target = Platform::GameObject::Create("Target")->AddComponent<Target>();
    Queue::postUrl(server.Url("/slow"), {}, {},
        PostCallback::Bind(target, [&](const std::string&, const UserData&) { replies.push_back("gone"); }));
    Queue::postUrl(server.Url("/echo"), { "n" }, { 3 }, Note("after"));
    // The target goes while its request is still queued. The queue must look at the target when
    // the reply arrives, not when the request is posted.
    Platform::Destroy(&target->GetGameObject());
    // Waits for an empty queue and not for a number of replies, because the skipped callback adds
    // none.
    ASSERT_TRUE(FramesUntil([&] { return Queue::QueueCount() == 0; }));
    EXPECT_THAT(replies, ElementsAre("throws", "after:got:n=3"));
    EXPECT_EQ(recorder.Arrivals().size(), 3u) << "the request of the destroyed target was still sent";
    const auto errors = LauncherErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("std::runtime_error: callback failed\n"));
}

TEST_F(NetWorkUtils, ARequestPostedByACallbackGoesAfterThoseAlreadyQueued)
{
    // When this callback posts "c", "b" is already waiting. A queue that started the new request
    // at once would give a, c, b.
    Queue::postUrl(server.Url("/echo"), { "n" }, { "a" },
        PostCallback::Lambda([&](const std::string& reply, const UserData&) {
            replies.push_back(reply);
            Queue::postUrl(server.Url("/echo"), { "n" }, { "c" }, Note("c"));
        }));
    Queue::postUrl(server.Url("/echo"), { "n" }, { "b" }, Note("b"));
    ASSERT_TRUE(WaitForReplies(3));
    EXPECT_THAT(replies, ElementsAre("got:n=a", "b:got:n=b", "c:got:n=c"));
}

TEST_F(NetWorkUtils, RefusesASelfSignedCertificate)
{
    const auto cert = TestSupport::MakeSelfSignedCertificate(dir.Str());
    // No CA bundle is set here, so the certificate has no trusted issuer and the TLS handshake
    // fails before any HTTP data is written.
    LauncherUiTests::LoopbackServer tls(cert.certFile, cert.keyFile);
    AddRoutes(tls.Routes(), recorder);
    tls.Start();
    const std::string url = tls.Url("/echo");
    Queue::postUrl(url, { "a" }, { 1 }, Note("tls"));
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_THAT(replies, ElementsAre("tls:ERROR"));
    EXPECT_THAT(recorder.Arrivals(), IsEmpty()) << "nothing may be sent to a server that is not trusted";
    EXPECT_THAT(LauncherErrors(), ::testing::Contains("postURL:" + url + " StatusCode:TlsError"));
}

TEST_F(NetWorkUtils, SpeaksHttp10ToHttpsAddressesOnly)
{
    const auto cert = TestSupport::MakeSelfSignedCertificate(dir.Str());
    LauncherUiTests::LoopbackServer tls(cert.certFile, cert.keyFile);
    AddRoutes(tls.Routes(), recorder);
    tls.Start();
    // A self-signed certificate is its own issuer, so naming it as the CA bundle lets the check
    // pass and the requests reach the route.
    Queue::SetCaBundleFile(cert.certFile);
    Queue::postUrl(tls.Url("/version", "https"), {}, {}, Note("https"));
    // The scheme in capitals must be recognised as HTTPS too, or this request would go out as
    // HTTP/1.1.
    Queue::postUrl(tls.Url("/version", "HTTPS"), {}, {}, Note("HTTPS"));
    Queue::postUrl(server.Url("/version"), {}, {}, Note("http"));
    ASSERT_TRUE(WaitForReplies(3));
    // The route answers with the version it was asked in, so each reply shows what the client
    // really sent.
    EXPECT_THAT(replies, ElementsAre("https:HTTP/1.0", "HTTPS:HTTP/1.0", "http:HTTP/1.1"));
}

TEST_F(NetWorkUtils, TheStallTimeOutEndsAServerThatFellSilent)
{
    EXPECT_EQ(Queue::StallTimeout(), Queue::DEFAULT_STALL_TIMEOUT_SECONDS);
    EXPECT_EQ(Queue::ConnectTimeout(), Queue::DEFAULT_CONNECT_TIMEOUT_SECONDS);
    // Short, so that the test ends soon; the handler itself would wait until TearDown releases it.
    Queue::SetStallTimeout(0.3);
    const auto start = Clock::now();
    Queue::postUrl(server.Url("/hang"), {}, {}, Note("hang"));
    // The wait may last 10 seconds, longer than the 5 allowed below, so a slow time-out is
    // reported as slow and not as a missing reply.
    ASSERT_TRUE(WaitForReplies(1, 10));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
    EXPECT_THAT(replies, ElementsAre("hang:ERROR"));
    EXPECT_THAT(
        LauncherErrors(), ::testing::Contains("postURL:" + server.Url("/hang") + " StatusCode:Stalled"));
    Queue::SetStallTimeout(0);
    EXPECT_EQ(Queue::StallTimeout(), Queue::DEFAULT_STALL_TIMEOUT_SECONDS) << "0 goes back to the default";
}

TEST_F(NetWorkUtils, ADestroyedHostFailsEveryQueuedRequestOnce)
{
    Queue::postUrl(server.Url("/hang"), {}, {}, Note("inFlight"));
    Queue::postUrl(server.Url("/echo"), {}, {}, Note("queued"));
    // Waits until the first request has reached the server, so that one is in flight and the other
    // still queued when the host goes.
    ASSERT_TRUE(FramesUntil([&] { return !recorder.Arrivals().empty(); }));
    Platform::Destroy(&app->GetGameObject());
    // Destroy takes effect with the frame. That one frame must also answer both requests, since no
    // host is left to do it later.
    Frame();
    EXPECT_THAT(replies, ElementsAre("inFlight:ERROR", "queued:ERROR"));
    EXPECT_EQ(Queue::QueueCount(), 0u);
    // The messages tell the two cases apart: the first request was cut off under way, the second
    // never started.
    EXPECT_THAT(LauncherErrors(),
        ElementsAre("NetWorkUtils.postNext() - The request to \"" + server.Url("/hang")
                + "\" was stopped before it finished.",
            "NetWorkUtils.postNext() - No application manager runs; \"" + server.Url("/echo") + "\" fails."));

    // A new application manager serves the next request.
    recorder.Release();
    Platform::GameObject::Create("App2")->AddComponent<Basalt::ApplicationMgr>();
    Queue::postUrl(server.Url("/echo"), { "n" }, { 1 }, Note("later"));
    ASSERT_TRUE(WaitForReplies(3));
    // Gives a late answer from the cut-off request, whose handler has now been released, time to
    // turn up as a fourth reply.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(replies.back(), "later:got:n=1");
    EXPECT_EQ(replies.size(), 3u) << "no request is answered twice";
}

TEST_F(NetWorkUtils, WebPlayerSendsAnOrdinaryFormEscapedOnce)
{
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::WebGLPlayer);
    // Here a missing value is sent as an empty one ("b=") instead of being left out, while a
    // missing key still drops its pair. Pairs go by index, so the 5 is dropped with its key and c
    // keeps its 1.
    Queue::postUrl(
        server.Url("/echo"), { "a", "b", std::nullopt, "c" }, { "x y", std::nullopt, 5, 1 }, Note("web"));
    // One key with two values: the spare value is ignored without an error, unlike a missing one.
    Queue::postUrl(server.Url("/status/500"), { "a" }, { 1, 2 }, Note("fails"));
    Queue::postUrl(server.Url("/echo"), { "a", "b" }, { 1 }, Note("short"));
    ASSERT_TRUE(WaitForReplies(3));
    EXPECT_THAT(replies, ElementsAre("web:got:a=x%20y&b=&c=1", "fails:ERROR", "short:got:a=1"));
    const auto errors = LauncherErrors();
    // A bad status writes a single line on this platform. The mismatch of the third request is
    // logged after it, so that form is built when the request's turn comes and not when it is
    // posted.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("postUrl error."));
    EXPECT_THAT(errors[0], ::testing::EndsWith("\r\nboom"));
    EXPECT_EQ(errors[1], "参数键值不匹配~");
    EXPECT_EQ(recorder.Arrivals().front().contentType, "application/x-www-form-urlencoded; charset=utf-8");
}

TEST_F(NetWorkUtils, WithoutAnApplicationManagerARequestFailsAtOnce)
{
    Platform::Destroy(&app->GetGameObject());
    // Destroy is carried out by the frame; without it the manager would still be there to take the
    // request.
    Frame();
    Queue::postUrl(server.Url("/echo"), {}, {}, Note("nohost"));
    // No frame runs after postUrl, so the callback was called inside it. Callers must expect an
    // answer before postUrl returns.
    EXPECT_THAT(replies, ElementsAre("nohost:ERROR"));
    EXPECT_EQ(Queue::QueueCount(), 0u);
    EXPECT_THAT(recorder.Arrivals(), IsEmpty());
}

TEST_F(NetWorkUtils, TellsTheKindOfNetwork)
{
    using Platform::NetworkReachability;
    // A carrier connection counts both as a data network and as a network; a local one counts only
    // as a network.
    const struct {
        NetworkReachability reachability;
        bool data, any;
    } cases[] = {
        { NetworkReachability::NotReachable, false, false },
        { NetworkReachability::ReachableViaCarrierDataNetwork, true, true },
        { NetworkReachability::ReachableViaLocalAreaNetwork, false, true },
    };
    for (const auto& c : cases) {
        Platform::Application::SetReachability(c.reachability);
        EXPECT_EQ(Queue::isDataNetwork(), c.data);
        EXPECT_EQ(Queue::isHasNetwork(), c.any);
    }
}

} // namespace
