#include "Socket.h"

#include "SocketAddress.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace receiver::net {

namespace {

int lastError() { return errno; }

int fromFamily(Family family) { return family == Family::IPv4 ? AF_INET : AF_INET6; }

std::atomic<int> socketsLibraryRefusal { 0 };

} // namespace

// POSIX sockets are part of the system: there is nothing to load.
int loadSocketsLibrary() { return socketsLibraryRefusal.load(std::memory_order_relaxed); }

int refuseSocketsLibrary(int error) { return socketsLibraryRefusal.exchange(error, std::memory_order_relaxed); }

int createStreamSocket(Family family, SocketHandle& out)
{
    int handle = ::socket(fromFamily(family), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return lastError();
    out = handle;
    return 0;
}

int setReuseAddress(SocketHandle socket, bool on)
{
    int value = on ? 1 : 0;
    return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : lastError();
}

int setIPv6Only(SocketHandle socket, bool on)
{
    int value = on ? 1 : 0;
    return ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &value, sizeof value) == 0 ? 0 : lastError();
}

int bindAny(SocketHandle socket, Family family, std::uint16_t port)
{
    sockaddr_storage address {};
    socklen_t length = anyAddress(family, port, address);
    return ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : lastError();
}

int localPort(SocketHandle socket, std::uint16_t& port)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return lastError();
    port = portOf(address);
    return 0;
}

int listenOn(SocketHandle socket, int backlog) { return ::listen(socket, backlog) == 0 ? 0 : lastError(); }

int acceptConnection(SocketHandle listening, SocketHandle& out, PeerAddress& peer)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    int handle = ::accept4(listening, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (handle < 0)
        return lastError();
    // Closes the connection again should the peer's address text find no memory.
    Fd accepted { handle };
    describePeer(address, peer);
    out = accepted.release();
    return 0;
}

bool limitAcceptWait(SocketHandle listening, std::chrono::milliseconds limit)
{
#if defined(__linux__)
    // Linux bounds a blocking accept by the socket's receive time-out.
    timeval value { static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000) };
    return ::setsockopt(listening, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
#else
    (void)listening;
    (void)limit;
    return false;
#endif
}

AcceptFailure classifyAcceptFailure(int error)
{
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return AcceptFailure::TimedOut;
    // A connection aborted while queued, an interrupted call, and the network errors that Linux
    // passes on from the new connection: each concerns one connection only.
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
#if defined(ENONET)
    case ENONET:
#endif
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH: return AcceptFailure::Retry;
    default:
        // Descriptors, buffers or memory exhausted (EMFILE, ENFILE, ENOBUFS, ENOMEM), and the
        // rest.
        return AcceptFailure::Pause;
    }
}

bool ipv6Available()
{
    SocketHandle handle = InvalidSocket;
    if (createStreamSocket(Family::IPv6, handle) != 0)
        return false;
    Fd socket { handle };
    return setIPv6Only(handle, true) == 0 && bindAny(handle, Family::IPv6, 0) == 0;
}

int maxListenBacklog() { return SOMAXCONN; }

Wait waitReadable(SocketHandle socket, std::chrono::milliseconds timeout)
{
    pollfd entry { socket, POLLIN, 0 };
    int result = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (result > 0)
        return Wait::Ready;
    if (result == 0 || errno == EINTR)
        return Wait::TimedOut;
    return Wait::Failed;
}

std::ptrdiff_t receive(SocketHandle socket, std::span<char> buffer)
{
    for (;;) {
        ssize_t count = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (count >= 0)
            return count;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // An accepted connection inherits the receive time-out that bounds the listener's
            // accept. A read that runs into it lifts it and waits again: a peer that is slow to
            // send costs one call, and neither a push nor an idle connection wakes its worker.
            timeval none {};
            ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
            continue;
        }
        if (errno != EINTR)
            return -1;
    }
}

bool sendAll(SocketHandle socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that has closed the connection fails the write with EPIPE instead
        // of raising SIGPIPE, which would kill the process.
        ssize_t count = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool hasPendingInput(SocketHandle socket)
{
    char byte;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void shutdownSending(SocketHandle socket) { ::shutdown(socket, SHUT_WR); }

void shutdownBoth(SocketHandle socket) { ::shutdown(socket, SHUT_RDWR); }

bool blockedReadsWake() { return true; }

void closeSocket(SocketHandle socket) { ::close(socket); }

std::string errorText(int code)
{
    char buffer[256] {};
    // GNU strerror_r returns the text, which may or may not sit in the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

int toWinsockError(int code)
{
    switch (code) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    default: return code;
    }
}

} // namespace receiver::net
