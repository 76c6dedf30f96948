#pragma once

// The small socket interface that the listener and the request intake are written against.
// Everything platform-specific sits behind it: SocketPosix.cpp for POSIX sockets,
// SocketWin.cpp for Windows sockets.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace receiver {

// The system's socket handle: a descriptor on POSIX systems, a SOCKET (an unsigned integer as
// wide as a pointer) on Windows.
#if defined(_WIN32)
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle InvalidSocket = ~SocketHandle { 0 };
#else
using SocketHandle = int;
inline constexpr SocketHandle InvalidSocket = -1;
#endif

enum class Family { IPv4, IPv6 };

// A peer's address in text form and its port.
struct PeerAddress {
    std::string ip;
    std::uint16_t port { 0 };
};

namespace net {

// Loads and starts the sockets library for the process (Windows sockets 2.2 from WS2_32.DLL;
// nothing to do on POSIX systems). The first successful call does the work and the library
// stays loaded until the process ends; later calls return 0 at once. Returns 0 or the system's
// error code.
int loadSocketsLibrary();
// Makes loadSocketsLibrary fail with `error` from now on, as it does when the system's sockets
// library is missing or not ready; 0 ends it. Returns the error it replaces. For tests of the
// start-up failure path.
int refuseSocketsLibrary(int error);

// Every call below returns 0 on success or the platform's error code.
int createStreamSocket(Family family, SocketHandle& out);
// With `on`, lets a restarted listener bind its port at once while its own closed connections
// linger, and never lets another socket share a port that is bound. POSIX systems do that with
// SO_REUSEADDR. On Windows SO_REUSEADDR would let another program bind the same port and take
// connections from it, so there the option is always set to 0: Windows binds a listening socket
// past lingering connections without it.
int setReuseAddress(SocketHandle socket, bool on);
int setIPv6Only(SocketHandle socket, bool on);
int bindAny(SocketHandle socket, Family family, std::uint16_t port);
int localPort(SocketHandle socket, std::uint16_t& port);
int listenOn(SocketHandle socket, int backlog);
int acceptConnection(SocketHandle listening, SocketHandle& out, PeerAddress& peer);

// Makes acceptConnection on the listening socket wait no longer than `limit` for a connection,
// where the system bounds an accept itself (a receive time-out on Linux); the call then fails
// with a code that classifyAcceptFailure calls TimedOut. False where the system does not (Windows
// documents the receive time-out for receives only): the caller then waits with waitReadable
// before it accepts.
bool limitAcceptWait(SocketHandle listening, std::chrono::milliseconds limit);

// What a listener does after a failed accept.
enum class AcceptFailure {
    // No connection came within the wait.
    TimedOut,
    // The queued connection was reset or aborted before it was taken, or the call was
    // interrupted: the next connection is taken at once.
    Retry,
    // The system ran out of descriptors, buffers or memory, and the connection stays queued; and
    // any failure not known to pass by itself: wait a step rather than spin on it.
    Pause,
};
AcceptFailure classifyAcceptFailure(int error);

// True when stream sockets of the IPv6 family can be created and bound to the any-address.
bool ipv6Available();

// The largest listen backlog that the system grants.
int maxListenBacklog();

enum class Wait { Ready, TimedOut, Failed };
// Waits until a read (or accept) on the socket would not block.
Wait waitReadable(SocketHandle socket, std::chrono::milliseconds timeout);

// Reads what is there, blocking until at least one byte arrives: the byte count, 0 when the
// peer has closed its sending side, or -1 on failure.
std::ptrdiff_t receive(SocketHandle socket, std::span<char> buffer);

// Writes all bytes; false when the connection fails first.
bool sendAll(SocketHandle socket, std::string_view bytes);

// True when bytes wait to be read, without waiting for them. A peer that has closed its sending
// side, or a failed connection, has none: nothing more can arrive to be read.
bool hasPendingInput(SocketHandle socket);

void shutdownSending(SocketHandle socket);
// Ends both directions: wakes a thread blocked reading the socket without releasing the handle.
void shutdownBoth(SocketHandle socket);

// True while shutdownBoth wakes a thread that is blocked in receive: always on POSIX systems. On
// Windows only a cancel wakes it, and a cancel reaches only sockets that are file handles: where
// the sockets' provider gives handles that are not (some layered providers of antivirus and VPN
// products), or once a cancel has failed, this is false for the rest of the process, and reads
// that would block wait for their bytes in bounded steps instead (SocketStream).
bool blockedReadsWake();
void closeSocket(SocketHandle socket);

// The system's own text for an error code, e.g. for a thread that could not be created.
std::string errorText(int code);

// The Windows sockets error number of the same meaning as a platform error code, so that
// messages read alike on every platform; a code without such a number is returned unchanged.
// The identity on Windows, whose codes are those numbers.
int toWinsockError(int code);

} // namespace net

// Move-only owner of a socket handle; closes it when destroyed.
class Fd {
public:
    Fd() = default;
    explicit Fd(SocketHandle handle)
        : m_handle(handle)
    {
    }
    Fd(Fd&& other) noexcept
        : m_handle(other.release())
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd() { reset(); }

    SocketHandle get() const { return m_handle; }
    bool valid() const { return m_handle != InvalidSocket; }
    SocketHandle release()
    {
        SocketHandle handle = m_handle;
        m_handle = InvalidSocket;
        return handle;
    }
    void reset(SocketHandle handle = InvalidSocket)
    {
        if (m_handle != InvalidSocket)
            net::closeSocket(m_handle);
        m_handle = handle;
    }

private:
    SocketHandle m_handle { InvalidSocket };
};

} // namespace receiver
