/*
 * Runs client connections against loopback servers and checks the bytes on the wire, the packets
 * that reach listeners and the codes reported for connects and disconnects. The fixture gathers
 * those codes in two vectors and Collector gathers the packets; the tests fill both by calling
 * Tick. The key record, the byte count and send completions move on without a Tick, so tests wait
 * for them with WaitUntil and keep the polling Tick helper for callbacks. Watch has to come before
 * ConnectTo, which waits on the vector that Watch fills. Several tests tick a few more times after
 * the expected result, to catch a second report or delivery.
 */
#include "framework/net/ClientConnection.h"

#include "NetTestSupport.h"
#include "samples/packet/LoopbackServer.h"
#include "samples/packet/ReferenceRC4.h"
#include "samples/packet/SampleGameServer.h"
#include "samples/packet/SamplePacket.h"

#include <atomic>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using Basalt::ConnectionState;
using Basalt::NetErrors;
using Games::LoopbackPeer;
using Games::LoopbackServer;
using Games::SampleGameServer;
using Games::SamplePacket;
using NetTests::Bytes;
using NetTests::Concat;
using NetTests::Hex;
using NetTests::PollUntil;
using NetTests::WaitUntil;

namespace {

using Connection = Basalt::ClientConnection<SamplePacket>;
using Payload = std::vector<uint8_t>;

// Stands in for the application's listener: keeps what it is given, in order of arrival, and can
// be made to throw or to send from inside the callback through its hook.
class Collector final : public Basalt::IConnectionListener<SamplePacket> {
public:
    struct Got {
        std::shared_ptr<SamplePacket> packet;
        // The value that came with this delivery. It tells apart two registrations of the same
        // listener, as the RemoveListener test needs.
        Platform::UserData state;
    };
    std::vector<Got> got;
    std::function<void(const SamplePacket&)> before; // runs first; may throw

    void PacketReceived(const std::shared_ptr<SamplePacket>& p, const Platform::UserData& state) override
    {
        // The hook runs before the packet is stored, so a packet it throws on never shows up in
        // got. The listener error test relies on that: its throwing collector ends with p1 and p3,
        // without p2.
        if (before)
            before(*p);
        got.push_back({ p, state });
    }
    // Returns the bodies in delivery order, so one comparison against a literal list catches a
    // lost, repeated or reordered packet.
    std::vector<std::string> Bodies() const
    {
        std::vector<std::string> out;
        for (const auto& g : got)
            out.push_back(g.packet->BodyText());
        return out;
    }
};

std::shared_ptr<SamplePacket> Packet(int32_t id, std::string_view body, uint32_t serial = 0)
{
    return std::make_shared<SamplePacket>(id, body, serial);
}

std::string Text(const Payload& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Builds the record a server sends ahead of its packets: a big-endian 32-bit length, then the key.
// The length counts its own four bytes, so the one-byte key "k" gives 0, 0, 0, 5, 'k'.
Payload KeyRecord(const Payload& key)
{
    const uint32_t length = static_cast<uint32_t>(key.size() + 4);
    return Concat(
        { { uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length) }, key });
}

// Shared by the connection tests below. The vectors hold one entry per callback, so comparing a
// whole vector checks both the code and that it was reported exactly once.
class ClientConnectionTest : public NetTests::NetTest {
protected:
    std::vector<NetErrors> connects;
    std::vector<NetErrors> disconnects;
    Collector listener;

    // Subscribes the fixture's vectors to both events. The lambdas hold the fixture's this pointer
    // and append without clearing, so a test that uses several connections has to empty the
    // vectors itself between them.
    void Watch(Basalt::ClientConnectionBase& c)
    {
        c.OnConnect
            += Platform::Delegate<void(NetErrors)>::Lambda([this](NetErrors e) { connects.push_back(e); });
        c.OnDisconnect
            += Platform::Delegate<void(NetErrors)>::Lambda([this](NetErrors e) { disconnects.push_back(e); });
    }

    // Ticks the connection until done holds or the time runs out, and returns whether it held. A
    // test can also expect false, to show that something does not happen within a short limit.
    static bool Tick(Basalt::ClientConnectionBase& c, std::function<bool()> done, double seconds = 2.0)
    {
        return PollUntil([&] { c.Tick(); }, done, seconds);
    }

    // Returns once the connect result has been delivered, which on an encrypted connection can be
    // before the key is there: tests that send need to wait for HasKey as well. The connects
    // vector must be empty on entry, or the wait ends at once on an old result. The return type is
    // void because ASSERT_ macros leave the function with a plain return.
    void ConnectTo(Connection& c, int port)
    {
        c.Connect("127.0.0.1", port);
        ASSERT_TRUE(Tick(c, [&] { return !connects.empty(); })) << ConsoleText();
        ASSERT_EQ(connects.back(), NetErrors::ERROR_OK);
    }
};

} // namespace

using ClientConnection = ClientConnectionTest;

// ---- packets both ways ----

TEST_F(ClientConnection, SendsPacketsAndHandsTheRepliesToListenersWithTheirState)
{
    SampleGameServer server;
    Connection c(false);
    Watch(c);
    const auto state = Platform::UserData::Make(std::string("mine"));
    c.AddListener(&listener, state);
    ConnectTo(c, server.Port());

    ASSERT_TRUE(c.SendPacket(Packet(7, "hello", 1)));
    ASSERT_TRUE(c.SendPacket(Packet(-2, std::string(3000, 'z'), 2))); // more than one segment
    ASSERT_TRUE(Tick(c, [&] { return listener.got.size() >= 2; }));
    EXPECT_EQ(listener.got[0].packet->MsgId(), 7);
    EXPECT_EQ(listener.got[0].packet->Serial(), 1u);
    EXPECT_EQ(listener.got[0].packet->BodyText(), "hello");
    EXPECT_EQ(listener.got[1].packet->MsgId(), -2);
    EXPECT_EQ(listener.got[1].packet->BodyText(), std::string(3000, 'z'));
    // The state handed to AddListener comes back with the packet and still compares equal to the
    // original.
    EXPECT_TRUE(listener.got[0].state == state);
    // Without RC4 the wire is the packet as encoded.
    EXPECT_EQ(server.Packets()[0].wire, Packet(7, "hello", 1)->Encode());
    // The replies are echoes, so the client receives two headers plus 5 bytes of "hello" and 3000
    // of 'z', which makes 3005 bytes of body.
    EXPECT_GE(c.TotalBytesReceived(), int64_t(2 * SamplePacket::HEADER_SIZE + 3005));
}

TEST_F(ClientConnection, KeyRecordKeysAnEncryptedStreamTheServerDecryptsWithItsOwnCipher)
{
    const Payload key = Bytes("0123456789abcdef");
    SampleGameServer server({ .sendKey = true, .key = key });
    Connection c(true);
    Watch(c);
    c.AddListener(&listener);
    ConnectTo(c, server.Port());
    // Being connected is not enough to send here, because the key comes in a record after the
    // connect. The wait needs no Tick: the key is taken on the receive path.
    ASSERT_TRUE(WaitUntil([&] { return c.HasKey(); }));

    // The mix matters: an empty body still has header bytes under the cipher, and the 500-byte
    // body moves the stream far along, so a cipher restarted for each packet would no longer match
    // the reference.
    const std::vector<std::shared_ptr<SamplePacket>> sent = {
        Packet(1, "login"),
        Packet(2, std::string(500, 'q'), 9),
        Packet(3, ""),
        Packet(4, "last"),
    };
    for (const auto& p : sent)
        ASSERT_TRUE(c.SendPacket(p));
    ASSERT_TRUE(server.WaitForPackets(sent.size()));
    ASSERT_TRUE(Tick(c, [&] { return listener.got.size() >= sent.size(); }));

    // The wire, rebuilt independently: every packet in order, the first 4 bytes clear and the rest
    // under one RC4 stream that runs on from packet to packet.
    Games::ReferenceRC4 reference(key);
    const auto received = server.Packets();
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        auto expected = sent[i]->Encode();
        // Apply changes the bytes in place and moves the reference stream on by the same count, so
        // the packets must be visited in sending order. Each one uses up its encoded size less 4
        // bytes of the stream; the clear bytes at the front use none.
        reference.Apply(expected.data() + 4, expected.size() - 4);
        EXPECT_EQ(Hex(received[i].wire), Hex(expected)) << i;
        EXPECT_NE(Hex(received[i].wire), Hex(sent[i]->Encode())) << i; // not sent in the clear
        EXPECT_EQ(received[i].msgId, sent[i]->MsgId());
        EXPECT_EQ(received[i].body, sent[i]->Body());
        // The replies come back in the clear and decode as sent.
        EXPECT_EQ(listener.got[i].packet->MsgId(), sent[i]->MsgId());
        EXPECT_EQ(listener.got[i].packet->Body(), sent[i]->Body());
    }
}

TEST_F(ClientConnection, BeforeTheKeyArrivesSendingFailsAndQueuedPacketsWait)
{
    // Declared ahead of the server that holds its address, so it is destroyed after the server. It
    // is atomic because the test sets it while the server is running.
    std::atomic<bool> releaseKey { false };
    SampleGameServer server({ .sendKey = true, .releaseKey = &releaseKey });
    Connection c(true);
    Watch(c);
    // Queueing needs neither a connection nor a key; the packet stays in the queue until both are
    // there.
    c.QueuePacket(Packet(5, "queued before connecting"));
    ConnectTo(c, server.Port());

    // A direct send does not wait for the key as a queued packet does: it fails at once, and
    // packet 6 is not kept for later. The server therefore ends up with packet 5 first.
    EXPECT_FALSE(c.SendPacket(Packet(6, "too early")));
    EXPECT_TRUE(LoggedAs("SendPacket - rc4 is not init!", Platform::LogType::Error)) << ConsoleText();
    // Connected but without a key, ticking must neither send the queued packet nor drop it.
    for (int n = 0; n < 5; ++n)
        c.Tick();
    EXPECT_EQ(c.QueuedPacketsCount(), 1);
    EXPECT_EQ(server.PacketCount(), 0u);

    releaseKey = true;
    ASSERT_TRUE(Tick(c, [&] { return c.QueuedPacketsCount() == 0; }));
    ASSERT_TRUE(server.WaitForPackets(1));
    EXPECT_EQ(server.Packets()[0].msgId, 5);
    EXPECT_EQ(Text(server.Packets()[0].body), "queued before connecting");
}

TEST_F(ClientConnection, PacketBehindTheKeyRecordInTheSameReceiveIsDeliveredAtOnce)
{
    // One write: the key record and a welcome packet; then the server says nothing more.
    SampleGameServer server({ .sendKey = true, .welcome = SamplePacket(100, "welcome"), .echo = false });
    Connection c(true);
    Watch(c);
    c.AddListener(&listener);
    ConnectTo(c, server.Port());
    // The server stays silent after its single write, so a client that kept the bytes behind the
    // key record until the next receive would never deliver the welcome, and this wait would run
    // out.
    ASSERT_TRUE(Tick(c, [&] { return !listener.got.empty(); })) << "the welcome waited for more bytes";
    EXPECT_TRUE(c.HasKey());
    EXPECT_EQ(listener.Bodies(), std::vector<std::string> { "welcome" });
    // The 4-byte length, 16 bytes of key, one packet header and the 7 letters of "welcome": bytes
    // handled together with the key record are counted once.
    EXPECT_EQ(c.TotalBytesReceived(), int64_t(4 + 16 + SamplePacket::HEADER_SIZE + 7));
}

TEST_F(ClientConnection, MalformedKeyRecordEndsTheConnection)
{
    struct Row {
        const char* name;
        Payload record;
    };
    // The length includes its own four bytes, so 4 leaves no room for a key and anything below
    // that is impossible. Read as a signed number, 0xfffffff0 is -16. The 'x' and 'y' behind the
    // first two rows must not be taken for a key.
    const Row rows[] = {
        { "length 4: no key at all", { 0, 0, 0, 4, 'x', 'y' } },
        { "length 3", { 0, 0, 0, 3, 'x', 'y' } },
        { "length 0", { 0, 0, 0, 0 } },
        { "negative length", { 0xff, 0xff, 0xff, 0xf0 } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // ConnectTo and the wait below look for non-empty vectors, so entries left by the previous
        // row would end both waits before this row's connection had done anything.
        connects.clear();
        disconnects.clear();
        LoopbackServer server([&](LoopbackPeer& peer) {
            peer.Send(r.record);
            // Keeps the peer's end open for longer than the 2 seconds Tick waits, so the
            // disconnect comes from the client rejecting the record and not from the server
            // hanging up.
            peer.WaitForClose(5.0);
        });
        Connection c(true);
        Watch(c);
        ConnectTo(c, server.Port());
        ASSERT_TRUE(Tick(c, [&] { return !disconnects.empty(); }));
        EXPECT_EQ(disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
        EXPECT_FALSE(c.HasKey());
        EXPECT_EQ(c.State(), ConnectionState::Disconnected);
    }
}

TEST_F(ClientConnection, HeldBackBytesBeyondTheBackingBufferEndTheConnection)
{
    // A key record announcing 2 GB: the bytes behind it pile up until the buffer is full.
    LoopbackServer server([](LoopbackPeer& peer) {
        // Read as a length, 0x7fffffff is 2147483647, so the 300000 bytes behind it can never
        // complete the record and have to be held back.
        peer.Send(Concat({ { 0x7f, 0xff, 0xff, 0xff }, Payload(300000, 'k') }));
        peer.WaitForClose(5.0);
    });
    Connection c(true);
    Watch(c);
    ConnectTo(c, server.Port());
    ASSERT_TRUE(Tick(c, [&] { return !disconnects.empty(); }));
    EXPECT_EQ(disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
    EXPECT_TRUE(LoggedAs("backing buffer out of room", Platform::LogType::Error)) << ConsoleText();
    // The upper bound is what the server wrote: 4 bytes of length and 300000 of filler. The client
    // may stop reading before it has taken them all, so no exact count is expected.
    EXPECT_LE(c.TotalBytesReceived(), int64_t(300004));
}

TEST_F(ClientConnection, DecodeErrorEndsTheConnection)
{
    // A header announcing more than the sample format allows.
    LoopbackServer server([](LoopbackPeer& peer) {
        // Three pieces in one write: a good packet, a header whose first four bytes announce
        // 0x7f000000, and another good packet. The first must still be delivered; the last must
        // not, although its bytes may already have arrived.
        peer.Send(Concat({ Packet(1, "fine")->Encode(), { 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 },
            Packet(2, "never")->Encode() }));
        peer.WaitForClose(5.0);
    });
    Connection c(false);
    Watch(c);
    c.AddListener(&listener);
    ConnectTo(c, server.Port());
    ASSERT_TRUE(Tick(c, [&] { return !disconnects.empty(); }));
    // The extra ticks would bring out a late delivery of "never" or a second disconnect report.
    for (int n = 0; n < 5; ++n)
        c.Tick();
    EXPECT_EQ(listener.Bodies(), std::vector<std::string> { "fine" });
    EXPECT_EQ(disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
    EXPECT_TRUE(LoggedAs("over the limit", Platform::LogType::Log)) << ConsoleText();
    EXPECT_TRUE(LoggedAs("Connection Disconnect", Platform::LogType::Log));
}

// ---- pacing ----

TEST_F(ClientConnection, QueuedPacketsLeaveOnePerFrameInOrder)
{
    SampleGameServer server({ .sendKey = true, .echo = false });
    Connection c(true);
    Watch(c);
    ConnectTo(c, server.Port());
    ASSERT_TRUE(WaitUntil([&] { return c.HasKey(); }));
    for (int i = 1; i <= 5; ++i)
        c.QueuePacket(Packet(i, "queued " + std::to_string(i)));

    for (int frame = 1; frame <= 5; ++frame) {
        // Each round makes one Frame and one Tick, so one packet may leave: the count goes 4, 3,
        // 2, 1, 0.
        Frame();
        c.Tick();
        EXPECT_EQ(c.QueuedPacketsCount(), 5 - frame);
        EXPECT_LE(c.OutPacketsCount(), 1);
        // The next frame's packet may only leave once this one's send has completed.
        ASSERT_TRUE(WaitUntil([&] { return !c.HasOutPacketsInFlight(); }));
        ASSERT_TRUE(server.WaitForPackets(size_t(frame)));
        // WaitForPackets is satisfied by more packets than asked for; the exact count shows that
        // no second one left in the same frame.
        EXPECT_EQ(server.PacketCount(), size_t(frame));
    }
    const auto received = server.Packets();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(received[i].msgId, i + 1);
}

TEST_F(ClientConnection, PacketInFlightHoldsTheQueueBack)
{
    SampleGameServer server({ .echo = false });
    Connection c(false);
    Watch(c);
    ConnectTo(c, server.Port());
    // Queued before the direct send below, yet it arrives second: SendPacket does not go through
    // the queue, and the queue then waits for that send to finish.
    c.QueuePacket(Packet(2, "second"));
    // A send counted in flight until its completion: the queue waits for it, frame after frame.
    ASSERT_TRUE(c.SendPacket(Packet(1, "first")));
    // The send may have completed already, in which case there is nothing to hold the queue back.
    // The hold is therefore checked only when the send was seen in flight, while the order of
    // arrival is checked either way.
    const bool held = c.HasOutPacketsInFlight();
    if (held) {
        c.SendQueuedPackets();
        EXPECT_EQ(c.QueuedPacketsCount(), 1);
    }
    ASSERT_TRUE(WaitUntil([&] { return !c.HasOutPacketsInFlight(); }));
    c.Tick();
    EXPECT_EQ(c.QueuedPacketsCount(), 0);
    ASSERT_TRUE(server.WaitForPackets(2));
    EXPECT_EQ(server.Packets()[0].msgId, 1);
    EXPECT_EQ(server.Packets()[1].msgId, 2);
}

// ---- connecting ----

TEST_F(ClientConnection, ConnectThatNeverCompletesTimesOutAfterTenSeconds)
{
    // A listener that leaves the connect pending, so neither success nor refusal arrives and the
    // time limit alone decides.
    Games::FullBacklogListener silent;
    Connection c(false);
    Watch(c);
    c.Connect("127.0.0.1", silent.Port());
    EXPECT_EQ(c.State(), ConnectionState::Connecting);
    EXPECT_TRUE(c.Active());

    // Time moves through Frame, not by real waiting. At 9.9 seconds the attempt is still open; the
    // 0.1 added below brings it to the ten-second limit of the two-argument Connect.
    Frame(9.9);
    c.Tick();
    EXPECT_EQ(c.State(), ConnectionState::Connecting);
    EXPECT_TRUE(connects.empty());

    Frame(0.1);
    c.Tick();
    EXPECT_EQ(connects, std::vector<NetErrors> { NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT });
    EXPECT_EQ(c.State(), ConnectionState::ConnectionFailed);
    EXPECT_FALSE(c.Active());
    // Five more seconds pass in the failed state; the time-out must not be reported again.
    for (int n = 0; n < 5; ++n) {
        Frame(1.0);
        c.Tick();
    }
    EXPECT_EQ(connects.size(), 1u);
}

TEST_F(ClientConnection, CompletionThatArrivesAfterTheTimeOutChangesNothing)
{
    SampleGameServer server;
    Connection c(false);
    Watch(c);
    // This overload takes a parsed address and its own limit, here 2 seconds instead of ten.
    c.Connect(*Basalt::NetAddress::Parse("127.0.0.1"), server.Port(), 2.0f);
    // The connect has completed underneath, but the time limit passes before a Tick takes it.
    ASSERT_TRUE(WaitUntil([&] { return c.EventCount() == 1; }));
    Frame(2.0);
    // This Tick finds both the expired limit and the waiting completion. The time-out must win,
    // and the completion must not turn the failed connection into a connected one, now or on a
    // later Tick.
    c.Tick();
    for (int n = 0; n < 5; ++n)
        c.Tick();
    EXPECT_EQ(connects, std::vector<NetErrors> { NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT });
    EXPECT_EQ(c.State(), ConnectionState::ConnectionFailed);
    EXPECT_FALSE(c.SendPacket(Packet(1, "x")));
}

TEST_F(ClientConnection, ConnectFailuresAreReportedAsTheirCodes)
{
    Connection c(false);
    Watch(c);
    // The port has no listener, so the peer's refusal arrives as an event and is reported from
    // Tick.
    c.Connect("127.0.0.1", Games::UnusedPort());
    ASSERT_TRUE(Tick(c, [&] { return !connects.empty(); }));
    EXPECT_EQ(connects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_UNAVAILABLE });
    EXPECT_EQ(c.State(), ConnectionState::ConnectionFailed);
    EXPECT_TRUE(LoggedAs("ClientConnection Exception - ", Platform::LogType::Error)) << ConsoleText();

    // The same object may try again after a failure. A port of -1 cannot be connected to: the
    // warning is logged inside Connect, and the code is read after the next Tick.
    c.Connect(*Basalt::NetAddress::Parse("127.0.0.1"), -1, 10.0f);
    EXPECT_TRUE(LoggedAs("Could not connect to 127.0.0.1:-1 -- ", Platform::LogType::Warning))
        << ConsoleText();
    c.Tick();
    EXPECT_EQ(connects.back(), NetErrors::ERROR_RPC_PEER_UNKNOWN);
    EXPECT_EQ(c.State(), ConnectionState::ConnectionFailed);

    // The .invalid domain is reserved and never resolves. This failure only logs: no connect code
    // is reported, so connects stays at the two entries from the attempts above.
    c.Connect("nonexistent.invalid", 7000);
    EXPECT_TRUE(LoggedAs("Resolve host(nonexistent.invalid) Failed!", Platform::LogType::Error));
    EXPECT_EQ(c.State(), ConnectionState::ConnectionFailed); // unchanged
    c.Tick();
    EXPECT_EQ(connects.size(), 2u);
}

TEST_F(ClientConnection, PeerClosingDisconnectsOnce)
{
    LoopbackServer server([](LoopbackPeer& peer) {
        // The five bytes after "bye" are the start of a packet that never gets finished. They must
        // be dropped with the connection, while the complete packet in front of them is still
        // delivered.
        peer.Send(Concat({ Packet(1, "bye")->Encode(), Payload { 0, 0, 0, 9, 0 } }));
        peer.Close();
    });
    Connection c(false);
    Watch(c);
    c.AddListener(&listener);
    ConnectTo(c, server.Port());
    ASSERT_TRUE(Tick(c, [&] { return !disconnects.empty(); }));
    for (int n = 0; n < 5; ++n)
        c.Tick();
    EXPECT_EQ(listener.Bodies(), std::vector<std::string> { "bye" });
    EXPECT_EQ(disconnects, std::vector<NetErrors> { NetErrors::ERROR_RPC_PEER_DISCONNECTED });
    EXPECT_EQ(c.State(), ConnectionState::Disconnected);
    EXPECT_TRUE(LoggedAs("Connection Disconnect", Platform::LogType::Log));
}

TEST_F(ClientConnection, NewConnectionStartsWithoutTheOldOnesBytesPacketOrKey)
{
    // The first server leaves a packet half decoded (header and part of the body) and a key.
    const auto whole = Packet(1, "0123456789")->Encode();
    const Payload firstKey = Bytes("first key");
    LoopbackServer first([&](LoopbackPeer& peer) {
        // Fifteen bytes are less than the whole packet, so the decoder is left waiting for the
        // rest when the connection is replaced.
        peer.Send(Concat({ KeyRecord(firstKey), Payload(whole.begin(), whole.begin() + 15) }));
        peer.WaitForClose(5.0);
    });
    SampleGameServer second(
        { .sendKey = true, .key = Bytes("second key"), .welcome = SamplePacket(2, "fresh") });
    Connection c(true);
    Watch(c);
    c.AddListener(&listener);
    c.Connect("127.0.0.1", first.Port());
    // Waits for the exact total, 4 + 9 + 15 = 28 bytes, so the old key and the partial packet are
    // certainly in place before the second Connect. Without this the test could pass with nothing
    // to clean up.
    ASSERT_TRUE(WaitUntil([&] { return c.TotalBytesReceived() == int64_t(4 + firstKey.size() + 15); }));
    EXPECT_TRUE(c.HasKey());

    // Connecting again without disconnecting first replaces the live connection. Bytes kept from
    // the first server would be joined to the second one's key record and spoil it.
    c.Connect("127.0.0.1", second.Port());
    EXPECT_FALSE(c.HasKey()); // dropped by the connect itself
    ASSERT_TRUE(Tick(c, [&] { return !listener.got.empty(); }));
    EXPECT_EQ(listener.Bodies(), std::vector<std::string> { "fresh" });
    EXPECT_EQ(listener.got[0].packet->MsgId(), 2);

    // Sending runs on the new key's stream from its start: the second server reads it.
    ASSERT_TRUE(c.SendPacket(Packet(3, "on the new stream")));
    ASSERT_TRUE(second.WaitForPackets(1));
    EXPECT_EQ(Text(second.Packets()[0].body), "on the new stream");
}

// ---- listeners ----

TEST_F(ClientConnection, ListenerErrorIsPrintedAndTheOthersAreStillServed)
{
    SampleGameServer server;
    Connection c(false);
    Watch(c);
    Collector throwing;
    // Registered ahead of the good listener, so an exception that ended the round of listeners
    // would cost the second one packet 2.
    throwing.before = [](const SamplePacket& p) {
        if (p.MsgId() == 2)
            throw std::runtime_error("listener broke on 2");
    };
    c.AddListener(&throwing);
    c.AddListener(&listener);
    // A subscriber that throws must not stop the connect from being recorded or the connection
    // from being used: ConnectTo still has to see ERROR_OK.
    c.OnConnect += Platform::Delegate<void(NetErrors)>::Lambda(
        [](NetErrors) { throw std::runtime_error("subscriber broke"); });
    ConnectTo(c, server.Port());
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(c.SendPacket(Packet(i, "p" + std::to_string(i))));
    ASSERT_TRUE(Tick(c, [&] { return listener.got.size() >= 3; }));
    for (int n = 0; n < 5; ++n)
        c.Tick();
    EXPECT_EQ(listener.Bodies(), (std::vector<std::string> { "p1", "p2", "p3" }));
    // After its error the listener stays registered and gets packet 3; only the packet it threw on
    // is missing from its own list.
    EXPECT_EQ(throwing.Bodies(), (std::vector<std::string> { "p1", "p3" }));
    EXPECT_EQ(connects, std::vector<NetErrors> { NetErrors::ERROR_OK });
    EXPECT_TRUE(LoggedAs("ConnectionEvent Error:OnPacketCompleted", Platform::LogType::Error))
        << ConsoleText();
    EXPECT_TRUE(LoggedAs("listener broke on 2", Platform::LogType::Error));
    EXPECT_TRUE(LoggedAs("ConnectionEvent Error:OnConnected", Platform::LogType::Error));
}

TEST_F(ClientConnection, ListenersMayAnswerPacketsFromInsideTick)
{
    SampleGameServer server({ .sendKey = true });
    Connection c(true);
    Watch(c);
    c.AddListener(&listener);
    // Each echo is answered from the listener, on the same cipher stream, until five have gone round.
    listener.before = [&](const SamplePacket& p) {
        // Echo 1 sends packet 2, echo 2 sends packet 3, and so on up to echo 4 sending packet 5;
        // echo 5 sends nothing and ends the chain. Each send happens while Tick is still
        // delivering, so SendPacket must work when called from a listener.
        if (p.MsgId() < 5)
            c.SendPacket(Packet(p.MsgId() + 1, "next"));
    };
    ConnectTo(c, server.Port());
    ASSERT_TRUE(WaitUntil([&] { return c.HasKey(); }));
    ASSERT_TRUE(c.SendPacket(Packet(1, "first")));
    ASSERT_TRUE(Tick(c, [&] { return listener.got.size() >= 5; }));
    ASSERT_TRUE(server.WaitForPackets(5));
    const auto received = server.Packets();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(received[i].msgId, i + 1);
    EXPECT_EQ(Text(received[4].body), "next");
}

TEST_F(ClientConnection, RemoveListenerRemovesOnlyTheFirstRegistration)
{
    SampleGameServer server;
    Connection c(false);
    Watch(c);
    const auto a = Platform::UserData::Make(1);
    const auto b = Platform::UserData::Make(2);
    Collector other;
    c.AddListener(&listener, a);
    // The same listener twice is two registrations, told apart by their states. Removing it once
    // takes away the one with a, so the packet arrives once, with b.
    c.AddListener(&listener, b);
    c.RemoveListener(&other); // not registered: nothing changes
    EXPECT_EQ(c.ListenerCount(), 2u);
    c.RemoveListener(&listener);
    EXPECT_EQ(c.ListenerCount(), 1u);
    ConnectTo(c, server.Port());
    ASSERT_TRUE(c.SendPacket(Packet(1, "x")));
    ASSERT_TRUE(Tick(c, [&] { return !listener.got.empty(); }));
    // Gives a second delivery from a leftover registration time to appear before the count is
    // checked.
    for (int n = 0; n < 5; ++n)
        c.Tick();
    ASSERT_EQ(listener.got.size(), 1u);
    EXPECT_TRUE(listener.got[0].state == b);
}

// ---- sending misuse and the trace ----

namespace {

// A sample packet that can be told to encode to nothing.
class MaybeEmptyPacket final : public Basalt::PacketFormat {
public:
    MaybeEmptyPacket() = default;
    explicit MaybeEmptyPacket(bool empty)
        : m_empty(empty)
    { }
    // Decoding and IsLoaded go to the inner packet, so incoming bytes follow the sample format.
    // Encode builds a fresh packet instead, so its result depends on m_empty and not on what was
    // decoded.
    int32_t Decode(std::span<const uint8_t> bytes) override { return m_inner.Decode(bytes); }
    std::vector<uint8_t> Encode() const override
    {
        return m_empty ? std::vector<uint8_t> {} : SamplePacket(1, "x").Encode();
    }
    bool IsLoaded() const override { return m_inner.IsLoaded(); }

private:
    bool m_empty = false;
    SamplePacket m_inner;
};

} // namespace

TEST_F(ClientConnection, SendPacketReportsEachMisuse)
{
    SampleGameServer server;
    Basalt::ClientConnection<MaybeEmptyPacket> c(false);
    Watch(c);
    // A default packet encodes to real bytes, so the missing connection is the reason this send
    // fails.
    EXPECT_FALSE(c.SendPacket(std::make_shared<MaybeEmptyPacket>()));
    EXPECT_TRUE(LoggedAs("m_socket not Connected!", Platform::LogType::Error)) << ConsoleText();
    c.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(Tick(c, [&] { return c.State() == ConnectionState::Connected; }));
    EXPECT_FALSE(c.SendPacket(nullptr));
    EXPECT_TRUE(LoggedAs("SendPacket - packet is null!", Platform::LogType::Error));
    EXPECT_FALSE(c.SendPacket(std::make_shared<MaybeEmptyPacket>(true)));
    EXPECT_TRUE(LoggedAs("SendPacket - buffer is null or empty!", Platform::LogType::Error));
    // A rejected send must not be counted: a count left above zero would hold back the queue for
    // good.
    EXPECT_FALSE(c.HasOutPacketsInFlight());
    EXPECT_FALSE(c.SendBytes({}));
    EXPECT_TRUE(c.SendString("raw")); // raw bytes: not counted in flight
    EXPECT_TRUE(c.SendPacket(std::make_shared<MaybeEmptyPacket>(false)));
}

TEST_F(ClientConnection, SendLogTracesEachPacketById)
{
    SampleGameServer server({ .echo = false });
    Connection c(false);
    Watch(c);
    // Set before the send, since the trace lines are written while the packet is being sent.
    c.EnableSendLog = true;
    ConnectTo(c, server.Port());
    ASSERT_TRUE(c.SendPacket(Packet(4242, "traced")));
    // Nothing waited to be written: the packet left at once, on this thread, and says so.
    EXPECT_FALSE(c.HasOutPacketsInFlight());
    EXPECT_TRUE(LoggedAs("BeginSend MsgId:4242", Platform::LogType::Log)) << ConsoleText();
    EXPECT_TRUE(Logged("EndSend msgId:4242 ar.CompletedSynchronously:True")) << ConsoleText();
}

TEST_F(ClientConnection, AdoptedSocketReceivesAfterStartReceiving)
{
    const auto pair = Games::ConnectedPair();
    // An adopted socket counts as connected from construction, with no Connect call and no result
    // to wait for. Receiving does not begin by itself.
    Connection c(pair.client, false);
    c.AddListener(&listener);
    EXPECT_EQ(c.State(), ConnectionState::Connected);
    EXPECT_EQ(c.HostAddress(), "local:0");
    const auto bytes = Packet(9, "adopted")->Encode();
    ASSERT_EQ(::send(pair.server, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    // The packet is already waiting in the socket, yet nothing may be delivered before
    // StartReceiving. The short limit of 0.05 seconds is there because this wait is meant to run
    // out.
    EXPECT_FALSE(Tick(
        c, [&] { return !listener.got.empty(); }, 0.05));
    c.StartReceiving();
    ASSERT_TRUE(Tick(c, [&] { return !listener.got.empty(); }));
    EXPECT_EQ(listener.Bodies(), std::vector<std::string> { "adopted" });
    ::close(pair.server);
}

TEST_F(ClientConnection, StartReceivingBelongsToAdoptedSockets)
{
    SampleGameServer server;
    Connection c(false);
    Watch(c);
    c.StartReceiving(); // no socket: nothing to say
    EXPECT_FALSE(Logged("StartReceiving"));
    ConnectTo(c, server.Port());
    // Connect has already set up receiving for its own socket, so this call is refused with an
    // error in the log.
    c.StartReceiving();
    EXPECT_TRUE(
        LoggedAs("StartReceiving should only be called on sockets created with ClientConnection(Socket)",
            Platform::LogType::Error));
}

TEST_F(ClientConnection, FeedReceivedBytesRunsTheReceivePathWithoutASocket)
{
    Connection c(true);
    Watch(c);
    c.AddListener(&listener);
    // The stream is in the clear although the connection is encrypted: the key applies to what the
    // client sends, and received packets are decoded as they come.
    const auto stream
        = Concat({ KeyRecord(Bytes("k")), Packet(1, "a")->Encode(), Packet(2, "bc")->Encode() });
    // Byte by byte, as the worst receive pattern.
    for (uint8_t b : stream)
        ASSERT_TRUE(c.FeedReceivedBytes(std::span(&b, 1)));
    // Feeding only decodes and collects. This one Tick hands over both packets, in order, even
    // though their bytes came in one at a time.
    c.Tick();
    EXPECT_TRUE(c.HasKey());
    EXPECT_EQ(listener.Bodies(), (std::vector<std::string> { "a", "bc" }));
    EXPECT_TRUE(disconnects.empty());
}
