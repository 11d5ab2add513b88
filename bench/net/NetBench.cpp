// Round trips of 64-byte messages to a loopback echo server: TcpClient (2-byte length prefix, Tick
// in a tight frame loop) and ClientConnection<SamplePacket> with RC4 (64-byte packets), against a
// baseline raw Asio client that does the same framing on one thread with nothing in between.
// Prints, for each, messages per second with WINDOW messages in flight and the median round trip
// with one in flight, the ratios to the baseline, and the memory one connected TcpClient takes.
#include "framework/net/ClientConnection.h"
#include "framework/net/TcpClient.h"
#include "samples/packet/LoopbackServer.h"
#include "samples/packet/SampleGameServer.h"
#include "samples/packet/SamplePacket.h"

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Payload = std::vector<uint8_t>;

constexpr size_t MESSAGE_SIZE = 64;
static int WINDOW = getenv("WIN") ? atoi(getenv("WIN")) : 32;
constexpr int THROUGHPUT_MESSAGES = 100000;
constexpr int LATENCY_SAMPLES = 5000;
constexpr int ROUNDS = 5;
constexpr int MEMORY_CONNECTIONS = 64;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One side of the comparison: Send puts one message on its way, Pump drives the client (one frame
// for ours, one poll for the baseline) and returns the replies that completed.
struct Side {
    std::function<void()> send;
    std::function<int()> pump;
};

// Messages per second with WINDOW in flight, and round trips in microseconds with one.
double Throughput(Side& side)
{
    const auto start = Clock::now();
    int sent = 0, received = 0;
    while (received < THROUGHPUT_MESSAGES) {
        while (sent - received < WINDOW && sent < THROUGHPUT_MESSAGES) {
            side.send();
            ++sent;
        }
        received += side.pump();
    }
    return THROUGHPUT_MESSAGES / SecondsSince(start);
}

double MedianRoundTrip(Side& side)
{
    std::vector<double> samples;
    samples.reserve(LATENCY_SAMPLES);
    for (int i = 0; i < LATENCY_SAMPLES; ++i) {
        const auto start = Clock::now();
        side.send();
        while (side.pump() == 0) { }
        samples.push_back(SecondsSince(start) * 1e6);
    }
    return Median(samples);
}

// ---- the baseline: raw Asio, same framing, replies cut on the calling thread ----

class RawAsioClient {
public:
    explicit RawAsioClient(int port)
        : m_socket(m_io)
    {
        m_socket.connect({ asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port) });
        m_socket.set_option(asio::ip::tcp::no_delay(true));
        BeginRead();
    }

    void Send(const Payload& payload)
    {
        Payload framed { uint8_t(payload.size() >> 8), uint8_t(payload.size()) };
        framed.insert(framed.end(), payload.begin(), payload.end());
        m_outbox.push_back(std::move(framed));
        if (!m_writing)
            BeginWrite();
    }

    int Pump()
    {
        m_completed = 0;
        m_io.poll();
        m_io.restart();
        return m_completed;
    }

private:
    void BeginWrite()
    {
        m_writing = true;
        m_inWrite.swap(m_outbox);
        m_outbox.clear();
        m_buffers.clear();
        for (const auto& b : m_inWrite)
            m_buffers.push_back(asio::buffer(b));
        asio::async_write(m_socket, m_buffers, [this](const asio::error_code& ec, size_t) {
            m_writing = false;
            if (!ec && !m_outbox.empty())
                BeginWrite();
        });
    }

    void BeginRead()
    {
        m_socket.async_read_some(asio::buffer(m_buffer.data() + m_pending, m_buffer.size() - m_pending),
            [this](const asio::error_code& ec, size_t n) {
                if (ec)
                    return;
                m_pending += n;
                size_t at = 0;
                while (m_pending - at >= 2) {
                    const size_t length = (size_t(m_buffer[at]) << 8) | m_buffer[at + 1];
                    if (m_pending - at - 2 < length)
                        break;
                    m_lastReply.assign(m_buffer.begin() + at + 2, m_buffer.begin() + at + 2 + length);
                    ++m_completed;
                    at += 2 + length;
                }
                std::memmove(m_buffer.data(), m_buffer.data() + at, m_pending - at);
                m_pending -= at;
                BeginRead();
            });
    }

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::vector<Payload> m_outbox, m_inWrite;
    std::vector<asio::const_buffer> m_buffers;
    bool m_writing = false;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(65536);
    size_t m_pending = 0;
    Payload m_lastReply;
    int m_completed = 0;
};

Games::LoopbackServer::Script Echo()
{
    return [](Games::LoopbackPeer& peer) {
        for (;;) {
            const auto bytes = peer.ReadSome(30.0);
            if (bytes.empty() || !peer.Send(bytes))
                return;
        }
    };
}

// ---- memory: connected clients against a server in another process, so its threads do not count ----

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Memory {
    double residentPerConnection = 0;
    double heapPerConnection = 0;
};

Memory MeasureMemory()
{
    int ports[2];
    if (pipe(ports) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        Games::LoopbackServer server(Echo());
        const int port = server.Port();
        [[maybe_unused]] ssize_t w = write(ports[1], &port, sizeof(port));
        char c;
        [[maybe_unused]] ssize_t r = read(ports[1], &c, 1); // never answered: the parent kills us
        pause();
        _exit(0);
    }
    close(ports[1]);
    int port = 0;
    [[maybe_unused]] ssize_t r = read(ports[0], &port, sizeof(port));

    // A first client pays for what every later one shares (Asio's statics, the logger table).
    auto warm = std::make_unique<Basalt::TcpClient>();
    warm->Connect("127.0.0.1", port);
    while (warm->State() != Basalt::ConnectionState::Connected)
        warm->Tick();

    const long rss0 = ResidentBytes();
    const size_t heap0 = mallinfo2().uordblks;
    std::vector<std::unique_ptr<Basalt::TcpClient>> clients;
    for (int i = 0; i < MEMORY_CONNECTIONS; ++i) {
        clients.push_back(std::make_unique<Basalt::TcpClient>());
        clients.back()->Connect("127.0.0.1", port);
    }
    for (auto& c : clients) {
        while (c->State() != Basalt::ConnectionState::Connected)
            c->Tick();
        c->SendString(std::string(MESSAGE_SIZE, 'm'));
    }
    for (auto& c : clients)
        while (c->HasOutPacketsInFlight())
            c->Tick();
    Memory m;
    m.residentPerConnection = double(ResidentBytes() - rss0) / MEMORY_CONNECTIONS;
    m.heapPerConnection = double(mallinfo2().uordblks - heap0) / MEMORY_CONNECTIONS;
    clients.clear();
    warm.reset();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ports[0]);
    return m;
}

} // namespace

int main()
{
    const Memory memory = MeasureMemory();

    Games::LoopbackServer echo(Echo());
    Games::SampleGameServer game({ .sendKey = true });
    const Payload message(MESSAGE_SIZE, 'x');

    RawAsioClient raw(echo.Port());
    Side baseline { [&] { raw.Send(message); }, [&] { return raw.Pump(); } };

    Basalt::TcpClient client;
    int tcpReplies = 0;
    client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload&) { ++tcpReplies; });
    client.Connect("127.0.0.1", echo.Port());
    while (client.State() != Basalt::ConnectionState::Connected)
        client.Tick();
    Side ours { [&] { client.SendBytes(message); },
        [&] {
            tcpReplies = 0;
            client.Tick();
            return tcpReplies;
        } };

    struct Counter final : Basalt::IConnectionListener<Games::SamplePacket> {
        int replies = 0;
        void PacketReceived(const std::shared_ptr<Games::SamplePacket>&, const Platform::UserData&) override { ++replies; }
    } counter;
    Basalt::ClientConnection<Games::SamplePacket> connection(true);
    connection.AddListener(&counter);
    connection.Connect("127.0.0.1", game.Port());
    while (connection.State() != Basalt::ConnectionState::Connected || !connection.HasKey())
        connection.Tick();
    const Payload body(MESSAGE_SIZE - Games::SamplePacket::HEADER_SIZE, 'p');
    Side packets { [&] { connection.SendPacket(std::make_shared<Games::SamplePacket>(1, body)); },
        [&] {
            counter.replies = 0;
            connection.Tick();
            return counter.replies;
        } };

    std::vector<double> baseRate, ourRate, packetRate, baseRtt, ourRtt, packetRtt;
    if (getenv("ONLY_TCP")) { for (int i = 0; i < 10; ++i) std::printf("%f\n", Throughput(ours)); return 0; }
    if (getenv("ONLY_BASE")) { for (int i = 0; i < 10; ++i) std::printf("%f\n", Throughput(baseline)); return 0; }
    for (int round = 0; round < ROUNDS; ++round) {
        baseRate.push_back(Throughput(baseline));
        ourRate.push_back(Throughput(ours));
        packetRate.push_back(Throughput(packets));
        baseRtt.push_back(MedianRoundTrip(baseline));
        ourRtt.push_back(MedianRoundTrip(ours));
        packetRtt.push_back(MedianRoundTrip(packets));
    }

    const double base = Median(baseRate);
    std::printf("64-byte round trips to a loopback echo server, %d in flight, median of %d rounds\n", WINDOW, ROUNDS);
    std::printf("  %-36s %12s %8s %14s\n", "", "msgs/s", "ratio", "median RTT us");
    std::printf("  %-36s %12.0f %8s %14.1f\n", "baseline: raw Asio, same framing", base, "1.00", Median(baseRtt));
    std::printf("  %-36s %12.0f %8.2f %14.1f\n", "TcpClient (Tick per frame)", Median(ourRate), Median(ourRate) / base, Median(ourRtt));
    std::printf("  %-36s %12.0f %8.2f %14.1f\n", "ClientConnection, RC4 (Tick per frame)", Median(packetRate), Median(packetRate) / base,
        Median(packetRtt));
    std::printf("memory per connected TcpClient (%d clients): %.0f KiB resident, %.0f KiB heap in use\n", MEMORY_CONNECTIONS,
        memory.residentPerConnection / 1024, memory.heapPerConnection / 1024);
    std::printf("  (reserved per client: 64 KiB receive + 256 KiB backing buffer, touched only as bytes arrive,\n"
                "   plus one socket thread)\n");
    return 0;
}
