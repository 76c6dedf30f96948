#include "Loopback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Abuse of a POSIX process's limit on open files: the listener runs in a process of its own
// (listener_host), started with a desktop's limit, as the program is.

using namespace std::chrono_literals;
using loopback::Client;
using loopback::DescriptorLimit;

namespace {

std::string const Ok
    = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n200";
std::string const Push = "GET /srvlt?id=1&state=ringing HTTP/1.1\r\nHost: pc\r\n\r\n";
std::string const FormHead = "POST /srvlt?id=query HTTP/1.1\r\nHost: pc\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";

} // namespace

namespace {

// A listener in a process of its own (listener_host), started with the given soft limit on
// open files: raised at start-up as the program does, or kept. Closing its input stops it.
class ListenerProcess {
public:
    ListenerProcess(char const* softLimit, bool keep)
    {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // Nothing else of this process's: the host's descriptors are its own.
        ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        char const* arguments[] = { LISTENER_HOST, softLimit, keep ? "keep" : nullptr, nullptr };
        bool spawned
            = ::posix_spawn(&m_pid, LISTENER_HOST, &actions, nullptr, const_cast<char**>(arguments), environ) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        if (!spawned) {
            m_pid = -1;
            ::close(output[0]);
            return;
        }
        // The host prints its line once it listens, or ends, which ends the read.
        if (FILE* reading = ::fdopen(output[0], "r")) {
            unsigned port = 0;
            unsigned long long files = 0;
            if (std::fscanf(reading, "port=%u limit=%llu", &port, &files) == 2) {
                this->port = static_cast<std::uint16_t>(port);
                limit = files;
            }
            std::fclose(reading);
        } else {
            ::close(output[0]);
        }
    }
    ~ListenerProcess() { stop(); }

    // Stops the host; true when it stopped its listener and exited cleanly.
    bool stop()
    {
        if (m_input >= 0) {
            ::close(std::exchange(m_input, -1));
            int status = 0;
            m_stopped
                = m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return m_stopped;
    }

    // The host's open descriptors: its listening sockets and every connection it has taken.
    int descriptorCount() const
    {
        std::error_code error;
        auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", error);
        return error ? -1 : static_cast<int>(std::distance(entries, std::filesystem::directory_iterator {}));
    }

    std::uint16_t port { 0 };
    std::uint64_t limit { 0 };

private:
    pid_t m_pid { -1 };
    int m_input { -1 };
    bool m_stopped { false };
};

} // namespace

// The usual soft limit of a desktop session is 1,024 open files; the program raises its own
// limit at start-up, so that a thousand idle peers cannot lock the pushes out.
TEST(AbuseOfTheDescriptorLimit, IdleConnectionsBeyondTheDesktopLimitAreHeldWhilePushesAreServed)
{
    constexpr int Idle = 1500;
    // The peers' ends of the connections live in this process, which raises its own limit for
    // them; the listener's process starts with the desktop's.
    DescriptorLimit peers { Idle + 256 };
    if (!peers.enough())
        GTEST_SKIP() << "the descriptor limit cannot be raised to " << Idle + 256;
    ListenerProcess host { "1024", false };
    ASSERT_NE(host.port, 0);
    if (host.limit < Idle + 64)
        GTEST_SKIP() << "the hard limit on open files is " << host.limit;
    int const before = host.descriptorCount();

    // Silent, stuck in the request line, stuck in the body.
    std::string const partial[] = { "", "GET /srvlt?id=", FormHead + "Content-Length: 10\r\n\r\nid=" };
    std::vector<Client> idle;
    idle.reserve(Idle);
    for (int i = 0; i < Idle; ++i) {
        auto client = Client::connect("127.0.0.1", host.port);
        ASSERT_TRUE(client) << "connection " << i;
        ASSERT_TRUE(client->send(partial[i % 3]));
        idle.push_back(std::move(*client));
    }
    ASSERT_TRUE(loopback::eventually([&] { return host.descriptorCount() >= before + Idle; }, 60s))
        << host.descriptorCount() << " descriptors in the listener's process";

    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(loopback::exchange(host.port, Push), Ok) << "push " << i;
    for (auto& client : idle)
        ASSERT_TRUE(client.quietFor(0ms));

    // Stop ends every one of them at once.
    EXPECT_TRUE(host.stop());
    for (auto& client : idle) {
        bool closed = false;
        ASSERT_EQ(client.readToClose(10s, &closed), "");
        ASSERT_TRUE(closed);
    }
}

// Should the descriptors run out all the same, a connection waits until others close, and is
// then served; the listener neither fails nor spins meanwhile.
TEST(AbuseOfTheDescriptorLimit, ListenerOutOfDescriptorsServesAgainAsConnectionsClose)
{
    constexpr int Limit = 128;
    ListenerProcess host { "128", true };
    ASSERT_NE(host.port, 0);
    ASSERT_EQ(host.limit, static_cast<std::uint64_t>(Limit));

    std::vector<Client> idle;
    for (int i = 0; i < Limit + 32; ++i) {
        auto client = Client::connect("127.0.0.1", host.port);
        ASSERT_TRUE(client) << "connection " << i;
        idle.push_back(std::move(*client));
    }
    // A listener thread that waits in accept on the other endpoint holds a descriptor in reserve
    // for the connection it waits for.
    ASSERT_TRUE(loopback::eventually([&] { return host.descriptorCount() >= Limit - 1; }, 30s))
        << host.descriptorCount() << " descriptors in the listener's process";

    auto push = Client::connect("127.0.0.1", host.port);
    ASSERT_TRUE(push);
    ASSERT_TRUE(push->send(Push));
    idle.clear();
    bool closed = false;
    EXPECT_EQ(push->readToClose(30s, &closed), Ok);
    EXPECT_TRUE(closed);
    EXPECT_EQ(loopback::exchange(host.port, Push), Ok);
    EXPECT_TRUE(host.stop());
}
