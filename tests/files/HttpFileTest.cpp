// HttpFile and HttpRequest against real servers on loopback: the development server and nginx
// serving the same folder run the same cases; servers that misbehave on purpose (a capturing
// socket, a self-signed HTTPS server) cover the rest.
#include "ContentServers.h"
#include "LoopbackServers.h"

#include "framework/files/HttpFile.h"
#include "framework/files/HttpRequest.h"
#include "platform/web/WebService.h"
#include "support/SelfSignedCertificate.h"
#include "support/TempDir.h"

#include <filesystem>
#include <unistd.h>

using Basalt::HttpFile;
using Basalt::HttpRequest;
using FilesTests::Pattern;
using FilesTests::ReadFile;
using FilesTests::WaitUntil;
using FilesTests::WriteFile;

namespace {

// 307217 bytes. The size is odd, so a transfer in blocks of any even size ends on a short one.
constexpr size_t BODY_SIZE = 300 * 1024 + 17;

// One kind of server over the content folder, with the addresses each case needs.
struct Server {
    std::string name;
    std::string base;    // the files as they are
    std::string noRange; // the same files, ranges ignored
    std::string slow;    // the same files, slowly
};

// The parameter names the server kind. SetUp starts it and fills s, and the cases build their URLs
// from s, so one case body runs against both kinds. A case that needs something only one kind
// offers tests the server or nginx pointer, which stays null for the other kind.
class HttpFileServers : public testing::TestWithParam<std::string> {
protected:
    // GTEST_SKIP and a failed ASSERT leave SetUp early with s still empty. gtest then does not run
    // the test body, so no case works with empty addresses.
    void SetUp() override
    {
        WriteFile(content / "file.bin", body);
        WriteFile(content / "empty.bin", "");
        // 4 MiB from the pattern with seed 7. The cases compare against a second Pattern call with
        // the same two arguments, so both have to change together.
        WriteFile(content / "big.bin", Pattern(4 << 20, 7));
        if (GetParam() == "devserver") {
            Morrow::Tools::DevServerConfig config;
            config.contentFolder = content.Str();
            server = FilesTests::StartDevServer(config);
            // The copy keeps the content folder. Its rule list is cleared first so that the one
            // rule for "*" is the only one in force.
            Morrow::Tools::DevServerConfig ignoring = config;
            ignoring.files.clear();
            Morrow::Tools::FileRule all;
            all.path = "*";
            all.ignoreRange = true;
            ignoring.files.push_back(all);
            ignoringServer = FilesTests::StartDevServer(ignoring);
            Morrow::Tools::DevServerConfig slowConfig = config;
            slowConfig.files.clear();
            // At 256 KiB per second the 4 MiB of big.bin take about 16 seconds, long enough for a
            // case to cancel or destroy a transfer that is still running.
            slowConfig.bytesPerSecond = 256 * 1024;
            slowServer = FilesTests::StartDevServer(slowConfig);
            // Here each variant is a server of its own with its own address, while one nginx
            // instance offers the same variants under path prefixes.
            s = { "devserver", server->Url(), ignoringServer->Url(), slowServer->Url() };
        } else {
            if (!FilesTests::Nginx::Available())
                GTEST_SKIP() << "nginx is not installed";
            nginx = std::make_unique<FilesTests::Nginx>(content.Str(), work.Str());
            ASSERT_TRUE(nginx->Started()) << nginx->Problem();
            s = { "nginx", nginx->Url(), nginx->Url() + "/norange", nginx->Url() + "/slow" };
        }
    }

    // Runs a transfer to its end.
    static void Finish(const HttpFile& file)
    {
        // Polls until the transfer no longer waits, whether it succeeded, failed or was cancelled;
        // the caller checks which. A fatal assertion leaves only this function, so a case goes on
        // with its own checks after a timeout.
        ASSERT_TRUE(WaitUntil([&] { return !file.keepWaiting(); })) << "transfer of " << file.url() << " never finished";
    }

    const std::string body = Pattern(BODY_SIZE);
    // Members are destroyed in reverse order, so the servers declared below go before the folders
    // they serve from.
    TestSupport::TempDir content, work, out;
    std::unique_ptr<Morrow::Tools::DevServer> server, ignoringServer, slowServer;
    std::unique_ptr<FilesTests::Nginx> nginx;
    Server s;
};

TEST_P(HttpFileServers, WholeFileArrivesWithItsLengthAndProgressOne)
{
    // The last argument chooses between a fresh transfer (false) and one that continues the file
    // already at the path (true).
    HttpFile file(s.base + "/big.bin", out / "big.bin", false);
    Finish(file);
    EXPECT_EQ(file.error(), std::nullopt);
    EXPECT_TRUE(file.isDone());
    // contentLength is what this one response carries and size is the whole file. They agree here
    // because nothing was held beforehand; the resume case below shows them apart.
    EXPECT_EQ(file.contentLength(), 4 << 20);
    EXPECT_EQ(file.size(), 4 << 20);
    EXPECT_EQ(file.bytesReceived(), 4 << 20);
    EXPECT_EQ(ReadFile(out / "big.bin"), Pattern(4 << 20, 7));
}

TEST_P(HttpFileServers, ResumeAppendsTheRangeAndCountsAgainstHeldPlusNew)
{
    const std::string name = "file.bin";
    const std::string whole = body;
    // With 1000 of 307217 bytes held, the response should carry 306217 while size stays 307217.
    // Progress reaches 1 only if the held bytes are counted in.
    WriteFile(out / "part", whole.substr(0, 1000));
    HttpFile file(s.base + "/" + name, out / "part", true);
    Finish(file);
    ASSERT_EQ(file.error(), std::nullopt);
    EXPECT_EQ(file.contentLength(), int64_t(whole.size()) - 1000) << "only the bytes from 1000 on were sent";
    EXPECT_EQ(file.size(), int64_t(whole.size()));
    EXPECT_FLOAT_EQ(file.progress(), 1.0f);
    EXPECT_EQ(ReadFile(out / "part"), whole);
    // Only the development server records its exchanges. For nginx the shorter contentLength and
    // the correct joined file have to prove that a range was sent.
    if (server) {
        const auto exchanges = server->Exchanges();
        ASSERT_FALSE(exchanges.empty());
        EXPECT_EQ(exchanges.back().range, "bytes=1000-");
        EXPECT_EQ(exchanges.back().status, 206);
    }
}

TEST_P(HttpFileServers, ServerIgnoringTheRangeRewritesTheFileFromZero)
{
    WriteFile(out / "part", std::string(1000, 'x')); // not even the right bytes: all must go
    HttpFile file(s.noRange + "/file.bin", out / "part", true);
    Finish(file);
    ASSERT_EQ(file.error(), std::nullopt);
    // The count has to fall back to zero along with the file: 307217, not 308217 with the 1000
    // discarded bytes still in it.
    EXPECT_EQ(file.bytesReceived(), int64_t(body.size()));
    EXPECT_EQ(file.size(), int64_t(body.size()));
    EXPECT_TRUE(file.isDone());
    EXPECT_EQ(ReadFile(out / "part"), body) << "the whole body landed after the partial content";
}

TEST_P(HttpFileServers, ErrorStatusesLeaveTheFileUntouched)
{
    std::vector<std::pair<std::string, std::string>> cases { { s.base + "/missing.bin", "404" } };
    // The /error prefix belongs to the nginx setup, so the status 500 case runs only there.
    if (nginx)
        cases.emplace_back(s.base + "/error/file.bin", "500");
    // Both modes matter. A fresh transfer would normally replace the file, so it must not empty it
    // before the status is known, and a resumed one must not append the error page.
    for (const bool resume : { false, true }) {
        for (const auto& [url, status] : cases) {
            SCOPED_TRACE(url + (resume ? " resumed" : " fresh"));
            // Written anew for each pass, so damage done by one pass cannot show up as a failure
            // of the next.
            WriteFile(out / "held", "held bytes");
            HttpFile file(url, out / "held", resume);
            Finish(file);
            ASSERT_TRUE(file.error().has_value());
            EXPECT_THAT(*file.error(), testing::HasSubstr(status));
            EXPECT_FALSE(file.isDone());
            EXPECT_EQ(ReadFile(out / "held"), "held bytes");
        }
    }
}

TEST_P(HttpFileServers, EmptyFileIsDone)
{
    // The five old bytes have to go even though no body byte ever arrives to overwrite them.
    WriteFile(out / "empty.bin", "stale");
    HttpFile file(s.base + "/empty.bin", out / "empty.bin", false);
    Finish(file);
    EXPECT_EQ(file.error(), std::nullopt);
    EXPECT_EQ(file.contentLength(), 0);
    // Zero of zero bytes has to count as complete; a plain division would give NaN here.
    EXPECT_FLOAT_EQ(file.progress(), 1.0f);
    EXPECT_TRUE(file.isDone());
    EXPECT_EQ(std::filesystem::file_size(out / "empty.bin"), 0u);
}

TEST_P(HttpFileServers, CancelStopsSoonWithoutAnError)
{
    HttpFile file(s.slow + "/big.bin", out / "big.bin", false);
    // Waiting for the first byte makes sure that Cancel meets a running body and not a connection
    // that is still being set up.
    ASSERT_TRUE(WaitUntil([&] { return file.bytesReceived() > 0; }));
    file.Cancel();
    // Cancel only asks for the stop. The counter and the file are compared after the transfer has
    // ended, when neither moves any more.
    Finish(file);
    EXPECT_TRUE(file.cancelled());
    EXPECT_EQ(file.error(), std::nullopt);
    EXPECT_FALSE(file.isDone());
    const int64_t kept = file.bytesReceived();
    EXPECT_LT(kept, 4 << 20);
    EXPECT_EQ(int64_t(std::filesystem::file_size(out / "big.bin")), kept) << "every counted byte is in the file";
    // The length alone would not show a block written twice or out of order, so the kept bytes are
    // compared with the same-sized start of the pattern.
    EXPECT_EQ(ReadFile(out / "big.bin"), Pattern(4 << 20, 7).substr(0, size_t(kept)));
}

TEST_P(HttpFileServers, DestroyedMidTransferLeavesTheTransferThreadNothingFreed)
{
    // Each round writes its own file, big0 to big2, so a transfer still winding down never shares
    // one with the next round.
    for (int i = 0; i < 3; ++i) {
        auto file = std::make_unique<HttpFile>(s.slow + "/big.bin", out / ("big" + std::to_string(i)), false);
        ASSERT_TRUE(WaitUntil([&] { return file->bytesReceived() > 0; }));
        file.reset();
    }
    // The count covers the transfers of the web service as a whole, not one object, so it reaches
    // 0 only when those of all three destroyed objects have ended. It is polled because that end
    // may come after the destructor.
    EXPECT_TRUE(WaitUntil([] { return Platform::WebService::ActiveCount() == 0; }));
}

// The empty first argument leaves out the instantiation prefix, and the name function uses the
// parameter itself as the suffix, as in HttpFileServers.EmptyFileIsDone/nginx. gtest accepts only
// letters, digits and underscores in such a suffix.
INSTANTIATE_TEST_SUITE_P(, HttpFileServers, testing::Values("devserver", "nginx"),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(HttpFile, CutBodyIsAnErrorAndTheResumeCompletesByteExactOnEitherServer)
{
    // The development server cuts the first request of the file after 5000 bytes; nginx cannot
    // cut, so it finishes a second copy of the cut file.
    TestSupport::TempDir content, work, out;
    const std::string body = Pattern(BODY_SIZE);
    WriteFile(content / "file.bin", body);
    Morrow::Tools::DevServerConfig config;
    config.contentFolder = content.Str();
    Morrow::Tools::FileRule cut;
    cut.path = "file.bin";
    cut.cutAfter = 5000;
    // Only the first request is cut, so the resume against the same address can run to the end.
    cut.cutRequests = 1;
    config.files.push_back(cut);
    auto server = FilesTests::StartDevServer(config);

    HttpFile first(server->Url() + "/file.bin", out / "file.bin", false);
    ASSERT_TRUE(WaitUntil([&] { return !first.keepWaiting(); }));
    ASSERT_TRUE(first.error().has_value());
    // The error names both counts, here 5000 of 307217, so a cut body can be told from other
    // failures.
    EXPECT_THAT(*first.error(), testing::HasSubstr("5000 of " + std::to_string(body.size()) + " bytes"));
    EXPECT_FALSE(first.isDone());
    const std::string cutFile = ReadFile(out / "file.bin");
    EXPECT_EQ(cutFile, body.substr(0, 5000)) << "the partial file is kept for the resume";
    // The copy has to be taken now, because the second transfer completes file.bin in place and
    // leaves no partial file for nginx to finish.
    WriteFile(out / "copy.bin", cutFile);

    HttpFile second(server->Url() + "/file.bin", out / "file.bin", true);
    ASSERT_TRUE(WaitUntil([&] { return !second.keepWaiting(); }));
    ASSERT_EQ(second.error(), std::nullopt);
    EXPECT_EQ(ReadFile(out / "file.bin"), body);

    // The skip stands after the development server's half, so that half is checked on machines
    // without nginx too.
    if (!FilesTests::Nginx::Available())
        GTEST_SKIP() << "nginx is not installed";
    FilesTests::Nginx nginx(content.Str(), work.Str());
    ASSERT_TRUE(nginx.Started()) << nginx.Problem();
    // The partial file came from one server and its rest comes from the other. Both serve the same
    // content folder, so the joined file must match byte for byte, with 302217 bytes still to
    // send.
    HttpFile third(nginx.Url() + "/file.bin", out / "copy.bin", true);
    ASSERT_TRUE(WaitUntil([&] { return !third.keepWaiting(); }));
    ASSERT_EQ(third.error(), std::nullopt);
    EXPECT_EQ(third.contentLength(), int64_t(body.size()) - 5000);
    EXPECT_EQ(ReadFile(out / "copy.bin"), body);
}

TEST(HttpFile, SelfSignedHttpsServerIsRefused)
{
    TestSupport::TempDir dir;
    // The certificate vouches for itself and no known authority signed it, so the client has to
    // stop at the TLS handshake.
    const TestSupport::TestCertificate cert = TestSupport::MakeSelfSignedCertificate(dir.Str());
    WebTests::HttpServer server(cert.certFile, cert.keyFile);
    server.Routes().Get("/file.bin", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    server.Start();
    HttpFile file(server.Url("/file.bin"), dir / "file.bin", false);
    ASSERT_TRUE(WaitUntil([&] { return !file.keepWaiting(); }));
    ASSERT_TRUE(file.error().has_value());
    EXPECT_THAT(*file.error(), testing::HasSubstr("certificate"));
    // The refusal comes before any response, so not even an empty file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "file.bin"));
}

TEST(HttpFile, ResumeOfAFileAbove4GiBAsksForTheWholeOffset)
{
    TestSupport::TempDir dir;
    const std::string path = dir / "huge.part";
    // The cast comes before the shift because 5 << 30 does not fit in a 32-bit int. An offset cut
    // to 32 bits would be 5368709120 - 4294967296 = 1073741824, and the range check below would
    // catch it.
    const int64_t held = int64_t(5) << 30; // 5 GiB, sparse: nothing is written
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), held), 0);
    WebTests::ScriptedServer server([](WebTests::ScriptedConnection& c) {
        // The answer only has to end the transfer; what the case is about is the request that the
        // server captured.
        c.Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5368709120\r\nContent-Length: 0\r\n\r\n");
    });
    HttpFile file(server.Url("/huge.bin"), path, true);
    ASSERT_TRUE(WaitUntil([&] { return !file.keepWaiting(); }));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0], testing::HasSubstr("Range: bytes=5368709120-\r\n"));
    EXPECT_THAT(requests[0], testing::HasSubstr("\r\nConnection: close")) << "keep-alive is off";
    // Held bytes count as received from the start, although this server sent no body at all.
    EXPECT_EQ(file.bytesReceived(), held);
    ASSERT_TRUE(file.error().has_value()) << "416 is no answer to a resume";
    EXPECT_THAT(*file.error(), testing::HasSubstr("416"));
    EXPECT_EQ(int64_t(std::filesystem::file_size(path)), held);
}

TEST(HttpFile, WrongRangeOrNoLengthIsRefusedAndTheFileStays)
{
    struct Row {
        const char* what;
        std::string head;
        const char* error;
    };
    // The held file has 4 bytes, so a correct partial answer would begin at byte 4. Without a
    // length a body that broke off looks the same as a complete one. A redirect is reported as an
    // error with its status and is not followed.
    const std::vector<Row> rows {
        { "206 from another offset", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 10\r\n\r\n0123456789", "bytes from 0" },
        { "206 without Content-Range", "HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n0123456789", "no valid Content-Range" },
        { "no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n0123456789", "no content length" },
        { "a redirect", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", "302" },
    };
    TestSupport::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One server per row. The handler refers to the row, which outlives the server because the
        // server is destroyed at the end of each pass.
        WebTests::ScriptedServer server([&row](WebTests::ScriptedConnection& c) { c.Send(row.head); });
        WriteFile(dir / "part", "held");
        HttpFile file(server.Url("/f"), dir / "part", true);
        ASSERT_TRUE(WaitUntil([&] { return !file.keepWaiting(); }));
        ASSERT_TRUE(file.error().has_value());
        EXPECT_THAT(*file.error(), testing::HasSubstr(row.error));
        EXPECT_EQ(ReadFile(dir / "part"), "held");
    }
}

TEST(HttpRequest, LearnsTheLengthOfAHugeFileWithoutItsBody)
{
    // Set on the server's side and read by the test, hence atomic. It is declared before the
    // server so that it still exists while the handler may run.
    std::atomic<bool> bodyRefused { false };
    WebTests::ScriptedServer server([&bodyRefused](WebTests::ScriptedConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\nContent-Type: application/octet-stream\r\n\r\n");
        c.Send(std::string(100, 'x'));
        // A client that went on reading would keep this connection for 1 GiB; ours hangs up.
        for (int i = 0; i < 2000 && !bodyRefused; ++i) {
            // Send fails once the client has closed the connection. If that never happens, the
            // loop ends after 2000 blocks of 64 KiB, 125 MiB in all, so the handler cannot run for
            // ever.
            if (!c.Send(std::string(65536, 'x')))
                bodyRefused = true;
            else if (!c.Pause(0.01))
                return;
        }
    });
    auto request = std::make_shared<HttpRequest>(server.Url("/app.apk"));
    ASSERT_TRUE(WaitUntil([&] { return !request->keepWaiting(); }));
    EXPECT_EQ(request->error(), std::nullopt);
    EXPECT_EQ(request->contentLength(), int64_t(1) << 30);
    ASSERT_TRUE(request->response().has_value());
    EXPECT_EQ(request->response()->status, 200);
    // The request is already finished here. The server notices the hang-up only on a later send,
    // so the flag is awaited and not read once.
    EXPECT_TRUE(WaitUntil([&] { return bodyRefused.load(); }, 10)) << "the connection stayed open for the body";
}

TEST(HttpRequest, FailuresGiveAnErrorAndNoLength)
{
    WebTests::ScriptedServer notFound([](WebTests::ScriptedConnection& c) {
        c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
    });
    // "onnect" leaves out the first letter so that the check holds for both "Connect" and
    // "connect" in the error text.
    const std::vector<std::pair<std::string, std::string>> cases {
        { notFound.Url("/app.apk"), "404" },
        { "http://127.0.0.1:" + std::to_string(FilesTests::ClosedPort()) + "/app.apk", "onnect" },
    };
    for (const auto& [url, error] : cases) {
        SCOPED_TRACE(url);
        HttpRequest request(url);
        ASSERT_TRUE(WaitUntil([&] { return !request.keepWaiting(); }));
        ASSERT_TRUE(request.error().has_value());
        EXPECT_THAT(*request.error(), testing::HasSubstr(error));
        // The 404 answer does carry a Content-Length of 9, but that is the size of the error page.
        // It must not pass for the size of the file, so the length stays 0 and no response is
        // given.
        EXPECT_EQ(request.contentLength(), 0);
        EXPECT_FALSE(request.response().has_value());
    }
}

} // namespace
