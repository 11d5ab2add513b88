/*
 * Serves length-prefixed packets over a loopback server, running Serve on a separate thread for
 * each connection. A connection may open with a key and a welcome packet; after that, incoming
 * packets are cut from the stream, deciphered if a key was sent, and optionally recorded and
 * echoed. The connection threads and the public queries share the packet list, the count and the
 * keys under m_mutex, and the queries return copies.
 */
#include "samples/packet/SampleGameServer.h"

#include "samples/packet/ReferenceRC4.h"

#include <chrono>
#include <random>

namespace Games {

SampleGameServer::SampleGameServer(SampleGameServerOptions options)
    : m_options(std::move(options))
    , m_server([this](LoopbackPeer& peer) { Serve(peer); })
{ }

std::vector<SampleGameServer::Received> SampleGameServer::Packets() const
{
    std::lock_guard lock(m_mutex);
    return m_packets;
}

size_t SampleGameServer::PacketCount() const
{
    std::lock_guard lock(m_mutex);
    // Rises even when recording is off, in which case Packets() gains nothing.
    return m_packetCount;
}

std::vector<std::vector<uint8_t>> SampleGameServer::Keys() const
{
    std::lock_guard lock(m_mutex);
    return m_keys;
}

bool SampleGameServer::WaitForPackets(size_t count, double timeoutSeconds) const
{
    std::unique_lock lock(m_mutex);
    // The count is a running total, so the wait ends at once if it has already been reached; false
    // means the time ran out first.
    return m_changed.wait_for(
        lock, std::chrono::duration<double>(timeoutSeconds), [&] { return m_packetCount >= count; });
}

void SampleGameServer::Serve(LoopbackPeer& peer)
{
    int connection;
    std::optional<ReferenceRC4> rc4;
    std::vector<uint8_t> first;
    {
        std::lock_guard lock(m_mutex);
        connection = ++m_nextConnection;
    }
    if (m_options.sendKey) {
        std::vector<uint8_t> key = m_options.key;
        if (key.empty()) {
            std::random_device random;
            for (int n = 0; n < 16; ++n)
                key.push_back(static_cast<uint8_t>(random()));
        }
        // The length includes its own 4 bytes: a 16-byte key gives 20, sent as 00 00 00 14 and
        // followed by the key.
        const uint32_t length = static_cast<uint32_t>(key.size() + 4);
        first = { uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length) };
        first.insert(first.end(), key.begin(), key.end());
        rc4.emplace(key);
        // Stored before it is sent, so a client that has received its key can already find it in
        // Keys().
        std::lock_guard lock(m_mutex);
        m_keys.push_back(key);
    }
    if (m_options.welcome) {
        const auto bytes = m_options.welcome->Encode();
        first.insert(first.end(), bytes.begin(), bytes.end());
    }
    while (m_options.releaseKey && !m_options.releaseKey->load())
        if (!peer.Pause(0.001))
            return;
    if (!first.empty() && !peer.Send(first))
        return;

    // Cuts every whole packet out of what has arrived, answers them with one write, reads more.
    std::vector<uint8_t> buffer;
    size_t start = 0;
    std::vector<uint8_t> replies;
    std::vector<Received> got;
    for (;;) {
        const std::vector<uint8_t> more = peer.ReadSome(30.0);
        // Empty means the client closed, 30 seconds passed in silence or the server is stopping;
        // each ends the session.
        if (more.empty())
            return;
        buffer.insert(buffer.end(), more.begin(), more.end());
        size_t arrived = 0;
        for (;;) {
            const size_t available = buffer.size() - start;
            if (available < 4)
                break;
            uint8_t* p = buffer.data() + start;
            const uint32_t bodyLength
                = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            if (bodyLength > SamplePacket::MAX_BODY_LENGTH)
                return; // not this format: hang up
            const size_t total = SamplePacket::HEADER_SIZE + bodyLength;
            // A partial packet waits undeciphered: the cipher stream advances with each byte, so
            // every packet must pass through it once, whole and in order.
            if (available < total)
                break;
            // Copied before Apply changes the buffer in place, so wire keeps the bytes as they
            // arrived.
            if (m_options.record)
                got.push_back({ .connection = connection, .wire = std::vector<uint8_t>(p, p + total) });
            // The length prefix is outside the cipher, as it is needed to find where the packet
            // ends.
            if (rc4)
                rc4->Apply(p + 4, total - 4);
            if (m_options.record) {
                const auto header = SamplePacket::ReadHeader(std::span(p, total));
                got.back().msgId = header.msgId;
                got.back().serial = header.serial;
                got.back().body.assign(p + SamplePacket::HEADER_SIZE, p + total);
            }
            // The reply is the packet as sent, in the clear: same header, same body.
            if (m_options.echo)
                replies.insert(replies.end(), p, p + total);
            ++arrived;
            start += total;
        }
        // One erase per read drops all the packets cut so far. If two packets cover 24 of 30
        // bytes, the last 6 move to the front and wait for the rest.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(start));
        start = 0;
        // Counted before the echo leaves, so a client that has its echo finds the packet counted.
        if (arrived > 0) {
            std::lock_guard lock(m_mutex);
            m_packetCount += arrived;
            for (auto& r : got)
                m_packets.push_back(std::move(r));
            got.clear();
            m_changed.notify_all();
        }
        if (!replies.empty()) {
            if (!peer.Send(replies))
                return;
            replies.clear();
        }
    }
}

} // namespace Games
