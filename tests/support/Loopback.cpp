#include "Loopback.h"

#include "LoopbackSystem.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <utility>

namespace loopback {

socklen_t system::addressOf(std::string_view host, std::uint16_t port, sockaddr_storage& out)
{
    out = {};
    std::string text { host };
    if (host.find(':') != std::string_view::npos) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&out);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        ::inet_pton(AF_INET6, text.c_str(), &address->sin6_addr);
        return sizeof(sockaddr_in6);
    }
    auto* address = reinterpret_cast<sockaddr_in*>(&out);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    ::inet_pton(AF_INET, text.c_str(), &address->sin_addr);
    return sizeof(sockaddr_in);
}

std::uint16_t system::portOf(sockaddr_storage const& address)
{
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 const*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in const*>(&address)->sin_port);
}

std::optional<Client> Client::connect(std::string_view host, std::uint16_t port)
{
    system::startSockets();
    sockaddr_storage address {};
    socklen_t length = system::addressOf(host, port, address);
    std::intptr_t socket = system::connectTo(address, length);
    if (socket == -1)
        return std::nullopt;
    return Client { socket };
}

Client::Client(Client&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

Client& Client::operator=(Client&& other) noexcept
{
    if (this != &other) {
        if (m_fd != -1)
            system::closeSocket(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Client::~Client()
{
    if (m_fd != -1)
        system::closeSocket(m_fd);
}

std::string Client::readToClose(std::chrono::milliseconds limit, bool* closed)
{
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[16384];
    if (closed)
        *closed = false;
    for (;;) {
        if (!system::readable(m_fd, deadline))
            return received;
        std::ptrdiff_t count = system::receive(m_fd, buffer, sizeof buffer);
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
        if (!system::readable(m_fd, deadline))
            break;
        std::ptrdiff_t got = system::receive(m_fd, buffer, std::min(sizeof buffer, count - received.size()));
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

bool Client::quietFor(std::chrono::milliseconds time)
{
    return !system::readable(m_fd, std::chrono::steady_clock::now() + time);
}

Answer sendUntilClosed(
    std::uint16_t port, std::string_view request, std::chrono::milliseconds limit, std::string_view host)
{
    Answer answer;
    auto client = Client::connect(host, port);
    if (!client)
        return answer;
    answer.connected = true;
    answer.sent = client->send(request);
    answer.reply = client->readToClose(limit, &answer.closed);
    return answer;
}

std::string exchange(std::uint16_t port, std::string_view request, std::string_view host)
{
    Answer answer = sendUntilClosed(port, request, 10s, host);
    return answer.connected ? std::move(answer.reply) : "<refused>";
}

bool accepts(std::string_view host, std::uint16_t port) { return Client::connect(host, port).has_value(); }

ThreadSnapshot::ThreadSnapshot()
    : m_ids(system::threadIds())
{
}

int ThreadSnapshot::startedSince() const
{
    auto now = system::threadIds();
    return static_cast<int>(
        std::ranges::count_if(now, [&](std::uint64_t id) { return !std::ranges::binary_search(m_ids, id); }));
}

} // namespace loopback
