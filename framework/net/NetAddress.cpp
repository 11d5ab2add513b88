/*
 * Converts between address text, host names and raw address bytes through the system's socket
 * functions. Parse accepts literals only, while Resolve asks the system resolver and keeps its
 * order, which matters because TcpClient connects to the first entry.
 */
#include "framework/net/NetAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace Basalt {

std::optional<NetAddress> NetAddress::Parse(std::string_view text)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string s(text);
    NetAddress a;
    if (inet_pton(AF_INET, s.c_str(), a.m_bytes.data()) == 1) {
        a.m_family = Family::V4;
        return a;
    }
    if (inet_pton(AF_INET6, s.c_str(), a.m_bytes.data()) == 1) {
        a.m_family = Family::V6;
        return a;
    }
    return std::nullopt;
}

std::vector<NetAddress> NetAddress::Resolve(const std::string& host)
{
    std::vector<NetAddress> out;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once for each type, which would
    // put duplicates in the result.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        NetAddress a;
        // The family needs no assignment here because a new NetAddress starts as V4. Its remaining
        // 12 bytes stay zero, so the defaulted comparison treats equal addresses as equal.
        if (ai->ai_family == AF_INET) {
            const auto* sa = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            std::memcpy(a.m_bytes.data(), &sa->sin_addr, 4);
        } else if (ai->ai_family == AF_INET6) {
            const auto* sa = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            a.m_family = Family::V6;
            std::memcpy(a.m_bytes.data(), &sa->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(a);
    }
    freeaddrinfo(list);
    return out;
}

NetAddress NetAddress::V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    NetAddress n;
    n.m_bytes[0] = a;
    n.m_bytes[1] = b;
    n.m_bytes[2] = c;
    n.m_bytes[3] = d;
    return n;
}

std::string NetAddress::ToString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(m_family == Family::V4 ? AF_INET : AF_INET6, m_bytes.data(), text, sizeof(text));
    return text;
}

} // namespace Basalt
