/*
 * Gives the network tests their captured console, a loopback echo server and readings of this
 * process's threads and memory. The fixture's constructor routes Net output to the console and
 * empties it, so later searches see just what the current test printed. The echo server runs one
 * epoll loop on its own thread, which alone touches the per-connection buffers; the owner reaches
 * it through an eventfd and an atomic counter. The process readings parse text under /proc/self,
 * so they depend on Linux.
 */
#include "NetTestSupport.h"

#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The flood test bounds this process's peak resident size. AddressSanitizer keeps every freed block
// out of use until 256 MiB of them have gathered, which alone would pass that bound; a smaller
// quarantine still catches a use after free in these tests.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=8";
}
#endif

namespace NetTests {

namespace {

// Once per process: Net switched on for the console, from a log.config of our own.
void RouteNetToConsole()
{
    // The static initializer runs on the first call alone. The directory object is never deleted,
    // so it outlives every test.
    static TestSupport::TempDir* folder = [] {
        auto* dir = new TestSupport::TempDir();
        dir->Write("log.config", "[Net]\nConsolePrinting = on\nMinLevel = debug\n");
        Platform::Application::SetPersistentDataPath(dir->Str());
        Basalt::Log::Load();
        return dir;
    }();
    (void)folder;
}

} // namespace

NetTest::NetTest()
{
    // Routing comes before the clearing, so whatever loading the configuration prints is not
    // counted. The clock and engine members are built before this body, so their output is cleared
    // too.
    RouteNetToConsole();
    Platform::Console::ClearRecent();
}

// Counts messages, not occurrences: a message holding the fragment twice adds one, and an empty
// fragment matches every message.
int NetTest::CountLogged(std::string_view fragment) const
{
    int count = 0;
    for (const auto& m : Platform::Console::Recent())
        if (m.message.find(fragment) != std::string::npos)
            ++count;
    return count;
}

// Type and fragment must match in the same message.
bool NetTest::LoggedAs(std::string_view fragment, Platform::LogType type) const
{
    for (const auto& m : Platform::Console::Recent())
        if (m.type == type && m.message.find(fragment) != std::string::npos)
            return true;
    return false;
}

std::string NetTest::ConsoleText() const
{
    std::string out;
    for (const auto& m : Platform::Console::Recent())
        out += m.message + "\n";
    return out;
}

EchoServer::EchoServer()
{
    // Non-blocking, because Run accepts in a loop that ends when accept4 fails for want of another
    // connection.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0
        || ::listen(m_listener, 512) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        throw std::runtime_error("EchoServer - cannot listen: " + std::to_string(errno));
    // The address was bound with port 0, so the system chose a free one and getsockname filled it
    // in.
    m_port = ntohs(addr.sin_port);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.fd = m_listener;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listener, &ev);
    ev.data.fd = m_stop;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stop, &ev);
    // Started last, since Run uses the listener, the epoll set and the stop event at once.
    m_thread = std::thread([this] { Run(); });
}

// The write wakes a wait that has no timeout. The join must precede the closes, or Run could use
// closed descriptors; Run itself closes the connections.
EchoServer::~EchoServer()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m_stop, &one, sizeof(one));
    m_thread.join();
    ::close(m_stop);
    ::close(m_epoll);
    ::close(m_listener);
}

void EchoServer::Run()
{
    // Per connection: what was read and is not yet echoed.
    std::map<int, std::vector<uint8_t>> pending;
    auto watch = [this](int fd, uint32_t events) {
        epoll_event ev {};
        ev.events = events;
        ev.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev);
    };
    // Erasing the entry invalidates the caller's reference to it, so callers must go straight to
    // the next event. It also keeps old bytes from a later connection that gets the same
    // descriptor number.
    auto drop = [&](int fd) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        pending.erase(fd);
    };
    std::vector<uint8_t> buffer(65536);
    epoll_event events[64];
    for (;;) {
        // A failed wait returns -1, which skips the inner loop and waits again.
        const int n = ::epoll_wait(m_epoll, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_stop) {
                for (auto& [conn, bytes] : pending)
                    ::close(conn);
                return;
            }
            if (fd == m_listener) {
                for (;;) {
                    const int conn = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (conn < 0)
                        break;
                    epoll_event ev {};
                    ev.events = EPOLLIN;
                    ev.data.fd = conn;
                    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, conn, &ev);
                    // Creates the empty entry now, so that stopping also closes connections that
                    // never sent anything.
                    pending[conn];
                    // Never decremented: it counts connections accepted, not those still open.
                    m_connections.fetch_add(1);
                }
                continue;
            }
            auto& out = pending[fd];
            // Leftovers go first. If 65536 bytes were read and send took 40000, the remaining
            // 25536 wait for EPOLLOUT, and the next event skips this read.
            if (out.empty()) {
                const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    drop(fd);
                    continue;
                }
                if (got < 0)
                    continue;
                out.assign(buffer.begin(), buffer.begin() + got);
            }
            // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the test
            // process. A full socket buffer leaves the bytes pending.
            const ssize_t put = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                drop(fd);
                continue;
            }
            if (put > 0)
                out.erase(out.begin(), out.begin() + put);
            // Read again only once everything read so far went back out.
            watch(fd, out.empty() ? EPOLLIN : EPOLLOUT);
        }
    }
}

// Includes the calling thread; 0 when the directory cannot be opened.
int ThreadCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count;
}

std::vector<int> ThreadIds()
{
    std::vector<int> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ids.push_back(std::atoi(entry->d_name));
        ::closedir(dir);
    }
    return ids;
}

// The match is anchored at the line's start, so the "nonvoluntary_ctxt_switches:" line is not
// taken by mistake.
int64_t SleepsOf(int tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

// The kernel reports kB: a line with 2048 kB gives 2097152. Returns -1 when no such line is found.
int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Pushes the buffered write to the kernel now, so a refusal shows in the stream state returned
    // below.
    clear.flush();
    return clear.good();
}

std::vector<uint8_t> Bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Hex(std::span<const uint8_t> bytes)
{
    std::string out;
    // Two digits, a space and the terminator; the last space is dropped at the end, so bytes 10
    // and 255 give "0a ff".
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof(buf), "%02x ", b);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

} // namespace NetTests
