// Many clients at once on the process's one I/O thread, against one echo server. Heavier than the
// other network tests (two million round trips), so it has an executable and the slow label of its own.
#include "framework/net/TcpClient.h"
#include "framework/net/detail/SocketCore.h"

#include "NetTestSupport.h"

#include <chrono>
#include <memory>
#include <vector>

using Basalt::NetErrors;

namespace {

using Clock = std::chrono::steady_clock;
using Payload = std::vector<uint8_t>;

Payload Numbered(uint32_t seq)
{
    return { uint8_t(seq >> 24), uint8_t(seq >> 16), uint8_t(seq >> 8), uint8_t(seq), 'm', 'a', 'n', 'y' };
}

uint32_t SeqOf(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

using TcpClientManyClients = NetTests::NetTest;

// 200 clients against one echo server, each with 10,000 numbered messages (32 in flight at a
// time): nothing lost, duplicated or reordered, and the process runs one I/O thread for all of
// them from the first connect to the last reply.
TEST_F(TcpClientManyClients, TwoHundredShareOneIoThreadAndLoseNothing)
{
    constexpr int CLIENTS = 200;
    constexpr uint32_t MESSAGES = 10000;
    constexpr uint32_t WINDOW = 32;
    NetTests::EchoServer server;
    const int threadsBefore = NetTests::ThreadCount();
    ASSERT_EQ(Basalt::Detail::SocketCore::IoThreadCount(), 0);

    struct Peer {
        Basalt::TcpClient client;
        uint32_t sent = 0;
        uint32_t next = 0;
        int wrong = 0;
        bool connected = false;
        void SendNext()
        {
            const Payload p = Numbered(sent++);
            if (!client.SendBytes(p))
                ++wrong;
        }
    };
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < CLIENTS; ++i) {
        auto peer = std::make_unique<Peer>();
        Peer* p = peer.get();
        p->client.OnConnect += Platform::Delegate<void(NetErrors)>::Lambda([p](NetErrors e) {
            p->connected = e == NetErrors::ERROR_OK;
            while (p->connected && p->sent < WINDOW)
                p->SendNext();
        });
        p->client.OnPacketReceived += Platform::Delegate<void(const Payload&)>::Lambda([p](const Payload& m) {
            p->wrong += m.size() != 8 || SeqOf(m.data()) != p->next ? 1 : 0;
            ++p->next;
            if (p->sent < MESSAGES)
                p->SendNext();
        });
        p->client.Connect("127.0.0.1", server.Port());
        peers.push_back(std::move(peer));
    }
    EXPECT_EQ(Basalt::Detail::SocketCore::IoThreadCount(), 1);

    int mostThreads = 0;
    bool done = false;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    for (int round = 0; !done && Clock::now() < deadline; ++round) {
        done = true;
        for (auto& p : peers) {
            p->client.Tick();
            done = done && p->next == MESSAGES;
        }
        if (round % 64 == 0)
            mostThreads = std::max(mostThreads, NetTests::ThreadCount());
    }
    mostThreads = std::max(mostThreads, NetTests::ThreadCount());

    EXPECT_TRUE(done);
    EXPECT_EQ(server.Connections(), CLIENTS);
    for (int i = 0; i < CLIENTS; ++i) {
        const Peer& p = *peers[size_t(i)];
        EXPECT_TRUE(p.connected) << "client " << i;
        EXPECT_EQ(p.next, MESSAGES) << "client " << i;
        EXPECT_EQ(p.wrong, 0) << "client " << i;
    }
    EXPECT_EQ(mostThreads, threadsBefore + 1);
    peers.clear();
    EXPECT_EQ(Basalt::Detail::SocketCore::IoThreadCount(), 0); // the last client stopped the loop
    EXPECT_EQ(NetTests::ThreadCount(), threadsBefore);
}
