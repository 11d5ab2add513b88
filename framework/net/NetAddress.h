#pragma once
// NetAddress — an IPv4 or IPv6 address, and the name look-up both network clients use.
//
//     auto a = Basalt::NetAddress::Parse("127.0.0.1");    // a literal; none for a name
//     auto all = Basalt::NetAddress::Resolve("example.test"); // every address, empty on failure
//     a->ToString()                                        // "127.0.0.1"
//
// Resolve blocks the calling thread (the clients resolve on the caller's thread, as documented in
// TcpClient.h) and reports any failure as an empty list: the clients then log "Resolve host({0})
// Failed!" and go no further.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

// A connected stream socket handed to a client by its owner (a POSIX descriptor).
using NativeSocket = int;

class NetAddress {
public:
    enum class Family : uint8_t { V4, V6 };

    static std::optional<NetAddress> Parse(std::string_view text);
    static std::vector<NetAddress> Resolve(const std::string& host);
    static NetAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

    Family GetFamily() const { return m_family; }
    // 4 bytes (V4) or 16 bytes (V6), network order.
    const std::array<uint8_t, 16>& Bytes() const { return m_bytes; }
    std::string ToString() const;

    bool operator==(const NetAddress&) const = default;

private:
    Family m_family = Family::V4;
    std::array<uint8_t, 16> m_bytes {};
};

} // namespace Basalt
