// The receive paths of both network clients under arbitrary byte streams, without a socket.
//
// Input: byte 0 picks the framing and the cut (bits 0-1: prefix size 1, 2, 4 or an invalid 3;
// bit 2: little-endian; bit 3: the connection expects a key record; bits 4-7: how the stream is cut
// into receives), byte 1 the minimum payload length (0: default), byte 2 the maximum in KiB (0:
// default); the rest is the stream, fed to a TcpClient and to a ClientConnection<SamplePacket>.
// Both must cut it, or end the connection, without crashing or reading out of bounds, and Tick
// must deliver what was cut.
#include "framework/net/ClientConnection.h"
#include "framework/net/TcpClient.h"
#include "samples/packet/SamplePacket.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// Receive sizes from a small generator: from single bytes to the whole receive buffer.
template <class Feed> void FeedInPieces(std::span<const uint8_t> stream, uint32_t seed, Feed&& feed)
{
    uint32_t state = seed * 2654435761u + static_cast<uint32_t>(stream.size());
    while (!stream.empty()) {
        state = state * 1103515245u + 12345u;
        const uint32_t pick = (state >> 16) % 4;
        size_t n = pick == 0 ? 1
            : pick == 1      ? 1 + (state >> 20) % 16
            : pick == 2      ? 1 + (state >> 8) % 4096
                             : stream.size();
        n = std::min(n, stream.size());
        if (!feed(stream.first(n)))
            return;
        stream = stream.subspan(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t config = data[0];
    static const int32_t SIZES[] = { 1, 2, 4, 3 };
    const std::span<const uint8_t> stream(data + 3, size - 3);
    const uint32_t seed = config >> 4;

    Basalt::TcpClient client;
    size_t delivered = 0;
    client.OnPacketReceived += Platform::Delegate<void(const std::vector<uint8_t>&)>::Lambda(
        [&](const std::vector<uint8_t>& payload) { delivered += payload.size(); });
    client.SetMsgLen(SIZES[config & 3], data[1], static_cast<uint32_t>(data[2]) * 1024u);
    client.SetByteOrder((config & 4) != 0);
    FeedInPieces(
        stream, seed, [&](std::span<const uint8_t> piece) { return client.FeedReceivedBytes(piece); });
    client.Tick();

    Basalt::ClientConnection<Games::SamplePacket> connection((config & 8) != 0);
    FeedInPieces(
        stream, seed, [&](std::span<const uint8_t> piece) { return connection.FeedReceivedBytes(piece); });
    connection.Tick();

    // Nothing delivered can be longer than what came in.
    if (delivered > stream.size())
        __builtin_trap();
    return 0;
}
