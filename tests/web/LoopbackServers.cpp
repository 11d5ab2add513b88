/*
 * Gives the web request tests their other end: an httplib server, a raw socket server driven by a
 * script, and small helpers. Each server works on a thread of its own. HttpServer has its port
 * only after Start, so Url must wait for that; ScriptedServer listens from its constructor and
 * serves one connection at a time. Its mutex guards the stop flag and the recorded requests.
 */
#include "LoopbackServers.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace WebTests {

namespace {

// The caller owns the returned socket. Port 0 lets the system choose a free port, which
// getsockname then reports in network byte order: 8080 (0x1F90) read without ntohs on a
// little-endian machine would be 36895.
int ListenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() or listen() failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

// --- HttpServer -------------------------------------------------------------------------------

HttpServer::HttpServer()
    : m_server(std::make_unique<httplib::Server>())
    , m_scheme("http")
{ }

HttpServer::HttpServer(const std::string& certFile, const std::string& keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str()))
    , m_scheme("https")
{ }

void HttpServer::Start()
{
    // One request per connection: kept-alive connections would each hold one of the server's
    // few worker threads and make many parallel clients queue for seconds.
    m_server->set_keep_alive_max_count(1);
    // One worker: the packaged library is not built for the thread checker, and with several
    // workers under load the checker reports races inside it. The tests exercise the client's
    // concurrency; connections simply queue for the one worker.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(1); };
    int listener = -1;
    // httplib calls this hook while it creates the socket inside bind_to_any_port, which is how
    // the listen call below gets the descriptor. The captured local is valid only during Start.
    m_server->set_socket_options([&listener](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listener = socket;
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0 || listener < 0)
        throw std::runtime_error("the test server could not bind");
    // The library listens with a backlog of 5; dozens of simultaneous connects would overflow
    // it, and the dropped ones retry only after the system's SYN back-off of 1 s, 3 s, 7 s.
    ::listen(listener, 128);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() before the server runs would leave the listening thread waiting for ever.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string HttpServer::Url(const std::string& path, const std::string& host) const
{
    return m_scheme + "://" + host + ":" + std::to_string(m_port) + path;
}

// --- ScriptedServer ---------------------------------------------------------------------------

bool ScriptedConnection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take only a part: if 600 of 1000 bytes are accepted, the loop goes on with the
        // last 400. MSG_NOSIGNAL turns a departed client into a false result, where a SIGPIPE
        // would kill the test process.
        const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

bool ScriptedConnection::Pause(double seconds)
{
    std::unique_lock lock(m_server.m_mutex);
    // wait_for gives the predicate's value, so it is negated: true after the full time, false once
    // stopping is set, and at once if it already was.
    return !m_server.m_wake.wait_for(
        lock, std::chrono::duration<double>(seconds), [this] { return m_server.m_stopping; });
}

ScriptedServer::ScriptedServer(Script script)
    : m_script(std::move(script))
{
    m_listener = ListenOnLoopback(m_port);
    // Started in the body because the mutex and condition variable are declared after m_thread and
    // would not exist yet in the initializer list.
    m_thread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer()
{
    {
        // Set under the lock so that a script about to wait in Pause cannot miss the wake-up. The
        // join must come before the close, as Run still uses the listener.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    ::close(m_listener);
}

std::string ScriptedServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> ScriptedServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void ScriptedServer::Run()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        pollfd listening { m_listener, POLLIN, 0 };
        if (::poll(&listening, 1, 20) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd readable { client, POLLIN, 0 };
            if (::poll(&readable, 1, 2000) <= 0)
                break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, size_t(got));
        }
        // If the client closed or was silent for 2 s before the blank line, find gives npos and
        // all that arrived is kept.
        head = head.substr(0, head.find("\r\n\r\n"));
        {
            // Recorded before the script answers, so a test holding a response finds its request
            // listed. The lock must end before the script runs, because Pause takes the same
            // mutex.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(head);
        }
        ScriptedConnection connection(client, head, *this);
        m_script(connection);
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }
}

// --- Helpers ----------------------------------------------------------------------------------

std::shared_ptr<Platform::WebRequest> Fetch(Platform::WebRequestDesc desc, double limitSeconds)
{
    auto request = Platform::WebRequest::Send(std::move(desc));
    if (!request->Wait(limitSeconds)) {
        ADD_FAILURE() << "the request to " << request->Url() << " did not finish in " << limitSeconds << " s";
        request->Abort();
        // This wait has no limit, so the request is finished by the time it is returned.
        request->Wait();
    }
    return request;
}

Platform::WebRequestDesc Get(std::string url)
{
    Platform::WebRequestDesc desc;
    desc.url = std::move(url);
    return desc;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Recorder::Set(const std::string& key, std::string value)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
}

std::string Recorder::Get(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::string() : found->second;
}

int UnusedPort()
{
    int port = 0;
    ::close(ListenOnLoopback(port));
    return port;
}

// Offset 250 holds 250 and offset 251 starts again at 0; offset 256 therefore holds 5, so a shift
// by 256 shows.
std::string PatternBody(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = char(i % 251); // a prime period, so that no power-of-two offset lines up again
    return body;
}

} // namespace WebTests
