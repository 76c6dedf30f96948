#include "Loopback.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace loopback {

namespace {

SOCKET native(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// The clients may run before anything else in the test program has started Windows sockets.
void startSockets()
{
    static bool const started = [] {
        WSADATA data {};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// Waits until the socket is readable; false when the time is up first.
bool readable(SOCKET socket, std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    long milliseconds = std::max<long>(static_cast<long>(left.count()), 0);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval limit { milliseconds / 1000, milliseconds % 1000 * 1000 };
    return ::select(0, &set, nullptr, nullptr, &limit) > 0;
}

int chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

} // namespace

std::optional<Client> Client::connect(std::string_view host, std::uint16_t port)
{
    startSockets();
    bool v6 = host.find(':') != std::string_view::npos;
    SOCKET fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd == INVALID_SOCKET)
        return std::nullopt;
    std::string text { host };
    int result;
    if (v6) {
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        ::inet_pton(AF_INET6, text.c_str(), &address.sin6_addr);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, text.c_str(), &address.sin_addr);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result != 0) {
        ::closesocket(fd);
        return std::nullopt;
    }
    return Client { static_cast<std::intptr_t>(fd) };
}

Client::Client(Client&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

Client& Client::operator=(Client&& other) noexcept
{
    if (this != &other) {
        if (m_fd != -1)
            ::closesocket(native(m_fd));
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Client::~Client()
{
    if (m_fd != -1)
        ::closesocket(native(m_fd));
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

std::string Client::readToClose(std::chrono::milliseconds limit, bool* closed)
{
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[16384];
    if (closed)
        *closed = false;
    for (;;) {
        if (!readable(native(m_fd), deadline))
            return received;
        int count = ::recv(native(m_fd), buffer, sizeof buffer, 0);
        if (count <= 0) {
            if (closed)
                *closed = true;
            return received;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string Client::readExactly(std::size_t count, std::chrono::milliseconds limit)
{
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[16384];
    while (received.size() < count) {
        if (!readable(native(m_fd), deadline))
            break;
        int got = ::recv(native(m_fd), buffer, chunk(std::min(sizeof buffer, count - received.size())), 0);
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

bool Client::quietFor(std::chrono::milliseconds time)
{
    return !readable(native(m_fd), std::chrono::steady_clock::now() + time);
}

void Client::shutdownSending() { ::shutdown(native(m_fd), SD_SEND); }

void Client::reset()
{
    linger option { 1, 0 };
    ::setsockopt(native(m_fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<char const*>(&option), sizeof option);
    ::closesocket(native(m_fd));
    m_fd = -1;
}

std::string exchange(std::uint16_t port, std::string_view request, std::string_view host)
{
    auto client = Client::connect(host, port);
    if (!client)
        return "<refused>";
    client->send(request);
    return client->readToClose();
}

bool accepts(std::string_view host, std::uint16_t port) { return Client::connect(host, port).has_value(); }

std::uint16_t freePort()
{
    startSockets();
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

int threadCount()
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    DWORD self = ::GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self)
            ++count;
    }
    ::CloseHandle(snapshot);
    return count;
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
