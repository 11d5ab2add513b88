/*
 * Runs a script against each TCP connection accepted on the loopback address, one thread per
 * connection, with an accept thread handing them out. Waits in the peer poll the connection's
 * socket together with an event shared by the whole server, so that the destructor can wake them.
 * Time limits are turned into a fixed deadline once, so retries after signals or partial reads do
 * not extend them. The free functions at the top create the sockets for the server and for the
 * helpers at the end.
 */
#include "samples/packet/LoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Games {

namespace {

using Clock = std::chrono::steady_clock;

int ListenOn(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("LoopbackServer - socket() failed");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one, in network
    // byte order.
    addr.sin_port = 0;
    socklen_t length = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("LoopbackServer - bind/listen failed: " + std::to_string(errno));
    }
    port = ntohs(addr.sin_port);
    return fd;
}

int ConnectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("LoopbackServer - connect failed: " + std::to_string(errno));
    }
    return fd;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative time would make poll wait without limit, so a passed deadline becomes 0, a mere
    // check. Fractions are cut: 2.7 ms left gives 2.
    return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point DeadlineIn(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

// ---- LoopbackPeer ----

bool LoopbackPeer::Stopping() const
{
    return m_stopping.load();
}

bool LoopbackPeer::WaitReadable(double timeoutSeconds)
{
    const auto deadline = DeadlineIn(timeoutSeconds);
    for (;;) {
        if (Stopping())
            return false;
        pollfd fds[2] = { { m_socket, POLLIN, 0 }, { m_stopEvent, POLLIN, 0 } };
        const int r = ::poll(fds, 2, RemainingMs(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || (fds[1].revents & POLLIN))
            return false;
        // Any event counts, not just POLLIN: a hang-up or an error also returns true, and the
        // caller's recv then reports it.
        if (fds[0].revents)
            return true;
    }
}

bool LoopbackPeer::Send(std::span<const uint8_t> bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (Stopping())
            return false;
        // send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL makes
        // a write to a closed connection return an error instead of raising SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool LoopbackPeer::Send(std::string_view bytes)
{
    return Send(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool LoopbackPeer::ReadExact(size_t count, std::vector<uint8_t>& out, double timeoutSeconds)
{
    const auto deadline = DeadlineIn(timeoutSeconds);
    // Bytes left by an earlier call are used first. If count is 7 and 10 bytes have arrived, 7 go
    // to out and 3 stay in m_pending for the next read. On failure out is untouched and what did
    // arrive stays pending.
    while (m_pending.size() < count) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0 || !WaitReadable(left))
            return false;
        uint8_t buffer[65536];
        const ssize_t n = ::recv(m_socket, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_pending.insert(m_pending.end(), buffer, buffer + n);
    }
    out.assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
}

std::vector<uint8_t> LoopbackPeer::ReadSome(double timeoutSeconds)
{
    // Surplus from ReadExact goes out before the socket is read again, which keeps the stream in
    // order.
    if (!m_pending.empty())
        return std::move(m_pending);
    std::vector<uint8_t> out;
    if (!WaitReadable(timeoutSeconds))
        return out;
    uint8_t buffer[65536];
    ssize_t n;
    do
        n = ::recv(m_socket, buffer, sizeof(buffer), 0);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        out.assign(buffer, buffer + n);
    return out;
}

bool LoopbackPeer::WaitForClose(double timeoutSeconds)
{
    const auto deadline = DeadlineIn(timeoutSeconds);
    m_pending.clear();
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0 || !WaitReadable(left))
            return false;
        uint8_t buffer[4096];
        const ssize_t n = ::recv(m_socket, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the stream and a receive error, such as a reset, both count as closed.
        if (n <= 0)
            return true;
    }
}

void LoopbackPeer::Close()
{
    // The descriptor itself stays open here; the session thread closes it once the script has
    // returned.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

void LoopbackPeer::Reset()
{
    if (m_socket < 0)
        return;
    const linger hard { 1, 0 };
    ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    // close() with a zero linger sends the reset; shutdown() would end the stream in order instead.
    ::close(m_socket);
    // Tells the session thread not to close again: the system may have given the old number to
    // another descriptor by then.
    m_socket = -1;
}

bool LoopbackPeer::Pause(double seconds)
{
    pollfd fd { m_stopEvent, POLLIN, 0 };
    const auto deadline = DeadlineIn(seconds);
    for (;;) {
        if (Stopping())
            return false;
        const int r = ::poll(&fd, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        // 0 means the full time passed; the stop event makes poll return 1, and so the result is
        // false.
        return r == 0;
    }
}

// ---- LoopbackServer ----

LoopbackServer::LoopbackServer(Script script)
    : m_script(std::move(script))
{
    // The listener and the stop event must exist before the thread starts, since AcceptLoop polls
    // both straight away.
    m_listener = ListenOn(64, m_port);
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stopping.store(true);
    const uint64_t one = 1;
    // The event is written once and never read, so it stays readable and wakes each thread that
    // polls it, now or later.
    [[maybe_unused]] ssize_t ignored = ::write(m_stopEvent, &one, sizeof(one));
    // The accept thread ends first, so no session can be added after the list is taken. The
    // descriptors are closed last because sessions may poll the stop event until they are joined.
    m_acceptThread.join();
    std::vector<std::thread> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto& t : sessions)
        t.join();
    ::close(m_listener);
    ::close(m_stopEvent);
}

void LoopbackServer::AcceptLoop()
{
    for (;;) {
        pollfd fds[2] = { { m_listener, POLLIN, 0 }, { m_stopEvent, POLLIN, 0 } };
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (fds[1].revents & POLLIN) || m_stopping.load())
            return;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        m_connections.fetch_add(1);
        std::lock_guard lock(m_mutex);
        m_sessions.emplace_back([this, fd] {
            LoopbackPeer peer(fd, m_stopEvent, m_stopping);
            m_script(peer);
            if (peer.m_socket >= 0)
                ::close(peer.m_socket);
        });
    }
}

// ---- helpers ----

FullBacklogListener::FullBacklogListener()
{
    // A backlog of 0 holds one finished handshake; the filler takes it.
    m_listener = ListenOn(0, m_port);
    // The system completes the handshake without an accept, so this returns; the connection is
    // then held open to keep its place in the queue.
    m_filler = ConnectTo(m_port);
}

FullBacklogListener::~FullBacklogListener()
{
    ::close(m_filler);
    ::close(m_listener);
}

int UnusedPort()
{
    int port = 0;
    ::close(ListenOn(1, port));
    return port;
}

SocketPair ConnectedPair()
{
    int port = 0;
    const int listener = ListenOn(1, port);
    SocketPair pair;
    // Connecting before accepting works on one thread because the handshake finishes into the
    // backlog, where accept4 picks it up. The accepted socket outlives the listener, and closing
    // both ends is left to the caller.
    pair.client = ConnectTo(port);
    pair.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    return pair;
}

} // namespace Games
