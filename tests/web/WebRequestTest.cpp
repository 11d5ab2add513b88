// Requests and responses against a well-behaved loopback server: bodies, headers, forms,
// status codes, protocol versions, many requests at once, and descriptions that cannot be sent.
#include "platform/web/WebRequest.h"

#include "LoopbackServers.h"
#include "platform/web/WebService.h"

#include <atomic>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <thread>

using Platform::WebHttpVersion;
using Platform::WebMethod;
using Platform::WebRequestDesc;
using Platform::WebRequest;
using Platform::WebResult;
using Platform::WebResultName;
using WebTests::Fetch;
using WebTests::Get;
using WebTests::HttpServer;
using WebTests::Recorder;

namespace {

// Routes shared by the tests of this file; each test starts its own server.
void AddCommonRoutes(HttpServer& server, Recorder& seen)
{
    auto& routes = server.Routes();
    routes.Get("/text", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello, web", "text/plain");
        res.set_header("X-Answer", "42");
    });
    routes.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
        // 3000 bytes lie between the 1500 and 10000 byte limits used further down, so this one
        // body serves both the refused and the accepted case.
        res.set_content(WebTests::PatternBody(3000), "application/octet-stream");
    });
    routes.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // The digits in the path become the status, and the body repeats them: /status/404 answers
        // 404 with "error page 404". A test can thus tell a kept error page from a lost one.
        res.status = std::stoi(req.matches[1]);
        res.set_content("error page " + std::string(req.matches[1]), "text/plain");
    });
    routes.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
        // X-Hop is set on this hop alone, so finding it after a followed redirect would mean that
        // headers of an earlier response were carried over.
        res.set_redirect("/text", 302);
        res.set_header("X-Hop", "first");
    });
    routes.Get("/echo-header", [](const httplib::Request& req, httplib::Response& res) {
        // The bar keeps the two values apart. Accept is echoed because curl sends one of its own
        // by default, so a caller's value has to replace it.
        res.set_content(req.get_header_value("X-Token") + "|" + req.get_header_value("Accept"), "text/plain");
    });
    routes.Get("/version", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.version, "text/plain");
    });
    routes.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("reply " + std::string(req.matches[1]), "text/plain");
    });
    routes.Post("/post", [&seen](const httplib::Request& req, httplib::Response& res) {
        // Both the raw body and the decoded fields are kept: the first pins the exact encoding,
        // the others show that an ordinary server decodes it back to the same values.
        seen.Set("body", req.body);
        seen.Set("type", req.get_header_value("Content-Type"));
        seen.Set("plain", req.get_param_value("plain"));
        seen.Set("amp", req.get_param_value("amp"));
        seen.Set("accent", req.get_param_value("accent"));
        res.set_content("posted", "text/plain");
    });
    routes.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        // No announced length: only the running count can notice the limit.
        res.set_chunked_content_provider(
            "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // The provider is called again with the number of bytes sent so far. Blocks go out
                // at offsets 0, 1000, 2000 and 3000, and the call at 4000 ends a body of 4000
                // bytes.
                if (offset >= 4000) {
                    sink.done();
                    return true;
                }
                const std::string block(1000, 'c');
                // A false result, as when the client has hung up after reaching its limit, ends
                // the response instead of calling the provider again.
                return sink.write(block.data(), block.size());
            });
    });
}

// Gives a test a running server and its own recorder, so values recorded by one test cannot
// satisfy another. The routes are added before the server starts and can take requests.
struct Served {
    HttpServer server;
    Recorder seen;
    Served()
    {
        AddCommonRoutes(server, seen);
        server.Start();
    }
};

} // namespace

TEST(WebRequest, GetDeliversBodyAsTextAndAsBytes)
{
    Served s;
    auto text = Fetch(Get(s.server.Url("/text")));
    EXPECT_EQ(text->Result(), WebResult::Ok) << text->Error();
    EXPECT_TRUE(text->IsOk());
    EXPECT_EQ(text->StatusCode(), 200);
    EXPECT_EQ(text->Error(), "");
    EXPECT_EQ(text->Text(), "hello, web");
    // "hello, web" is 10 bytes. The announced length, the running count and the expected total
    // must agree once the transfer is complete.
    EXPECT_EQ(text->ContentLength(), 10);
    EXPECT_EQ(text->DownloadedBytes(), 10);
    EXPECT_EQ(text->TotalBytes(), 10);
    EXPECT_FALSE(text->keepWaiting());

    auto bytes = Fetch(Get(s.server.Url("/bytes")));
    ASSERT_EQ(bytes->Result(), WebResult::Ok) << bytes->Error();
    const std::string expected = WebTests::PatternBody(3000);
    // The size is asserted first because the std::equal call below has no end for the expected
    // bytes: a longer body would make it read past them.
    ASSERT_EQ(bytes->Bytes().size(), expected.size());
    EXPECT_TRUE(std::equal(bytes->Bytes().begin(), bytes->Bytes().end(),
        reinterpret_cast<const std::uint8_t*>(expected.data())));
}

TEST(WebRequest, ResponseHeadersAreFoundWhateverTheirCase)
{
    Served s;
    auto request = Fetch(Get(s.server.Url("/text")));
    ASSERT_TRUE(request->IsOk()) << request->Error();
    // The server sends "X-Answer"; HTTP header names have no case, so either spelling must find
    // it.
    EXPECT_EQ(request->ResponseHeader("x-answer"), "42");
    EXPECT_EQ(request->ResponseHeader("X-ANSWER"), "42");
    EXPECT_EQ(request->ResponseHeader("content-type"), "text/plain");
    // A header that never came is nullopt, which keeps it apart from a header sent with an empty
    // value.
    EXPECT_EQ(request->ResponseHeader("X-Missing"), std::nullopt);
}

TEST(WebRequest, RedirectIsTheResponseUnlessFollowingIsAllowed)
{
    Served s;
    // With maxRedirects left at its default the 302 is itself the final response, and it counts as
    // Ok because only statuses from 400 up are errors.
    auto stay = Fetch(Get(s.server.Url("/redirect")));
    EXPECT_EQ(stay->Result(), WebResult::Ok) << stay->Error();
    EXPECT_EQ(stay->StatusCode(), 302);
    EXPECT_EQ(stay->ResponseHeader("Location"), "/text");

    WebRequestDesc follow = Get(s.server.Url("/redirect"));
    // One hop is needed and three are allowed, so the limit itself does not influence the outcome.
    follow.maxRedirects = 3;
    auto followed = Fetch(follow);
    EXPECT_EQ(followed->Result(), WebResult::Ok) << followed->Error();
    EXPECT_EQ(followed->StatusCode(), 200);
    EXPECT_EQ(followed->Text(), "hello, web");
    // Only the final response's headers remain.
    EXPECT_EQ(followed->ResponseHeader("X-Hop"), std::nullopt);
    EXPECT_EQ(followed->ResponseHeader("X-Answer"), "42");
}

TEST(WebRequest, ErrorStatusesAreHttpErrorsKeepingStatusAndErrorPage)
{
    Served s;
    // 400 is the lowest status that counts as an error; the list goes on into the 5xx range.
    for (const int status : { 400, 404, 416, 500, 503 }) {
        SCOPED_TRACE(status);
        auto request = Fetch(Get(s.server.Url("/status/" + std::to_string(status))));
        EXPECT_EQ(request->Result(), WebResult::HttpError);
        EXPECT_FALSE(request->IsOk());
        EXPECT_EQ(request->StatusCode(), status);
        // The error text names the status, while the page sent by the server stays readable
        // through Text(). A caller can therefore show either one.
        EXPECT_THAT(request->Error(), testing::HasSubstr(std::to_string(status)));
        EXPECT_EQ(request->Text(), "error page " + std::to_string(status));
    }
    // Below 400 is not an error.
    auto created = Fetch(Get(s.server.Url("/status/201")));
    EXPECT_EQ(created->Result(), WebResult::Ok);
    EXPECT_EQ(created->StatusCode(), 201);
}

TEST(WebRequest, FormPostSendsEscapedFieldsInOrder)
{
    Served s;
    WebRequestDesc desc;
    desc.url = s.server.Url("/post");
    desc.method = WebMethod::Post;
    // The values hold a space, the separator of form fields and a two-byte UTF-8 character, which
    // each need escaping in a different way.
    desc.form = { { "plain", "x y" }, { "amp", "&" }, { "accent", "\xC3\xA9" } };
    auto request = Fetch(desc);
    ASSERT_TRUE(request->IsOk()) << request->Error();
    EXPECT_EQ(request->Text(), "posted");
    // A space becomes %20 and not a plus sign. The "&" inside the value must become %26, or the
    // server would split the field in two and "amp" would arrive empty.
    EXPECT_EQ(s.seen.Get("body"), "plain=x%20y&amp=%26&accent=%C3%A9");
    EXPECT_EQ(s.seen.Get("plain"), "x y");
    EXPECT_EQ(s.seen.Get("amp"), "&");
    EXPECT_EQ(s.seen.Get("accent"), "\xC3\xA9");
    // Only the start is compared, so a parameter after the media type would not fail the test.
    EXPECT_THAT(s.seen.Get("type"), testing::StartsWith("application/x-www-form-urlencoded"));
}

TEST(WebRequest, RawPostBodyGoesOutUnchangedWithItsType)
{
    Served s;
    // An empty contentType stands for a caller who gives none; expectedType is what must then
    // reach the server.
    struct Case {
        std::string body;
        std::string contentType;
        std::string expectedType;
    };
    const std::string large(200000, 'L'); // more than one socket buffer
    // The third row has neither a body nor a type: such a POST is still sent, with an empty body
    // and the fallback type.
    const Case cases[] = {
        { "{\"a\":1}", "application/json", "application/json" },
        { "raw bytes", "", "application/octet-stream" },
        { "", "", "application/octet-stream" },
        { large, "text/plain", "text/plain" },
    };
    for (const Case& c : cases) {
        // Two rows expect the same type, so the body size is added to tell them apart in a failure
        // message.
        SCOPED_TRACE(c.expectedType + " " + std::to_string(c.body.size()));
        WebRequestDesc desc;
        desc.url = s.server.Url("/post");
        desc.method = WebMethod::Post;
        desc.body = c.body;
        desc.contentType = c.contentType;
        auto request = Fetch(desc);
        ASSERT_TRUE(request->IsOk()) << request->Error();
        EXPECT_EQ(s.seen.Get("body"), c.body);
        EXPECT_EQ(s.seen.Get("type"), c.expectedType);
    }
}

TEST(WebRequest, CustomHeadersAreSent)
{
    Served s;
    WebRequestDesc desc = Get(s.server.Url("/echo-header"));
    desc.headers = { { "X-Token", "secret value" }, { "Accept", "text/csv" } };
    auto request = Fetch(desc);
    ASSERT_TRUE(request->IsOk()) << request->Error();
    EXPECT_EQ(request->Text(), "secret value|text/csv");
}

TEST(WebRequest, RequestedHttpVersionIsWhatTheServerSees)
{
    Served s;
    // The last two rows expect the same text, so a failure traced as "HTTP/1.1" can come from
    // either of them.
    const std::pair<WebHttpVersion, const char*> cases[] = {
        { WebHttpVersion::Http10, "HTTP/1.0" }, { WebHttpVersion::Http11, "HTTP/1.1" },
        { WebHttpVersion::Default, "HTTP/1.1" }, // plain http is never upgraded unasked
    };
    for (const auto& [version, expected] : cases) {
        SCOPED_TRACE(expected);
        WebRequestDesc desc = Get(s.server.Url("/version"));
        desc.httpVersion = version;
        auto request = Fetch(desc);
        ASSERT_TRUE(request->IsOk()) << request->Error();
        EXPECT_EQ(request->Text(), expected);
    }
}

TEST(WebRequest, HeadReportsContentLengthWithoutBody)
{
    Served s;
    WebRequestDesc desc = Get(s.server.Url("/bytes"));
    // The server answers a HEAD through its GET route. The length in the header is 3000 while
    // nothing is downloaded, so ContentLength() must come from the header and not from a count of
    // received bytes.
    desc.method = WebMethod::Head;
    auto request = Fetch(desc);
    ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
    EXPECT_EQ(request->StatusCode(), 200);
    EXPECT_EQ(request->ContentLength(), 3000);
    EXPECT_EQ(request->Text(), "");
    EXPECT_EQ(request->DownloadedBytes(), 0);
}

TEST(WebRequest, FiftyConcurrentRequestsAllComplete)
{
    Served s;
    std::vector<std::shared_ptr<Platform::WebRequest>> requests;
    // All fifty are sent before the first wait, so their transfers can overlap. Each asks for its
    // own number, which would expose replies handed to the wrong request.
    for (int i = 0; i < 50; ++i)
        requests.push_back(Platform::WebRequest::Send(Get(s.server.Url("/n/" + std::to_string(i)))));
    for (int i = 0; i < 50; ++i) {
        // The results are read only after Wait has reported completion; a request that hangs stops
        // the test here after ten seconds.
        ASSERT_TRUE(requests[i]->Wait(10.0)) << i;
        EXPECT_EQ(requests[i]->Result(), WebResult::Ok) << i << ": " << requests[i]->Error();
        EXPECT_EQ(requests[i]->Text(), "reply " + std::to_string(i));
    }
    // Once every Wait has returned nothing may count as active, so a request has to leave the
    // active count before its waiter is released.
    EXPECT_EQ(Platform::WebService::ActiveCount(), 0);
}

TEST(WebRequest, SendingFromManyThreadsAtOnceIsSafe)
{
    Served s;
    // The threads only count successes, and the single check is made after they have been joined.
    std::atomic<int> ok { 0 };
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&s, &ok, t] {
            for (int i = 0; i < 4; ++i) {
                // Each thread sends four requests, so the factor ten keeps the numbers distinct:
                // thread 0 asks for 0 to 3 and thread 7 for 70 to 73.
                const int n = t * 10 + i;
                auto request = Platform::WebRequest::Send(Get(s.server.Url("/n/" + std::to_string(n))));
                if (request->Wait(10.0) && request->Text() == "reply " + std::to_string(n))
                    ++ok;
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    // Eight threads with four requests each make 32; one timeout or one wrong reply lowers the
    // count.
    EXPECT_EQ(ok.load(), 32);
}

TEST(WebRequest, OnDataReceivesTheBodyOnTheTransferThread)
{
    Served s;
    // Filled by the callback on another thread and read by the test, hence the mutex. It is held
    // by shared_ptr, so every copy of the callback keeps it alive.
    struct Stream {
        std::mutex mutex;
        std::string bytes;
        std::vector<std::thread::id> threads;
    };
    auto stream = std::make_shared<Stream>();
    const auto onData = [stream](std::string_view chunk) {
        std::lock_guard lock(stream->mutex);
        // The chunk is copied during the call, so the test does not depend on how long the view
        // stays valid.
        stream->bytes.append(chunk);
        stream->threads.push_back(std::this_thread::get_id());
    };
    WebRequestDesc desc = Get(s.server.Url("/bytes"));
    desc.onData = onData;
    auto request = Fetch(desc);
    ASSERT_TRUE(request->IsOk()) << request->Error();
    {
        // This lock ends with its block. Were it still held during the second Fetch, a callback
        // for the 404 page would block on it instead of letting the check below fail.
        std::lock_guard lock(stream->mutex);
        EXPECT_EQ(stream->bytes, WebTests::PatternBody(3000));
        // Without this check the loop would pass without comparing anything if the callback had
        // never run.
        ASSERT_FALSE(stream->threads.empty());
        for (const std::thread::id& id : stream->threads)
            EXPECT_NE(id, std::this_thread::get_id());
        // Emptied so that whatever is in it after the next request can only have come from the
        // error page.
        stream->bytes.clear();
    }

    // An error page is not a body for the caller's stream.
    WebRequestDesc missing = Get(s.server.Url("/status/404"));
    missing.onData = onData;
    auto notFound = Fetch(missing);
    EXPECT_EQ(notFound->Result(), WebResult::HttpError);
    std::lock_guard lock(stream->mutex);
    EXPECT_EQ(stream->bytes, "");
}

TEST(WebRequest, MemoryBodyOverTheLimitIsTooLarge)
{
    Served s;
    // One body announces its length (refused up front), the other is chunked (refused on arrival).
    for (const char* path : { "/bytes", "/chunked" }) {
        SCOPED_TRACE(path);
        WebRequestDesc desc = Get(s.server.Url(path));
        // 1500 is below both bodies, 3000 and 4000 bytes. In the chunked one the second block of
        // 1000 crosses it.
        desc.maxBodyBytes = 1500;
        auto request = Fetch(desc);
        EXPECT_EQ(request->Result(), WebResult::TooLarge) << request->Error();
        EXPECT_FALSE(request->Error().empty());

        // The same description is sent again with only the limit raised above both bodies, which
        // shows that the limit alone caused the refusal.
        desc.maxBodyBytes = 10000;
        EXPECT_EQ(Fetch(desc)->Result(), WebResult::Ok);
    }
}

TEST(WebRequest, DescriptionsThatCannotBeSentFinishAtOnce)
{
    struct Case {
        const char* what;
        WebRequestDesc desc;
    };
    std::vector<Case> cases;
    cases.push_back({ "no address", {} });
    {
        // These cases name port 1 on the loopback address, where no server of the test listens. An
        // attempt to connect would give some other result than InvalidRequest.
        WebRequestDesc d = Get("http://127.0.0.1:1/");
        d.body = "x";
        cases.push_back({ "body on a GET", d });
    }
    {
        WebRequestDesc d = Get("http://127.0.0.1:1/");
        // The method is set to POST so that the two competing bodies are the only thing wrong with
        // this description.
        d.method = WebMethod::Post;
        d.body = "x";
        d.form = { { "a", "b" } };
        cases.push_back({ "form and body", d });
    }
    {
        WebRequestDesc d = Get("http://127.0.0.1:1/");
        // A line break inside a header name would end that line early and turn the rest into a
        // header of its own.
        d.headers = { { "Bad\r\nHeader", "v" } };
        cases.push_back({ "header injection", d });
    }
    {
        WebRequestDesc d = Get("http://127.0.0.1:1/");
        d.appendToFile = true;
        cases.push_back({ "append without a file", d });
    }
    // The bracket that opens the IPv6 address is never closed, so no host can be read from it.
    cases.push_back({ "malformed address", Get("http://[::1/") });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = Fetch(c.desc);
        EXPECT_EQ(request->Result(), WebResult::InvalidRequest) << request->Error();
        EXPECT_FALSE(request->Error().empty());
    }
}

TEST(WebRequest, MultipartPartsArriveWithTheirNamesFileNamesTypesAndBytes)
{
    HttpServer server;
    std::mutex lock;
    std::vector<httplib::MultipartFormData> received;
    std::string type;
    server.Routes().Post("/submit/", [&](const httplib::Request& req, httplib::Response& res) {
        // The handler runs on a thread of the server, so the mutex guards both the received parts
        // and the type against the reading test.
        std::lock_guard guard(lock);
        for (const auto& [name, file] : req.files)
            received.push_back(file);
        type = req.get_header_value("Content-Type");
        res.set_content("stored", "text/plain");
    });
    server.Start();
    // The second part holds what a careless boundary would be made of, and every byte value.
    std::string binary;
    // The counter is an int because a char-sized one could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        binary += char(b);
    // A multipart delimiter is a line break, two dashes and the boundary, with two more dashes
    // closing the body. A sender that chose this text as its boundary would have the blob cut off
    // here.
    binary += "\r\n--MorrowFormBoundary0000000000000000--\r\n";
    WebRequestDesc desc;
    desc.url = server.Url("/submit/");
    desc.method = WebMethod::Post;
    desc.parts = { { "file", "ReportedIssue.xml", "application/octet-stream", "<a>&amp;</a>\n" },
        { "blob", "x.bin", "", binary }, { "note", "", "", "plain text" } };
    auto request = Fetch(desc);
    ASSERT_TRUE(request->IsOk()) << request->Error();
    std::lock_guard guard(lock);
    EXPECT_THAT(type, testing::StartsWith("multipart/form-data; boundary="));
    ASSERT_EQ(received.size(), 3u);
    std::map<std::string, httplib::MultipartFormData> byName;
    // The server hands the parts out ordered by field name rather than as sent, so they are looked
    // up by name.
    for (const auto& f : received)
        byName[f.name] = f;
    EXPECT_EQ(byName["file"].filename, "ReportedIssue.xml");
    EXPECT_EQ(byName["file"].content_type, "application/octet-stream");
    EXPECT_EQ(byName["file"].content, "<a>&amp;</a>\n");
    EXPECT_EQ(byName["blob"].filename, "x.bin");
    EXPECT_EQ(byName["blob"].content, binary);
    EXPECT_EQ(byName["note"].filename, "");
    EXPECT_EQ(byName["note"].content, "plain text");
}

TEST(WebRequest, MultipartPartsThatCannotBeSentFinishAtOnce)
{
    struct Case {
        const char* what;
        WebRequestDesc desc;
    };
    // A POST that lacks only its content; each case adds one fault, so the refusal can be traced
    // to it.
    WebRequestDesc base = Get("http://127.0.0.1:1/");
    base.method = WebMethod::Post;
    std::vector<Case> cases;
    {
        WebRequestDesc d = base;
        d.parts = { { "", "f", "", "x" } };
        cases.push_back({ "no field name", d });
    }
    {
        WebRequestDesc d = base;
        // The name travels between quotes in a part's header, where a quote of its own would end
        // it early.
        d.parts = { { "a\"b", "f", "", "x" } };
        cases.push_back({ "a quote in the name", d });
    }
    {
        WebRequestDesc d = base;
        d.parts = { { "a", "f\r\nX-Injected: 1", "", "x" } };
        cases.push_back({ "a line break in the file name", d });
    }
    {
        WebRequestDesc d = base;
        d.parts = { { "a", "", "", "x" } };
        d.body = "y";
        cases.push_back({ "parts and a body", d });
    }
    {
        WebRequestDesc d = Get("http://127.0.0.1:1/");
        d.parts = { { "a", "", "", "x" } };
        cases.push_back({ "parts on a GET", d });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Send is used without waiting, so the refusal has to be complete by the time it returns.
        auto request = WebRequest::Send(c.desc);
        ASSERT_TRUE(request->IsDone());
        EXPECT_EQ(request->Result(), WebResult::InvalidRequest) << request->Error();
    }
}

TEST(WebRequest, ASchemeOutsideThePolicyIsASecurityErrorOfItsOwn)
{
    // "HTTPX" begins like an allowed scheme, so the whole scheme name must be compared.
    // "javascript:" has no slashes, so a scheme has to be recognised without them.
    for (const char* url : { "gopher://127.0.0.1:1/", "ftp://127.0.0.1/x", "javascript:alert(1)", "HTTPX://h/" }) {
        SCOPED_TRACE(url);
        WebRequestDesc desc = Get(url);
        desc.method = WebMethod::Post;
        desc.parts = { { "file", "r.xml", "", "x" } };
        auto request = WebRequest::Send(desc);
        ASSERT_TRUE(request->IsDone()) << "refused before anything is sent";
        EXPECT_EQ(request->Result(), WebResult::SecurityError);
        EXPECT_STREQ(WebResultName(request->Result()), "SecurityError");
        EXPECT_THAT(request->Error(), testing::HasSubstr(url));
    }
    // Schemes compare without case, and a malformed address of an allowed scheme is no policy matter.
    Served s;
    std::string upper = s.server.Url("/text");
    // Replaces just the four letters of "http"; host, port and path stay as the server gave them.
    upper.replace(0, 4, "HTTP");
    EXPECT_EQ(Fetch(Get(upper))->Result(), WebResult::Ok);
    EXPECT_EQ(Fetch(Get("http://[::1/"))->Result(), WebResult::InvalidRequest);
}

TEST(WebRequest, UrlEscapeMatchesTheTransferLibrary)
{
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, char(b));
        // The length is passed explicitly because the first value is the byte 0, which curl would
        // otherwise take for the end of an empty string.
        char* reference = curl_easy_escape(curl, one.data(), 1);
        EXPECT_EQ(Platform::UrlEscape(one), reference) << "byte " << b;
        curl_free(reference);
    }
    curl_easy_cleanup(curl);
    EXPECT_EQ(Platform::UrlEscape("x y&\xC3\xA9"), "x%20y%26%C3%A9");
    // The separators stay plain while an "=" inside a value becomes %3D, and a field with an empty
    // value keeps its "=".
    EXPECT_EQ(Platform::FormEncode({ { "b", "2" }, { "a b", "1=1" }, { "c", "" } }), "b=2&a%20b=1%3D1&c=");
    EXPECT_EQ(Platform::FormEncode({}), "");
}
