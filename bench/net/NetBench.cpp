// TcpClient against a baseline single-threaded Asio client that does the same framing (2-byte
// length prefix) with nothing in between, in one run, on loopback:
//
//   throughput-1, -16, -64     one client, 64-byte messages round-tripped with 1, 16 or 64 in
//                              flight; every reply handled sends the next message (from the
//                              subscriber for ours, from the read handler for the baseline)
//   throughput-100-clients     100 clients at once, 8 in flight each
//   cpu-game-pace-10, -100     10 or 100 clients, each sending one message per 16 ms frame and
//                              taking its replies once per frame; CPU time of the whole process
//   memory-100-clients         growth of the resident size from no client to 100 connected ones
//                              that have exchanged a message, each side in a fresh process
//
// Both sides wait the same way, on the calling thread and without blocking: while replies are
// awaited, the baseline polls its event loop (one readiness look, the handlers of what is ready)
// and ours calls Tick, each in a loop; at the game pace each does so once per frame, over all 100
// clients (the baseline's one event loop holds all of them, and the game ticks all of its own).
//
// Each figure is printed as "ratio <name> <ours / baseline>": messages per second for throughput
// (higher is better), CPU seconds and bytes for the others (lower is better). The echo servers run
// in a process of their own, so that neither their threads nor their CPU time count. The sides take
// turns round by round and each ratio is the median of the per-round ratios, so that a busy machine
// slows both alike. ClientConnection (packets and RC4) is timed too, against a baseline with its
// framing, for information.
#include "framework/files/RC4Crypto.h"
#include "framework/net/ClientConnection.h"
#include "framework/net/TcpClient.h"
#include "samples/packet/SampleGameServer.h"
#include "samples/packet/SamplePacket.h"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Clock = std::chrono::steady_clock;
using Payload = std::vector<uint8_t>;

constexpr size_t MESSAGE_SIZE = 64;
constexpr int WINDOWS[] = { 1, 16, 64 };
constexpr int THROUGHPUT_MESSAGES = 40000;
constexpr int ROUNDS = 7;
constexpr int MANY_CLIENTS = 100;
constexpr int MANY_WINDOW = 8;
constexpr int MANY_MESSAGES_EACH = 400;
constexpr auto FRAME = std::chrono::milliseconds(16);
constexpr int PACE_FRAMES = 60;
constexpr int MEMORY_ROUNDS = 3;

double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double ProcessCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return count;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// ---- the echo server, in a child process: one thread, any number of connections ----

void ServeEcho(asio::ip::tcp::acceptor& acceptor);

struct EchoSession : std::enable_shared_from_this<EchoSession> {
    explicit EchoSession(asio::ip::tcp::socket s)
        : socket(std::move(s))
    { }
    asio::ip::tcp::socket socket;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);

    void Read()
    {
        socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
            if (ec)
                return;
            asio::async_write(self->socket, asio::buffer(self->buffer.data(), n),
                [self](const asio::error_code& error, size_t) {
                    if (!error)
                        self->Read();
                });
        });
    }
};

void ServeEcho(asio::ip::tcp::acceptor& acceptor)
{
    acceptor.async_accept([&acceptor](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        if (!ec) {
            socket.set_option(asio::ip::tcp::no_delay(true));
            std::make_shared<EchoSession>(std::move(socket))->Read();
        }
        ServeEcho(acceptor);
    });
}

// Forks the echo server; returns its port. Call before this process starts any thread.
int StartEchoProcess(pid_t& child)
{
    int ports[2];
    if (pipe(ports) != 0)
        return 0;
    child = fork();
    if (child == 0) {
        close(ports[0]);
        asio::io_context io;
        asio::ip::tcp::acceptor acceptor(io, { asio::ip::make_address("127.0.0.1"), 0 });
        acceptor.listen(1024);
        const int port = acceptor.local_endpoint().port();
        [[maybe_unused]] ssize_t w = write(ports[1], &port, sizeof(port));
        close(ports[1]);
        ServeEcho(acceptor);
        io.run();
        _exit(0);
    }
    close(ports[1]);
    int port = 0;
    [[maybe_unused]] ssize_t r = read(ports[0], &port, sizeof(port));
    close(ports[0]);
    return port;
}

// ---- the baseline: raw Asio on the calling thread, the same framing, replies cut in place ----

// Two framings: the 2-byte length prefix of TcpClient, or the sample packets of ClientConnection
// (a key record first, then 12-byte headers, sent encrypted after their first 4 bytes). Many
// clients may share one event loop, as a single-threaded Asio program would.
class RawAsioClient {
public:
    std::function<void()> onReply;

    RawAsioClient(asio::io_context& io, int port, bool packets)
        : m_socket(io)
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

    size_t Replies() const { return m_replies; }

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
                    // A copy per message, as ours hands each payload over in its own array.
                    m_lastReply.assign(m_buffer.begin() + at + header, m_buffer.begin() + at + header + body);
                    ++m_replies;
                    if (onReply)
                        onReply();
                    at += header + body;
                }
                std::memmove(m_buffer.data(), m_buffer.data() + at, m_pending - at);
                m_pending -= at;
                BeginRead();
            });
    }

    asio::ip::tcp::socket m_socket;
    const bool m_packets;
    std::optional<Basalt::RC4Crypto> m_rc4;
    std::vector<Payload> m_outbox, m_inWrite;
    std::vector<asio::const_buffer> m_buffers;
    bool m_writing = false;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(65536);
    size_t m_pending = 0;
    size_t m_replies = 0;
    Payload m_lastReply;
};

void Pump(asio::io_context& io)
{
    io.poll();
    io.restart();
}

// ---- one client, a window of messages in flight ----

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
    const int total = window == 1 ? THROUGHPUT_MESSAGES / 4 : THROUGHPUT_MESSAGES;
    const auto start = Clock::now();
    side.Begin(total, window);
    while (side.received < total)
        side.pump();
    return total / SecondsSince(start);
}

// ---- many clients ----

// 100 of ours, each with its own window.
struct OurMany {
    struct One {
        Basalt::TcpClient client;
        int sent = 0;
        int received = 0;
    };
    std::vector<std::unique_ptr<One>> clients;
    int target = 0;
    const Payload message = Payload(MESSAGE_SIZE, 'c');

    OurMany(int count, int port)
    {
        for (int i = 0; i < count; ++i) {
            auto one = std::make_unique<One>();
            One* p = one.get();
            p->client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([this, p](const Payload&) {
                ++p->received;
                if (p->sent < target) {
                    ++p->sent;
                    p->client.SendBytes(message);
                }
            });
            p->client.Connect("127.0.0.1", port);
            clients.push_back(std::move(one));
        }
        for (auto& c : clients)
            while (c->client.State() != Basalt::ConnectionState::Connected)
                c->client.Tick();
    }
    void TickAll()
    {
        for (auto& c : clients)
            c->client.Tick();
    }
    bool AllReceived(int count) const
    {
        for (const auto& c : clients)
            if (c->received < count)
                return false;
        return true;
    }
};

// The baseline's 100: one event loop, one thread.
struct RawMany {
    asio::io_context io { 1 };
    struct One {
        std::unique_ptr<RawAsioClient> client;
        int sent = 0;
        int received = 0;
    };
    std::vector<std::unique_ptr<One>> clients;
    int target = 0;
    const Payload message = Payload(MESSAGE_SIZE, 'c');

    RawMany(int count, int port)
    {
        for (int i = 0; i < count; ++i) {
            auto one = std::make_unique<One>();
            One* p = one.get();
            p->client = std::make_unique<RawAsioClient>(io, port, false);
            p->client->onReply = [this, p] {
                ++p->received;
                if (p->sent < target) {
                    ++p->sent;
                    p->client->Send(message);
                }
            };
            clients.push_back(std::move(one));
        }
    }
    bool AllReceived(int count) const
    {
        for (const auto& c : clients)
            if (c->received < count)
                return false;
        return true;
    }
};

template <class Many, class Send, class PumpAll>
double ManyThroughput(Many& many, Send&& send, PumpAll&& pump)
{
    for (auto& c : many.clients)
        c->sent = c->received = 0;
    many.target = MANY_MESSAGES_EACH;
    const auto start = Clock::now();
    for (auto& c : many.clients)
        for (int i = 0; i < MANY_WINDOW; ++i) {
            ++c->sent;
            send(*c);
        }
    while (!many.AllReceived(MANY_MESSAGES_EACH))
        pump();
    return double(MANY_MESSAGES_EACH) * double(many.clients.size()) / SecondsSince(start);
}

// CPU seconds for PACE_FRAMES frames of a game: each frame takes what arrived, sends one message
// per client, and sleeps until the next frame.
template <class Many, class Send, class PumpAll>
double GamePaceCpu(Many& many, size_t count, Send&& send, PumpAll&& pump)
{
    many.target = 0; // replies send nothing
    const double cpu0 = ProcessCpuSeconds();
    auto next = Clock::now();
    for (int frame = 0; frame < PACE_FRAMES; ++frame) {
        pump();
        for (size_t i = 0; i < count; ++i)
            send(*many.clients[i]);
        next += FRAME;
        std::this_thread::sleep_until(next);
    }
    pump();
    return ProcessCpuSeconds() - cpu0;
}

// ---- memory: each side in a fresh process, from no client to 100 connected ones ----

template <class Body> long InChild(Body&& body)
{
    int result[2];
    if (pipe(result) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        const long value = body();
        [[maybe_unused]] ssize_t w = write(result[1], &value, sizeof(value));
        _exit(0);
    }
    close(result[1]);
    long value = -1;
    [[maybe_unused]] ssize_t r = read(result[0], &value, sizeof(value));
    close(result[0]);
    waitpid(child, nullptr, 0);
    return value;
}

long OurMemory(int port)
{
    {
        // What every process pays once (Asio's statics, the logger), before the count starts.
        Basalt::TcpClient warm;
        warm.Connect("127.0.0.1", port);
        while (warm.State() != Basalt::ConnectionState::Connected)
            warm.Tick();
    }
    const long before = ResidentBytes();
    std::vector<std::unique_ptr<Basalt::TcpClient>> clients;
    int replies = 0;
    for (int i = 0; i < MANY_CLIENTS; ++i) {
        clients.push_back(std::make_unique<Basalt::TcpClient>());
        clients.back()->OnPacketReceived
            += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload&) { ++replies; });
        clients.back()->Connect("127.0.0.1", port);
    }
    for (auto& c : clients) {
        while (c->State() != Basalt::ConnectionState::Connected)
            c->Tick();
        c->SendBytes(Payload(MESSAGE_SIZE, 'm'));
    }
    while (replies < MANY_CLIENTS)
        for (auto& c : clients)
            c->Tick();
    const long grown = ResidentBytes() - before;
    std::fprintf(stderr, "  ours: %d threads with %d clients\n", ThreadCount(), MANY_CLIENTS);
    return grown;
}

long RawMemory(int port)
{
    asio::io_context io { 1 };
    {
        RawAsioClient warm(io, port, false);
    }
    Pump(io);
    const long before = ResidentBytes();
    std::vector<std::unique_ptr<RawAsioClient>> clients;
    for (int i = 0; i < MANY_CLIENTS; ++i)
        clients.push_back(std::make_unique<RawAsioClient>(io, port, false));
    for (auto& c : clients)
        c->Send(Payload(MESSAGE_SIZE, 'm'));
    for (;;) {
        Pump(io);
        size_t replies = 0;
        for (const auto& c : clients)
            replies += c->Replies();
        if (replies >= size_t(MANY_CLIENTS))
            break;
    }
    const long grown = ResidentBytes() - before;
    std::fprintf(stderr, "  baseline: %d threads with %d clients\n", ThreadCount(), MANY_CLIENTS);
    return grown;
}

void PrintRatio(const char* name, double ratio, const char* direction)
{
    std::printf("ratio %s %.3f\n", name, ratio);
    std::printf("      (%s)\n", direction);
}

} // namespace

// Arguments, for profiling one part alone: any of "memory", "single" (TcpClient's throughput with
// 1, 16 and 64 in flight), "packets" (the same for ClientConnection), "many" (100 clients'
// throughput), "pace" (the game pace); none runs every part. A part not run prints no figure.
int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto runs = [&](const char* part) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], part) == 0)
                return true;
        return false;
    };
    pid_t echoChild = 0;
    const int echoPort = StartEchoProcess(echoChild);
    std::printf(
        "machine: %ld cores, load average %s\n", sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str());

    // Memory first, while this process has no thread to carry into the children.
    std::vector<double> memoryRatio, ourMemory, rawMemory;
    for (int round = 0; round < (runs("memory") ? MEMORY_ROUNDS : 0); ++round) {
        const long raw = InChild([&] { return RawMemory(echoPort); });
        const long ours = InChild([&] { return OurMemory(echoPort); });
        rawMemory.push_back(double(raw));
        ourMemory.push_back(double(ours));
        memoryRatio.push_back(double(ours) / double(std::max(raw, 1L)));
    }

    // ---- one client ----
    asio::io_context rawIo { 1 };
    RawAsioClient raw(rawIo, echoPort, false);
    const Payload message(MESSAGE_SIZE, 'x');
    Side baseline { [&] { raw.Send(message); }, [&] { Pump(rawIo); } };
    raw.onReply = [&] { baseline.OnReply(); };

    Basalt::TcpClient client;
    Side ours { [&] { client.SendBytes(message); }, [&] { client.Tick(); } };
    client.OnPacketReceived
        += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload&) { ours.OnReply(); });
    client.Connect("127.0.0.1", echoPort);
    while (client.State() != Basalt::ConnectionState::Connected)
        client.Tick();

    Games::SampleGameServer game({ .sendKey = true, .record = false });
    const Payload body(MESSAGE_SIZE - Games::SamplePacket::HEADER_SIZE, 'p');
    asio::io_context rawPacketIo { 1 };
    RawAsioClient rawPackets(rawPacketIo, game.Port(), true);
    Side packetBaseline { [&] { rawPackets.Send(body); }, [&] { Pump(rawPacketIo); } };
    rawPackets.onReply = [&] { packetBaseline.OnReply(); };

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

    constexpr int W = std::size(WINDOWS);
    constexpr int SIDES = 4;
    Side* sides[SIDES] = { &baseline, &ours, &packetBaseline, &packets };
    const int baselineOf[SIDES] = { 0, 0, 2, 2 };
    const bool sideRuns[SIDES] = { runs("single"), runs("single"), runs("packets"), runs("packets") };
    std::vector<double> rate[SIDES][W], ratio[SIDES][W];
    for (int round = 0; round < ROUNDS; ++round)
        for (int w = 0; w < W; ++w) {
            double r[SIDES];
            for (int k = 0; k < SIDES; ++k)
                if (sideRuns[k])
                    rate[k][w].push_back(r[k] = Throughput(*sides[k], WINDOWS[w]));
            for (int k = 0; k < SIDES; ++k)
                if (sideRuns[k])
                    ratio[k][w].push_back(r[k] / r[baselineOf[k]]);
        }

    // ---- many clients ----
    OurMany ourMany(MANY_CLIENTS, echoPort);
    RawMany rawMany(MANY_CLIENTS, echoPort);
    Pump(rawMany.io);
    const int threadsWithClients = ThreadCount();
    std::vector<double> manyOurs, manyRaw, manyRatio;
    std::vector<double> paceOurs[2], paceRaw[2], paceRatio[2];
    const size_t PACE_CLIENTS[2] = { 10, 100 };
    auto ourSend = [&](OurMany::One& c) { c.client.SendBytes(ourMany.message); };
    auto rawSend = [&](RawMany::One& c) { c.client->Send(rawMany.message); };
    auto ourPump = [&] { ourMany.TickAll(); };
    auto rawPump = [&] { Pump(rawMany.io); };
    for (int round = 0; round < (runs("many") ? ROUNDS : 0); ++round) {
        const double r = ManyThroughput(rawMany, rawSend, rawPump);
        const double o = ManyThroughput(ourMany, ourSend, ourPump);
        manyRaw.push_back(r);
        manyOurs.push_back(o);
        manyRatio.push_back(o / r);
    }
    for (int round = 0; round < (runs("pace") ? 3 : 0); ++round)
        for (int k = 0; k < 2; ++k) {
            const double r = GamePaceCpu(rawMany, PACE_CLIENTS[k], rawSend, rawPump);
            const double o = GamePaceCpu(ourMany, PACE_CLIENTS[k], ourSend, ourPump);
            paceRaw[k].push_back(r);
            paceOurs[k].push_back(o);
            paceRatio[k].push_back(o / r);
        }
    // Idle: connected, nothing to do, no Tick. Within the first half second the I/O thread takes
    // the reading over from the owners that stopped ticking, once; after that no thread of ours
    // may wake.
    const double idle0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double idle1 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double handOverCpu = idle1 - idle0;
    const double idleCpu = ProcessCpuSeconds() - idle1;

    std::printf("64-byte messages round-tripped over loopback; medians of %d interleaved rounds\n", ROUNDS);
    std::printf("  %-44s", "msgs/s (ratio to its baseline), in flight:");
    for (int w : WINDOWS)
        std::printf(" %18d", w);
    std::printf("\n");
    const char* names[SIDES] = {
        "baseline: raw Asio, 2-byte prefix, echo",
        "TcpClient, Tick per frame",
        "baseline: raw Asio, packets + RC4, server",
        "ClientConnection + RC4, Tick per frame",
    };
    for (int k = 0; k < SIDES; ++k) {
        if (!sideRuns[k])
            continue;
        std::printf("  %-44s", names[k]);
        for (int w = 0; w < W; ++w)
            std::printf(" %10.0f (%4.2f)", Median(rate[k][w]), Median(ratio[k][w]));
        std::printf("\n");
    }
    if (!manyRatio.empty())
        std::printf("%d clients, %d in flight each: ours %.0f msgs/s, baseline %.0f msgs/s\n", MANY_CLIENTS,
            MANY_WINDOW, Median(manyOurs), Median(manyRaw));
    for (int k = 0; k < (paceRatio[0].empty() ? 0 : 2); ++k)
        std::printf("game pace, %zu clients, one message each per 16 ms: ours %.1f%% of a core, baseline %.1f%%\n",
            PACE_CLIENTS[k], 100 * Median(paceOurs[k]) / (PACE_FRAMES * 0.016),
            100 * Median(paceRaw[k]) / (PACE_FRAMES * 0.016));
    if (!memoryRatio.empty())
        std::printf("memory, %d connected clients: ours %.0f KiB, baseline %.0f KiB of resident size\n",
            MANY_CLIENTS, Median(ourMemory) / 1024, Median(rawMemory) / 1024);
    std::printf("threads with %d of ours and %d baseline clients connected: %d (main, the shared I/O thread, the "
                "sample game server's)\n",
        MANY_CLIENTS, MANY_CLIENTS, threadsWithClients);
    std::printf("idle, %d of ours connected, no Tick: %.2f ms of CPU in the first 500 ms (the I/O thread takes "
                "their reading over), %.2f ms in the next 500 ms\n",
        MANY_CLIENTS, handOverCpu * 1e3, idleCpu * 1e3);

    if (sideRuns[1]) {
        PrintRatio("throughput-1", Median(ratio[1][0]), "ours / baseline messages per second; higher is better, target >= 0.8");
        PrintRatio("throughput-16", Median(ratio[1][1]), "ours / baseline messages per second; higher is better, target >= 0.8");
        PrintRatio("throughput-64", Median(ratio[1][2]), "ours / baseline messages per second; higher is better, target >= 0.8");
    }
    if (!manyRatio.empty())
        PrintRatio("throughput-100-clients", Median(manyRatio),
            "ours / baseline messages per second; higher is better, target >= 0.8");
    if (!paceRatio[0].empty()) {
        PrintRatio("cpu-game-pace-10", Median(paceRatio[0]), "ours / baseline CPU time; lower is better, target <= 1.5");
        PrintRatio("cpu-game-pace-100", Median(paceRatio[1]), "ours / baseline CPU time; lower is better, target <= 1.5");
    }
    if (!memoryRatio.empty())
        PrintRatio("memory-100-clients", Median(memoryRatio), "ours / baseline resident growth; lower is better, target <= 1.5");

    kill(echoChild, SIGKILL);
    waitpid(echoChild, nullptr, 0);
    return 0;
}
