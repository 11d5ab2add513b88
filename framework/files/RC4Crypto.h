#pragma once
// RC4Crypto — a continuing RC4 (ARCFOUR) key stream.
//
// The client connection encrypts its outgoing packets with one RC4 stream keyed by what the server
// sends when the connection opens. Each packet is XORed with the next stretch of that stream, so the
// object keeps the permutation and both counters between calls: feeding 10 bytes at once or 4 then
// 6 gives the same output.
//
//     RC4Crypto cipher(keyFromServer);
//     cipher.Output(packet, headerSize);   // encrypts packet[headerSize..] in place
//
// One object is one stream: it is not safe to call Output on the same object from two threads.
// For one-shot RC4 over a whole buffer, see CryptoUtils::RC4Encrypt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Basalt {

class RC4Crypto {
public:
    // Runs the standard RC4 key schedule over `key` (copied; the caller may drop it).
    // Raises std::invalid_argument when the key is empty.
    explicit RC4Crypto(std::span<const uint8_t> key);

    // XORs data[offset..end) in place with the continuing key stream. An offset at or past the end
    // leaves the data untouched and the stream where it was.
    void Output(std::span<uint8_t> data, std::size_t offset = 0);

private:
    std::array<uint8_t, 256> m_s;
    uint32_t m_i = 0;
    uint32_t m_j = 0;
};

} // namespace Basalt
