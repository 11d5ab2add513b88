#pragma once
// PacketFormat — what ClientConnection asks of the game's packet class.
//
// The concrete packet (header layout, message ids, body coding) belongs to the game. The connection
// cuts the received stream by handing bytes to a fresh packet object until it reports itself
// complete, and sends whatever Encode returns:
//
//     class MyPacket : public Basalt::PacketFormat {
//     public:
//         int32_t Decode(std::span<const uint8_t> bytes) override;   // consume what you can
//         std::vector<uint8_t> Encode() const override;
//         bool IsLoaded() const override;
//     };
//     Basalt::ClientConnection<MyPacket> connection(true);
//
// Decode is handed the bytes available now and returns how many it consumed (0..bytes.size()). It
// keeps partial state between calls; bytes it leaves unconsumed are handed to it again, with more
// behind them, when more arrive. Throwing from Decode means the stream is broken: the connection
// ends with ERROR_RPC_PEER_DISCONNECTED.
//
// The connection requires two things of Encode's bytes: the first 4 bytes travel in the clear (when
// the connection encrypts, everything after them is encrypted), and, for the send trace
// (EnableSendLog), bytes 8 to 11 hold the message id as a big-endian signed 32-bit number.
//
// IConnectionListener receives completed packets on the main thread, inside Tick, with the state
// object given when it was added.
#include "platform/Delegate.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Basalt {

class PacketFormat {
public:
    virtual ~PacketFormat() = default;
    virtual int32_t Decode(std::span<const uint8_t> bytes) = 0;
    virtual std::vector<uint8_t> Encode() const = 0;
    virtual bool IsLoaded() const = 0;
};

template <class PacketType> class IConnectionListener {
public:
    virtual void PacketReceived(const std::shared_ptr<PacketType>& p, const Platform::UserData& state) = 0;

protected:
    ~IConnectionListener() = default;
};

} // namespace Basalt
