#pragma once
// SamplePacket — the packet class of the sample game: a 12-byte header and a body.
//
//   offset 0   4 bytes  N, the body length, unsigned big-endian (travels in the clear)
//   offset 4   4 bytes  serial, unsigned big-endian: a number the sender gives the packet; the
//                       sample server echoes it back so a reply can be matched to its request
//   offset 8   4 bytes  message id, signed big-endian
//   offset 12  N bytes  the body
//
// With Basalt::ClientConnection<Games::SamplePacket>:
//
//     connection.SendPacket(std::make_shared<Games::SamplePacket>(MSG_LOGIN, body));
//
// Decode takes the header only once all 12 bytes are there (until then it consumes nothing, and the
// connection holds the bytes back), then as much of the body as has arrived. A body longer than
// MAX_BODY_LENGTH throws std::length_error: a peer announcing that much is not speaking this format.
#include "framework/net/PacketFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Games {

class SamplePacket final : public Basalt::PacketFormat {
public:
    static constexpr int32_t HEADER_SIZE = 12;
    static constexpr uint32_t MAX_BODY_LENGTH = 1u << 20;

    SamplePacket() = default;
    SamplePacket(int32_t msgId, std::vector<uint8_t> body, uint32_t serial = 0);
    SamplePacket(int32_t msgId, std::string_view body, uint32_t serial = 0);

    int32_t Decode(std::span<const uint8_t> bytes) override;
    std::vector<uint8_t> Encode() const override;
    bool IsLoaded() const override { return m_headerRead && m_body.size() == m_bodyLength; }

    int32_t MsgId() const { return m_msgId; }
    uint32_t Serial() const { return m_serial; }
    const std::vector<uint8_t>& Body() const { return m_body; }
    std::string BodyText() const { return std::string(m_body.begin(), m_body.end()); }

    // The header fields read from the first HEADER_SIZE bytes of `header`.
    struct Header {
        uint32_t bodyLength = 0;
        uint32_t serial = 0;
        int32_t msgId = 0;
    };
    static Header ReadHeader(std::span<const uint8_t> header);

private:
    int32_t m_msgId = 0;
    uint32_t m_serial = 0;
    uint32_t m_bodyLength = 0;
    bool m_headerRead = false;
    std::vector<uint8_t> m_body;
};

} // namespace Games
