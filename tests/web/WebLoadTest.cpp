// The streaming side of web requests (the response hook before any body byte, bounded chunks,
// stream-only bodies, error pages kept back, keep-alive off, the start and completion hooks,
// abort from another thread), the web load polled per frame, and pictures.
#include "LoopbackServers.h"

#include "platform/picture/Picture.h"
#include "platform/web/WebLoad.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebService.h"

#include <atomic>
#include <mutex>
#include <thread>

using Platform::Picture;
using Platform::WebLoad;
using Platform::WebRequestDesc;
using Platform::WebResult;
using WebTests::Fetch;
using WebTests::Get;

namespace {

// What the three hooks saw, in order, from the transfer thread.
struct Trace {
    // Held by the three hooks, which run off the test's thread. The tests read the fields below
    // without it, but not before the request has finished.
    std::mutex mutex;
    std::vector<std::string> events; // "response 200", "data", "complete Ok"
    size_t bytes = 0;
    size_t largestChunk = 0;
    std::string contentLength;

    // refusal: what onResponse answers (empty: the body is taken).
    void Attach(WebRequestDesc& desc, std::string refusal = {})
    {
        // The hooks hold a pointer to this Trace, so it must outlive the request they are attached
        // to. The refusal is copied into the hook and needs no such care.
        desc.onResponse = [this, refusal](const Platform::WebResponseInfo& response) {
            std::lock_guard lock(mutex);
            events.push_back("response " + std::to_string(response.status));
            for (const auto& h : *response.headers) {
                // The name is compared letter for letter, so contentLength is filled only when the
                // header arrives spelled exactly this way.
                if (h.name == "Content-Length")
                    contentLength = h.value;
            }
            // An empty answer lets the body come. Any other text ends the request as Refused, with
            // that text as its error.
            return refusal;
        };
        desc.onData = [this](std::string_view chunk) {
            std::lock_guard lock(mutex);
            // A run of chunks leaves a single entry, so the expected list does not depend on how
            // the body was cut. A body of 200000 bytes in chunks of up to 4096 needs at least 49
            // calls, yet shows as one "data".
            if (events.empty() || events.back() != "data")
                events.push_back("data");
            bytes += chunk.size();
            // Keeps the maximum only, which is enough to show that no chunk went over
            // maxChunkBytes.
            largestChunk = std::max(largestChunk, chunk.size());
        };
        desc.onComplete = [this](WebResult result, const std::string&) {
            std::lock_guard lock(mutex);
            events.push_back(std::string("complete ") + Platform::WebResultName(result));
        };
    }
};

// Builds an opaque picture of four bytes per pixel, row by row from y = 0: red grows with x, green
// with y, blue stays at 128. With a width of 16, red runs from 0 to 15 * 255 / 16 = 239. The soft
// slopes matter to the JPEG test, whose tolerance would not suit hard edges.
Picture Gradient(int width, int height)
{
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            p.pixels.insert(p.pixels.end(), { std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height), 128, 255 });
    }
    return p;
}

// Both overloads only view the bytes. The container must live as long as the span is used; a
// temporary lasts until the end of the full expression, which covers a call that takes the span as
// an argument.
std::span<const std::uint8_t> Span(const std::vector<std::uint8_t>& v) { return { v.data(), v.size() }; }
std::span<const std::uint8_t> Span(const std::string& s) { return { reinterpret_cast<const std::uint8_t*>(s.data()), s.size() }; }

} // namespace

// Runs the same request against a large and an empty body. The empty one must still give a
// response and a completion, with no data call in between.
TEST(WebRequestStream, ResponseComesFirstThenBoundedChunksThenCompletion)
{
    WebTests::HttpServer server;
    server.Routes().Get("/body", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(WebTests::PatternBody(200000), "application/octet-stream");
    });
    server.Routes().Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    server.Start();
    for (const char* path : { "/body", "/empty" }) {
        SCOPED_TRACE(path);
        Trace trace;
        WebRequestDesc desc = Get(server.Url(path));
        // Far below the body's 200000 bytes, so the body has to be cut up for the bound to hold.
        desc.maxChunkBytes = 4096;
        desc.streamOnly = true;
        trace.Attach(desc);
        const auto request = Fetch(desc);
        ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
        const bool empty = std::string(path) == "/empty";
        // The whole list is compared, so a second response, data after the completion or a missing
        // completion all fail here.
        const std::vector<std::string> expected = empty ? std::vector<std::string> { "response 200", "complete Ok" }
                                                        : std::vector<std::string> { "response 200", "data", "complete Ok" };
        EXPECT_EQ(trace.events, expected);
        EXPECT_EQ(trace.bytes, empty ? 0u : 200000u);
        EXPECT_LE(trace.largestChunk, 4096u);
        EXPECT_EQ(request->Text(), "") << "a stream-only body is not kept";
        // The byte count goes on even though a stream-only body is not stored, so it is the place
        // to learn the size afterwards.
        EXPECT_EQ(request->DownloadedBytes(), empty ? 0 : 200000);
    }
}

TEST(WebRequestStream, TheResponseIsSeenOnceAsItsHeadersEndHoweverItsBodyGoes)
{
    // Each server answer, and what the hooks see: the response exactly once, before any body
    // byte, also when no body byte ever comes.
    struct Case {
        const char* what;
        std::string answer;
        Platform::WebMethod method;
        std::vector<std::string> events;
    };
    // The redirect carries a body of its own, "moved". Neither its status nor those five bytes may
    // reach the hooks; only the answer from /there may.
    const std::string moved = "HTTP/1.1 302 Found\r\nLocation: /there\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved";
    const Case cases[] = {
        { "a body broken off after the headers", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n",
            Platform::WebMethod::Get, { "response 200", "complete BodyIncomplete" } },
        { "an error status with an empty body", "HTTP/1.1 503 Unavailable\r\nContent-Length: 0\r\n\r\n",
            Platform::WebMethod::Get, { "response 503", "complete HttpError" } },
        { "an interim response first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
            Platform::WebMethod::Get, { "response 200", "data", "complete Ok" } },
        { "a followed redirect", moved, Platform::WebMethod::Get, { "response 200", "data", "complete Ok" } },
        { "a Head request", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", Platform::WebMethod::Head,
            { "response 200", "complete Ok" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One script serves all the cases. Only the redirect case asks for /there, and it then
        // gets a final 200 instead of the same redirect again; every other request gets the case's
        // answer as it stands.
        WebTests::ScriptedServer server([&c, &moved](WebTests::ScriptedConnection& conn) {
            const bool there = conn.Request().starts_with("GET /there ");
            conn.Send(c.answer == moved && there ? "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthere" : c.answer);
        });
        Trace trace;
        WebRequestDesc desc = Get(server.Url("/here"));
        // With Head, the announced length of 5 is not followed by a body, and that has to count as
        // complete, unlike the first case, where a Get is left short of its 1000 bytes.
        desc.method = c.method;
        // One hop is just what the redirect case needs, from /here to /there.
        desc.maxRedirects = 1;
        desc.streamOnly = true;
        trace.Attach(desc);
        const auto request = Fetch(desc);
        EXPECT_EQ(trace.events, c.events) << request->Error();
    }
}

TEST(WebRequestStream, StartedComesOnceOnTheTransferThreadBeforeTheEnd)
{
    WebTests::HttpServer server;
    server.Routes().Get("/body", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(WebTests::PatternBody(100000), "application/octet-stream");
    });
    server.Start();
    struct Case {
        std::string url;
        WebResult result;
        int started; // calls of onStarted: none for a description refused before anything ran
    };
    // The first three get as far as the transfer, even where nothing answers on the port, so
    // onStarted is due once. The ftp address is turned down beforehand, yet still has to report
    // its completion.
    const Case cases[] = {
        { server.Url("/body"), WebResult::Ok, 1 },
        { server.Url("/missing"), WebResult::HttpError, 1 },
        { "http://127.0.0.1:" + std::to_string(WebTests::UnusedPort()) + "/x", WebResult::ConnectFailed, 1 },
        { "ftp://127.0.0.1/x", WebResult::SecurityError, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::mutex mutex;
        // The -1 matches neither expected count, so a completion hook that never ran fails the
        // comparison below instead of passing as 0.
        int started = 0, startedAtCompletion = -1;
        std::thread::id startedOn, completedOn;
        WebRequestDesc desc = Get(c.url);
        // The hooks refer to locals of this loop round. That holds because Fetch returns only
        // after it has waited for the outcome, and the locals are still alive then.
        desc.onStarted = [&] {
            std::lock_guard lock(mutex);
            ++started;
            startedOn = std::this_thread::get_id();
        };
        desc.onComplete = [&](WebResult, const std::string&) {
            std::lock_guard lock(mutex);
            // A snapshot of the count at this moment. Had onStarted come after the completion, the
            // snapshot would be 0 while the final count is 1.
            startedAtCompletion = started;
            completedOn = std::this_thread::get_id();
        };
        const auto request = Fetch(desc);
        ASSERT_EQ(request->Result(), c.result) << request->Error();
        std::lock_guard lock(mutex);
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(startedAtCompletion, c.started) << "never after the completion";
        // Without a start there is no thread id to compare: startedOn still has its default value,
        // which stands for no thread.
        if (c.started > 0) {
            EXPECT_EQ(startedOn, completedOn) << "on the transfer thread";
            EXPECT_NE(startedOn, std::this_thread::get_id());
        }
    }
}

// An error page must not be mistaken for the wanted content by whoever consumes onData, so it is
// withheld from the hook but stays available through Text().
TEST(WebRequestStream, ErrorPageNeverReachesTheStream)
{
    WebTests::HttpServer server;
    server.Routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("the error page", "text/plain");
    });
    server.Start();
    Trace trace;
    WebRequestDesc desc = Get(server.Url("/missing"));
    desc.streamOnly = true;
    trace.Attach(desc);
    const auto request = Fetch(desc);
    EXPECT_EQ(request->Result(), WebResult::HttpError);
    EXPECT_EQ(trace.events, (std::vector<std::string> { "response 404", "complete HttpError" }));
    EXPECT_EQ(trace.bytes, 0u);
    // streamOnly applies to the body of a successful answer; the text of an error page is kept in
    // memory all the same.
    EXPECT_EQ(request->Text(), "the error page");
}

TEST(WebRequestStream, StoppingAtTheHeadersKeepsThemAndReadsNoBody)
{
    // Written on the server's thread and polled on the test's, hence atomic. It is declared before
    // the server so that it still exists while the server's destructor joins that thread.
    std::atomic<bool> hungUp { false };
    WebTests::ScriptedServer server([&hungUp](WebTests::ScriptedConnection& c) {
        // Announces 1 GiB (1024 * 1024 * 1024 bytes), a body nobody would want to read just to
        // learn its length.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n");
        // A failed Send is how the script learns that the client has closed the connection. It may
        // take several rounds, since bytes sent just after the close can still be accepted. The
        // loop offers at most 1000 * 65536 bytes, and a Pause that returns false means the server
        // is being stopped.
        for (int i = 0; i < 1000 && !hungUp; ++i) {
            if (!c.Send(std::string(65536, 'x')))
                hungUp = true;
            else if (!c.Pause(0.01))
                return;
        }
    });
    Trace trace;
    WebRequestDesc desc = Get(server.Url("/huge"));
    // Makes the request ask for "Connection: close", which the last check looks for in the head
    // the server received.
    desc.keepAlive = false;
    desc.streamOnly = true; // else the announced length alone is over the in-memory limit
    trace.Attach(desc, "only the length was wanted");
    const auto request = Fetch(desc);
    EXPECT_EQ(request->Result(), WebResult::Refused);
    EXPECT_EQ(request->Error(), "only the length was wanted");
    EXPECT_EQ(trace.events, (std::vector<std::string> { "response 200", "complete Refused" }));
    EXPECT_EQ(trace.contentLength, "1073741824");
    // Looked up in lower case although the server sent it as Content-Length: the lookup ignores
    // case, and the headers outlive the refusal.
    EXPECT_EQ(request->ResponseHeader("content-length"), "1073741824");
    EXPECT_EQ(trace.bytes, 0u);
    // The request can be over before the server notices the hang-up at its next Send, so the flag
    // gets about five seconds to change.
    for (int i = 0; i < 500 && !hungUp; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(hungUp) << "the connection stayed open for the body";
    // Stops the test here if no request was recorded, since the next line indexes the first one.
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_THAT(server.Requests()[0], testing::HasSubstr("\r\nConnection: close"));
}

// The server drips its body slowly so that the abort falls in the middle of it, after some chunks
// and long before the end.
TEST(WebRequestStream, AbortFromAnotherThreadStopsBetweenChunks)
{
    WebTests::ScriptedServer server([](WebTests::ScriptedConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
        // At most 2000 * 4096 = 8192000 bytes go out of the 100000000 announced, so the request
        // cannot end as Ok, whatever the timing.
        for (int i = 0; i < 2000; ++i) {
            if (!c.Send(std::string(4096, 'y')) || !c.Pause(0.005))
                return;
        }
    });
    Trace trace;
    WebRequestDesc desc = Get(server.Url("/slow"));
    desc.streamOnly = true;
    trace.Attach(desc);
    // Sent directly and not through Fetch, which would wait for the outcome before the aborting
    // thread could be started.
    const auto request = Platform::WebRequest::Send(desc);
    // The lambda holds its own reference to the request. It waits for the first body bytes, so the
    // abort hits a running transfer and not one still connecting.
    std::thread aborter([request] {
        while (request->DownloadedBytes() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        request->Abort();
    });
    EXPECT_TRUE(request->Wait(10));
    aborter.join();
    EXPECT_EQ(request->Result(), WebResult::Aborted);
    // Only the last entry is checked: the completion hook runs for an aborted request too, and no
    // data may follow it.
    EXPECT_EQ(trace.events.back(), "complete Aborted");
}

TEST(WebLoad, DoneProgressErrorTextAndPicture)
{
    // The route's handler refers to these bytes, so they are declared ahead of the server and
    // outlive it.
    const std::vector<std::uint8_t> png = Gradient(16, 8).EncodePng();
    WebTests::HttpServer server;
    server.Routes().Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server.Routes().Get("/picture.png", [&png](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    server.Routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("error page", "text/plain");
    });
    server.Start();
    // Polls as a frame loop would, with one look per round and a sleep of a millisecond. After
    // about five seconds it gives up, and the IsDone check then reports the load that hangs.
    const auto run = [](const std::string& url) {
        auto load = WebLoad::Start(url);
        for (int i = 0; i < 5000 && load->keepWaiting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(load->IsDone());
        return load;
    };
    const auto text = run(server.Url("/text"));
    EXPECT_EQ(text->Error(), "");
    EXPECT_FLOAT_EQ(text->Progress(), 1.0f);
    EXPECT_EQ(text->Text(), "hello");
    // Asking for a picture when the bytes are not one gives an empty optional, not an error: the
    // load itself was fine.
    EXPECT_EQ(text->GetPicture(), std::nullopt);
    const auto picture = run(server.Url("/picture.png"));
    ASSERT_TRUE(picture->GetPicture());
    // PNG loses nothing, so the pixels must equal a freshly built gradient byte for byte.
    EXPECT_EQ(picture->GetPicture()->pixels, Gradient(16, 8).pixels);
    const auto missing = run(server.Url("/missing"));
    EXPECT_THAT(missing->Error(), testing::HasSubstr("404"));
    EXPECT_EQ(missing->Text(), "") << "the error page is no body";
    EXPECT_FLOAT_EQ(missing->Progress(), 0.0f);
    // A load that never reaches a server must also stop waiting, and must say why in its error.
    const auto refused = run("http://127.0.0.1:" + std::to_string(WebTests::UnusedPort()) + "/x");
    EXPECT_FALSE(refused->Error().empty());
}

TEST(WebLoad, DroppingCancelsAndASilentServerStalls)
{
    WebTests::ScriptedServer server([](WebTests::ScriptedConnection& c) {
        // Sends 11 of the 1000 bytes announced, so the progress must lie strictly between 0 and 1
        // until the load is dropped or stalls.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst bytes");
        // Keeps the connection open and silent for longer than the test waits. The server's
        // destructor cuts the pause short, so the test does not take 30 seconds.
        c.Pause(30);
    });
    {
        // The load lives only inside this block. Leaving the block drops it, and that alone has to
        // end the transfer; there is no explicit abort.
        auto load = WebLoad::Start(server.Url("/silent"));
        for (int i = 0; i < 5000 && load->BytesDownloaded() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(load->Progress(), 0.0f);
        EXPECT_LT(load->Progress(), 1.0f);
    }
    // The transfer winds down in the background after the drop, so the count is polled. It covers
    // the whole service, so a transfer left over from elsewhere would be waited for as well.
    for (int i = 0; i < 5000 && Platform::WebService::ActiveCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Platform::WebService::ActiveCount(), 0) << "the dropped load's transfer still runs";

    Platform::WebLoadOptions options;
    // Short enough for the silence after the first bytes to end the load well within the polling
    // below.
    options.stallTimeoutSeconds = 0.2;
    auto stalled = WebLoad::Start(server.Url("/silent"), options);
    for (int i = 0; i < 5000 && stalled->keepWaiting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_THAT(stalled->Error(), testing::HasSubstr("Stalled"));
}

TEST(Picture, PngAndJpegRoundTrips)
{
    // Neither side is a multiple of the 8-pixel blocks JPEG works in (33 = 4 * 8 + 1, 17 = 2 * 8 +
    // 1), so the partial blocks at the edges are covered too.
    const Picture original = Gradient(33, 17);
    const auto png = original.EncodePng();
    EXPECT_EQ(Picture::Detect(Span(png)), Platform::PictureFormat::Png);
    const auto fromPng = Picture::Decode(Span(png));
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->pixels, original.pixels);
    const auto jpeg = original.EncodeJpeg(95);
    EXPECT_EQ(Picture::Detect(Span(jpeg)), Platform::PictureFormat::Jpeg);
    const auto fromJpeg = Picture::Decode(Span(jpeg));
    ASSERT_TRUE(fromJpeg);
    // The sizes are settled before the loop below, which uses the original's indices on the
    // decoded pixels.
    ASSERT_EQ(fromJpeg->width, 33);
    ASSERT_EQ(fromJpeg->height, 17);
    // The largest difference of any single byte, alpha included. JPEG stores no alpha, so the
    // decoder has to supply an opaque one for this to stay small.
    int worst = 0;
    for (size_t i = 0; i < original.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(original.pixels[i]) - int(fromJpeg->pixels[i])));
    EXPECT_LE(worst, 24) << "a smooth picture survives JPEG closely";
    EXPECT_TRUE(Picture().EncodeJpeg().empty());
    Picture inconsistent = original;
    // One byte short of width * height * 4: 2243 instead of 2244. Both encoders must answer with
    // an empty result and not read past the end.
    inconsistent.pixels.pop_back();
    EXPECT_TRUE(inconsistent.EncodeJpeg().empty());
    EXPECT_TRUE(inconsistent.EncodePng().empty());
}

TEST(Picture, BadBytesGiveNoPicture)
{
    const auto png = Gradient(20, 20).EncodePng();
    const auto jpeg = Gradient(20, 20).EncodeJpeg();
    // Zeroes the stretch from a third to a half of the bytes. The start stays intact, so the data
    // is still recognisable as a JPEG and the damage shows up only later in decoding.
    std::vector<std::uint8_t> damagedJpeg = jpeg;
    for (size_t i = damagedJpeg.size() / 3; i < damagedJpeg.size() / 2; ++i)
        damagedJpeg[i] = 0x00;
    // A PNG whose header claims a picture far above the limit.
    std::vector<std::uint8_t> huge = png;
    // In a PNG the width begins at byte 16, after the 8-byte signature and the first chunk's
    // length and type, and the height follows at byte 20, both with the high byte first. At four
    // bytes per pixel, 65536 by 65536 would need 16 GiB.
    huge[16] = 0x00; huge[17] = 0x01; huge[18] = 0x00; huge[19] = 0x00; // width 65536
    huge[20] = 0x00; huge[21] = 0x01; huge[22] = 0x00; huge[23] = 0x00; // height 65536
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases {
        { "empty", {} },
        { "text", { 'h', 'e', 'l', 'l', 'o' } },
        { "a PNG signature only", { png.begin(), png.begin() + 8 } },
        { "half a PNG", { png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2) } },
        { "half a JPEG", { jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2) } },
        { "a JPEG start only", { 0xFF, 0xD8, 0xFF } },
        { "a damaged JPEG", damagedJpeg },
        { "a PNG far too large", huge },
    };
    // Each input must come back as an empty optional; a half-decoded picture is not an acceptable
    // answer.
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(Picture::Decode(Span(bytes)), std::nullopt) << what;
    // GIF is a real picture format, but not one that Detect tells apart, so it is Unknown like any
    // other bytes.
    EXPECT_EQ(Picture::Detect(Span(std::string("GIF89a"))), Platform::PictureFormat::Unknown);
}
