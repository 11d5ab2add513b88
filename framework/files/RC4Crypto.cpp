#include "framework/files/RC4Crypto.h"

#include "framework/files/CryptoUtils.h"

#include <stdexcept>

namespace Basalt {

RC4Crypto::RC4Crypto(std::span<const uint8_t> key)
{
    if (key.empty())
        throw std::invalid_argument("RC4Crypto - The key is empty; RC4 needs at least one key byte.");
    m_s = CryptoUtils::RC4Initalize(key);
}

void RC4Crypto::Output(std::span<uint8_t> data, std::size_t offset)
{
    // Work on locals: the compiler cannot keep members in registers across the stores into `data`.
    uint32_t i = m_i;
    uint32_t j = m_j;
    for (std::size_t n = offset; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + m_s[i]) & 0xFF;
        const uint8_t held = m_s[i];
        m_s[i] = m_s[j];
        m_s[j] = held;
        data[n] ^= m_s[(m_s[i] + m_s[j]) & 0xFF];
    }
    m_i = i;
    m_j = j;
}

} // namespace Basalt
