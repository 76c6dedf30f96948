#include "SocketAddress.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#endif

namespace receiver::net {

socklen_t anyAddress(Family family, std::uint16_t port, sockaddr_storage& out)
{
    out = {};
    if (family == Family::IPv4) {
        auto* address = reinterpret_cast<sockaddr_in*>(&out);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_ANY);
        address->sin_port = htons(port);
        return sizeof(sockaddr_in);
    }
    auto* address = reinterpret_cast<sockaddr_in6*>(&out);
    address->sin6_family = AF_INET6;
    address->sin6_addr = in6addr_any;
    address->sin6_port = htons(port);
    return sizeof(sockaddr_in6);
}

std::uint16_t portOf(sockaddr_storage const& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in const*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6 const*>(&address)->sin6_port);
}

namespace {

// The dotted-decimal text of an IPv4 address, written directly: the listener thread describes
// every peer before it hands the connection on, and the system's formatter goes through printf.
void dottedDecimal(in_addr const& address, char* out)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(&address);
    for (int i = 0; i < 4; ++i) {
        unsigned value = bytes[i];
        if (value >= 100)
            *out++ = static_cast<char>('0' + value / 100);
        if (value >= 10)
            *out++ = static_cast<char>('0' + value / 10 % 10);
        *out++ = static_cast<char>('0' + value % 10);
        *out++ = i < 3 ? '.' : '\0';
    }
}

} // namespace

void describePeer(sockaddr_storage const& address, PeerAddress& peer)
{
    char text[INET6_ADDRSTRLEN] {};
    if (address.ss_family == AF_INET) {
        auto const* v4 = reinterpret_cast<sockaddr_in const*>(&address);
        dottedDecimal(v4->sin_addr, text);
        peer.port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto const* v6 = reinterpret_cast<sockaddr_in6 const*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        peer.port = ntohs(v6->sin6_port);
    }
    peer.ip = text;
}

} // namespace receiver::net
