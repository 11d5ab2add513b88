// The error reporter against a real HTTP server on loopback that captures every posted form.
#include "IngameFixture.h"
#include "framework/diagnostics/ingame/ErrorReport.h"
#include "framework/diagnostics/ingame/ErrorReporter.h"
#include "framework/diagnostics/ingame/SceneConsole.h"
#include "framework/data/Localization.h"
#include "platform/Application.h"
#include "platform/Console.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Basalt::ErrorReport;
using Basalt::ErrorReporter;
using Basalt::SceneConsole;
using Platform::LogType;

namespace {

// One part of a multipart form, copied out of the request. The handler fills it by position, so
// the order of the fields must stay name, file name, content type, content.
struct Captured {
    std::string field, fileName, contentType, content;
};

// Captures every "/submit/" form; answers with `status`, after `gate` opens when one is closed.
class CaptureServer {
public:
    CaptureServer()
    {
        m_server.Post("/submit/", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads while the test reads on its own, so the posts,
            // the status and the gate are touched only under m_lock.
            std::unique_lock lock(m_lock);
            // One entry per form part, not per request: a request with two parts would count as
            // two in WaitForPosts.
            for (const auto& [name, file] : req.files)
                m_posts.push_back({ file.name, file.filename, file.content_type, file.content });
            // Announced before the gate is waited on, so a test can see that a post has arrived
            // while its answer is still held back.
            m_changed.notify_all();
            // Waiting releases m_lock, so Posts, SetStatus and Open still work while a request is
            // held. With the gate open this passes straight through.
            m_changed.wait(lock, [this] { return m_open; });
            // Read after the gate, so a status set while the request was held is the one answered.
            res.status = m_status;
            res.set_content("ok", "text/plain");
        });
        // One request per connection: stopping never waits for an idle kept-alive connection.
        m_server.set_keep_alive_max_count(1);
        // Binding happens here and not on the thread, so the port is known before anyone asks for
        // Url().
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~CaptureServer()
    {
        // A handler still held at the gate would keep the listening thread from finishing, and the
        // join below would hang.
        Open();
        m_server.stop();
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/submit/"; }
    void SetStatus(int status)
    {
        std::lock_guard lock(m_lock);
        m_status = status;
    }
    void Close()
    {
        std::lock_guard lock(m_lock);
        m_open = false;
    }
    void Open()
    {
        // Changed under the lock so that a handler between testing m_open and going to sleep can't
        // miss the wake-up.
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // True once at least n parts have arrived, at once if they already have; false after ten
    // seconds.
    bool WaitForPosts(size_t n)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_posts.size() >= n; });
    }
    // Returns a copy, so the caller can walk it without the lock while handlers go on appending.
    std::vector<Captured> Posts()
    {
        std::lock_guard lock(m_lock);
        return m_posts;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Captured> m_posts;
    int m_status = 200;
    bool m_open = true;
};

// A loopback port nothing listens on: bound, then closed.
int DeadPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system pick a free one; getsockname then reads
    // back which.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

// Each test gets its own server, console and reporter. The two component pointers don't own
// anything: a test that destroys the reporter must point m_reporter at a new one.
class Reporter : public IngameTests::IngameFixture {
protected:
    CaptureServer m_server;
    SceneConsole* m_console = nullptr;
    ErrorReporter* m_reporter = nullptr;

    void SetUp() override
    {
        IngameFixture::SetUp();
        // The record of sent reports outlives a reporter, so without this a text sent by one test
        // would be dropped silently in the next.
        ErrorReporter::ResetSentReportsForTests();
        ResetFacts();
        Basalt::Localization::ResetForTests();
        Address(m_server.Url());
        LogConfig("[Net]\nConsolePrinting = on\n");
        auto* go = Platform::GameObject::Create("Diagnostics");
        m_console = go->AddComponent<SceneConsole>();
        m_reporter = go->AddComponent<ErrorReporter>();
        Frame();
    }
    void TearDown() override
    {
        // A test that stopped early with the gate closed would otherwise leave its request held,
        // and WaitIdle would run to its full ten seconds.
        m_server.Open();
        // Comes before the base TearDown because waiting steps the engine, which that call
        // destroys.
        WaitIdle();
        ErrorReporter::ResetSentReportsForTests();
        ResetFacts();
        Basalt::Localization::ResetForTests();
        IngameFixture::TearDown();
    }
    // The report's facts back to their defaults; the folders stay where the fixture put them.
    static void ResetFacts()
    {
        const std::string persistent = Platform::Application::PersistentDataPath();
        const std::string streaming = Platform::Application::StreamingAssetsPath();
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath(persistent);
        Platform::Application::SetStreamingAssetsPath(streaming);
    }
    // Rewrites the whole of "client.config", so switches from an earlier call don't carry over.
    // With more = "SendErrors = true\n" the [Application] section holds Mode, ReportAddress and
    // SendErrors.
    void Address(const std::string& url, const std::string& more = "")
    {
        Settings("ReportAddress = " + url + "\n" + more);
    }
    // Frames until no report is in flight (a bound far beyond a loopback answer).
    bool WaitIdle()
    {
        // Real time, not the engine's manual clock, because the transfer runs in real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Comparing with Get() comes before the call to busy(), so a reporter that is no longer
        // the current one isn't asked. With no reporter at all the result is true.
        while (m_reporter && ErrorReporter::Get() == m_reporter && m_reporter->busy()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the transfer thread works
            Frame(0.001);
        }
        return true;
    }
    static int ConsoleCount(const std::string& prefix) { return int(ConsoleStartingWith(prefix).size()); }
};

// Reads in binary so no line ending is changed before the byte comparison. A file that can't be
// opened gives an empty string, which the caller has to check.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(ErrorReport, HashIsUpperCaseSha1OfMessageThenStackTrace)
{
    EXPECT_EQ(ErrorReport::Hash("", ""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    // The well-known SHA-1 test value for "abc", beside the one for empty input above.
    EXPECT_EQ(ErrorReport::Hash("abc", ""), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(ErrorReport::Hash("a", "bc"), ErrorReport::Hash("abc", "")) << "no separator between the two";
}

TEST_F(Reporter, TheDocumentIsTheGoldenFileByteForByteAndTheFormPartIsNamedAsAgreed)
{
    Platform::Application::SetVersion("2.3.4");
    Platform::Application::SetProductName("Morrow");
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    Platform::Application::SetEngineVersion("0.9.1");
    Platform::Application::SetGenuine(false);
    ASSERT_TRUE(Basalt::Localization::SetLocaleName("enUS"));
    // Both texts hold characters that XML must escape, and the stack trace ends in a newline that
    // has to survive the round trip.
    Platform::Console::Write(LogType::Exception, "NullReferenceException: <b> & more", "at Game.Update () [0x1]\nat <Module>.Main ()\n");
    ASSERT_TRUE(m_server.WaitForPosts(1));
    ASSERT_TRUE(WaitIdle());
    const auto posts = m_server.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].field, "file");
    EXPECT_EQ(posts[0].fileName, "ReportedIssue.xml");
    EXPECT_EQ(posts[0].contentType, "application/octet-stream");
    const std::string golden = ReadFile(std::string(INGAME_TEST_DATA) + "/ReportedIssue.golden.xml");
    // Without this a missing golden file would show up only as a puzzling mismatch of contents.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(posts[0].content, golden);

    // Parsed back, the summary and the stack trace are the texts that went in.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(posts[0].content.c_str()));
    const pugi::xml_node root = doc.child("ReportedIssue");
    EXPECT_STREQ(root.child_value("Summary"), "NullReferenceException: <b> & more");
    EXPECT_STREQ(root.child_value("Assertion"), "at Game.Update () [0x1]\nat <Module>.Main ()\n");
    // The hash is taken over the raw texts, not over their escaped form in the document.
    EXPECT_EQ(std::string(root.child_value("HashBlock")),
        ErrorReport::Hash("NullReferenceException: <b> & more", "at Game.Update () [0x1]\nat <Module>.Main ()\n"));
}

TEST_F(Reporter, AnExceptionThrownTwiceIsReportedAndPrintedOnce)
{
    for (int i = 0; i < 2; ++i)
        Platform::Console::LogException(std::runtime_error("twice"));
    // Same message, same place: one hash (the two calls come from one line).
    ASSERT_TRUE(m_server.WaitForPosts(1));
    ASSERT_TRUE(WaitIdle());
    // One more frame after the reporter is idle, so a second report would have had its chance to
    // appear.
    Frame();
    EXPECT_EQ(m_server.Posts().size(), 1u);
    EXPECT_EQ(ConsoleCount("[System] Uncaught Exception!\nstd::runtime_error: twice\nAt:\n"), 1);
    // Every message reached the console with its stack trace.
    int copies = 0;
    // The "[System]" notice is printed once, but the message itself is shown for both throws.
    // Being longer than the bare text shows that a stack trace follows it.
    for (const std::string& m : m_console->Messages())
        copies += m.starts_with("std::runtime_error: twice") && m.size() > std::string("std::runtime_error: twice").size();
    EXPECT_EQ(copies, 2);
}

TEST_F(Reporter, TheSwitchesDecideWhichKindsArePosted)
{
    struct Case {
        LogType type;
        const char* switches;
        bool posted;
    };
    // Rows with no switches pin the defaults: exceptions are posted, errors and asserts are not.
    // The last two rows turn on all three switches to show that none of them covers warnings or
    // plain logs.
    const Case cases[] = {
        { LogType::Exception, "", true },
        { LogType::Exception, "SendExceptions = false\n", false },
        { LogType::Error, "", false },
        { LogType::Error, "SendErrors = true\n", true },
        { LogType::Assert, "", false },
        { LogType::Assert, "SendAsserts = true\n", true },
        { LogType::Warning, "SendExceptions = true\nSendErrors = true\nSendAsserts = true\n", false },
        { LogType::Log, "SendExceptions = true\nSendErrors = true\nSendAsserts = true\n", false },
    };
    size_t expected = 0;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        SCOPED_TRACE(int(c.type));
        Address(m_server.Url(), c.switches);
        // A new text for each case, since a repeated report would be held back as already sent and
        // hide what the switch does.
        const std::string message = "case " + std::to_string(++n);
        Platform::Console::Write(c.type, message, "stack\n");
        // Adds 1 for a posted case and 0 otherwise, so the running total ends at 3 after the eight
        // rows.
        expected += c.posted;
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(m_server.Posts().size(), expected);
        const auto shown = m_console->Messages();
        EXPECT_NE(std::find(shown.begin(), shown.end(), message + "stack\n"), shown.end()) << "every kind reaches the console";
    }
}

TEST_F(Reporter, NoAddressPostsNothingAndASecondReporterDoesNotPostAgain)
{
    Address("");
    Platform::Console::Write(LogType::Exception, "unsent", "s");
    EXPECT_FALSE(m_reporter->busy());
    Address(m_server.Url());
    Platform::Console::Write(LogType::Exception, "once", "s");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_server.Posts().size(), 1u);

    // The frame after Destroy lets the engine step before the second reporter is created.
    Platform::Destroy(m_reporter);
    Frame();
    m_reporter = Platform::GameObject::Create("Second")->AddComponent<ErrorReporter>();
    EXPECT_EQ(ErrorReporter::Get(), m_reporter);
    Platform::Console::Write(LogType::Exception, "once", "s");
    EXPECT_FALSE(m_reporter->busy()) << "the same report is sent once per run, by any reporter";
    Platform::Console::Write(LogType::Exception, "unsent", "s");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_server.Posts().size(), 2u) << "a report never sent is sent once an address is set";
}

TEST_F(Reporter, BusyEndsWhenTheRequestHasFinishedHoweverItEnded)
{
    struct Case {
        const char* what;
        int status;
        bool deadServer;
    };
    const Case cases[] = { { "answered 200", 200, false }, { "answered 500", 500, false }, { "refused connection", 0, true } };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refused case has status 0 because no server answers it; 200 merely stands in for it.
        m_server.SetStatus(c.status ? c.status : 200);
        Address(c.deadServer ? "http://127.0.0.1:" + std::to_string(DeadPort()) + "/submit/" : m_server.Url());
        Platform::Console::Write(LogType::Exception, "busy " + std::to_string(++n), "s");
        // Checked with no frame in between: the write itself must start the request.
        EXPECT_TRUE(m_reporter->busy());
        EXPECT_EQ(m_reporter->SendCount(), 1);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(m_reporter->SendCount(), 0);
        EXPECT_TRUE(m_reporter->IsListening()) << "a failed upload is no failure to start";
    }
}

TEST_F(Reporter, ExitWaitsOneFrameOnlyWhileAReportIsInFlight)
{
    auto* app = Platform::GameObject::Create("App")->AddComponent<Basalt::ApplicationMgr>();
    Frame();
    // Holding the answer keeps the report in flight for as long as the checks below need.
    m_server.Close();
    Platform::Console::Write(LogType::Exception, "in flight", "s");
    ASSERT_TRUE(m_server.WaitForPosts(1));
    ASSERT_TRUE(m_reporter->busy());
    app->Exit();
    EXPECT_FALSE(Platform::Application::IsQuitting()) << "a report on its way: a frame first";
    // The gate is still closed here, so quitting waits for one frame and not for the report to
    // finish.
    Frame();
    EXPECT_TRUE(Platform::Application::IsQuitting());

    m_server.Open();
    ASSERT_TRUE(WaitIdle());
    // Clears the quitting state left by the first Exit; otherwise the last check would pass
    // without the second one doing anything.
    ResetFacts();
    app->Exit();
    EXPECT_TRUE(Platform::Application::IsQuitting()) << "no report on its way: at once";
}

TEST_F(Reporter, ARefusedSchemeAndAnUnknownFailureEachPrintTheirLineAndEndTheListening)
{
    struct Case {
        const char* address;
        const char* line;
    };
    // The first address has a scheme other than HTTP, the second an IPv6 host whose bracket is
    // never closed.
    const Case cases[] = {
        { "ftp://127.0.0.1/submit/", "[Net] Unable to send error report (security): " },
        { "http://[::1/submit/", "[Net] Unable to send error report (unknown): " },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Address(c.address);
        // Skipped in the first case. The second finds the listening ended by the first failure and
        // has to switch the reporter off and on.
        if (!m_reporter->IsListening()) {
            m_reporter->SetEnabled(false);
            m_reporter->SetEnabled(true); // enabled again: listening again
        }
        ASSERT_TRUE(m_reporter->IsListening());
        Platform::Console::Write(LogType::Exception, "fails " + std::to_string(++n), "s");
        ASSERT_TRUE(WaitIdle());
        Frame();
        EXPECT_EQ(ConsoleCount(c.line), 1);
        EXPECT_FALSE(m_reporter->IsListening());
        const size_t before = m_console->MessageCount();
        Platform::Console::Write(LogType::Exception, "unheard", "s");
        EXPECT_EQ(m_console->MessageCount(), before) << "no longer listening";
    }
    // Neither address leads to the capture server, so nothing may have arrived there.
    EXPECT_TRUE(m_server.Posts().empty());
}

TEST_F(Reporter, AMessageLoggedOnAnotherThreadReachesTheConsoleThroughTheMainThread)
{
    std::thread socket([] { Platform::Console::LogWarning("from a socket thread"); });
    // Joined before the first check, so the message is known to have been logged and its absence
    // can't be down to a slow thread.
    socket.join();
    // Matches by prefix because the console's text may carry a stack trace after the message.
    auto has = [&] {
        for (const std::string& m : m_console->Messages())
            if (m.starts_with("from a socket thread"))
                return true;
        return false;
    };
    EXPECT_FALSE(has()) << "not on the thread that logged it";
    Frame();
    EXPECT_TRUE(has());
}
