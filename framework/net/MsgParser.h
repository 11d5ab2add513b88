#pragma once
// MsgParser — length-prefixed message framing, the same in both directions.
//
// One message on the wire is a length prefix followed by the payload:
//
//   offset 0            width 1, 2 or 4 bytes   payload length N, unsigned, in the configured byte
//                                               order (default: 2 bytes, big-endian)
//   offset lengthSize   N bytes                 the payload
//
// The length counts the payload only. There is no other header, checksum or terminator.
//
//     Basalt::MsgParser parser;                        // 2-byte big-endian prefix, payloads 1..4096
//     parser.Write(payload)                            // {0x00, 0x05, 'h','e','l','l','o'} for "hello"
//     std::optional<std::vector<uint8_t>> msg;
//     size_t used = parser.Read(received, msg);        // 0 until `received` holds a whole message
//
// Limits are checked as soon as a prefix is complete, before its payload has arrived: a prefix
// outside [MinLength, MaxLength] throws MsgFramingError ("Message too long" / "Message too short"),
// and so does Write for a payload outside them. Write also refuses a payload whose length the prefix
// cannot express (more than 255 bytes with a 1-byte prefix, 65535 with a 2-byte one), whatever the
// limits say, so that it never emits a truncated length.
//
// The settings may be changed from any thread (each is read once per call); change them before the
// stream starts, because a change mid-stream cuts the rest of the stream differently.
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace Basalt {

// A length prefix or payload outside the configured limits.
class MsgFramingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MsgParser {
public:
    MsgParser() = default;
    MsgParser(const MsgParser&) = delete;
    MsgParser& operator=(const MsgParser&) = delete;

    // lenSize is taken only when it is 1, 2 or 4; minLen and maxLen only when not 0. Then, when the
    // given lenSize is 1 or 2, both limits are lowered to 255 or 65535 where they exceed it.
    //   SetMsgLen(1, 0, 0)       min stays 1, max 4096 -> 255
    //   SetMsgLen(3, 0, 0)       nothing changes
    //   SetMsgLen(4, 0, 100000)  payloads up to 100000 bytes
    void SetMsgLen(int32_t lenSize, uint32_t minLen, uint32_t maxLen);
    void SetByteOrder(bool littleEndian);

    int32_t LengthSize() const { return m_lengthSize.load(std::memory_order_relaxed); }
    uint32_t MinLength() const { return m_minLength.load(std::memory_order_relaxed); }
    uint32_t MaxLength() const { return m_maxLength.load(std::memory_order_relaxed); }
    bool LittleEndian() const { return m_littleEndian.load(std::memory_order_relaxed); }

    // Cuts one message from the start of `available`. Returns the bytes consumed (prefix plus
    // payload) and sets `data` to a copy of the payload; returns 0 and resets `data` while the bytes
    // do not yet hold a whole message. Throws MsgFramingError for a prefix outside the limits.
    size_t Read(std::span<const uint8_t> available, std::optional<std::vector<uint8_t>>& data) const;

    // The framed message: prefix plus payload. Throws MsgFramingError for a payload outside the limits.
    std::vector<uint8_t> Write(std::span<const uint8_t> payload) const;

private:
    std::atomic<int32_t> m_lengthSize { 2 };
    std::atomic<uint32_t> m_minLength { 1 };
    std::atomic<uint32_t> m_maxLength { 4096 };
    std::atomic<bool> m_littleEndian { false };
};

} // namespace Basalt
