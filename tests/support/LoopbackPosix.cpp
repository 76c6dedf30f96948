#include "Loopback.h"

#include "LoopbackSystem.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace loopback {

namespace {

int native(std::intptr_t handle) { return static_cast<int>(handle); }

} // namespace

// POSIX sockets are part of the system: there is nothing to start.
void system::startSockets() { }

std::intptr_t system::connectTo(sockaddr_storage const& address, socklen_t length)
{
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    // A send never waits for ever, whatever the server does with the rest of a request.
    timeval sendLimit { SendLimitMilliseconds / 1000, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    return fd;
}

void system::closeSocket(std::intptr_t socket) { ::close(native(socket)); }

std::intptr_t system::listenAt(sockaddr_storage const& address, socklen_t length)
{
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    if ((address.ss_family == AF_INET6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0)
        || ::bind(fd, reinterpret_cast<sockaddr const*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t system::localPort(std::intptr_t socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return portOf(address);
}

bool system::readable(std::intptr_t socket, std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry { native(socket), POLLIN, 0 };
    return ::poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) > 0;
}

std::ptrdiff_t system::receive(std::intptr_t socket, char* buffer, std::size_t size)
{
    return ::recv(native(socket), buffer, size, 0);
}

bool Client::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t count = ::send(native(m_fd), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void Client::shutdownSending() { ::shutdown(native(m_fd), SHUT_WR); }

void Client::reset()
{
    linger option { 1, 0 };
    ::setsockopt(native(m_fd), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    ::close(native(m_fd));
    m_fd = -1;
}

std::uint16_t freePort()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        int v4 = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        socklen_t length = sizeof address;
        if (::bind(v4, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(v4, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(v4);
            continue;
        }
        std::uint16_t port = ntohs(address.sin_port);

        int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address6 {};
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(port);
        bool free6 = v6 < 0 || ::bind(v6, reinterpret_cast<sockaddr*>(&address6), sizeof address6) == 0;
        ::close(v4);
        if (v6 >= 0)
            ::close(v6);
        if (free6)
            return port;
    }
    return 0;
}

std::vector<std::uint64_t> system::threadIds()
{
    // A sanitizer runtime may start a thread of its own at the first thread creation. Have it
    // do so now, so that a snapshot taken before a test does not count it as the test's.
    static bool const runtimeStarted = [] {
        std::thread([] { /* nothing: the runtime starts its own */ }).join();
        return true;
    }();
    (void)runtimeStarted;
    std::vector<std::uint64_t> ids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent const* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ids.push_back(std::strtoull(entry->d_name, nullptr, 10));
        }
        ::closedir(tasks);
    }
    std::ranges::sort(ids);
    return ids;
}

DescriptorLimit::DescriptorLimit(std::uint64_t wanted)
{
    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    m_saved = saved.rlim_cur;
    if (saved.rlim_cur >= wanted) {
        m_enough = true;
        return;
    }
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < wanted)
        return;
    rlimit raised { static_cast<rlim_t>(wanted), saved.rlim_max };
    m_enough = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    m_changed = m_enough;
}

DescriptorLimit::~DescriptorLimit()
{
    if (!m_changed)
        return;
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_saved);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool underWine() { return false; }

int descriptorCount()
{
    int count = 0;
    if (DIR* directory = ::opendir("/proc/self/fd")) {
        while (::readdir(directory))
            ++count;
        ::closedir(directory);
    }
    return count - 3; // ".", ".." and the directory's own descriptor
}

} // namespace loopback
