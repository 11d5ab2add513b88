/*
 * Runs an httplib server on its own thread so that tests in the same process can send it real
 * requests. The constructor picks plain or TLS serving and the matching scheme, routes are added
 * through Routes(), and Start then binds, listens and returns once the server runs. Url needs the
 * port that Start stores, so it is called after Start. The destructor stops the server and joins
 * its thread.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace LauncherUiTests {

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>())
    , m_scheme("http")
{ }

LoopbackServer::LoopbackServer(const std::string& certFile, const std::string& keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str()))
    , m_scheme("https")
{ }

void LoopbackServer::Start()
{
    // A few workers: one request is in flight at a time by design, but a test may hold one
    // connection open while it checks that nothing else arrives.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(4); };
    // One request per connection: the server closes it after the reply, so an idle connection does
    // not keep a worker busy.
    m_server->set_keep_alive_max_count(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the test server could not bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Without this wait a test could post, or call Stop, before the listening loop has begun.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::Stop()
{
    // A server that was never started, or was already stopped, has no thread to join, so Stop may
    // be called again by the destructor.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

LoopbackServer::~LoopbackServer()
{
    Stop();
}

std::string LoopbackServer::Url(const std::string& path, const std::string& scheme) const
{
    return (scheme.empty() ? m_scheme : scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
}

int UnusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind() failed");
    // The bind asked for port 0, which lets the system choose; getsockname writes the chosen port
    // back into address.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace LauncherUiTests
