// Both clients under load and against hostile peers: a server that floods faster than the game
// takes its messages, and a server that reads nothing. (Many clients at once: ManyClientsTest.cpp.)
#include "framework/net/ClientConnection.h"
#include "framework/net/TcpClient.h"
#include "framework/net/detail/SocketCore.h"

#include "NetTestSupport.h"
#include "samples/packet/LoopbackServer.h"
#include "samples/packet/SamplePacket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Basalt::ConnectionState;
using Basalt::NetErrors;
using Basalt::NetLimits;
using Games::LoopbackPeer;
using Games::LoopbackServer;
using Games::SamplePacket;
using NetTests::PollUntil;
using NetTests::WaitUntil;

namespace {

using Clock = std::chrono::steady_clock;
using Payload = std::vector<uint8_t>;

// Payload `size` bytes long that carries `seq` in its first four bytes (big-endian).
Payload Numbered(uint32_t seq, size_t size)
{
    Payload p(size, uint8_t('a' + seq % 26));
    p[0] = uint8_t(seq >> 24);
    p[1] = uint8_t(seq >> 16);
    p[2] = uint8_t(seq >> 8);
    p[3] = uint8_t(seq);
    return p;
}

uint32_t SeqOf(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// With the default 2-byte prefix.
Payload Framed(const Payload& payload)
{
    Payload out { uint8_t(payload.size() >> 8), uint8_t(payload.size()) };
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A server that sends `count` numbered messages of `size` bytes as fast as the client lets it
// (many messages per write), then waits for the client to go.
LoopbackServer::Script Floods(uint32_t count, size_t size)
{
    return [count, size](LoopbackPeer& peer) {
        Payload chunk;
        for (uint32_t seq = 0; seq < count; ++seq) {
            const Payload framed = Framed(Numbered(seq, size));
            chunk.insert(chunk.end(), framed.begin(), framed.end());
            if (chunk.size() >= 60000 || seq + 1 == count) {
                if (!peer.Send(chunk))
                    return;
                chunk.clear();
            }
        }
        peer.WaitForClose(30.0);
    };
}

// The same in sample packets, numbered by their serial.
LoopbackServer::Script FloodsPackets(uint32_t count, size_t bodySize)
{
    return [count, bodySize](LoopbackPeer& peer) {
        Payload chunk;
        for (uint32_t serial = 0; serial < count; ++serial) {
            const Payload wire = SamplePacket(7, Payload(bodySize, 'q'), serial).Encode();
            chunk.insert(chunk.end(), wire.begin(), wire.end());
            if (chunk.size() >= 60000 || serial + 1 == count) {
                if (!peer.Send(chunk))
                    return;
                chunk.clear();
            }
        }
        peer.WaitForClose(30.0);
    };
}

// A server that reads nothing until `read` is set, then records everything until the client goes.
struct Sink {
    std::atomic<bool> read { false };
    std::mutex mutex;
    Payload bytes;

    size_t Size()
    {
        std::lock_guard lock(mutex);
        return bytes.size();
    }

    LoopbackServer::Script Script()
    {
        return [this](LoopbackPeer& peer) {
            while (!read.load())
                if (!peer.Pause(0.002))
                    return;
            for (;;) {
                const Payload got = peer.ReadSome(10.0);
                if (got.empty())
                    return;
                std::lock_guard lock(mutex);
                bytes.insert(bytes.end(), got.begin(), got.end());
            }
        };
    }
};

// Busy work the game does for each message (a slow subscriber).
void Work(std::chrono::nanoseconds duration)
{
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) { }
}

// Sends (sendOne(n) for n = 0, 1, ...) until what waits to be written stays put for a quarter of a
// second: the system's buffers are full and the peer takes nothing. Checks on the way that what
// waits never passes the bound. Returns how many sends were accepted.
template <class Client, class SendOne> uint32_t FillUntilStuck(Client& client, int64_t bound, SendOne&& sendOne)
{
    uint32_t accepted = 0;
    while (accepted < 100000) {
        if (sendOne(accepted)) {
            ++accepted;
            EXPECT_LE(client.BytesWaitingToBeWritten(), bound);
            continue;
        }
        // Refused, but the I/O thread may have written everything since.
        const int64_t waiting = client.BytesWaitingToBeWritten();
        if (waiting > 0 && !PollUntil([&] { client.Tick(); }, [&] { return client.BytesWaitingToBeWritten() < waiting; }, 0.25))
            return accepted;
    }
    return accepted;
}

class Load : public NetTests::NetTest {
protected:
    std::vector<NetErrors> connects;

    template <class Client> void ConnectTo(Client& client, int port)
    {
        connects.clear();
        client.OnConnect
            += Platform::Delegate<void(NetErrors)>::Lambda([this](NetErrors e) { connects.push_back(e); });
        client.Connect("127.0.0.1", port);
        ASSERT_TRUE(PollUntil([&] { client.Tick(); }, [&] { return !connects.empty(); })) << ConsoleText();
        ASSERT_EQ(connects.front(), NetErrors::ERROR_OK);
    }
};

} // namespace

using TcpClientLoad = Load;
using ClientConnectionLoad = Load;

// ---- receive back-pressure ----

// The flood of a server sending as fast as it can, against a game that spends 10 us on each
// message: without a bound the events waiting for Tick grow with the flood (the peak resident size
// grew by 70-90 MiB here with the bounds switched off, under AddressSanitizer); with the default
// bounds the socket is not read while they are full, so the peak stays within 40 MiB of where it
// was (about 21 MiB, most of it the sanitizer's quarantine), and every message still arrives once,
// in order, after the flood.
TEST_F(TcpClientLoad, FloodAgainstASlowSubscriberKeepsMemoryBoundedAndEveryMessageInOrder)
{
    constexpr uint32_t COUNT = 50000;
    constexpr size_t SIZE = 2000; // 100 MB of stream
    constexpr int64_t PEAK_GROWTH_BOUND = 40 << 20;
    LoopbackServer server(Floods(COUNT, SIZE));
    Basalt::TcpClient client;
    uint32_t next = 0;
    int outOfOrder = 0;
    client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload& p) {
        if (p.size() != SIZE || SeqOf(p.data()) != next)
            ++outOfOrder;
        ++next;
        Work(std::chrono::microseconds(10));
    });
    const bool reset = NetTests::ResetPeakResident();
    const int64_t before = NetTests::PeakResidentBytes();
    ConnectTo(client, server.Port());
    // The game is busy elsewhere at first (a long frame): the I/O thread reads for it until the
    // queue is full, and stops there.
    ASSERT_TRUE(WaitUntil([&] { return client.ReceivePaused(); })) << "the flood never filled the queue";
    int32_t mostWaiting = client.EventCount();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (next < COUNT && Clock::now() < deadline) {
        mostWaiting = std::max(mostWaiting, client.EventCount());
        client.Tick();
    }
    const int64_t growth = NetTests::PeakResidentBytes() - before;
    RecordProperty("peak_growth_kib", std::to_string(growth >> 10));

    EXPECT_EQ(next, COUNT);
    EXPECT_EQ(outOfOrder, 0);
    // The byte bound comes first here: 1 MiB of payloads, passed by at most one receive.
    EXPECT_LE(mostWaiting, (NetLimits::DEFAULT_RECEIVE_BYTES + Basalt::TcpClient::RECEIVE_BUFFER_SIZE) / int64_t(SIZE));
    EXPECT_LT(growth, PEAK_GROWTH_BOUND) << "peak resident size grew by " << (growth >> 20) << " MiB"
                                         << (reset ? "" : " (peak not resettable here)");
    EXPECT_EQ(client.State(), ConnectionState::Connected);
}

// Each bound alone stops the reading: the events waiting pass it by at most one receive, stay put
// while nothing takes them, and Tick's draining resumes the reading, again and again, until every
// message has come, in order.
TEST_F(TcpClientLoad, ReadingPausesAtEitherBoundAndResumesWhenTickDrains)
{
    constexpr uint32_t COUNT = 20000;
    constexpr size_t SIZE = 100;
    constexpr int64_t ONE_RECEIVE = Basalt::TcpClient::RECEIVE_BUFFER_SIZE / (SIZE + 2) + 1;
    struct Case {
        const char* name;
        NetLimits limits;
        int64_t mostEvents;
    };
    const Case cases[] = {
        { "event count", { .receiveEvents = 64, .receiveBytes = 0 }, 64 + ONE_RECEIVE },
        { "payload bytes", { .receiveEvents = 0, .receiveBytes = 8192 }, 8192 / SIZE + ONE_RECEIVE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(Floods(COUNT, SIZE));
        Basalt::TcpClient client;
        client.SetLimits(c.limits);
        uint32_t next = 0;
        int outOfOrder = 0;
        client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload& p) {
            outOfOrder += SeqOf(p.data()) != next ? 1 : 0;
            ++next;
        });
        ConnectTo(client, server.Port());

        ASSERT_TRUE(WaitUntil([&] { return client.ReceivePaused(); }));
        const int32_t waiting = client.EventCount();
        EXPECT_GT(waiting, 0);
        EXPECT_LE(waiting, c.mostEvents);
        // Paused means paused: nothing more is read while the game takes nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(client.EventCount(), waiting);

        // Each Tick empties the queue; the flood fills it and stops the reading again, until the
        // last messages have come.
        int pauses = 0;
        while (next < COUNT) {
            ASSERT_TRUE(WaitUntil([&] { return client.ReceivePaused() || next + client.EventCount() == COUNT; }))
                << next << " delivered, " << client.EventCount() << " waiting";
            if (client.ReceivePaused()) {
                ++pauses;
                EXPECT_LE(client.EventCount(), c.mostEvents);
            }
            client.Tick();
        }
        EXPECT_EQ(next, COUNT);
        EXPECT_EQ(outOfOrder, 0);
        EXPECT_GT(pauses, 2);
    }
}

// Counting whole packets (stream bytes) the same way.
TEST_F(ClientConnectionLoad, PacketFloodPausesReadingAndKeepsEveryPacketInOrder)
{
    constexpr uint32_t COUNT = 5000;
    constexpr size_t BODY = 52;
    LoopbackServer server(FloodsPackets(COUNT, BODY));
    Basalt::ClientConnection<SamplePacket> connection(false);
    connection.SetLimits({ .receiveEvents = 32, .receiveBytes = 0 });
    struct Listener final : Basalt::IConnectionListener<SamplePacket> {
        uint32_t next = 0;
        int wrong = 0;
        void PacketReceived(const std::shared_ptr<SamplePacket>& p, const Platform::UserData&) override
        {
            wrong += p->Serial() != next || p->Body().size() != BODY ? 1 : 0;
            ++next;
        }
    } listener;
    connection.AddListener(&listener);
    ConnectTo(connection, server.Port());

    ASSERT_TRUE(WaitUntil([&] { return connection.ReceivePaused(); }));
    const int64_t mostEvents = 32 + Basalt::ClientConnectionBase::RECEIVE_BUFFER_SIZE / (12 + BODY) + 1;
    EXPECT_LE(connection.EventCount(), mostEvents);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (listener.next < COUNT && Clock::now() < deadline)
        connection.Tick();
    EXPECT_EQ(listener.next, COUNT);
    EXPECT_EQ(listener.wrong, 0);
}

// ---- who reads ----

// While the game ticks, its Tick reads the socket and the I/O thread is not woken for the replies
// (a wake-up and a hand-over per reply is what made ten clients at a game's pace cost half as much
// CPU again as a single-threaded client); once the game stops ticking, the I/O thread takes the
// reading over, and what arrives waits for the next Tick in the bounded queue.
TEST_F(TcpClientLoad, WhileTheOwnerTicksTheIoThreadSleepsThroughTheRepliesAndReadsOnceItStops)
{
    constexpr int ROUND_TRIPS = 1000;
    NetTests::EchoServer server;
    ASSERT_EQ(Basalt::Detail::SocketCore::IoThreadCount(), 0);
    const std::vector<int> before = NetTests::ThreadIds();
    Basalt::TcpClient client;
    std::vector<int> started;
    for (int id : NetTests::ThreadIds())
        if (std::find(before.begin(), before.end(), id) == before.end())
            started.push_back(id);
    ASSERT_EQ(started.size(), 1u) << "the client started no I/O thread, or more than one";
    const int ioThread = started.front();

    const Payload ping = NetTests::Bytes("ping");
    int replies = 0;
    client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload&) {
        if (++replies < ROUND_TRIPS)
            client.SendBytes(ping);
    });
    ConnectTo(client, server.Port());
    const int64_t sleepsBefore = NetTests::SleepsOf(ioThread);
    const auto start = Clock::now();
    ASSERT_TRUE(client.SendBytes(ping));
    while (replies < ROUND_TRIPS && Clock::now() - start < std::chrono::seconds(20))
        client.Tick();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int64_t sleeps = NetTests::SleepsOf(ioThread) - sleepsBefore;
    ASSERT_EQ(replies, ROUND_TRIPS);
    // Its one timer looks for owners gone away ten times a second; nothing else is due.
    EXPECT_LE(sleeps, 10 + int64_t(20 * seconds)) << ROUND_TRIPS << " round trips in " << seconds << " s";

    const int64_t sleepsTicking = NetTests::SleepsOf(ioThread);
    ASSERT_TRUE(client.SendBytes(ping));
    ASSERT_TRUE(WaitUntil([&] { return client.EventCount() == 1; }));
    EXPECT_GT(NetTests::SleepsOf(ioThread), sleepsTicking);
    client.Tick();
    EXPECT_EQ(replies, ROUND_TRIPS + 1);
}

// ---- a peer that reads nothing ----

// Past the send bound, sends are refused with one error line for the whole run of refusals; the
// queue keeps what it could not send; once the peer reads, everything accepted and queued arrives,
// in order, and nothing refused does.
TEST_F(TcpClientLoad, PeerThatReadsNothingHasSendsRefusedPastTheBoundWithOneErrorLine)
{
    constexpr size_t SIZE = 4000;
    constexpr int64_t BOUND = 64 * 1024;
    Sink sink;
    LoopbackServer server(sink.Script());
    Basalt::TcpClient client;
    client.SetLimits({ .sendBytes = BOUND });
    client.SetMsgLen(2, 0, 65535);
    ConnectTo(client, server.Port());

    // The system's buffers take megabytes before anything waits with us.
    const uint32_t accepted
        = FillUntilStuck(client, BOUND, [&](uint32_t n) { return client.SendBytes(Numbered(n, SIZE)); });
    ASSERT_LT(accepted, 100000u) << "nothing was ever refused";
    ASSERT_GT(client.BytesWaitingToBeWritten(), 0);
    // The fill ended on a refusal, which began a run with its line; the run goes on, silently.
    EXPECT_TRUE(LoggedAs("TcpClient.SendBytes() - ", Platform::LogType::Error)) << ConsoleText();
    const int lines = CountLogged("send refused");
    for (int i = 0; i < 5; ++i) // too big to fit beside anything that waits
        EXPECT_FALSE(client.SendBytes(Payload(65535, 'r')));
    EXPECT_EQ(CountLogged("send refused"), lines);
    // More than the bound holds even with nothing waiting: some must stay queued.
    constexpr uint32_t QUEUED = 2 * BOUND / SIZE;
    for (uint32_t i = 0; i < QUEUED; ++i)
        client.QueueBytes(Numbered(accepted + i, SIZE));
    client.Tick();
    EXPECT_TRUE(client.HasQueuedPackets()); // kept, not dropped
    EXPECT_EQ(client.State(), ConnectionState::Connected);
    EXPECT_TRUE(client.Active());

    sink.read = true;
    const size_t expected = (accepted + QUEUED) * (SIZE + 2);
    ASSERT_TRUE(PollUntil([&] { client.Tick(); }, [&] { return sink.Size() >= expected; }, 10.0));
    std::lock_guard lock(sink.mutex);
    ASSERT_EQ(sink.bytes.size(), expected);
    for (uint32_t seq = 0; seq < accepted + QUEUED; ++seq) {
        const uint8_t* frame = sink.bytes.data() + seq * (SIZE + 2);
        ASSERT_EQ(SeqOf(frame + 2), seq);
    }
    EXPECT_FALSE(client.HasQueuedPackets());
}

// With a send time limit, a peer that takes none of our bytes for that long ends the connection
// with the code of a failed send; a peer that reads slowly but steadily does not.
TEST_F(TcpClientLoad, SendTimeLimitEndsTheConnectionOnlyWhenThePeerReadsNothing)
{
    constexpr size_t SIZE = 4000;
    constexpr float LIMIT = 0.25f;
    struct Case {
        const char* name;
        bool reads;
    };
    for (const Case c : { Case { "reads nothing", false }, Case { "reads slowly", true } }) {
        SCOPED_TRACE(c.name);
        Platform::Console::ClearRecent();
        std::atomic<bool> filled { false };
        LoopbackServer server([&](LoopbackPeer& peer) {
            while (!filled.load())
                if (!peer.Pause(0.002))
                    return;
            // A slow reader takes a quarter of a megabyte every 20 ms (the receive window opens
            // only once a good part of the system's buffer is free again).
            for (;;) {
                for (int i = 0; c.reads && i < 4; ++i)
                    peer.ReadSome(0.0);
                if (!peer.Pause(0.02))
                    return;
            }
        });
        Basalt::TcpClient client;
        std::vector<NetErrors> disconnects;
        client.OnDisconnect += Platform::Delegate<void(NetErrors)>::Lambda(
            [&](NetErrors e) { disconnects.push_back(e); });
        client.SetLimits({ .sendBytes = 256 * 1024 });
        ConnectTo(client, server.Port());
        uint32_t seq = FillUntilStuck(
            client, 256 * 1024, [&](uint32_t n) { return client.SendBytes(Numbered(n, SIZE)); });
        ASSERT_LT(seq, 100000u);
        filled = true;
        // A write stuck since the fill is timed from its last progress: let the slow reader move
        // it first.
        const int64_t waiting = client.BytesWaitingToBeWritten();
        if (c.reads) {
            ASSERT_TRUE(
                PollUntil([&] { client.Tick(); }, [&] { return client.BytesWaitingToBeWritten() < waiting; }));
        }
        client.SetLimits({ .sendBytes = 256 * 1024, .sendTimeLimit = LIMIT });

        // Keep bytes waiting for three times the limit, topping them up as the peer takes them.
        const auto end = Clock::now() + std::chrono::duration<double>(3 * LIMIT);
        while (Clock::now() < end && disconnects.empty()) {
            while (client.BytesWaitingToBeWritten() < 128 * 1024 && client.SendBytes(Numbered(seq, SIZE)))
                ++seq;
            client.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (c.reads) {
            EXPECT_TRUE(disconnects.empty()) << ConsoleText();
            EXPECT_EQ(client.State(), ConnectionState::Connected);
        } else {
            ASSERT_TRUE(PollUntil([&] { client.Tick(); }, [&] { return !disconnects.empty(); }, 5.0));
            EXPECT_EQ(disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT });
            EXPECT_TRUE(LoggedAs("the peer has read nothing", Platform::LogType::Error)) << ConsoleText();
            EXPECT_EQ(client.State(), ConnectionState::Disconnected);
            EXPECT_FALSE(client.Active());
            EXPECT_EQ(client.BytesWaitingToBeWritten(), 0);
        }
    }
}

// SendPacket and raw sends share the bound and its one line; a refused packet was not encrypted,
// so what the server decrypts later stays in step; the time limit ends the connection.
TEST_F(ClientConnectionLoad, ServerThatReadsNothingHasPacketsRefusedThenTimesOut)
{
    Sink sink;
    LoopbackServer server(sink.Script());
    Basalt::ClientConnection<SamplePacket> connection(false);
    std::vector<NetErrors> disconnects;
    connection.OnDisconnect
        += Platform::Delegate<void(NetErrors)>::Lambda([&](NetErrors e) { disconnects.push_back(e); });
    connection.SetLimits({ .sendBytes = 32 * 1024 });
    ConnectTo(connection, server.Port());

    const uint32_t accepted = FillUntilStuck(connection, 32 * 1024, [&](uint32_t n) {
        return connection.SendPacket(std::make_shared<SamplePacket>(1, Payload(4000, 'z'), n));
    });
    ASSERT_LT(accepted, 100000u);
    EXPECT_LE(connection.BytesWaitingToBeWritten(), 32 * 1024);
    EXPECT_TRUE(LoggedAs("ClientConnection.SendPacket() - ", Platform::LogType::Error)) << ConsoleText();
    const int lines = CountLogged("send refused");
    EXPECT_FALSE(connection.SendBytes(Payload(32 * 1024, 'r')));
    EXPECT_FALSE(connection.SendPacket(std::make_shared<SamplePacket>(1, Payload(32 * 1024, 'a'))));
    EXPECT_EQ(CountLogged("send refused"), lines); // one run, one line

    connection.SetLimits({ .sendBytes = 32 * 1024, .sendTimeLimit = 0.2f });
    ASSERT_TRUE(PollUntil([&] { connection.Tick(); }, [&] { return !disconnects.empty(); }, 5.0));
    EXPECT_EQ(disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT });
    EXPECT_EQ(connection.State(), ConnectionState::Disconnected);
    EXPECT_EQ(connection.OutPacketsCount(), 0);
}

// The trace flag is read by the I/O thread's completions too; switching it from another thread
// while packets go is safe (ThreadSanitizer watches this one), and each packet is traced whole or
// not at all.
TEST_F(ClientConnectionLoad, SendLogMaySwitchFromAnyThreadAndTracesEachPacketWholeOrNotAtAll)
{
    Sink sink;
    sink.read = true;
    LoopbackServer server(sink.Script());
    Basalt::ClientConnection<SamplePacket> connection(false);
    ConnectTo(connection, server.Port());
    std::atomic<bool> stop { false };
    std::thread toggler([&] {
        while (!stop.load())
            connection.EnableSendLog = !connection.EnableSendLog;
    });
    constexpr int COUNT = 300;
    for (int i = 0; i < COUNT; ++i) {
        ASSERT_TRUE(connection.SendPacket(std::make_shared<SamplePacket>(1000 + i, "traced")));
        connection.Tick();
    }
    stop = true;
    toggler.join();
    ASSERT_TRUE(PollUntil([&] { connection.Tick(); }, [&] { return !connection.HasOutPacketsInFlight(); }));
    for (int i = 0; i < COUNT; ++i) {
        const std::string id = std::to_string(1000 + i);
        EXPECT_EQ(CountLogged("BeginSend MsgId:" + id), CountLogged("EndSend msgId:" + id + " ")) << id;
    }
}
