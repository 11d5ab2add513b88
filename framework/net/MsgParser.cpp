/*
 * Converts between payloads and length-prefixed messages. Read keeps no partial input: a return of
 * 0 means the caller must hold on to its bytes and offer them again with more behind them. Read
 * and Write use the same settings, so both ends of a stream have to agree on width and byte order.
 */
#include "framework/net/MsgParser.h"

namespace Basalt {

namespace {

uint32_t PrefixLimit(int32_t lengthSize)
{
    return lengthSize == 1 ? 0xFFu : lengthSize == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

} // namespace

void MsgParser::SetMsgLen(int32_t lenSize, uint32_t minLen, uint32_t maxLen)
{
    if (lenSize == 1 || lenSize == 2 || lenSize == 4)
        m_lengthSize.store(lenSize, std::memory_order_relaxed);
    // Zero means keep the current value, so the minimum never drops below its initial 1 and empty
    // payloads are refused both ways.
    if (minLen != 0)
        m_minLength.store(minLen, std::memory_order_relaxed);
    if (maxLen != 0)
        m_maxLength.store(maxLen, std::memory_order_relaxed);
    if (lenSize == 1 || lenSize == 2) {
        const uint32_t limit = PrefixLimit(lenSize);
        // Checks the stored limits, so values from earlier calls are lowered too; a later switch
        // to 4 bytes does not raise them again.
        if (MinLength() > limit)
            m_minLength.store(limit, std::memory_order_relaxed);
        if (MaxLength() > limit)
            m_maxLength.store(limit, std::memory_order_relaxed);
    }
}

void MsgParser::SetByteOrder(bool littleEndian)
{
    m_littleEndian.store(littleEndian, std::memory_order_relaxed);
}

size_t MsgParser::Read(std::span<const uint8_t> available, std::optional<std::vector<uint8_t>>& data) const
{
    data.reset();
    const size_t lengthSize = static_cast<size_t>(LengthSize());
    if (available.size() < lengthSize)
        return 0;
    const bool little = LittleEndian();
    uint32_t length = 0;
    for (size_t i = 0; i < lengthSize; ++i) {
        // Visits the most significant byte first in either order: little-endian {0x2C, 0x01} reads
        // index 1, then 0, giving 300.
        const size_t at = little ? lengthSize - 1 - i : i;
        length = (length << 8) | available[at];
    }
    if (length > MaxLength())
        throw MsgFramingError("Message too long");
    if (length < MinLength())
        throw MsgFramingError("Message too short");
    // Subtracting cannot wrap, since the prefix is known to be present; adding lengthSize to a
    // huge length could where size_t is 32 bits.
    if (available.size() - lengthSize < length)
        return 0;
    data.emplace(available.begin() + static_cast<std::ptrdiff_t>(lengthSize),
        available.begin() + static_cast<std::ptrdiff_t>(lengthSize + length));
    return lengthSize + length;
}

std::vector<uint8_t> MsgParser::Write(std::span<const uint8_t> payload) const
{
    const int32_t lengthSize = LengthSize();
    const size_t n = payload.size();
    // The second test keeps the byte casts below from dropping high bits of n.
    if (n > MaxLength() || n > PrefixLimit(lengthSize))
        throw MsgFramingError("Message too long");
    if (n < MinLength())
        throw MsgFramingError("Message too short");
    const size_t prefix = static_cast<size_t>(lengthSize);
    std::vector<uint8_t> out;
    out.reserve(prefix + n);
    const bool little = LittleEndian();
    for (size_t i = 0; i < prefix; ++i) {
        const size_t shift = 8 * (little ? i : prefix - 1 - i);
        out.push_back(static_cast<uint8_t>(n >> shift));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

} // namespace Basalt
