#pragma once

// The system's half of the loopback clients: LoopbackPosix.cpp with POSIX sockets,
// LoopbackWin.cpp with Windows sockets. Loopback.cpp does the rest for both.

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace loopback::system {

// Starts the system's sockets for the process where they need it (Windows sockets), once: the
// clients may run before anything else in the test program has done so.
void startSockets();

// Fills `out` with the address of host ("127.0.0.1" or "::1") at the port; returns its length.
// The same on every system: in Loopback.cpp.
socklen_t addressOf(std::string_view host, std::uint16_t port, sockaddr_storage& out);

// The longest that one send of a client waits for room before it fails.
constexpr int SendLimitMilliseconds = 10000;

// A stream socket connected to the address, whose sends fail after SendLimitMilliseconds without
// room; -1 when the connection is refused.
std::intptr_t connectTo(sockaddr_storage const& address, socklen_t length);

void closeSocket(std::intptr_t socket);

// A stream socket bound to the address and listening, with no option that would share its port
// (IPv6 addresses on IPv6 alone); -1 when the port cannot be had.
std::intptr_t listenAt(sockaddr_storage const& address, socklen_t length);

// The port of an IPv4 or IPv6 address. The same on every system: in Loopback.cpp.
std::uint16_t portOf(sockaddr_storage const& address);

// The port that the socket is bound to; 0 when the system does not say.
std::uint16_t localPort(std::intptr_t socket);

// Waits until the socket is readable; false when the time is up first.
bool readable(std::intptr_t socket, std::chrono::steady_clock::time_point deadline);

// Receives at most `size` bytes: their count, 0 when the peer has closed, negative on failure.
std::ptrdiff_t receive(std::intptr_t socket, char* buffer, std::size_t size);

// The system's ids of the threads of this process, in ascending order.
std::vector<std::uint64_t> threadIds();

} // namespace loopback::system
