#pragma once

// Socket addresses of both families, built and read alike with POSIX and Windows sockets: the
// part of SocketPosix.cpp and SocketWin.cpp that does not depend on the system.

#include "Socket.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>

namespace receiver::net {

// Fills `out` with the family's any-address at the port; returns its length.
socklen_t anyAddress(Family family, std::uint16_t port, sockaddr_storage& out);

// The port of an IPv4 or IPv6 address.
std::uint16_t portOf(sockaddr_storage const& address);

// The address text and port of an accepted peer; an address of another family leaves the text
// empty and the port as it was.
void describePeer(sockaddr_storage const& address, PeerAddress& peer);

} // namespace receiver::net
