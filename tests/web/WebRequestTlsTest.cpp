// HTTPS against a loopback server with a certificate of its own: it is refused unless trusted
// explicitly, and then works with both the default protocol version and HTTP/1.0.
#include "LoopbackServers.h"
#include "platform/web/WebRequest.h"
#include "support/SelfSignedCertificate.h"
#include "support/TempDir.h"

using Platform::WebHttpVersion;
using Platform::WebRequestDesc;
using Platform::WebResult;
using WebTests::Fetch;
using WebTests::Get;

namespace {

struct TlsServer {
    TestSupport::TempDir dir;
    TestSupport::TestCertificate cert = TestSupport::MakeSelfSignedCertificate(dir.Str());
    WebTests::HttpServer server { cert.certFile, cert.keyFile };
    TlsServer()
    {
        server.Routes().Get("/version", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.version, "text/plain");
        });
        server.Start();
    }
};

} // namespace

TEST(WebRequest, UntrustedCertificateIsRefused)
{
    TlsServer s;
    const auto request = Fetch(Get(s.server.Url("/version")));
    EXPECT_EQ(request->Result(), WebResult::TlsError) << request->Error();
    EXPECT_THAT(request->Error(), testing::HasSubstr("certificate"));
    EXPECT_EQ(request->Text(), "");
}

TEST(WebRequest, TrustedCertificateAllowsHttpsInEitherVersion)
{
    TlsServer s;
    const std::pair<WebHttpVersion, const char*> cases[] = {
        { WebHttpVersion::Http10, "HTTP/1.0" },
        { WebHttpVersion::Default, "HTTP/1.1" },
    };
    for (const auto& [version, expected] : cases) {
        SCOPED_TRACE(expected);
        WebRequestDesc desc = Get(s.server.Url("/version"));
        desc.caBundleFile = s.cert.certFile;
        desc.httpVersion = version;
        const auto request = Fetch(desc);
        ASSERT_EQ(request->Result(), WebResult::Ok) << request->Error();
        EXPECT_EQ(request->Text(), expected);
    }
}

TEST(WebRequest, TrustedCertificateForAnotherHostIsRefused)
{
    TlsServer s;
    // The certificate names 127.0.0.1 only; the same server reached as "localhost" must fail.
    WebRequestDesc desc = Get(s.server.Url("/version", "localhost"));
    desc.caBundleFile = s.cert.certFile;
    const auto request = Fetch(desc);
    EXPECT_EQ(request->Result(), WebResult::TlsError) << request->Error();
}
