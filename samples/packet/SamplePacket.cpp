/*
 * Converts SamplePacket between its fields and its wire bytes. Encode writes a whole packet, while
 * Decode may be called again and again with whatever has arrived, keeping its progress in
 * m_headerRead and m_body between calls. Its return value is the count of bytes it used, so the
 * caller passes the rest again later.
 */
#include "samples/packet/SamplePacket.h"

#include <algorithm>
#include <stdexcept>

namespace Games {

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

SamplePacket::SamplePacket(int32_t msgId, std::vector<uint8_t> body, uint32_t serial)
    : m_msgId(msgId)
    , m_serial(serial)
    , m_bodyLength(static_cast<uint32_t>(body.size()))
    , m_headerRead(true)
    , m_body(std::move(body))
{ }

// Copies the text into a byte vector, then lets the other constructor fill the fields, so a packet
// built from text is also loaded from the start.
SamplePacket::SamplePacket(int32_t msgId, std::string_view body, uint32_t serial)
    : SamplePacket(msgId, std::vector<uint8_t>(body.begin(), body.end()), serial)
{ }

SamplePacket::Header SamplePacket::ReadHeader(std::span<const uint8_t> header)
{
    if (header.size() < static_cast<size_t>(HEADER_SIZE))
        throw std::invalid_argument("SamplePacket.ReadHeader() - fewer than 12 bytes");
    return { ReadU32(header.data()), ReadU32(header.data() + 4),
        static_cast<int32_t>(ReadU32(header.data() + 8)) };
}

int32_t SamplePacket::Decode(std::span<const uint8_t> bytes)
{
    size_t used = 0;
    if (!m_headerRead) {
        if (bytes.size() < static_cast<size_t>(HEADER_SIZE))
            return 0;
        const Header h = ReadHeader(bytes);
        // Checked before any field is stored, so a refused header leaves the packet as it was and
        // reserves no memory.
        if (h.bodyLength > MAX_BODY_LENGTH)
            throw std::length_error("SamplePacket.Decode() - body of " + std::to_string(h.bodyLength)
                + " bytes is over the limit");
        m_bodyLength = h.bodyLength;
        m_serial = h.serial;
        m_msgId = h.msgId;
        m_headerRead = true;
        m_body.reserve(m_bodyLength);
        used = HEADER_SIZE;
    }
    // Never goes past this packet's body: with a body length of 20 and 17 bytes given, the first
    // call takes the header and 5 body bytes and returns 17. The next call takes at most 15,
    // leaving the following packet's bytes alone.
    const size_t take = std::min<size_t>(m_bodyLength - m_body.size(), bytes.size() - used);
    m_body.insert(m_body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(used),
        bytes.begin() + static_cast<std::ptrdiff_t>(used + take));
    return static_cast<int32_t>(used + take);
}

std::vector<uint8_t> SamplePacket::Encode() const
{
    std::vector<uint8_t> out(HEADER_SIZE + m_body.size());
    WriteU32(out.data(), static_cast<uint32_t>(m_body.size()));
    WriteU32(out.data() + 4, m_serial);
    WriteU32(out.data() + 8, static_cast<uint32_t>(m_msgId));
    std::copy(m_body.begin(), m_body.end(), out.begin() + HEADER_SIZE);
    return out;
}

} // namespace Games
