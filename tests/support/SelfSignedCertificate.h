#pragma once
// A self-signed certificate for the IP address 127.0.0.1 (and no host name), and its key, for
// tests that serve HTTPS on a loopback port.
#include <string>

namespace TestSupport {

struct TestCertificate {
    std::string certFile;
    std::string keyFile;
};

// Writes "cert.pem" and "key.pem" into folder; throws if they cannot be made or written.
TestCertificate MakeSelfSignedCertificate(const std::string& folder);

} // namespace TestSupport
