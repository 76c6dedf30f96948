#include "Socket.h"

#include "SocketAddress.h"
#include "SocketWin.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <utility>
#include <vector>

namespace receiver::net {

namespace {

int lastError() { return ::WSAGetLastError(); }

SOCKET native(SocketHandle socket) { return static_cast<SOCKET>(socket); }

int fromFamily(Family family) { return family == Family::IPv4 ? AF_INET : AF_INET6; }

// A socket handle must not be inherited by a program that this process starts.
void keepFromChildren(SOCKET socket)
{
    ::SetHandleInformation(
        reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0); // NOLINT(performance-no-int-to-ptr)
}

std::atomic<int> socketsLibraryRefusal { 0 };

WakeCalls wakeCalls { ::CancelIoEx, ::shutdown, ::getsockopt };
std::atomic<bool> readsWake { true };

// A provider that does not give file handles cannot have its blocked calls cancelled.
void checkProvider(SOCKET socket)
{
    WSAPROTOCOL_INFOW protocol {};
    int length = sizeof protocol;
    if (wakeCalls.getsockopt(socket, SOL_SOCKET, SO_PROTOCOL_INFOW, reinterpret_cast<char*>(&protocol), &length) == 0
        && (protocol.dwServiceFlags1 & XP1_IFS_HANDLES) == 0)
        readsWake.store(false, std::memory_order_relaxed);
}

// The backlog above which listen needs SOMAXCONN_HINT: a plain number is cut to the provider's
// small maximum (200), while the hint asks for up to 65,535.
constexpr int PlainBacklogLimit = 200;
constexpr int LargestBacklog = 65535;

} // namespace

int loadSocketsLibrary()
{
    if (int refusal = socketsLibraryRefusal.load(std::memory_order_relaxed))
        return refusal;
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard guard(lock);
    if (loaded)
        return 0;
    WSADATA data {};
    if (int error = ::WSAStartup(MAKEWORD(2, 2), &data))
        return error;
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        ::WSACleanup();
        return WSAVERNOTSUPPORTED;
    }
    // Never cleaned up: the library stays loaded until the process ends.
    loaded = true;
    return 0;
}

int refuseSocketsLibrary(int error) { return socketsLibraryRefusal.exchange(error, std::memory_order_relaxed); }

int createStreamSocket(Family family, SocketHandle& out)
{
    SOCKET handle = ::socket(fromFamily(family), SOCK_STREAM, 0);
    if (handle == INVALID_SOCKET)
        return lastError();
    keepFromChildren(handle);
    // The connections that a listening socket accepts come from its provider.
    checkProvider(handle);
    out = handle;
    return 0;
}

int setReuseAddress(SocketHandle socket, bool /*on*/)
{
    // Windows' SO_REUSEADDR would let any other socket bind the port too, so it stays 0 (see
    // Socket.h). SO_EXCLUSIVEADDRUSE is not set either: it would refuse the next Start on the
    // same port for as long as a connection accepted by this one has not fully closed.
    BOOL value = FALSE;
    return ::setsockopt(native(socket), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char const*>(&value), sizeof value)
            == 0
        ? 0
        : lastError();
}

int setIPv6Only(SocketHandle socket, bool on)
{
    DWORD value = on ? 1 : 0;
    return ::setsockopt(native(socket), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<char const*>(&value), sizeof value)
            == 0
        ? 0
        : lastError();
}

int bindAny(SocketHandle socket, Family family, std::uint16_t port)
{
    sockaddr_storage address {};
    socklen_t length = anyAddress(family, port, address);
    return ::bind(native(socket), reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : lastError();
}

int localPort(SocketHandle socket, std::uint16_t& port)
{
    sockaddr_storage address {};
    int length = sizeof address;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return lastError();
    port = portOf(address);
    return 0;
}

int listenOn(SocketHandle socket, int backlog)
{
    // SOMAXCONN_HINT(n) is -n.
    int value = backlog > PlainBacklogLimit ? -std::min(backlog, LargestBacklog) : backlog;
    return ::listen(native(socket), value) == 0 ? 0 : lastError();
}

int acceptConnection(SocketHandle listening, SocketHandle& out, PeerAddress& peer)
{
    sockaddr_storage address {};
    int length = sizeof address;
    SOCKET handle = ::accept(native(listening), reinterpret_cast<sockaddr*>(&address), &length);
    if (handle == INVALID_SOCKET)
        return lastError();
    // Closes the connection again should the peer's address text find no memory.
    Fd accepted { handle };
    keepFromChildren(handle);
    describePeer(address, peer);
    out = accepted.release();
    return 0;
}

// Windows documents SO_RCVTIMEO for receives only, so the listener waits with select first.
bool limitAcceptWait(SocketHandle, std::chrono::milliseconds) { return false; }

AcceptFailure classifyAcceptFailure(int error)
{
    switch (error) {
    case WSAEWOULDBLOCK:
    case WSAETIMEDOUT: return AcceptFailure::TimedOut;
    // A queued connection reset or aborted before it was taken, and an interrupted call: each
    // concerns one connection only.
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAEINTR: return AcceptFailure::Retry;
    default:
        // Descriptors or buffers exhausted (WSAEMFILE, WSAENOBUFS), and the rest.
        return AcceptFailure::Pause;
    }
}

bool ipv6Available()
{
    // The protocol catalogue, asked first for the size it needs, then for its entries.
    DWORD length = 0;
    if (::WSAEnumProtocolsW(nullptr, nullptr, &length) != SOCKET_ERROR || lastError() != WSAENOBUFS || length == 0)
        return false;
    std::vector<WSAPROTOCOL_INFOW> protocols(length / sizeof(WSAPROTOCOL_INFOW) + 1);
    length = static_cast<DWORD>(protocols.size() * sizeof(WSAPROTOCOL_INFOW));
    int count = ::WSAEnumProtocolsW(nullptr, protocols.data(), &length);
    if (count == SOCKET_ERROR)
        return false;
    for (int i = 0; i < count; ++i) {
        if (protocols[static_cast<std::size_t>(i)].iAddressFamily == AF_INET6)
            return true;
    }
    return false;
}

int maxListenBacklog() { return LargestBacklog; }

Wait waitReadable(SocketHandle socket, std::chrono::milliseconds timeout)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(native(socket), &readable);
    auto milliseconds = std::min<std::chrono::milliseconds::rep>(
        std::max<std::chrono::milliseconds::rep>(timeout.count(), 0), INT_MAX);
    timeval limit { static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000 * 1000) };
    // The first argument is ignored on Windows.
    int result = ::select(0, &readable, nullptr, nullptr, &limit);
    if (result > 0)
        return Wait::Ready;
    if (result == 0 || lastError() == WSAEINTR)
        return Wait::TimedOut;
    return Wait::Failed;
}

std::ptrdiff_t receive(SocketHandle socket, std::span<char> buffer)
{
    // No signals interrupt a call on Windows: WSAEINTR means that Stop cancelled it.
    int count
        = ::recv(native(socket), buffer.data(), static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX)), 0);
    return count >= 0 ? count : -1;
}

bool sendAll(SocketHandle socket, std::string_view bytes)
{
    // Windows has no SIGPIPE: a peer that has closed the connection fails the write, and so does
    // Stop's cancel.
    while (!bytes.empty()) {
        int count
            = ::send(native(socket), bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)), 0);
        if (count == SOCKET_ERROR)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool hasPendingInput(SocketHandle socket)
{
    // The count of bytes a receive would return now; a closed or failed connection has none.
    u_long waiting = 0;
    return ::ioctlsocket(native(socket), FIONREAD, &waiting) == 0 && waiting > 0;
}

void shutdownSending(SocketHandle socket) { ::shutdown(native(socket), SD_SEND); }

void shutdownBoth(SocketHandle socket)
{
    wakeCalls.shutdown(native(socket), SD_BOTH);
    // A shutdown does not end a recv that another thread is blocked in on Windows; cancelling
    // the socket's pending operations does, and it fails with WSAEINTR or
    // WSA_OPERATION_ABORTED. The handle stays valid. ERROR_NOT_FOUND: nothing was pending.
    // Any other failure means that cancels do not reach this provider's sockets.
    if (!wakeCalls.cancelIoEx(reinterpret_cast<HANDLE>(native(socket)), nullptr) // NOLINT(performance-no-int-to-ptr)
        && ::GetLastError() != ERROR_NOT_FOUND)
        readsWake.store(false, std::memory_order_relaxed);
}

bool blockedReadsWake() { return readsWake.load(std::memory_order_relaxed); }

WakeCalls replaceWakeCalls(WakeCalls const& calls)
{
    readsWake.store(true, std::memory_order_relaxed);
    return std::exchange(wakeCalls, calls);
}

void closeSocket(SocketHandle socket) { ::closesocket(native(socket)); }

std::string errorText(int code)
{
    wchar_t* text = nullptr;
    DWORD length
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return {};
    // The system ends its texts with a line break.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    std::string utf8;
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
        utf8.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
    }
    ::LocalFree(text);
    return utf8;
}

int toWinsockError(int code) { return code; }

} // namespace receiver::net
