// Bodies streamed into files: replacing, resuming with a byte range, servers that ignore or
// refuse the range, error pages that must not touch the file, and file: addresses.
#include "LoopbackServers.h"
#include "platform/web/WebRequest.h"
#include "support/TempDir.h"

#include <filesystem>

using Platform::WebRequestDesc;
using Platform::WebResult;
using WebTests::Fetch;
using WebTests::Get;
using WebTests::HttpServer;
using WebTests::PatternBody;
using WebTests::Recorder;
using WebTests::ScriptedConnection;
using WebTests::ScriptedServer;

namespace {

// The arithmetic of the resume tests hangs on this length: 400 bytes on disk plus a remainder of
// 600 make 1000. The scripted replies below spell out 1000 and 600 as literals, so a new length
// here must be carried over there too.
const std::string PACKAGE = PatternBody(1000);

// The package route captures this, so an instance has to stay where it was built: after a copy or
// move the handler would still write to the old object.
struct PackageServer {
    HttpServer server;
    Recorder seen;
    PackageServer()
    {
        // The server answers ranges itself: 206 with the part asked for, 416 past the end.
        server.Routes().Get("/package.zip", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded before the reply is set, so a test can read what really went over the wire
            // once its request has finished.
            seen.Set("range", req.get_header_value("Range"));
            res.set_content(PACKAGE, "application/zip");
        });
        server.Routes().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "application/octet-stream");
        });
        server.Routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such package", "text/plain");
        });
        // Started last, when all routes are in place, so no request can arrive ahead of its
        // handler.
        server.Start();
    }
};

// Sets the output file and leaves rangeFrom and appendToFile at their defaults; the resume tests
// add those two on top.
WebRequestDesc Download(const std::string& url, const std::string& file)
{
    WebRequestDesc desc = Get(url);
    desc.outputFile = file;
    return desc;
}

} // namespace

TEST(WebRequest, BodyStreamsToTheFileReplacingWhatWasThere)
{
    PackageServer s;
    TestSupport::TempDir dir;
    // The empty body matters because no data ever arrives for it: the old content has to go even
    // when there is no first chunk to trigger the rewrite.
    const std::pair<const char*, std::string> cases[] = { { "/package.zip", PACKAGE }, { "/empty", "" } };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        // Written anew in each round, since the previous case has already replaced the content.
        dir.Write("out.bin", "stale content that must disappear");
        const auto request = Fetch(Download(s.server.Url(path), dir / "out.bin"));
        ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
        EXPECT_EQ(dir.Read("out.bin"), expected);
        EXPECT_EQ(request->Text(), ""); // the body went to the file, not to memory
        EXPECT_EQ(request->DownloadedBytes(), std::int64_t(expected.size()));
        EXPECT_FALSE(request->RangeHonoured());
    }
}

TEST(WebRequest, RangeResumesAPartialFile)
{
    PackageServer s;
    TestSupport::TempDir dir;
    // The real first 400 bytes, so the final comparison holds only if the appended part starts
    // exactly at byte 400.
    dir.Write("package.zip", PACKAGE.substr(0, 400));
    WebRequestDesc desc = Download(s.server.Url("/package.zip"), dir / "package.zip");
    // The two settings do separate jobs: rangeFrom asks the server for the rest, appendToFile
    // keeps what is on disk. The offset has to equal the file's present size, or the joined file
    // gets a gap or an overlap.
    desc.rangeFrom = 400;
    desc.appendToFile = true;
    const auto request = Fetch(desc);
    ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
    EXPECT_EQ(s.seen.Get("range"), "bytes=400-");
    EXPECT_EQ(request->StatusCode(), 206);
    EXPECT_TRUE(request->RangeHonoured());
    // All three counts cover this transfer alone, 1000 - 400 = 600, and not the finished file.
    EXPECT_EQ(request->ContentLength(), 600);
    EXPECT_EQ(request->TotalBytes(), 600);
    EXPECT_EQ(request->DownloadedBytes(), 600);
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE);
}

TEST(WebRequest, ServerIgnoringTheRangeGetsTheFileRewrittenFromZero)
{
    // A scripted reply is needed here because the routed server would honour the range by itself.
    ScriptedServer server(
        [](ScriptedConnection& c) { c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + PACKAGE); });
    TestSupport::TempDir dir;
    dir.Write("package.zip", std::string(400, 'x')); // not the package's bytes: appending would show
    WebRequestDesc desc = Download(server.Url("/package.zip"), dir / "package.zip");
    desc.rangeFrom = 400;
    desc.appendToFile = true;
    const auto request = Fetch(desc);
    ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
    // One request only: the full body already arriving with the 200 has to be used, not asked for
    // a second time. The check also guards the index below.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_THAT(server.Requests()[0], testing::HasSubstr("\r\nRange: bytes=400-"));
    EXPECT_EQ(request->StatusCode(), 200);
    EXPECT_FALSE(request->RangeHonoured());
    // A blind append would leave 400 + 1000 = 1400 bytes beginning with x.
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE);
}

TEST(WebRequest, PartialContentForAnotherRangeIsABadResponse)
{
    ScriptedServer server([](ScriptedConnection& c) {
        // Bytes 0-599 are 600 bytes, just as many as the wanted 400-999. The length therefore
        // looks right, and only the start in Content-Range gives the mismatch away; appending
        // would yield 1000 bytes with the wrong content.
        c.Send(
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-599/1000\r\nContent-Length: 600\r\n\r\n"
            + PACKAGE.substr(0, 600));
    });
    TestSupport::TempDir dir;
    dir.Write("package.zip", PACKAGE.substr(0, 400));
    WebRequestDesc desc = Download(server.Url("/package.zip"), dir / "package.zip");
    desc.rangeFrom = 400;
    desc.appendToFile = true;
    const auto request = Fetch(desc);
    EXPECT_EQ(request->Result(), WebResult::BadResponse) << request->Error();
    EXPECT_THAT(request->Error(), testing::HasSubstr("400"));
    // The partial file survives unchanged, so a later attempt can still resume from it.
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE.substr(0, 400));
}

TEST(WebRequest, UnsatisfiableRangeIs416AndLeavesTheFileAlone)
{
    PackageServer s;
    TestSupport::TempDir dir;
    dir.Write("package.zip", PACKAGE);
    // An offset past 4 GiB also shows that the range goes out as a 64-bit number.
    WebRequestDesc desc = Download(s.server.Url("/package.zip"), dir / "package.zip");
    // Cut to 32 bits this would become 5000000000 - 4294967296 = 705032704, and the recorded
    // header would show that number.
    desc.rangeFrom = 5'000'000'000;
    desc.appendToFile = true;
    const auto request = Fetch(desc);
    EXPECT_EQ(request->Result(), WebResult::HttpError) << request->Error();
    EXPECT_EQ(request->StatusCode(), 416);
    EXPECT_EQ(s.seen.Get("range"), "bytes=5000000000-");
    EXPECT_FALSE(request->RangeHonoured());
    // The body of a 416 is an error reply, so it must not be appended although appendToFile is
    // set.
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE);
}

TEST(WebRequest, ErrorStatusNeverCreatesTheFile)
{
    PackageServer s;
    TestSupport::TempDir dir;
    const auto request = Fetch(Download(s.server.Url("/missing"), dir / "never.bin"));
    EXPECT_EQ(request->Result(), WebResult::HttpError);
    EXPECT_EQ(request->StatusCode(), 404);
    EXPECT_EQ(request->Text(), "no such package"); // the error page stays readable
    // The file may be opened only once the status is known to be good; opening it when the request
    // is sent would leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "never.bin"));
}

TEST(WebRequest, FileThatCannotBeWrittenIsAWriteError)
{
    PackageServer s;
    TestSupport::TempDir dir;
    // The folder is missing and is not created on demand. The server itself answers properly, so
    // the failure has to be reported as a local one.
    const auto request = Fetch(Download(s.server.Url("/package.zip"), dir / "no-such-folder/out.bin"));
    EXPECT_EQ(request->Result(), WebResult::WriteError) << request->Error();
    EXPECT_THAT(request->Error(), testing::HasSubstr("no-such-folder/out.bin"));
}

TEST(WebRequest, FileAddressesReadLocalFiles)
{
    TestSupport::TempDir dir;
    dir.Write("local.txt", "local content");
    const std::string url = "file://" + (dir / "local.txt");

    const auto whole = Fetch(Get(url));
    EXPECT_EQ(whole->Result(), WebResult::Ok) << whole->Error();
    // No HTTP exchange takes place, so there is no status to report and callers have to judge by
    // Result() alone.
    EXPECT_EQ(whole->StatusCode(), 0);
    EXPECT_EQ(whole->Text(), "local content");

    WebRequestDesc ranged = Get(url);
    // Offset 6 skips "local " (five letters and a space) and leaves "content".
    ranged.rangeFrom = 6;
    const auto tail = Fetch(ranged);
    EXPECT_EQ(tail->Result(), WebResult::Ok) << tail->Error();
    EXPECT_EQ(tail->Text(), "content");
    EXPECT_TRUE(tail->RangeHonoured());

    const auto missing = Fetch(Get("file://" + (dir / "absent.txt")));
    EXPECT_EQ(missing->Result(), WebResult::FileError) << missing->Error();
    EXPECT_FALSE(missing->Error().empty());
}
