#pragma once
// nginx as a real static content server on loopback for the download tests: one process as the
// user who runs the tests, below a work folder of the test's. Locations: / (the content folder),
// /norange/ (ranges ignored), /slow/ (256 KiB/s), /error/ (500 for everything).
#include <string>

namespace TestSupport {

// A loopback port nothing listens on (it was free a moment ago).
int ClosedPort();

class Nginx {
public:
    static constexpr const char* BINARY = "/usr/sbin/nginx";
    static bool Available();

    Nginx(const std::string& contentFolder, const std::string& workFolder);
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool Started() const { return m_pid > 0 && m_port > 0; }
    // Why it did not start (the error log's text).
    const std::string& Problem() const { return m_problem; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_pid = -1;
    int m_port = 0;
    std::string m_problem;
};

} // namespace TestSupport
