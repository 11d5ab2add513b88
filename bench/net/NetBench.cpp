// Round trips of 64-byte messages to a loopback echo server: TcpClient (2-byte length prefix, Tick
// in a tight frame loop) and ClientConnection<SamplePacket> with RC4 (64-byte packets), against a
// baseline raw Asio client that does the same framing on one thread with nothing in between. Each
// side keeps a fixed number of messages in flight the way a game client would: every reply it
// handles sends the next message (from the subscriber or listener for ours, from the read handler
// for the baseline).
// Prints, for each, messages per second with 1, 16 and 64 messages in flight and the median round
// trip with one in flight, the ratios to the baseline, and the memory one connected TcpClient takes.
// The three clients take turns round by round, and each ratio is the median of the per-round
// ratios, so that a busy machine slows all of them alike instead of skewing the comparison.
#include "framework/files/RC4Crypto.h"
#include "framework/net/ClientConnection.h"
#include "framework/net/TcpClient.h"
#include "samples/packet/LoopbackServer.h"
#include "samples/packet/SampleGameServer.h"
#include "samples/packet/SamplePacket.h"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Payload = std::vector<uint8_t>;

constexpr size_t MESSAGE_SIZE = 64;
constexpr int WINDOWS[] = { 1, 16, 64 };
constexpr int THROUGHPUT_MESSAGES = 50000;
constexpr int LATENCY_SAMPLES = 3000;
constexpr int ROUNDS = 9;
constexpr int MEMORY_CONNECTIONS = 64;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// One side of the comparison. `send` puts one message on its way; `pump` drives the client once
// (one frame for ours, one poll for the baseline). Each reply calls OnReply, which counts it and
// sends the next message while the run wants more.
struct Side {
    std::function<void()> send;
    std::function<void()> pump;
    int sent = 0;
    int received = 0;
    int total = 0;

    void OnReply()
    {
        ++received;
        if (sent < total) {
            ++sent;
            send();
        }
    }
    void Begin(int count, int window)
    {
        sent = received = 0;
        total = count;
        while (sent < std::min(window, count)) {
            ++sent;
            send();
        }
    }
};

// Messages per second with `window` in flight.
double Throughput(Side& side, int window)
{
    const int total = window == 1 ? THROUGHPUT_MESSAGES / 5 : THROUGHPUT_MESSAGES;
    const auto start = Clock::now();
    side.Begin(total, window);
    while (side.received < total)
        side.pump();
    return total / SecondsSince(start);
}

// Round trips in microseconds, one message at a time.
double MedianRoundTrip(Side& side)
{
    std::vector<double> samples;
    samples.reserve(LATENCY_SAMPLES);
    for (int i = 0; i < LATENCY_SAMPLES; ++i) {
        const auto start = Clock::now();
        side.Begin(1, 1);
        while (side.received < 1)
            side.pump();
        samples.push_back(SecondsSince(start) * 1e6);
    }
    return Median(samples);
}

// ---- the baselines: raw Asio, the same framing, replies cut on the calling thread ----

// Two framings: the 2-byte length prefix of TcpClient, or the sample packets of ClientConnection
// (a key record first, then 12-byte headers, sent encrypted after their first 4 bytes).
class RawAsioClient {
public:
    std::function<void()> onReply;

    RawAsioClient(int port, bool packets)
        : m_socket(m_io)
        , m_packets(packets)
    {
        m_socket.connect({ asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port) });
        m_socket.set_option(asio::ip::tcp::no_delay(true));
        if (m_packets) {
            uint8_t length[4];
            asio::read(m_socket, asio::buffer(length));
            std::vector<uint8_t> key(
                ((size_t(length[0]) << 24) | (size_t(length[1]) << 16) | (size_t(length[2]) << 8) | length[3])
                - 4);
            asio::read(m_socket, asio::buffer(key));
            m_rc4.emplace(key);
        }
        BeginRead();
    }

    void Send(const Payload& payload)
    {
        Payload framed;
        if (m_packets) {
            framed = Games::SamplePacket(1, payload).Encode();
            m_rc4->Output(framed, 4);
        } else {
            framed = { uint8_t(payload.size() >> 8), uint8_t(payload.size()) };
            framed.insert(framed.end(), payload.begin(), payload.end());
        }
        m_outbox.push_back(std::move(framed));
        if (!m_writing)
            BeginWrite();
    }

    void Pump()
    {
        m_io.poll();
        m_io.restart();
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

    // Header and body length of the message at `p`, or false while its header is incomplete.
    bool Measure(const uint8_t* p, size_t available, size_t& header, size_t& body) const
    {
        header = m_packets ? Games::SamplePacket::HEADER_SIZE : 2;
        if (available < header)
            return false;
        body = m_packets ? (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3]
                         : (size_t(p[0]) << 8) | p[1];
        return true;
    }

    void BeginRead()
    {
        m_socket.async_read_some(asio::buffer(m_buffer.data() + m_pending, m_buffer.size() - m_pending),
            [this](const asio::error_code& ec, size_t n) {
                if (ec)
                    return;
                m_pending += n;
                size_t at = 0, header = 0, body = 0;
                while (Measure(m_buffer.data() + at, m_pending - at, header, body)
                    && m_pending - at - header >= body) {
                    m_lastReply.assign(m_buffer.begin() + at + header, m_buffer.begin() + at + header + body);
                    onReply();
                    at += header + body;
                }
                std::memmove(m_buffer.data(), m_buffer.data() + at, m_pending - at);
                m_pending -= at;
                BeginRead();
            });
    }

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    const bool m_packets;
    std::optional<Basalt::RC4Crypto> m_rc4;
    std::vector<Payload> m_outbox, m_inWrite;
    std::vector<asio::const_buffer> m_buffers;
    bool m_writing = false;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(65536);
    size_t m_pending = 0;
    Payload m_lastReply;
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

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// Allocated heap bytes, the large (mapped) blocks such as the backing buffers included.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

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
    const size_t heap0 = HeapInUse();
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
    m.heapPerConnection = double(HeapInUse() - heap0) / MEMORY_CONNECTIONS;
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
    Games::SampleGameServer game({ .sendKey = true, .record = false });
    const Payload message(MESSAGE_SIZE, 'x');
    std::printf(
        "machine: %ld cores, load average %s\n", sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str());

    RawAsioClient raw(echo.Port(), false);
    Side baseline { [&] { raw.Send(message); }, [&] { raw.Pump(); } };
    raw.onReply = [&] { baseline.OnReply(); };

    const Payload body(MESSAGE_SIZE - Games::SamplePacket::HEADER_SIZE, 'p');
    RawAsioClient rawPackets(game.Port(), true);
    Side packetBaseline { [&] { rawPackets.Send(body); }, [&] { rawPackets.Pump(); } };
    rawPackets.onReply = [&] { packetBaseline.OnReply(); };

    Basalt::TcpClient client;
    Side ours { [&] { client.SendBytes(message); }, [&] { client.Tick(); } };
    client.OnPacketReceived
        += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload&) { ours.OnReply(); });
    client.Connect("127.0.0.1", echo.Port());
    while (client.State() != Basalt::ConnectionState::Connected)
        client.Tick();

    Basalt::ClientConnection<Games::SamplePacket> connection(true);
    Side packets { [&] { connection.SendPacket(std::make_shared<Games::SamplePacket>(1, body)); },
        [&] { connection.Tick(); } };
    struct Replies final : Basalt::IConnectionListener<Games::SamplePacket> {
        Side* side = nullptr;
        void PacketReceived(const std::shared_ptr<Games::SamplePacket>&, const Platform::UserData&) override
        {
            side->OnReply();
        }
    } replies;
    replies.side = &packets;
    connection.AddListener(&replies);
    connection.Connect("127.0.0.1", game.Port());
    while (connection.State() != Basalt::ConnectionState::Connected || !connection.HasKey())
        connection.Tick();

    // Each of ours against the baseline with its framing.
    constexpr int W = std::size(WINDOWS);
    constexpr int SIDES = 4;
    Side* sides[SIDES] = { &baseline, &ours, &packetBaseline, &packets };
    const int baselineOf[SIDES] = { 0, 0, 2, 2 };
    std::vector<double> rate[SIDES][W], ratio[SIDES][W], rtt[SIDES];
    for (int round = 0; round < ROUNDS; ++round) {
        for (int w = 0; w < W; ++w) {
            double r[SIDES];
            for (int k = 0; k < SIDES; ++k)
                rate[k][w].push_back(r[k] = Throughput(*sides[k], WINDOWS[w]));
            for (int k = 0; k < SIDES; ++k)
                ratio[k][w].push_back(r[k] / r[baselineOf[k]]);
        }
        for (int k = 0; k < SIDES; ++k)
            rtt[k].push_back(MedianRoundTrip(*sides[k]));
    }

    std::printf("64-byte messages round-tripped over loopback; medians of %d interleaved rounds\n", ROUNDS);
    std::printf("  %-44s", "msgs/s (ratio to its baseline), in flight:");
    for (int w : WINDOWS)
        std::printf(" %18d", w);
    std::printf(" %14s\n", "median RTT us");
    const char* names[SIDES] = {
        "baseline: raw Asio, 2-byte prefix, echo",
        "TcpClient, Tick per frame",
        "baseline: raw Asio, packets + RC4, server",
        "ClientConnection + RC4, Tick per frame",
    };
    for (int k = 0; k < SIDES; ++k) {
        std::printf("  %-44s", names[k]);
        for (int w = 0; w < W; ++w)
            std::printf(" %10.0f (%4.2f)", Median(rate[k][w]), Median(ratio[k][w]));
        std::printf(" %14.1f\n", Median(rtt[k]));
    }
    std::printf("memory per connected TcpClient (%d clients, one message each way): %.0f KiB heap allocated, "
                "%.0f KiB resident\n",
        MEMORY_CONNECTIONS, memory.heapPerConnection / 1024, memory.residentPerConnection / 1024);
    std::printf("  (the 64 KiB receive and 256 KiB backing buffers are allocated up front and touched only as\n"
                "   bytes arrive; the socket thread's stack is reserved, not allocated, and resident as used)\n");
    return 0;
}
