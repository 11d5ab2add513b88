// Bodies streamed into files: replacing, resuming with a byte range, servers that ignore or
// refuse the range, error pages that must not touch the file, bounds on what a body may write,
// and file: addresses (only when asked for).
#include "LoopbackServers.h"
#include "platform/web/WebRequest.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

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

// Because the bytes count up from 0 to 255 and start over, a piece put in the wrong place is
// noticeable: the byte at offset 400 is 400 - 256 = 144, while the one at offset 0 is 0.
const std::string PACKAGE = PatternBody(1000);

// Bundles the routes with a note of the last Range header received. The handler captures this, so
// the object has to stay where it was built.
struct PackageServer {
    HttpServer server;
    Recorder seen;
    PackageServer()
    {
        // The server answers ranges itself: 206 with the part asked for, 416 past the end.
        server.Routes().Get("/package.zip", [this](const httplib::Request& req, httplib::Response& res) {
            // A request without a Range header is noted as an empty string.
            seen.Set("range", req.get_header_value("Range"));
            // The handler always hands over the whole package; the library cuts out the requested
            // part and sets the status.
            res.set_content(PACKAGE, "application/zip");
        });
        server.Routes().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "application/octet-stream");
        });
        server.Routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such package", "text/plain");
        });
        server.Start();
    }
};

// Sets only the address and the file. Without rangeFrom and appendToFile, a successful body
// replaces whatever the file held.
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
    // The empty body matters as much as the full one: no byte is ever written for it, and still
    // the old content has to go.
    const std::pair<const char*, std::string> cases[] = { { "/package.zip", PACKAGE }, { "/empty", "" } };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        // Written anew for each path, so the second round does not just find the first round's
        // result.
        dir.Write("out.bin", "stale content that must disappear");
        const auto request = Fetch(Download(s.server.Url(path), dir / "out.bin"));
        ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
        EXPECT_EQ(dir.Read("out.bin"), expected);
        EXPECT_EQ(request->Text(), ""); // the body went to the file, not to memory
        EXPECT_EQ(request->DownloadedBytes(), std::int64_t(expected.size()));
        EXPECT_FALSE(request->RangeHonoured());
    }
}

// The ordinary resume: 400 bytes are on disk, the request asks for the rest, and the server's 600
// bytes complete the package.
TEST(WebRequest, RangeResumesAPartialFile)
{
    PackageServer s;
    TestSupport::TempDir dir;
    dir.Write("package.zip", PACKAGE.substr(0, 400));
    WebRequestDesc desc = Download(s.server.Url("/package.zip"), dir / "package.zip");
    // The offset equals the size of the file on disk. The two settings belong together: rangeFrom
    // shapes the request, appendToFile keeps the bytes already there.
    desc.rangeFrom = 400;
    desc.appendToFile = true;
    const auto request = Fetch(desc);
    ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
    EXPECT_EQ(s.seen.Get("range"), "bytes=400-");
    EXPECT_EQ(request->StatusCode(), 206);
    EXPECT_TRUE(request->RangeHonoured());
    // All three counts speak of this answer, the 600 bytes after offset 400, and not of the
    // package's full 1000.
    EXPECT_EQ(request->ContentLength(), 600);
    EXPECT_EQ(request->TotalBytes(), 600);
    EXPECT_EQ(request->DownloadedBytes(), 600);
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE);
}

// A plain 200 in reply to a range request carries the body from its first byte, so it must not be
// added to the partial file.
TEST(WebRequest, ServerIgnoringTheRangeGetsTheFileRewrittenFromZero)
{
    ScriptedServer server(
        [](ScriptedConnection& c) { c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + PACKAGE); });
    TestSupport::TempDir dir;
    dir.Write("package.zip", std::string(400, 'x')); // not the package's bytes: appending would show
    WebRequestDesc desc = Download(server.Url("/package.zip"), dir / "package.zip");
    desc.rangeFrom = 400;
    desc.appendToFile = true;
    const auto request = Fetch(desc);
    ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
    // The answer is used as it came: there is no second request without the range.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_THAT(server.Requests()[0], testing::HasSubstr("\r\nRange: bytes=400-"));
    EXPECT_EQ(request->StatusCode(), 200);
    EXPECT_FALSE(request->RangeHonoured());
    // Appending would have left 1400 bytes beginning with 400 times 'x'.
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE);
}

// The answer is a 206 but starts at 0 instead of 400. Appended, its 600 bytes would give a file of
// the right size, 400 + 600 = 1000, with the wrong content, so checking the size alone would not
// reveal it.
TEST(WebRequest, PartialContentForAnotherRangeIsABadResponse)
{
    ScriptedServer server([](ScriptedConnection& c) {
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
    // The error names the offset that was asked for.
    EXPECT_THAT(request->Error(), testing::HasSubstr("400"));
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE.substr(0, 400));
}

// A resume beyond the end of the package. The 416 comes with an error page, which must not be
// appended to a file that is already complete.
TEST(WebRequest, UnsatisfiableRangeIs416AndLeavesTheFileAlone)
{
    PackageServer s;
    TestSupport::TempDir dir;
    dir.Write("package.zip", PACKAGE);
    // An offset past 4 GiB also shows that the range goes out as a 64-bit number.
    WebRequestDesc desc = Download(s.server.Url("/package.zip"), dir / "package.zip");
    // Cut to 32 bits, this offset would become 5000000000 - 4294967296 = 705032704, and the header
    // noted by the server would show it.
    desc.rangeFrom = 5'000'000'000;
    desc.appendToFile = true;
    const auto request = Fetch(desc);
    EXPECT_EQ(request->Result(), WebResult::HttpError) << request->Error();
    EXPECT_EQ(request->StatusCode(), 416);
    EXPECT_EQ(s.seen.Get("range"), "bytes=5000000000-");
    EXPECT_FALSE(request->RangeHonoured());
    EXPECT_EQ(dir.Read("package.zip"), PACKAGE);
}

TEST(WebRequest, ErrorStatusNeverCreatesTheFile)
{
    PackageServer s;
    TestSupport::TempDir dir;
    // The folder is fresh, so a file of this name could only come from this request.
    const auto request = Fetch(Download(s.server.Url("/missing"), dir / "never.bin"));
    EXPECT_EQ(request->Result(), WebResult::HttpError);
    EXPECT_EQ(request->StatusCode(), 404);
    EXPECT_EQ(request->Text(), "no such package"); // the error page stays readable
    EXPECT_FALSE(std::filesystem::exists(dir / "never.bin"));
}

TEST(WebRequest, FileThatCannotBeWrittenIsAWriteError)
{
    PackageServer s;
    TestSupport::TempDir dir;
    // The missing folder is not created on the way; the download fails instead.
    const auto request = Fetch(Download(s.server.Url("/package.zip"), dir / "no-such-folder/out.bin"));
    EXPECT_EQ(request->Result(), WebResult::WriteError) << request->Error();
    // The error names the path, so a caller can tell which file could not be written.
    EXPECT_THAT(request->Error(), testing::HasSubstr("no-such-folder/out.bin"));
}

TEST(WebRequest, FileAddressesReadLocalFilesOnlyWhenAllowed)
{
    TestSupport::TempDir dir;
    dir.Write("local.txt", "local content");
    const std::string url = "file://" + (dir / "local.txt");
    // Takes the description by value and returns the changed copy, so it can wrap Get in a single
    // expression.
    const auto allowed = [](WebRequestDesc desc) {
        desc.allowFileAddress = true;
        return desc;
    };

    // An address that came from outside must never read the disk: refused before anything runs,
    // also when it only reads "FILE:", and for other schemes whatever the flag says.
    for (const std::string& refused : { url, "FILE://" + (dir / "local.txt"), std::string("ftp://127.0.0.1/x"),
             std::string("gopher://127.0.0.1/x"), std::string("/dev/zero") }) {
        SCOPED_TRACE(refused);
        // The output file exists beforehand, so a refusal that had already opened it for writing
        // would show as lost content.
        dir.Write("out.bin", "kept");
        const auto request = Fetch(Download(refused, dir / "out.bin"));
        EXPECT_EQ(request->Result(), WebResult::SecurityError) << request->Error();
        // The message quotes the address just as it was given, including its upper-case scheme.
        EXPECT_THAT(request->Error(), testing::HasSubstr(refused));
        EXPECT_EQ(dir.Read("out.bin"), "kept");
    }
    // The flag opens file addresses only; it does not widen the set of schemes in general.
    const auto ftp = Fetch(allowed(Get("ftp://127.0.0.1/x")));
    EXPECT_EQ(ftp->Result(), WebResult::SecurityError) << ftp->Error();

    const auto whole = Fetch(allowed(Get(url)));
    EXPECT_EQ(whole->Result(), WebResult::Ok) << whole->Error();
    // No HTTP exchange takes place for a file, so the status stays 0 even on success. Callers have
    // to judge by Result().
    EXPECT_EQ(whole->StatusCode(), 0);
    EXPECT_EQ(whole->Text(), "local content");

    WebRequestDesc ranged = allowed(Get(url));
    // Skips the six characters of "local ", which leaves "content".
    ranged.rangeFrom = 6;
    const auto tail = Fetch(ranged);
    EXPECT_EQ(tail->Result(), WebResult::Ok) << tail->Error();
    EXPECT_EQ(tail->Text(), "content");
    EXPECT_TRUE(tail->RangeHonoured());

    // A file that is absent has a result of its own, FileError, so it cannot be confused with a
    // server's 404.
    const auto missing = Fetch(allowed(Get("file://" + (dir / "absent.txt"))));
    EXPECT_EQ(missing->Result(), WebResult::FileError) << missing->Error();
    EXPECT_FALSE(missing->Error().empty());
}

// The Location header is chosen by the server, so following it to a file address would let any
// server pick which local file gets read.
TEST(WebRequest, RedirectToAFileAddressIsNeverFollowed)
{
    TestSupport::TempDir dir;
    dir.Write("secret.txt", "local secret");
    HttpServer server;
    const std::string target = "file://" + (dir / "secret.txt");
    server.Routes().Get("/moved", [&target](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", target);
    });
    server.Start();
    WebRequestDesc desc = Get(server.Url("/moved"));
    // Leaves plenty of hops, so a low limit cannot be the reason why the redirect is not followed.
    desc.maxRedirects = 5;
    desc.allowFileAddress = true; // allowed for the first address, still never for a redirect
    const auto request = Fetch(desc);
    // The exact failure is left open. What counts is that the request does not succeed and that
    // the file's content does not turn up in its text.
    EXPECT_NE(request->Result(), WebResult::Ok);
    EXPECT_THAT(request->Text(), testing::Not(testing::HasSubstr("local secret")));
}

// The cap has to be enforced on the bytes as they come, since the first kind of answer announces
// no length at all. What was written up to the cap stays in the file.
TEST(WebRequest, MaxFileBytesEndsABodyThatRunsPastItKeepingWhatFits)
{
    // Without a length (closed-delimited) and with one: the cap holds either way.
    const std::string head[] = { "HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" };
    for (const std::string& h : head) {
        SCOPED_TRACE(h);
        ScriptedServer server([&h](ScriptedConnection& c) { c.Send(h + PACKAGE); });
        TestSupport::TempDir dir;
        std::int64_t seen = 0;
        size_t largest = 0;
        WebRequestDesc desc = Download(server.Url("/endless"), dir / "out.bin");
        // The server sends 1000 bytes, so the last 300 are over the cap.
        desc.maxFileBytes = 700;
        desc.maxChunkBytes = 64; // chunked from what was taken, not from what arrived
        // Sums up the chunks to compare them with the file. 700 bytes in pieces of up to 64 take
        // at least 11 calls.
        desc.onData = [&](std::string_view chunk) {
            seen += std::int64_t(chunk.size());
            largest = std::max(largest, chunk.size());
        };
        const auto request = Fetch(desc);
        EXPECT_EQ(request->Result(), WebResult::TooLarge) << request->Error();
        EXPECT_EQ(dir.Read("out.bin"), PACKAGE.substr(0, 700));
        EXPECT_EQ(request->DownloadedBytes(), 700);
        EXPECT_EQ(seen, 700) << "onData sees exactly what was written";
        EXPECT_LE(largest, 64u);
    }
    // A body of exactly the cap is complete.
    PackageServer s;
    TestSupport::TempDir dir;
    WebRequestDesc exact = Download(s.server.Url("/package.zip"), dir / "out.bin");
    // The cap is inclusive: 1000 bytes under a cap of 1000 are not too large.
    exact.maxFileBytes = std::int64_t(PACKAGE.size());
    const auto request = Fetch(exact);
    EXPECT_EQ(request->Result(), WebResult::Ok) << request->Error();
    EXPECT_EQ(dir.Read("out.bin"), PACKAGE);
}

// Goes through full, partial, empty and failed answers and checks what the hook is told. Where the
// hook refuses, the 400 bytes already on disk must survive.
TEST(WebRequest, OnResponseSeesTheHeadersFirstAndMayRefuseWithoutTouchingTheFile)
{
    PackageServer s;
    struct Case {
        const char* path;
        std::int64_t rangeFrom;
        bool refuse;
        int status;
        // The length of this answer's body, so 600 for a resume at 400. Values below -1 mean that
        // it is not checked.
        std::int64_t length;
    };
    const Case cases[] = {
        { "/package.zip", -1, false, 200, 1000 },
        { "/package.zip", 400, false, 206, 600 },
        { "/package.zip", 400, true, 206, 600 },
        { "/package.zip", 1000, false, 416, -2 }, // error page: its length is the library's business
        { "/empty", -1, true, 200, 0 },
        { "/missing", -1, false, 404, 15 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + std::to_string(c.rangeFrom) + (c.refuse ? " refused" : ""));
        TestSupport::TempDir dir;
        dir.Write("out.bin", PACKAGE.substr(0, 400));
        WebRequestDesc desc = Download(s.server.Url(c.path), dir / "out.bin");
        // A negative offset stands for a plain download, which neither sends a range nor appends.
        if (c.rangeFrom >= 0) {
            desc.rangeFrom = c.rangeFrom;
            desc.appendToFile = true;
        }
        int calls = 0;
        Platform::WebResponseInfo seen;
        std::optional<std::string> range;
        desc.onResponse = [&](const Platform::WebResponseInfo& info) {
            ++calls;
            seen = info;
            // Read inside the hook, while the headers are at hand. The optional keeps a missing
            // header apart from an empty one.
            range = info.Header("content-range");
            return c.refuse ? std::string("no room for it") : std::string();
        };
        const auto request = Fetch(desc);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen.status, c.status);
        if (c.length >= -1) {
            EXPECT_EQ(seen.contentLength, c.length);
        }
        EXPECT_EQ(seen.rangeHonoured, c.status == 206);
        // A 416 carries Content-Range too, to tell the full size, so the header's presence alone
        // does not mean that the range was honoured.
        EXPECT_EQ(range.has_value(), c.status == 206 || c.status == 416);
        if (c.refuse) {
            EXPECT_EQ(request->Result(), WebResult::Refused);
            EXPECT_EQ(request->Error(), "no room for it");
            EXPECT_EQ(dir.Read("out.bin"), PACKAGE.substr(0, 400)) << "a refused response leaves the file alone";
        } else {
            // These cases end differently, some Ok and some HttpError, so only a refusal nobody
            // asked for is ruled out.
            EXPECT_NE(request->Result(), WebResult::Refused) << request->Error();
        }
    }
}

TEST(WebRequest, AResponseOnResponseAcceptedOwnsTheFileEvenWhenNoBodyByteFollows)
{
    // A resume whose answer breaks off right after its headers: what the hook was told (the
    // range honoured or not) and the file agree, so a caller that notes the new response's
    // validator never pairs it with the old response's bytes.
    struct Case {
        const char* what;
        std::string head;
        bool refuse;
        bool honoured;
        std::string file; // afterwards
    };
    // All three answers stop after the headers. The 206 leaves the 400 bytes in place, since they
    // are a valid start. The accepted 200 empties the file at once, as it begins again from 0. The
    // refused 200 changes nothing.
    const Case cases[] = {
        { "206 from the offset asked for", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 400-999/1000\r\nContent-Length: 600\r\n\r\n",
            false, true, PACKAGE.substr(0, 400) },
        { "200, the whole body again", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", false, false, "" },
        { "200 refused", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", true, false, PACKAGE.substr(0, 400) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server([&c](ScriptedConnection& conn) { conn.Send(c.head); });
        TestSupport::TempDir dir;
        dir.Write("out.bin", PACKAGE.substr(0, 400));
        WebRequestDesc desc = Download(server.Url("/package.zip"), dir / "out.bin");
        desc.rangeFrom = 400;
        desc.appendToFile = true;
        int calls = 0;
        // Starts as the opposite of what is expected, so the comparison fails if the hook never
        // sets it.
        bool honoured = !c.honoured;
        desc.onResponse = [&](const Platform::WebResponseInfo& info) {
            ++calls;
            honoured = info.rangeHonoured;
            return c.refuse ? std::string("not this one") : std::string();
        };
        const auto request = Fetch(desc);
        // An accepted answer still ends as BodyIncomplete because its announced bytes never come;
        // a refusal takes the place of that result.
        EXPECT_EQ(request->Result(), c.refuse ? WebResult::Refused : WebResult::BodyIncomplete) << request->Error();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(honoured, c.honoured);
        EXPECT_EQ(dir.Read("out.bin"), c.file);
    }
}

// The result says only that writing failed; the system's error number says why, which lets a
// caller treat a full disk differently from a wrong path.
TEST(WebRequest, AFailedWriteKeepsTheSystemsReason)
{
    PackageServer s;
    TestSupport::TempDir dir;
    const auto missingFolder = Fetch(Download(s.server.Url("/package.zip"), dir / "no-such-folder/out.bin"));
    EXPECT_EQ(missingFolder->Result(), WebResult::WriteError);
    // Opening the file fails because its folder does not exist.
    EXPECT_EQ(missingFolder->SystemErrorCode(), ENOENT);
    // /dev/full accepts the open and fails every write as a full disk does.
    const auto full = Fetch(Download(s.server.Url("/package.zip"), "/dev/full"));
    EXPECT_EQ(full->Result(), WebResult::WriteError) << full->Error();
    // Here the open succeeds and the failure comes from writing, so the error number has to be
    // kept from that later step as well.
    EXPECT_EQ(full->SystemErrorCode(), ENOSPC);
    const auto fine = Fetch(Download(s.server.Url("/package.zip"), dir / "out.bin"));
    // Zero stands for no system error, so a successful download does not report a leftover from
    // the failures before it.
    EXPECT_EQ(fine->SystemErrorCode(), 0);
}
