#pragma once
// SampleGameServer — a loopback server that speaks SamplePacket, for tests, benchmarks and the demo.
//
// On each connection it first sends the key record when asked to (a 4-byte big-endian length of the
// whole record, then the key), optionally followed in the same write by a welcome packet; then it
// reads the client's packets, decrypts them after their first 4 bytes with its own RC4 stream
// (ReferenceRC4.h, not the framework's) when a key was sent, records them, and echoes each back in
// the clear when asked to.
//
//     Games::SampleGameServer server({ .sendKey = true });
//     connection.Connect("127.0.0.1", server.Port());
//     ...
//     server.WaitForPackets(3);  server.Packets()[0].body
#include "samples/packet/LoopbackServer.h"
#include "samples/packet/SamplePacket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Games {

struct SampleGameServerOptions {
    bool sendKey = false;
    // The key of every connection; empty: a new 16-byte key for each connection.
    std::vector<uint8_t> key {};
    // Sent right behind the key record, in the same write.
    std::optional<SamplePacket> welcome {};
    bool echo = true;
    // Keep every packet for Packets(); a benchmark that sends millions turns it off.
    bool record = true;
    // When set, the key record (and welcome) waits until this reads true.
    const std::atomic<bool>* releaseKey = nullptr;
};

class SampleGameServer {
public:
    struct Received {
        int connection = 0; // 1 for the first accepted connection
        int32_t msgId = 0;
        uint32_t serial = 0;
        std::vector<uint8_t> body {};
        std::vector<uint8_t> wire {}; // the packet's bytes as they arrived (encrypted when keyed)
    };

    explicit SampleGameServer(SampleGameServerOptions options = {});

    int Port() const { return m_server.Port(); }
    int Connections() const { return m_server.Connections(); }
    std::vector<Received> Packets() const;
    // Packets that arrived (also when not recorded).
    size_t PacketCount() const;
    // The key sent on each connection, in connection order.
    std::vector<std::vector<uint8_t>> Keys() const;
    // True once `count` packets arrived, false when the time ran out first.
    bool WaitForPackets(size_t count, double timeoutSeconds = 5.0) const;

private:
    void Serve(LoopbackPeer& peer);

    SampleGameServerOptions m_options;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Received> m_packets;
    size_t m_packetCount = 0;
    std::vector<std::vector<uint8_t>> m_keys;
    int m_nextConnection = 0;
    // Last: stopped (threads joined) before the state the threads use goes.
    LoopbackServer m_server;
};

} // namespace Games
