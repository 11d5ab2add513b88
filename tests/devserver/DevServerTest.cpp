// The development server against curl as the client: byte ranges, 416, HEAD, kept-alive
// connections, cut, stalled and slow responses, the checkVersion answers, and the command itself.
#include "tools/devserver/DevServer.h"

#include "ChildProcess.h"

#include <mutex>
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

using DevServerTests::Curl;
using DevServerTests::ProcessResult;
using Morrow::Tools::DevServerConfig;
using Morrow::Tools::FileRule;
using Morrow::Tools::StartResult;
using Morrow::Tools::VersionAnswer;
using Morrow::Tools::VersionConfig;
using ::testing::HasSubstr;

namespace {

// Bytes in which any misplaced byte shows (a prime period).
std::string Pattern(size_t size)
{
    std::string body(size, '\0');
    // Byte 300 holds 49 (300 - 251), not 0, so a body sent from the wrong offset differs. A period
    // of 256 would hide a shift by one 256-byte block.
    for (size_t i = 0; i < size; ++i)
        body[i] = char(i % 251);
    return body;
}

// The ranges in the tests count on this size: the last byte is 999, and a range from 300 leaves
// 700 bytes.
constexpr size_t FILE_SIZE = 1000;
// Exit code of curl when the connection ended before the announced length had arrived.
constexpr int CURLE_PARTIAL_FILE = 18;
// Exit code of curl when its own time limit, --max-time, ran out.
constexpr int CURLE_OPERATION_TIMEDOUT = 28;

// The outcome of one curl run. status stays 0 if curl printed no status code, as when no response
// came.
struct Fetched {
    ProcessResult process;
    int status = 0;
    std::string body;
    std::string headers;

    // The first header of that name (case-insensitive), without the trailing line end.
    std::string Header(const std::string& name) const
    {
        std::istringstream lines(headers);
        for (std::string line; std::getline(lines, line);) {
            // getline removes the line feed; the carriage return that HTTP puts before it is still
            // there and would spoil comparisons.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The length is checked first, so neither the index nor the comparison reads past the
            // line. The colon must come directly after the name, so "Content" does not find
            // "Content-Length". The value starts two characters on, past the colon and the space.
            if (line.size() > name.size() && line[name.size()] == ':'
                && std::equal(name.begin(), name.end(), line.begin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return line.substr(name.size() + 2);
        }
        // A missing header reads as an empty string, so comparing with "" is how the tests say a
        // header must not be there.
        return {};
    }
};

// Runs a real server over a small content folder and drives it with curl as a separate process. A
// test first changes config, then calls Start, then fetches. Curl's exit code is part of what is
// checked, since it shows whether the client noticed a broken response.
class DevServer : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the server goes before the folder it serves from.
    TestSupport::TempDir dir;
    DevServerConfig config;
    std::unique_ptr<Morrow::Tools::DevServer> server;

    void SetUp() override
    {
        dir.Write("content/package.zip", Pattern(FILE_SIZE));
        dir.Write("content/stalled.bin", Pattern(FILE_SIZE));
        dir.Write("content/sub/version.txt", "7");
        // Lies beside the content folder, not in it; the path test tries to reach it and looks for
        // its text in the answers.
        dir.Write("secret.txt", "outside the content folder");
        config.contentFolder = dir / "content";
    }

    // Builds the server from the config as it is now, so faults and rates have to be set before
    // the call. A further call replaces the server object. The ASSERT leaves this function, not
    // the calling test.
    void Start()
    {
        server = std::make_unique<Morrow::Tools::DevServer>(config);
        std::string error;
        ASSERT_EQ(server->Start(&error), StartResult::Ok) << error;
    }

    // Needs a started server: before Start the pointer is null.
    std::string Url(const std::string& path) const { return server->Url() + path; }

    // Has curl write the body and the headers to files, so that its stdout holds nothing but the
    // status code asked for with -w. The extra arguments go before the address.
    Fetched Fetch(const std::string& path, std::vector<std::string> extra = {}, double limit = 20)
    {
        std::vector<std::string> args { "-o", dir / "body", "-D", dir / "headers", "-w", "%{http_code}" };
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(Url(path));
        // Curl may leave no file when no body arrives; the body of the fetch before would then be
        // taken for this one's.
        std::filesystem::remove(dir / "body");
        Fetched f;
        f.process = Curl(args, limit);
        // atoi gives 0 for empty output, so a failed connection shows as status 0 and not as an
        // error here.
        f.status = std::atoi(f.process.out.c_str());
        f.body = std::filesystem::exists(dir / "body") ? dir.Read("body") : std::string();
        f.headers = std::filesystem::exists(dir / "headers") ? dir.Read("headers") : std::string();
        return f;
    }

    // --data makes curl send a POST with the text as a URL-encoded form.
    Fetched Post(const std::string& form) { return Fetch("/server/checkVersion", { "--data", form }); }
};

TEST_F(DevServer, AnswersByteRangesWith206AndTheRemainingLength)
{
    Start();
    const std::string whole = Pattern(FILE_SIZE);
    struct Case {
        const char* range; // curl's -r value; empty: no range
        int status;
        size_t first, length;
        const char* contentRange;
    } cases[] = {
        { "", 200, 0, 1000, "" },
        { "0-", 206, 0, 1000, "bytes 0-999/1000" },
        { "400-", 206, 400, 600, "bytes 400-999/1000" },
        { "999-", 206, 999, 1, "bytes 999-999/1000" },
        { "10-19", 206, 10, 10, "bytes 10-19/1000" },
        { "990-5000", 206, 990, 10, "bytes 990-999/1000" },
        { "-100", 206, 900, 100, "bytes 900-999/1000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<std::string> extra;
        // An empty range means that -r is left out altogether, which must give a plain 200 without
        // a Content-Range.
        if (*c.range)
            extra = { "-r", c.range };
        const Fetched f = Fetch("/package.zip", extra);
        ASSERT_EQ(f.process.exitCode, 0) << f.process.err;
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.Header("Content-Length"), std::to_string(c.length));
        EXPECT_EQ(f.Header("Content-Range"), c.contentRange);
        // Compared inside EXPECT_TRUE so that a mismatch does not print a thousand bytes of binary
        // data.
        EXPECT_TRUE(f.body == whole.substr(c.first, c.length))
            << "the body is not the asked part of the file";
    }
}

TEST_F(DevServer, AnswersARangeStartingAtOrPastTheEndWith416)
{
    Start();
    // The file's bytes are 0 to 999, so 1000 is the first start that cannot be served.
    for (const char* range : { "1000-", "1500-", "1000-1200" }) {
        SCOPED_TRACE(range);
        const Fetched f = Fetch("/package.zip", { "-r", range });
        EXPECT_EQ(f.status, 416);
        // The star stands for "no range", and the number tells the client the real size, from
        // which it can see that its copy is complete or too long.
        EXPECT_EQ(f.Header("Content-Range"), "bytes */1000");
        EXPECT_EQ(f.body, "");
    }
}

TEST_F(DevServer, HeadAnswersTheHeadersWithoutABody)
{
    Start();
    // With --head curl prints the headers to stdout, so they are read from there and not through
    // Fetch.
    const ProcessResult head = Curl({ "--head", Url("/package.zip") });
    ASSERT_EQ(head.exitCode, 0) << head.err;
    EXPECT_THAT(head.out, HasSubstr("HTTP/1.1 200"));
    EXPECT_THAT(head.out, HasSubstr("Content-Length: 1000"));
    EXPECT_THAT(head.out, HasSubstr("Accept-Ranges: bytes"));
    // Everything printed is the head: it ends with the blank line, no body follows.
    EXPECT_TRUE(head.out.ends_with("\r\n\r\n"));
}

TEST_F(DevServer, KeepsTheConnectionAliveForTheNextRequest)
{
    Start();
    // One curl process fetches all three addresses, as connections cannot be shared between
    // processes. num_connects is the number of new connections a transfer needed, printed once per
    // address: 1 for the first, 0 when the open one was used again.
    const ProcessResult r = Curl({ "-o", "/dev/null", "-o", "/dev/null", "-o", "/dev/null", "-w",
        "%{num_connects}\\n", Url("/package.zip"), Url("/sub/version.txt"), Url("/package.zip") });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n0\n0\n") << "every request after the first reuses the connection";
}

TEST_F(DevServer, ServesOnlyRegularFilesInsideTheContentFolder)
{
    Start();
    EXPECT_EQ(Fetch("/sub/version.txt").body, "7");
    // A file that does not exist, a folder, the root, and three ways of climbing out, the last
    // with its dots percent-encoded. They all get the same 404, so the answer does not tell that
    // something is there.
    for (const char* path :
        { "/missing.zip", "/sub", "/", "/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt" }) {
        SCOPED_TRACE(path);
        // Without --path-as-is curl would resolve the ".." parts itself, and the server would not
        // get to see them.
        const Fetched f = Fetch(path, { "--path-as-is" });
        EXPECT_EQ(f.status, 404);
        EXPECT_THAT(f.body, ::testing::Not(HasSubstr("outside")));
    }
}

TEST_F(DevServer, CutsOnlyTheFirstRequestsSoThatAResumeCompletesTheFile)
{
    // Members left out of the braces keep their defaults, so this rule cuts and does nothing else.
    // The count of 1 is used up by the first request.
    config.files.push_back({ .path = "package.zip", .cutAfter = 300, .cutRequests = 1 });
    Start();
    const Fetched cut = Fetch("/package.zip");
    EXPECT_EQ(cut.process.exitCode, CURLE_PARTIAL_FILE) << cut.process.err;
    EXPECT_EQ(cut.Header("Content-Length"), "1000") << "the cut response announces the whole file";
    // An ASSERT, since the resume below starts at byte 300 and makes sense with exactly that much
    // received.
    ASSERT_EQ(cut.body.size(), 300u);

    // The second request is past the rule's count and gets the remaining 700 bytes, which must
    // join the first 300 without a gap or an overlap.
    const Fetched rest = Fetch("/package.zip", { "-r", "300-" });
    ASSERT_EQ(rest.process.exitCode, 0) << rest.process.err;
    EXPECT_EQ(rest.status, 206);
    EXPECT_TRUE(cut.body + rest.body == Pattern(FILE_SIZE)) << "the resumed file differs from the original";
}

TEST_F(DevServer, CutsEveryRequestWhenNoCountIsGiven)
{
    // No cutRequests here: the default sets no limit. The star matches any path, and a cut at 0
    // lets the headers out but none of the body.
    config.files.push_back({ .path = "*", .cutAfter = 0 });
    Start();
    for (int i = 0; i < 2; ++i) {
        const Fetched f = Fetch("/package.zip");
        EXPECT_EQ(f.process.exitCode, CURLE_PARTIAL_FILE) << f.process.err;
        // The status is still 200, because the headers had been sent before the cut; a client has
        // to notice the fault by the length.
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.body, "");
    }
}

TEST_F(DevServer, MisbehavesAsEachFaultSaysForItsFirstRequestsOnly)
{
    // Exit code of curl for a failure while receiving, which is what a connection reset gives, in
    // contrast to the plain early end of a cut.
    constexpr int CURLE_RECV_ERROR = 56;
    struct Case {
        const char* what;
        FileRule rule;
        std::vector<std::string> args;
        // A list, so that a case can accept more than one exit code.
        std::vector<int> exitCodes; // accepted
        int status;
        std::string body;
        std::string contentLength; // "" when the response has none
    };
    const std::string file = Pattern(FILE_SIZE);
    // A range from 300 announces 700 bytes, and a reset at 0 delivers none of them. The lying 416
    // announces 100 bytes and sends none, so curl reports a partial file. The empty chunked body
    // and the overrun count as success for curl, because a chunked response announces no length to
    // compare with; there a client must check the size itself. The overrun is the whole file
    // followed by 5000 zero bytes.
    const std::vector<Case> cases = {
        { "reset after the headers", { .path = "package.zip", .cutRequests = 1, .resetAfter = 0 }, { "-r", "300-" },
            { CURLE_RECV_ERROR }, 206, "", "700" },
        { "reset after 200 bytes", { .path = "package.zip", .cutRequests = 1, .resetAfter = 200 }, {},
            { CURLE_RECV_ERROR }, 200, file.substr(0, 200), "1000" },
        { "0-byte chunked body", { .path = "package.zip", .cutRequests = 1, .emptyChunked = true }, { "-r", "300-" },
            { 0 }, 206, "", "" },
        { "lying 416", { .path = "package.zip", .cutRequests = 1, .lie416 = 100 }, { "-r", "1000-" },
            { CURLE_PARTIAL_FILE }, 416, "", "100" },
        { "body past its length", { .path = "package.zip", .cutRequests = 1, .overrunBytes = 5000 }, {}, { 0 }, 200,
            file + std::string(5000, '\0'), "" },
        // Not a fault of the first requests: a server that knows no ranges never learns them.
        { "ranges ignored", { .path = "package.zip", .cutRequests = 1, .ignoreRange = true }, { "-r", "300-" }, { 0 },
            200, file, "1000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the rule of the case before; adding to the list would leave the old rule in
        // force for the same path.
        config.files = { c.rule };
        // A new server for each case, so the count of requests begins again.
        Start();
        const Fetched f = Fetch("/package.zip", c.args);
        EXPECT_THAT(c.exitCodes, testing::Contains(f.process.exitCode)) << f.process.err;
        EXPECT_EQ(f.status, c.status);
        EXPECT_TRUE(f.body == c.body) << f.body.size() << " bytes";
        EXPECT_EQ(f.Header("Content-Length"), c.contentLength);
        // A response without a Content-Length has to mark its end in another way, here by chunks.
        if (c.contentLength.empty()) {
            EXPECT_EQ(f.Header("Transfer-Encoding"), "chunked");
        }
        // A server that ignores ranges must not advertise them either.
        EXPECT_EQ(f.Header("Accept-Ranges"), c.rule.ignoreRange ? "" : "bytes");
        // The second request is served as it should be.
        const Fetched again = Fetch("/package.zip", c.args);
        EXPECT_EQ(again.process.exitCode, 0) << again.process.err;
        EXPECT_EQ(again.status, c.status);
        // A range from 1000 lies past the end of the file, so the second 416 is an honest one and
        // there is no body to compare.
        if (c.status != 416) {
            // The cases answered with 206 asked from byte 300 on; those answered with 200 get the
            // file from its start.
            EXPECT_TRUE(again.body == file.substr(c.status == 206 ? 300 : 0));
        }
        server->Stop();
    }
}

TEST_F(DevServer, HonoursARangeOnlyForTheValidatorItWasAskedWith)
{
    Start();
    const Fetched whole = Fetch("/package.zip");
    const std::string etag = whole.Header("ETag");
    ASSERT_FALSE(etag.empty());
    // If-Range asks for the part only if the file still has this ETag, and for the whole file
    // otherwise. That keeps a client from joining the start of one version to the rest of another.
    const Fetched same = Fetch("/package.zip", { "-r", "300-", "-H", "If-Range: " + etag });
    EXPECT_EQ(same.status, 206);
    EXPECT_TRUE(same.body == Pattern(FILE_SIZE).substr(300));

    // The file changes under the same name: the old validator gets the whole new file.
    dir.Write("content/package.zip", Pattern(FILE_SIZE + 10));
    // Had the server answered 206 here, the client would have appended bytes of the new file to
    // the old beginning.
    const Fetched changed = Fetch("/package.zip", { "-r", "300-", "-H", "If-Range: " + etag });
    EXPECT_EQ(changed.status, 200);
    EXPECT_TRUE(changed.body == Pattern(FILE_SIZE + 10));
    EXPECT_NE(changed.Header("ETag"), etag);
}

TEST_F(DevServer, StallsAfterTheGivenBytes)
{
    // No stallSeconds: the response hangs until the server stops, or, as here, until the client
    // gives up.
    config.files.push_back({ .path = "stalled.bin", .stallAfter = 100 }); // until stopped
    config.files.push_back({ .path = "package.zip", .stallAfter = 100, .stallSeconds = 0.5 });
    Start();
    // Curl's own limit ends the request after a second; the 100 bytes from before the stall must
    // have arrived by then.
    const Fetched stalled = Fetch("/stalled.bin", { "--max-time", "1" });
    EXPECT_EQ(stalled.process.exitCode, CURLE_OPERATION_TIMEDOUT) << stalled.process.err;
    EXPECT_EQ(stalled.body.size(), 100u);

    const Fetched paused = Fetch("/package.zip");
    ASSERT_EQ(paused.process.exitCode, 0) << paused.process.err;
    // The pause delays the body but loses nothing of it: the whole file follows after half a
    // second.
    EXPECT_GE(paused.process.seconds, 0.5);
    EXPECT_TRUE(paused.body == Pattern(FILE_SIZE));
}

TEST_F(DevServer, StopEndsAStalledResponseAtOnce)
{
    config.files.push_back({ .path = "stalled.bin", .stallAfter = 100 });
    Start();
    // --no-buffer: curl writes what it received at once, so the file shows the stall has begun.
    auto client
        = std::async(std::launch::async, [this] { return Fetch("/stalled.bin", { "--no-buffer" }, 30); });
    // Waits up to 5 seconds (500 times 10 ms) for the 100 bytes to appear. Stopping sooner could
    // end the request before the stall, and the test would prove nothing.
    for (int i = 0; i < 500
         && !(std::filesystem::exists(dir / "body") && std::filesystem::file_size(dir / "body") == 100);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    // The bound is far below the 30 seconds the client would wait, so passing means that Stop woke
    // the stalled response and did not sit it out.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    const Fetched f = client.get();
    // To the client the stop looks like a cut: 100 of the announced 1000 bytes.
    EXPECT_EQ(f.process.exitCode, CURLE_PARTIAL_FILE) << f.process.err;
    EXPECT_EQ(f.body.size(), 100u);
}

TEST_F(DevServer, SendsSlowlyAtTheGivenRate)
{
    config.bytesPerSecond = 2000;
    Start();
    const Fetched f = Fetch("/package.zip");
    ASSERT_EQ(f.process.exitCode, 0) << f.process.err;
    // The exact time would be 0.5 seconds; the bound is a little lower to allow for timing.
    EXPECT_GE(f.process.seconds, 0.45) << "1000 bytes at 2000 bytes per second";
    EXPECT_TRUE(f.body == Pattern(FILE_SIZE));
}

TEST_F(DevServer, AnswersCheckVersionAsConfigured)
{
    Start();
    struct Case {
        const char* name;
        VersionConfig version;
        int status;
        // Also serves as the switch: a case without a function expects a body that is no JSON
        // object.
        std::function<void(const nlohmann::json&)> check; // null: the body must not be JSON
    };
    VersionConfig reply;
    reply.reply.resVer = 3;
    reply.reply.resURL = "{self}/res";
    reply.reply.resDesc = "80M|12M";
    VersionConfig code;
    // Set directly in the reply, as opposed to the maintenance answer below, which brings its own
    // code.
    code.reply.retcode = 5201;
    VersionConfig httpError;
    httpError.answer = VersionAnswer::HttpError;
    httpError.httpStatus = 503;
    VersionConfig maintenance;
    maintenance.answer = VersionAnswer::Maintenance;
    maintenance.notice.enUS = "Back at noon";
    VersionConfig update;
    update.answer = VersionAnswer::AppUpdate;
    update.reply.isFource = 1;
    VersionConfig garbage;
    garbage.answer = VersionAnswer::Garbage;
    // "{self}" in a configured address is replaced by the server's own, so the expected values are
    // built from this.
    const std::string self = server->Url();
    const Case cases[] = {
        { "reply", reply, 200,
            [&](const nlohmann::json& j) {
                EXPECT_EQ(j["retcode"], 0);
                EXPECT_EQ(j["resVer"], 3);
                EXPECT_EQ(j["resURL"], self + "/res");
                EXPECT_EQ(j["resDesc"], "80M|12M");
                EXPECT_EQ(j["updateURL"], "");
            } },
        { "retcode", code, 200, [](const nlohmann::json& j) { EXPECT_EQ(j["retcode"], 5201); } },
        { "http-error", httpError, 503, nullptr },
        { "maintenance", maintenance, 200,
            [](const nlohmann::json& j) {
                EXPECT_EQ(j["retcode"], 5206);
                // desc is a string that itself contains JSON, so it is parsed a second time. The
                // same goes for update further down.
                const auto desc = nlohmann::json::parse(j["desc"].get<std::string>());
                EXPECT_EQ(desc["enUS"], "Back at noon");
                // The members that were not configured must be there as well.
                EXPECT_TRUE(desc.contains("zhCN") && desc.contains("zhTW") && desc.contains("reward"));
            } },
        { "app-update", update, 200,
            [&](const nlohmann::json& j) {
                EXPECT_EQ(j["retcode"], 0);
                EXPECT_EQ(j["updateURL"], self + "/app/morrow.apk");
                EXPECT_EQ(j["isFource"], 1);
                EXPECT_EQ(nlohmann::json::parse(j["update"].get<std::string>())["enUS"],
                    "A new version is available");
            } },
        { "garbage", garbage, 200, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the answer of the running server, so all cases share one server and one address.
        server->SetVersionConfig(c.version);
        const Fetched f = Post("mac=m&source=0&ver=1.0.0&resVer=1&osType=Linux");
        ASSERT_EQ(f.process.exitCode, 0) << f.process.err;
        EXPECT_EQ(f.status, c.status);
        // With exceptions turned off, parse marks the result as discarded for bad input, which the
        // garbage cases need in order to be checked and not to throw.
        const auto parsed = nlohmann::json::parse(f.body, nullptr, false);
        if (c.check) {
            ASSERT_FALSE(parsed.is_discarded()) << f.body;
            c.check(parsed);
        } else {
            EXPECT_TRUE(parsed.is_discarded() || !parsed.is_object()) << f.body;
        }
    }
}

TEST_F(DevServer, RecordsTheCheckVersionFormsDecoded)
{
    Start();
    // Holds a space written both as "%20" and as "+", an encoded "&" that must not split the
    // field, and an empty value that must still be recorded as an entry.
    Post("mac=a%20b&source=3&ver=1.0&resVer=0&osType=Android+13&channel=x%26y&media=");
    Post("mac=second");
    const auto forms = server->CheckVersionForms();
    // Both forms are kept, in the order they came, and the list is indexed below.
    ASSERT_EQ(forms.size(), 2u);
    const std::map<std::string, std::string> first { { "mac", "a b" }, { "source", "3" }, { "ver", "1.0" },
        { "resVer", "0" }, { "osType", "Android 13" }, { "channel", "x&y" }, { "media", "" } };
    EXPECT_EQ(forms[0], first);
    EXPECT_EQ(forms[1].at("mac"), "second");
}

TEST_F(DevServer, AnswersCheckVersionLateWhenADelayIsSet)
{
    config.version.delaySeconds = 0.5;
    Start();
    const Fetched f = Post("mac=m");
    EXPECT_EQ(f.status, 200);
    // A lower bound alone: the delay has to be held, and how much longer the process takes is left
    // open.
    EXPECT_GE(f.process.seconds, 0.5);
}

TEST_F(DevServer, RefusesToStartWithoutItsContentFolder)
{
    config.contentFolder = dir / "nowhere";
    // Made by hand, as the fixture's Start insists on success.
    Morrow::Tools::DevServer s(config);
    std::string error;
    EXPECT_EQ(s.Start(&error), StartResult::NoContentFolder);
    EXPECT_THAT(error, HasSubstr("nowhere"));
    EXPECT_FALSE(s.IsRunning());
}

TEST_F(DevServer, RefusesATakenPortAndASecondStart)
{
    Start();
    // Starting twice is refused with its own result and leaves the running server alone. The error
    // pointer may be omitted.
    EXPECT_EQ(server->Start(), StartResult::AlreadyStarted);
    DevServerConfig same = config;
    // The port the first server really listens on, which makes the clash certain.
    same.port = server->Port();
    Morrow::Tools::DevServer second(same);
    std::string error;
    EXPECT_EQ(second.Start(&error), StartResult::BindFailed);
    EXPECT_THAT(error, HasSubstr(std::to_string(server->Port())));
    EXPECT_EQ(Fetch("/sub/version.txt").body, "7") << "the first server is unharmed";
}

TEST_F(DevServer, CommandPrintsItsAddressServesAndStopsOnSigterm)
{
    // Port 0 lets the system pick a free port, so the address has to be learned from the line the
    // command prints.
    DevServerTests::Child child(
        { MORROW_DEVSERVER_EXE, "--port", "0", "--content", dir / "content", "--quiet" });
    // Also the signal that the server is ready; a request sent before this line could find nobody
    // listening.
    const std::string line = child.ReadLine(20);
    std::smatch match;
    // The whole line must match. The match refers to positions inside line, so that string has to
    // stay alive and unchanged while match is used.
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on (http://127\.0\.0\.1:[0-9]+))")))
        << line;
    const ProcessResult r = Curl({ match[1].str() + "/sub/version.txt" });
    EXPECT_EQ(r.out, "7");
    const ProcessResult post = Curl({ "--data", "mac=m", match[1].str() + "/server/checkVersion" });
    EXPECT_THAT(post.out, HasSubstr("\"retcode\":0"));
    child.Signal(SIGTERM);
    // Wait gives -1 for a program ended by a signal, so 0 shows that the command caught SIGTERM
    // and left in the regular way.
    EXPECT_EQ(child.Wait(20), 0);
}

TEST_F(DevServer, CommandRefusesUnknownOptions)
{
    const ProcessResult r = DevServerTests::Run({ MORROW_DEVSERVER_EXE, "--bogus" });
    // A bad command line ends the command with 2 and names the offending option on stderr.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("unknown option \"--bogus\""));
}

} // namespace

TEST_F(DevServer, StoresEveryIssueReportInTheReportFolderAndTellsOfEachOne)
{
    // The test does not create this folder; the server has to do it before it can store the first
    // report.
    config.reportFolder = dir / "reports";
    Start();
    std::vector<Morrow::Tools::ReceivedReport> told;
    // Guards told, which the listener fills while the server handles requests and the test reads
    // at the end.
    std::mutex lock;
    server->SetReportListener([&](const Morrow::Tools::ReceivedReport& r) {
        std::lock_guard guard(lock);
        told.push_back(r);
    });
    const std::string hash(40, 'A');
    // The summary has encoded characters and a second line. What the server reports is the first
    // line alone, decoded: "Boom <b> & more".
    const std::string report = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ReportedIssue>\n\t<Summary>Boom &lt;b&gt; &amp; more\nsecond"
                               "</Summary>\n\t<HashBlock>" + hash + "</HashBlock>\n</ReportedIssue>\n";
    dir.Write("upload.xml", report);
    // Curl's form syntax: the field is called file, "@" sends the contents of the named file, and
    // the rest sets the file name and type the server is told.
    const std::string part = "file=@" + (dir / "upload.xml") + ";filename=ReportedIssue.xml;type=application/octet-stream";
    // The same report is sent twice on purpose: the second must get a number of its own and not
    // replace the first.
    for (int i = 0; i < 2; ++i) {
        const Fetched f = Fetch("/submit/", { "-F", part });
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.body, "stored");
    }
    // The upload is the same but its field has another name. It is refused with 400 and must not
    // show up among the reports.
    const Fetched noFile = Fetch("/submit/", { "-F", "other=@" + (dir / "upload.xml") });
    EXPECT_EQ(noFile.status, 400);

    const auto reports = server->Reports();
    ASSERT_EQ(reports.size(), 2u);
    // The name is made of a running number, filled up to four digits and starting at 1, and the
    // hash taken from the report.
    EXPECT_EQ(reports[0].file, dir / ("reports/report-0001-" + hash + ".xml"));
    EXPECT_EQ(reports[1].file, dir / ("reports/report-0002-" + hash + ".xml"));
    EXPECT_EQ(reports[0].summary, "Boom <b> & more");
    EXPECT_EQ(reports[0].hash, hash);
    EXPECT_EQ(reports[0].bytes, int64_t(report.size()));
    EXPECT_EQ(dir.Read("reports/report-0002-" + hash + ".xml"), report) << "stored byte for byte";
    std::lock_guard guard(lock);
    // Two and not three: the refused upload must not reach the listener.
    EXPECT_EQ(told.size(), 2u);
}
