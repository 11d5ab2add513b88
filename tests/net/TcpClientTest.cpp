/*
 * Runs TcpClient against loopback servers inside the test process and checks framing, stream
 * cutting, limits, connection states and events. A server's script works on its LoopbackPeer
 * concurrently with the test, so what both touch is atomic or locked in Record. The client queues
 * what happens on the socket and raises its events from Tick. Tests therefore call PollUntil or
 * the fixture's Tick to let events through, and WaitUntil, which does not tick, to let them pile
 * up and be counted with EventCount.
 */
#include "framework/net/TcpClient.h"

#include "NetTestSupport.h"
#include "samples/packet/LoopbackServer.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using Basalt::ConnectionState;
using Basalt::NetErrors;
using Games::LoopbackPeer;
using Games::LoopbackServer;
using NetTests::Bytes;
using NetTests::Concat;
using NetTests::Hex;
using NetTests::PollUntil;
using NetTests::WaitUntil;

namespace {

using Payload = std::vector<uint8_t>;

// What the subscribers saw, in order (all on the main thread, inside Tick).
struct Seen {
    std::vector<NetErrors> connects;
    std::vector<NetErrors> disconnects;
    std::vector<std::string> packets;
};

// Bytes a server received, safe to read from the test thread.
class Record {
public:
    void Add(const std::vector<uint8_t>& bytes)
    {
        // Add runs in the server's script while the test reads, so both sides take the lock.
        std::lock_guard lock(m_mutex);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    // Returns a copy, so the caller can go through the bytes after the lock is released.
    std::vector<uint8_t> Bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Leaves the locking to Bytes(); taking m_mutex here as well would deadlock, since std::mutex
    // is not recursive.
    size_t Size() const { return Bytes().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_bytes;
};

// Framed with the default settings (2-byte big-endian prefix).
Payload Framed(std::string_view text)
{
    // High byte first: "hello" starts with 00 05, a text of 300 bytes with 01 2c. Two bytes can
    // count up to 65535, so the text must not be longer.
    Payload out { uint8_t(text.size() >> 8), uint8_t(text.size()) };
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

class TcpClientTest : public NetTests::NetTest {
protected:
    Basalt::TcpClient client;
    Seen seen;

    TcpClientTest()
    {
        // Subscribed before the test body runs, so these recorders come ahead of the handlers a
        // test adds to the same client.
        client.OnConnect += Platform::Delegate<void(NetErrors)>::Lambda(
            [this](NetErrors e) { seen.connects.push_back(e); });
        client.OnDisconnect += Platform::Delegate<void(NetErrors)>::Lambda(
            [this](NetErrors e) { seen.disconnects.push_back(e); });
        client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda(
            [this](const Payload& p) { seen.packets.emplace_back(p.begin(), p.end()); });
    }

    bool Tick(std::function<bool()> done, double seconds = 2.0)
    {
        // Ticks at least once, then repeats until done holds; false means that the time ran out.
        return PollUntil([&] { client.Tick(); }, done, seconds);
    }

    void ConnectTo(const LoopbackServer& server)
    {
        client.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(Tick([&] { return !seen.connects.empty(); })) << ConsoleText();
        // Expects exactly one connect result since the fixture was built, so this helper suits
        // only a test's first connection.
        ASSERT_EQ(seen.connects, std::vector<NetErrors> { NetErrors::ERROR_OK });
    }

    std::string HostPort(const LoopbackServer& server) const
    {
        return "127.0.0.1:" + std::to_string(server.Port());
    }
};

// A server that records what it receives and sends it back unchanged.
LoopbackServer::Script EchoInto(Record& record)
{
    // The script keeps a reference, so the Record has to outlive the server; the tests declare it
    // first for that reason.
    return [&record](LoopbackPeer& peer) {
        for (;;) {
            const auto bytes = peer.ReadSome(5.0);
            // An empty read ends the script.
            if (bytes.empty())
                return;
            // Recorded before it is echoed: once the client has the whole echo, the record already
            // holds the whole message, and a test can compare it without waiting.
            record.Add(bytes);
            peer.Send(bytes);
        }
    };
}

// A server that sends `bytes` once connected, then waits for the client to go.
LoopbackServer::Script Sends(Payload bytes)
{
    // The script owns a copy of the bytes, so callers may pass a temporary.
    return [bytes](LoopbackPeer& peer) {
        peer.Send(bytes);
        peer.WaitForClose(5.0);
    };
}

// The same, but only once `go` reads true: the test decides when the bytes may arrive.
LoopbackServer::Script SendsWhen(const std::atomic<bool>& go, Payload bytes)
{
    return [&go, bytes](LoopbackPeer& peer) {
        // go is held by reference and must outlive the server. When Pause returns false the script
        // gives up, so a test that ends early does not leave it looping.
        while (!go.load())
            if (!peer.Pause(0.001))
                return;
        peer.Send(bytes);
        peer.WaitForClose(5.0);
    };
}

} // namespace

using TcpClient = TcpClientTest;

// ---- framing on the wire ----

TEST_F(TcpClient, FramesEachConfigurationOnTheWireAndReadsItBack)
{
    struct Row {
        const char* name;
        int32_t lenSize;
        uint32_t maxLen;
        bool little;
        size_t payloadSize; // 0: "hello"
        const char* prefix; // the wire's first bytes
    };
    // A prefix of 5 bytes or less in the four-byte rows is enough, since the payload is compared
    // in full further down. 100000 is 0x000186a0, and 255 is the most that one byte counts.
    const Row rows[] = {
        { "default", 0, 0, false, 0, "00 05 68 65 6c 6c 6f" },
        { "little-endian", 0, 0, true, 0, "05 00 68 65 6c 6c 6f" },
        { "one byte", 1, 0, false, 0, "05 68 65 6c 6c 6f" },
        { "four bytes", 4, 0, false, 0, "00 00 00 05 68" },
        { "four bytes little-endian", 4, 0, true, 0, "05 00 00 00 68" },
        { "one byte at its limit", 1, 0, false, 255, "ff" },
        { "four bytes up to 100000", 4, 100000, false, 100000, "00 01 86 a0" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Record record;
        LoopbackServer server(EchoInto(record));
        Basalt::TcpClient c;
        std::vector<Payload> got;
        c.OnPacketReceived
            += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload& p) { got.push_back(p); });
        // Size 0 leaves the client on its defaults. The settings are made before Connect so that
        // they hold from the first byte.
        if (r.lenSize)
            c.SetMsgLen(r.lenSize, 0, r.maxLen);
        c.SetByteOrder(r.little);
        c.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(PollUntil([&] { c.Tick(); }, [&] { return c.State() == ConnectionState::Connected; }));

        Payload payload = r.payloadSize ? Payload(r.payloadSize) : Bytes("hello");
        // The size is part of the condition so that "hello" is not overwritten. The other payloads
        // get a pattern that starts 01 08 0f, in which a shifted byte would show.
        for (size_t i = 0; r.payloadSize && i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i * 7 + 1);
        ASSERT_TRUE(c.SendBytes(payload));
        ASSERT_TRUE(PollUntil([&] { c.Tick(); }, [&] { return !got.empty(); }));

        // Complete by now, because the echo that filled got was sent after the server recorded it.
        const auto wire = record.Bytes();
        const std::string prefix = r.prefix;
        EXPECT_EQ(Hex(wire).substr(0, prefix.size()), prefix);
        // The default prefix has 2 bytes, so "hello" makes 7 on the wire, and the largest row
        // makes 4 + 100000.
        const size_t prefixBytes = r.lenSize ? r.lenSize : 2;
        EXPECT_EQ(wire.size(), prefixBytes + payload.size());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], payload);
        // The completion of a send may be noticed later than its echo, so this waits instead of
        // checking once.
        EXPECT_TRUE(WaitUntil([&] { return !c.HasOutPacketsInFlight(); }));
    }
}

TEST_F(TcpClient, RefusesToSendPayloadsOutsideTheLimits)
{
    struct Row {
        const char* name;
        std::function<void(Basalt::TcpClient&)> setup;
        size_t size;
        const char* error; // printed at Info; none for the empty payload
    };
    const Row rows[] = {
        { "empty", [](Basalt::TcpClient&) {}, 0, nullptr },
        { "over the default 4096", [](Basalt::TcpClient&) {}, 4097, "Message too long" },
        { "below a minimum of 10", [](Basalt::TcpClient& c) { c.SetMsgLen(2, 10, 0); }, 5,
            "Message too short" },
        { "over 255 with one byte", [](Basalt::TcpClient& c) { c.SetMsgLen(1, 0, 0); }, 256,
            "Message too long" },
        { "more than one byte holds",
            [](Basalt::TcpClient& c) {
                c.SetMsgLen(1, 0, 0);
                // Size 3 is refused but the maximum of 1000 is taken, so 300 passes the limit and
                // is stopped only because one byte cannot count it.
                c.SetMsgLen(3, 0, 1000);
            },
            300, "Message too long" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Several rows expect the same text, so a line left from the row before could satisfy the
        // check.
        Platform::Console::ClearRecent();
        Record record;
        LoopbackServer server(EchoInto(record));
        Basalt::TcpClient c;
        r.setup(c);
        c.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(PollUntil([&] { c.Tick(); }, [&] { return c.State() == ConnectionState::Connected; }));

        // A refused payload is reported by the return value and leaves nothing in flight; the
        // connection stays usable, as the next send shows.
        EXPECT_FALSE(c.SendBytes(Payload(r.size, 'x')));
        EXPECT_FALSE(c.HasOutPacketsInFlight());
        if (r.error) {
            EXPECT_TRUE(LoggedAs(r.error, Platform::LogType::Log)) << ConsoleText();
        }
        // Nothing of the refused payload reached the wire: the next message is the first there.
        ASSERT_TRUE(c.SendString("0123456789"));
        // The follow-up is 10 bytes, just enough for the row with a minimum of 10. With a one-byte
        // prefix that makes 11 on the wire, the shortest case in the table.
        ASSERT_TRUE(WaitUntil([&] { return record.Size() >= 11; }));
        const auto wire = record.Bytes();
        EXPECT_EQ(std::string(wire.end() - 10, wire.end()), "0123456789");
        // 2 + 10 is the most that the follow-up alone can take, so more bytes would mean that part
        // of the refused payload went out.
        EXPECT_LE(wire.size(), 12u);
    }
}

TEST_F(TcpClient, PrefixOutsideTheLimitsEndsTheConnectionAndIsNotAConnect)
{
    struct Row {
        const char* name;
        std::function<void(Basalt::TcpClient&)> setup;
        Payload bad; // sent after one good message, followed by a message that must not arrive
        const char* error;
    };
    const Row rows[] = {
        // 5000 announced, and no payload ever follows: the error may not wait for it.
        { "5000 bytes announced", [](Basalt::TcpClient&) {}, { 0x13, 0x88 }, "Message too long" },
        { "empty message", [](Basalt::TcpClient&) {}, { 0x00, 0x00 }, "Message too short" },
        { "below a minimum", [](Basalt::TcpClient& c) { c.SetMsgLen(2, 3, 0); }, { 0x00, 0x02, 'a', 'b' },
            "Message too short" },
        { "over a maximum", [](Basalt::TcpClient& c) { c.SetMsgLen(2, 0, 100); }, { 0x00, 0x65 },
            "Message too long" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Platform::Console::ClearRecent();
        std::atomic<bool> go { false };
        // 4 bytes, which fits the limits of every row, including the minimum of 3.
        const Payload good = Framed("okay");
        // A row with only a bare prefix gets nothing after it, so the error has to come from the
        // prefix alone. The row that carries a payload is followed by a valid message, which must
        // not be delivered.
        const Payload after = r.bad.size() > 2 ? Framed("after") : Payload {};
        LoopbackServer server([&](LoopbackPeer& peer) {
            // Holds the bytes back until the test has seen Connected. Otherwise one Tick could
            // take both the connect and the error, and the poll would miss that state.
            while (!go.load())
                if (!peer.Pause(0.001))
                    return;
            peer.Send(Concat({ good, r.bad, after }));
            peer.WaitForClose(5.0);
        });
        Basalt::TcpClient c;
        Seen s;
        c.OnConnect
            += Platform::Delegate<void(NetErrors)>::Lambda([&](NetErrors e) { s.connects.push_back(e); });
        c.OnDisconnect
            += Platform::Delegate<void(NetErrors)>::Lambda([&](NetErrors e) { s.disconnects.push_back(e); });
        c.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda(
            [&](const Payload& p) { s.packets.emplace_back(p.begin(), p.end()); });
        r.setup(c);
        c.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(PollUntil([&] { c.Tick(); }, [&] { return c.State() == ConnectionState::Connected; }));
        go = true;
        ASSERT_TRUE(PollUntil([&] { c.Tick(); }, [&] { return !s.disconnects.empty(); })) << ConsoleText();
        // Extra ticks give a second disconnect or a stray packet the chance to show before the
        // counts are compared.
        for (int n = 0; n < 5; ++n)
            c.Tick();

        EXPECT_EQ(s.connects, std::vector<NetErrors> { NetErrors::ERROR_OK }); // the error is no connect
        EXPECT_EQ(s.disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
        // The good message ahead of the bad prefix is still delivered.
        EXPECT_EQ(s.packets, std::vector<std::string> { "okay" });
        EXPECT_EQ(c.State(), ConnectionState::Disconnected);
        EXPECT_FALSE(c.Active());
        // Logged as an error with the peer's address, unlike a refused send, which is printed as
        // plain information and keeps the connection.
        EXPECT_TRUE(LoggedAs("TcpClient Exception - " + std::string(r.error)
                + " - 127.0.0.1:" + std::to_string(server.Port()) + "\n",
            Platform::LogType::Error))
            << ConsoleText();
    }
}

// ---- cutting the stream ----

TEST_F(TcpClient, CutsTheStreamWhateverTheReceivesLookLike)
{
    const Payload three = Concat({ Framed("one"), Framed("two"), Framed("three") });
    struct Row {
        const char* name;
        std::vector<Payload> writes; // each written by itself, with a pause between
    };
    // Not const, because the third row is filled in below. In the last row the first write ends
    // with the 00 of the second prefix and the next begins with its 03.
    std::vector<Row> rows = {
        { "three messages in one write", { three } },
        { "prefix, then payload",
            { { 0x00, 0x03 }, Bytes("one"), Concat({ Framed("two"), Framed("three") }) } },
        { "one byte at a time", {} },
        { "cut inside the second prefix",
            { Concat({ Framed("one"), { 0x00 } }), Concat({ { 0x03 }, Bytes("two"), Framed("three") }) } },
    };
    // Index 2 is the "one byte at a time" row and depends on the order of the table. It gets 5 + 5
    // + 7 = 17 writes.
    for (uint8_t b : three)
        rows[2].writes.push_back({ b });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LoopbackServer server([&](LoopbackPeer& peer) {
            for (const auto& w : r.writes) {
                // TCP does not keep the boundaries between writes. The pause makes separate
                // receives likely without forcing them, and the expected result is the same either
                // way.
                peer.Send(w);
                peer.Pause(0.001);
            }
            peer.WaitForClose(5.0);
        });
        Basalt::TcpClient c;
        std::vector<std::string> got;
        c.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda(
            [&](const Payload& p) { got.emplace_back(p.begin(), p.end()); });
        c.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(PollUntil([&] { c.Tick(); }, [&] { return got.size() >= 3; }));
        EXPECT_EQ(got, (std::vector<std::string> { "one", "two", "three" }));
    }
}

TEST_F(TcpClient, ThreeMessagesInOneReceiveAreDeliveredInOneTick)
{
    std::atomic<bool> go { false };
    LoopbackServer server(SendsWhen(go, Concat({ Framed("one"), Framed("two"), Framed("three") })));
    ConnectTo(server);
    go = true;
    // ConnectTo already took the connect event, so what is counted from here on are packets.
    // WaitUntil does not tick, so they stay queued.
    ASSERT_TRUE(WaitUntil([&] { return client.EventCount() >= 1; }));
    ASSERT_TRUE(WaitUntil([&] { return client.EventCount() >= 3; })); // one write, one receive
    // A single Tick has to empty the queue, not take one event per call.
    client.Tick();
    EXPECT_EQ(seen.packets, (std::vector<std::string> { "one", "two", "three" }));
}

TEST_F(TcpClient, MessageSplitAcrossReceivesIsDeliveredOnceWholeAfterTheSecond)
{
    std::atomic<bool> sendRest { false };
    // The script sends the length first and holds the payload back until sendRest is set, so the
    // two parts arrive in separate receives.
    LoopbackServer server([&](LoopbackPeer& peer) {
        peer.Send(Payload { 0x00, 0x05 });
        while (!sendRest.load())
            if (!peer.Pause(0.001))
                return;
        peer.Send("hello");
        peer.WaitForClose(5.0);
    });
    ConnectTo(server);
    // The prefix alone yields nothing, however long we look.
    EXPECT_FALSE(Tick([&] { return !seen.packets.empty(); }, 0.05));
    // A half-received message is not an event.
    EXPECT_EQ(client.EventCount(), 0);
    sendRest = true;
    ASSERT_TRUE(Tick([&] { return !seen.packets.empty(); }));
    // Further ticks would expose a second delivery of the same message.
    for (int n = 0; n < 5; ++n)
        client.Tick();
    EXPECT_EQ(seen.packets, std::vector<std::string> { "hello" });
}

TEST_F(TcpClient, DeliversABurstOfTenThousandMessagesInOrder)
{
    constexpr int COUNT = 10000;
    Payload burst;
    // The dots vary the text by 0 to 96 bytes, so message boundaries fall at changing places in
    // the receives. The number in the text shows a loss or a swap.
    for (int i = 0; i < COUNT; ++i) {
        const auto m = Framed("message " + std::to_string(i) + std::string(i % 97, '.'));
        burst.insert(burst.end(), m.begin(), m.end());
    }
    LoopbackServer server(Sends(burst));
    ConnectTo(server);
    ASSERT_TRUE(Tick([&] { return seen.packets.size() >= COUNT; }, 5.0)) << seen.packets.size();
    // Checked before the loop, which indexes up to COUNT - 1.
    ASSERT_EQ(seen.packets.size(), size_t(COUNT));
    for (int i = 0; i < COUNT; ++i)
        ASSERT_EQ(seen.packets[i], "message " + std::to_string(i) + std::string(i % 97, '.')) << i;
    EXPECT_TRUE(seen.disconnects.empty());
}

TEST_F(TcpClient, BackingBufferHoldsAMessageUpToItsSizeAndNoMore)
{
    struct Row {
        size_t payload;
        bool delivered;
    };
    // The prefix and payload together: 262144 bytes fit the backing buffer exactly, one more does not.
    for (const Row r : { Row { 262140, true }, Row { 262141, false } }) {
        SCOPED_TRACE(r.payload);
        Platform::Console::ClearRecent();
        // Four-byte big-endian prefix written by hand, as Framed makes only two: 262140 gives 00
        // 03 ff fc.
        Payload message { uint8_t(r.payload >> 24), uint8_t(r.payload >> 16), uint8_t(r.payload >> 8),
            uint8_t(r.payload) };
        for (size_t i = 0; i < r.payload; ++i)
            message.push_back(static_cast<uint8_t>(i));
        LoopbackServer server(Sends(message));
        Basalt::TcpClient c;
        std::vector<Payload> got;
        std::vector<NetErrors> disconnects;
        c.OnPacketReceived
            += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload& p) { got.push_back(p); });
        c.OnDisconnect
            += Platform::Delegate<void(NetErrors)>::Lambda([&](NetErrors e) { disconnects.push_back(e); });
        // Far above both payloads, so the length limit lets them through and only the room in the
        // buffer decides.
        c.SetMsgLen(4, 0, 1000000);
        c.Connect("127.0.0.1", server.Port());
        // Waits for either outcome, so that a wrong one fails in the checks below and not by
        // running out of time.
        ASSERT_TRUE(PollUntil([&] { c.Tick(); }, [&] { return !got.empty() || !disconnects.empty(); }));
        if (r.delivered) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].size(), r.payload);
            // Skips the 4 prefix bytes, which are not part of what subscribers get.
            EXPECT_TRUE(std::equal(got[0].begin(), got[0].end(), message.begin() + 4));
            EXPECT_TRUE(disconnects.empty());
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
            EXPECT_TRUE(
                LoggedAs("TcpClient Exception - backing buffer out of room - ", Platform::LogType::Error))
                << ConsoleText();
        }
    }
}

// ---- the connection's life ----

TEST_F(TcpClient, PeerClosingMidMessageDisconnectsOnceWithoutAPacket)
{
    LoopbackServer server([](LoopbackPeer& peer) {
        // One whole message, then a prefix that announces 5 bytes with only 2 of them sent before
        // the close.
        peer.Send(Concat({ Framed("whole"), { 0x00, 0x05, 'h', 'e' } }));
        peer.Close();
    });
    ConnectTo(server);
    ASSERT_TRUE(Tick([&] { return !seen.disconnects.empty(); }));
    for (int n = 0; n < 5; ++n)
        client.Tick();
    // The two bytes of the unfinished message are dropped, not delivered short.
    EXPECT_EQ(seen.packets, std::vector<std::string> { "whole" });
    EXPECT_EQ(seen.disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
    EXPECT_EQ(client.State(), ConnectionState::Disconnected);
    EXPECT_FALSE(client.SendString("late"));
}

TEST_F(TcpClient, PeerResetIsADisconnectCarryingTheError)
{
    LoopbackServer server([](LoopbackPeer& peer) {
        // Unread data makes the close a reset on every system.
        std::vector<uint8_t> got;
        // Leaves 2 of the client's 5 bytes unread in the server's socket.
        peer.ReadExact(3, got);
        peer.Reset();
    });
    ConnectTo(server);
    ASSERT_TRUE(client.SendString("abc")); // 5 bytes on the wire; the server reads 3
    ASSERT_TRUE(Tick([&] { return !seen.disconnects.empty(); }));
    // Subscribers get the same code as for an orderly close; the cause is found only in the log.
    EXPECT_EQ(seen.disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
    EXPECT_TRUE(LoggedAs("TcpClient Exception - ", Platform::LogType::Error)) << ConsoleText();
    EXPECT_TRUE(Logged(HostPort(server))) << ConsoleText();
}

TEST_F(TcpClient, ConnectFailuresAreReportedAsTheirCodes)
{
    // Nothing listens: the connect completes with an error.
    client.Connect("127.0.0.1", Games::UnusedPort());
    // Connect returns before the outcome is known, and the state stays Connecting until a Tick
    // takes the result.
    EXPECT_EQ(client.State(), ConnectionState::Connecting);
    EXPECT_TRUE(client.Active());
    ASSERT_TRUE(Tick([&] { return !seen.connects.empty(); }));
    EXPECT_EQ(seen.connects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_UNAVAILABLE });
    EXPECT_EQ(client.State(), ConnectionState::ConnectionFailed);
    EXPECT_FALSE(client.Active());

    // The connect cannot even start.
    client.Connect("127.0.0.1", 70000);
    // 70000 is above 65535, the highest port, so the attempt fails inside Connect and the state
    // changes without a Tick.
    EXPECT_EQ(client.State(), ConnectionState::ConnectionFailed);
    EXPECT_TRUE(LoggedAs("Could not connect to 127.0.0.1:70000 -- ", Platform::LogType::Warning))
        << ConsoleText();
    // The event still waits for Tick, even though the failure is already known.
    client.Tick();
    // back() is used because the first failure is still in the list.
    EXPECT_EQ(seen.connects.back(), NetErrors::ERROR_RPC_PEER_UNKNOWN);
}

TEST_F(TcpClient, NameThatDoesNotResolveIsLoggedAndChangesNothing)
{
    // The .invalid domain is reserved and does not resolve.
    client.Connect("nonexistent.invalid", 7000);
    EXPECT_TRUE(LoggedAs("Resolve host(nonexistent.invalid) Failed!", Platform::LogType::Error))
        << ConsoleText();
    for (int n = 0; n < 5; ++n)
        client.Tick();
    // The state stays Disconnected and no event is raised, unlike the port that cannot be used,
    // which ends in ConnectionFailed with a code.
    EXPECT_EQ(client.State(), ConnectionState::Disconnected);
    EXPECT_TRUE(seen.connects.empty());
    EXPECT_EQ(client.HostAddress(), ":0");
}

TEST_F(TcpClient, SendsTheQueueOnTheFirstTickAfterConnecting)
{
    Record record;
    LoopbackServer server(EchoInto(record));
    // Queued before there is a connection: text and bytes share one queue and must keep their
    // order.
    client.QueueString("first");
    client.QueueBytes(Bytes("second"));
    client.QueueString("third");
    client.Connect("127.0.0.1", server.Port());
    // Connected underneath, but no Tick has taken the connect yet: nothing leaves.
    ASSERT_TRUE(WaitUntil([&] { return client.EventCount() == 1; }));
    // The queue waits for the Tick that takes the connect event, not for the socket.
    EXPECT_TRUE(client.HasQueuedPackets());
    EXPECT_EQ(record.Size(), 0u);

    client.Tick();
    EXPECT_EQ(client.State(), ConnectionState::Connected);
    EXPECT_FALSE(client.HasQueuedPackets()); // all sent by that same Tick
    ASSERT_TRUE(Tick([&] { return seen.packets.size() >= 3; }));
    EXPECT_EQ(seen.packets, (std::vector<std::string> { "first", "second", "third" }));
    // Compares the whole wire, so a missing, repeated or extra byte fails. The three echoes have
    // arrived, so the record is complete.
    EXPECT_EQ(record.Bytes(), Concat({ Framed("first"), Framed("second"), Framed("third") }));
}

TEST_F(TcpClient, DisconnectRaisesNoEventAndDropsWhatTheConnectionLeftUndelivered)
{
    std::atomic<bool> go { false };
    LoopbackServer server(SendsWhen(go, Framed("unread")));
    ConnectTo(server);
    go = true;
    // The message is received and queued, but no Tick has delivered it.
    ASSERT_TRUE(WaitUntil([&] { return client.EventCount() == 1; }));
    // Called from this side, so OnDisconnect stays silent; it would otherwise fire in the ticks
    // below. The queued message goes with the connection.
    client.Disconnect();
    EXPECT_EQ(client.State(), ConnectionState::Disconnected);
    for (int n = 0; n < 5; ++n)
        client.Tick();
    EXPECT_TRUE(seen.packets.empty());
    EXPECT_TRUE(seen.disconnects.empty());
    EXPECT_FALSE(client.SendString("gone"));
}

TEST_F(TcpClient, NewConnectionStartsWithoutTheOldOnesBytes)
{
    // The first connection leaves a whole message and the start of another behind.
    LoopbackServer first(Sends(Concat({ Framed("old"), { 0x00, 0x05, 'x', 'y' } })));
    LoopbackServer second(Sends(Framed("new")));
    client.Connect("127.0.0.1", first.Port());
    // Both events are left untaken on purpose, so that the next Connect finds a queue as well as a
    // half-filled buffer to clear.
    ASSERT_TRUE(WaitUntil([&] { return client.EventCount() == 2; })); // connected, "old"
    client.Connect("127.0.0.1", second.Port());
    ASSERT_TRUE(Tick([&] { return !seen.packets.empty(); }));
    for (int n = 0; n < 5; ++n)
        client.Tick();
    // Had "x y" stayed, they would have swallowed the new message into a 5-byte one.
    EXPECT_EQ(seen.packets, std::vector<std::string> { "new" });
    // One connect only, the second connection's; the first one's queued success was discarded
    // along with "old".
    EXPECT_EQ(seen.connects, std::vector<NetErrors> { NetErrors::ERROR_OK });
}

TEST_F(TcpClient, SubscriberErrorIsPrintedAndNothingIsDeliveredTwice)
{
    LoopbackServer server(Sends(Concat({ Framed("one"), Framed("two"), Framed("three") })));
    // The fixture's recorder runs ahead of this handler, so seen gets the event although this one
    // throws.
    client.OnConnect += Platform::Delegate<void(NetErrors)>::Lambda(
        [](NetErrors) { throw std::runtime_error("connect handler broke"); });
    client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([](const Payload& p) {
        if (std::string(p.begin(), p.end()) == "two")
            throw std::runtime_error("packet handler broke");
    });
    std::vector<std::string> late; // subscribed after the one that throws
    // Has to receive "two" as well: an exception in one subscriber must not keep the event from
    // those behind it.
    client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda(
        [&](const Payload& p) { late.emplace_back(p.begin(), p.end()); });

    client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(Tick([&] { return seen.packets.size() >= 3; }));
    for (int n = 0; n < 5; ++n)
        client.Tick();
    EXPECT_EQ(seen.connects, std::vector<NetErrors> { NetErrors::ERROR_OK });
    // A failing subscriber does not cost the connection.
    EXPECT_EQ(client.State(), ConnectionState::Connected);
    EXPECT_EQ(seen.packets, (std::vector<std::string> { "one", "two", "three" }));
    EXPECT_EQ(late, (std::vector<std::string> { "one", "two", "three" }));
    // Two things are checked per failure: the line that names the event, and the text of the
    // exception.
    EXPECT_TRUE(LoggedAs("ConnectionEvent Error:OnConnected", Platform::LogType::Error)) << ConsoleText();
    EXPECT_TRUE(LoggedAs("connect handler broke", Platform::LogType::Error));
    EXPECT_TRUE(LoggedAs("ConnectionEvent Error:OnPacketCompleted", Platform::LogType::Error));
    EXPECT_TRUE(LoggedAs("packet handler broke", Platform::LogType::Error));
}

TEST_F(TcpClient, SubscriberMayReconnectFromItsDisconnectHandler)
{
    LoopbackServer goesAway([](LoopbackPeer& peer) { peer.Close(); });
    LoopbackServer stays(Sends(Framed("welcome back")));
    // Runs inside Tick while the disconnect is being handled, so the client must accept a new
    // Connect at that point without spoiling it when the handler returns.
    client.OnDisconnect += Platform::Delegate<void(NetErrors)>::Lambda(
        [&](NetErrors) { client.Connect("127.0.0.1", stays.Port()); });
    client.Connect("127.0.0.1", goesAway.Port());
    ASSERT_TRUE(Tick([&] { return !seen.packets.empty(); }));
    EXPECT_EQ(seen.connects, (std::vector<NetErrors> { NetErrors::ERROR_OK, NetErrors::ERROR_OK }));
    // Reconnecting raises no further disconnect, and the new connection stays up.
    EXPECT_EQ(seen.disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
    EXPECT_EQ(seen.packets, std::vector<std::string> { "welcome back" });
}

TEST_F(TcpClient, RepliesSentBySubscribersLeaveWhenTheTickEnds)
{
    Record record;
    LoopbackServer server(EchoInto(record));
    // Each echo is answered from inside Tick, until five have gone round.
    client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([&](const Payload& p) {
        // The payload is the round's number: "1" is answered with "2", and so on. "5" gets no
        // answer, so the exchange stops after exactly five packets.
        const int n = std::stoi(std::string(p.begin(), p.end()));
        if (n < 5)
            client.SendString(std::to_string(n + 1));
    });
    ConnectTo(server);
    ASSERT_TRUE(client.SendString("1"));
    ASSERT_TRUE(Tick([&] { return seen.packets.size() >= 5; })) << seen.packets.size();
    EXPECT_EQ(seen.packets, (std::vector<std::string> { "1", "2", "3", "4", "5" }));
    EXPECT_TRUE(WaitUntil([&] { return !client.HasOutPacketsInFlight(); }));
}

TEST_F(TcpClient, AdoptedSocketReceivesOnlyAfterStartReceiving)
{
    const auto pair = Games::ConnectedPair();
    // Takes over one end of a connected pair; the test drives the other end with plain socket
    // calls.
    Basalt::TcpClient adopted(pair.client);
    std::vector<std::string> got;
    adopted.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda(
        [&](const Payload& p) { got.emplace_back(p.begin(), p.end()); });
    // Connected from the start, without a Connect or a Tick.
    EXPECT_EQ(adopted.State(), ConnectionState::Connected);
    EXPECT_EQ(adopted.HostAddress(), "local:0");

    const auto hello = Framed("from the peer");
    ASSERT_EQ(::send(pair.server, hello.data(), hello.size(), 0), ssize_t(hello.size()));
    // The bytes were sent before this wait, so a client that received on its own would deliver
    // them here. They stay in the socket until StartReceiving.
    EXPECT_FALSE(PollUntil([&] { adopted.Tick(); }, [&] { return !got.empty(); }, 0.05));
    adopted.StartReceiving();
    ASSERT_TRUE(PollUntil([&] { adopted.Tick(); }, [&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string> { "from the peer" });

    ASSERT_TRUE(adopted.SendString("back"));
    uint8_t buffer[16];
    size_t n = 0;
    // recv may return less than asked, so this collects until the 2 prefix bytes and the 4 of
    // "back" are there.
    while (n < 6) {
        const ssize_t r = ::recv(pair.server, buffer + n, sizeof(buffer) - n, 0);
        // 0 means closed and -1 an error; without this check the loop would not end on the first
        // and would corrupt n on the second.
        ASSERT_GT(r, 0);
        n += static_cast<size_t>(r);
    }
    EXPECT_EQ(Hex(std::span(buffer, n)), Hex(Framed("back")));
    ::close(pair.server);
}

TEST_F(TcpClient, StartReceivingBelongsToAdoptedSockets)
{
    // The fixture's client was built without a socket, so the call is answered with a logged
    // error.
    client.StartReceiving();
    EXPECT_TRUE(
        LoggedAs("StartReceiving should only be called on sockets created with ClientConnection(Socket)",
            Platform::LogType::Error))
        << ConsoleText();
}

TEST_F(TcpClient, FeedReceivedBytesRunsTheReceivePathWithoutASocket)
{
    // Two good messages, then a prefix of 0x1388 = 5000, above the default maximum of 4096, with a
    // valid message behind it that must not be cut out.
    const Payload stream = Concat({ Framed("a"), Framed("bc"), { 0x13, 0x88 }, Framed("never") });
    // False reports the bad prefix. The messages cut before it stay queued, and the next Tick
    // delivers them along with the disconnect.
    EXPECT_FALSE(client.FeedReceivedBytes(stream));
    client.Tick();
    EXPECT_EQ(seen.packets, (std::vector<std::string> { "a", "bc" }));
    EXPECT_EQ(seen.disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
    EXPECT_TRUE(Logged("TcpClient Exception - Message too long"));
}
