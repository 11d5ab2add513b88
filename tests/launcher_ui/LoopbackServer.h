#pragma once
// An HTTP or HTTPS server on 127.0.0.1 with a port the system picks, for the post queue's tests
// (a certificate to serve HTTPS with: support/SelfSignedCertificate.h).
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>

namespace LauncherUiTests {

class LoopbackServer {
public:
    LoopbackServer();
    // HTTPS with the given PEM certificate and key.
    LoopbackServer(const std::string& certFile, const std::string& keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& Routes() { return *m_server; }
    void Start();
    void Stop();
    std::string Url(const std::string& path, const std::string& scheme = "") const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    std::thread m_thread;
    int m_port = 0;
};

// A port on 127.0.0.1 on which nothing listens (bound, then released).
int UnusedPort();

} // namespace LauncherUiTests
