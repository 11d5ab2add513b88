#pragma once
// ReferenceRC4 — the sample server's own RC4 (ARCFOUR) stream, written from the published
// algorithm and kept apart from the framework's cipher, so that a test checks one implementation
// against another rather than against itself.
//
//     Games::ReferenceRC4 rc4(key);
//     rc4.Apply(bytes.data() + 4, bytes.size() - 4);   // XOR with the next stretch of the stream
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace Games {

class ReferenceRC4 {
public:
    explicit ReferenceRC4(std::span<const uint8_t> key)
    {
        if (key.empty())
            throw std::invalid_argument("ReferenceRC4 - empty key");
        for (int n = 0; n < 256; ++n)
            m_state[n] = static_cast<uint8_t>(n);
        unsigned j = 0;
        for (int n = 0; n < 256; ++n) {
            j = (j + m_state[n] + key[static_cast<size_t>(n) % key.size()]) % 256;
            Swap(n, static_cast<int>(j));
        }
    }

    void Apply(uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) {
            m_x = (m_x + 1) % 256;
            m_y = (m_y + m_state[m_x]) % 256;
            Swap(static_cast<int>(m_x), static_cast<int>(m_y));
            data[n] ^= m_state[(m_state[m_x] + m_state[m_y]) % 256];
        }
    }

private:
    void Swap(int a, int b)
    {
        const uint8_t t = m_state[a];
        m_state[a] = m_state[b];
        m_state[b] = t;
    }

    uint8_t m_state[256] {};
    unsigned m_x = 0;
    unsigned m_y = 0;
};

} // namespace Games
