#pragma once

// Blocking loopback clients for tests and benchmarks. Every read has a time limit, so that a
// server that fails to reply or to close fails the test instead of hanging it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loopback {

using namespace std::chrono_literals;

class Client {
public:
    // Connects to host ("127.0.0.1" or "::1") at the port; empty when refused.
    static std::optional<Client> connect(std::string_view host, std::uint16_t port);

    Client(Client&& other) noexcept;
    Client& operator=(Client&& other) noexcept;
    Client(Client const&) = delete;
    Client& operator=(Client const&) = delete;
    ~Client();

    bool send(std::string_view bytes);
    // Reads until the server closes, or the time is up; `closed` tells which.
    std::string readToClose(std::chrono::milliseconds limit = 10s, bool* closed = nullptr);
    // Reads exactly `count` bytes, or what arrived before a close or the time limit.
    std::string readExactly(std::size_t count, std::chrono::milliseconds limit = 10s);
    // True when nothing arrives and the connection stays open for the whole time.
    bool quietFor(std::chrono::milliseconds time);
    void shutdownSending();
    // Closes with a reset instead of an orderly close.
    void reset();
    // The socket: a descriptor on POSIX systems, a SOCKET on Windows; -1 when there is none.
    std::intptr_t handle() const { return m_fd; }

private:
    explicit Client(std::intptr_t fd)
        : m_fd(fd)
    {
    }
    std::intptr_t m_fd { -1 };
};

// What a server did with a request sent on a connection of its own.
struct Answer {
    bool connected { false }; // false: the connection was refused
    bool sent { false }; // the whole request went out; a server that closes early may fail the send
    std::string reply; // every byte received up to the close, or until the time was up
    bool closed { false }; // the server closed the connection within the time
};

// Sends the request on a new connection, then reads until the server closes it or the time is up.
Answer sendUntilClosed(std::uint16_t port, std::string_view request, std::chrono::milliseconds limit = 10s,
    std::string_view host = "127.0.0.1");

// Sends the request on a new connection and returns everything received up to the close
// ("<refused>" when the connection is refused).
std::string exchange(std::uint16_t port, std::string_view request, std::string_view host = "127.0.0.1");

// True when a connection to host at the port is accepted.
bool accepts(std::string_view host, std::uint16_t port);

// A port that was free a moment ago on both address families.
std::uint16_t freePort();

// The threads of this process when it is made. A test that must leave no thread behind takes one
// first, then waits until no thread runs that did not run then. Threads of earlier tests may still
// be ending meanwhile: a count of threads would fall below the one taken before when they end, and
// their end could hide a thread that the test left behind.
class ThreadSnapshot {
public:
    ThreadSnapshot();
    // How many threads of this process run now that did not run when the snapshot was taken.
    int startedSince() const;

private:
    std::vector<std::uint64_t> m_ids;
};

// The number of open descriptors of this process (on Windows: of its handles).
int descriptorCount();

// Raises the soft limit of open descriptors to at least `wanted` for as long as it lives. Windows
// has no such limit: there it is always enough.
class DescriptorLimit {
public:
    explicit DescriptorLimit(std::uint64_t wanted);
    ~DescriptorLimit();
    DescriptorLimit(DescriptorLimit const&) = delete;
    DescriptorLimit& operator=(DescriptorLimit const&) = delete;
    bool enough() const { return m_enough; }

private:
    std::uint64_t m_saved { 0 };
    bool m_enough { false };
    bool m_changed { false };
};

// True when the program runs under Wine rather than Windows (always false elsewhere): for the
// few cases that Wine cannot show.
bool underWine();

// Waits until the predicate holds, polling every few milliseconds; false when the time is up.
template<typename Predicate> bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s);

} // namespace loopback

#include <thread>

template<typename Predicate> bool loopback::eventually(Predicate predicate, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}
