#include "Loopback.h"

#include "LoopbackSystem.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace loopback {

namespace {

SOCKET native(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

int chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

} // namespace

void system::startSockets()
{
    static bool const started = [] {
        WSADATA data {};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

std::intptr_t system::connectTo(sockaddr_storage const& address, socklen_t length)
{
    SOCKET fd = ::socket(address.ss_family, SOCK_STREAM, 0);
    if (fd == INVALID_SOCKET)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), length) != 0) {
        ::closesocket(fd);
        return -1;
    }
    // A send never waits for ever: a server that closes while the rest of a request is on its way
    // may leave a blocking send unwoken (seen under Wine), and the test then reads what it did.
    DWORD sendLimit = SendLimitMilliseconds;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char const*>(&sendLimit), sizeof sendLimit);
    return static_cast<std::intptr_t>(fd);
}

void system::closeSocket(std::intptr_t socket) { ::closesocket(native(socket)); }

std::intptr_t system::listenAt(sockaddr_storage const& address, socklen_t length)
{
    SOCKET fd = ::socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET)
        return -1;
    DWORD on = 1;
    if ((address.ss_family == AF_INET6
            && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<char const*>(&on), sizeof on) != 0)
        || ::bind(fd, reinterpret_cast<sockaddr const*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
        ::closesocket(fd);
        return -1;
    }
    return static_cast<std::intptr_t>(fd);
}

std::uint16_t system::localPort(std::intptr_t socket)
{
    sockaddr_storage address {};
    int length = sizeof address;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return portOf(address);
}

bool system::readable(std::intptr_t socket, std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    long milliseconds = std::max<long>(static_cast<long>(left.count()), 0);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(native(socket), &set);
    timeval limit { milliseconds / 1000, milliseconds % 1000 * 1000 };
    return ::select(0, &set, nullptr, nullptr, &limit) > 0;
}

std::ptrdiff_t system::receive(std::intptr_t socket, char* buffer, std::size_t size)
{
    return ::recv(native(socket), buffer, chunk(size), 0);
}

bool Client::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        int count = ::send(native(m_fd), bytes.data(), chunk(bytes.size()), 0);
        if (count == SOCKET_ERROR)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void Client::shutdownSending() { ::shutdown(native(m_fd), SD_SEND); }

void Client::reset()
{
    linger option { 1, 0 };
    ::setsockopt(native(m_fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<char const*>(&option), sizeof option);
    ::closesocket(native(m_fd));
    m_fd = -1;
}

std::uint16_t freePort()
{
    system::startSockets();
    for (int attempt = 0; attempt < 100; ++attempt) {
        SOCKET v4 = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        int length = sizeof address;
        if (::bind(v4, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(v4, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::closesocket(v4);
            continue;
        }
        std::uint16_t port = ntohs(address.sin_port);

        SOCKET v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
        DWORD on = 1;
        ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<char const*>(&on), sizeof on);
        sockaddr_in6 address6 {};
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(port);
        bool free6 = v6 == INVALID_SOCKET || ::bind(v6, reinterpret_cast<sockaddr*>(&address6), sizeof address6) == 0;
        ::closesocket(v4);
        if (v6 != INVALID_SOCKET)
            ::closesocket(v6);
        if (free6)
            return port;
    }
    return 0;
}

std::vector<std::uint64_t> system::threadIds()
{
    std::vector<std::uint64_t> ids;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    DWORD self = ::GetCurrentProcessId();
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self)
            ids.push_back(entry.th32ThreadID);
    }
    ::CloseHandle(snapshot);
    std::sort(ids.begin(), ids.end());
    return ids;
}

DescriptorLimit::DescriptorLimit(std::uint64_t)
    : m_enough(true)
{
}

DescriptorLimit::~DescriptorLimit() = default;

bool underWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

int descriptorCount()
{
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count))
        return -1;
    return static_cast<int>(count);
}

} // namespace loopback
