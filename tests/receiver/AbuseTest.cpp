#include "Exchange.h"
#include "Gate.h"
#include "Listener.h"
#include "Loopback.h"
#include "SocketErrors.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Abuse on loopback: more connections than anyone should open, clients that vanish at every
// step, heads and bodies at their limits and beyond, Stop and Start under load, and a system
// that runs out of threads. Whatever happens, the listener keeps serving, and once it is gone
// it has left no descriptor and no thread behind.

using namespace receiver;
using namespace std::chrono_literals;
using loopback::Client;
using loopback::Gate;

namespace {

std::string const Ok
    = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n200";
std::string const TooLarge = "HTTP/1.1 413 Request Entity Too Long\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
std::string const Push = "GET /srvlt?id=1&state=ringing HTTP/1.1\r\nHost: pc\r\n\r\n";
std::string const FormHead = "POST /srvlt?id=query HTTP/1.1\r\nHost: pc\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";

// One line of exactly `bytes` bytes before its line feed, the carriage return included:
// `start`, then filler.
std::string lineOf(std::size_t bytes, std::string_view start)
{
    std::string line { start };
    line.append(bytes - 1 - start.size(), 'a');
    return line + "\r\n";
}

// Raises the soft limit of open descriptors to at least `wanted` for as long as it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t wanted)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        if (m_saved.rlim_cur >= wanted) {
            m_enough = true;
            return;
        }
        if (m_saved.rlim_max != RLIM_INFINITY && m_saved.rlim_max < wanted)
            return;
        rlimit raised { wanted, m_saved.rlim_max };
        m_enough = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
        m_changed = m_enough;
    }
    ~DescriptorLimit()
    {
        if (m_changed)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    bool enough() const { return m_enough; }

private:
    rlimit m_saved {};
    bool m_enough { false };
    bool m_changed { false };
};

// A listener with a handler that answers as the product does and counts its calls. A query
// of "hold" keeps the handler waiting at the gate; "fail" makes it throw a failure whose
// message is larger than the socket buffers hold, so that its 500 reply takes many writes.
class Abuse : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_threadsBefore = loopback::threadCount();
        m_descriptorsBefore = loopback::descriptorCount();
        server = std::make_unique<TIdHTTPServer>();
        server->OnCommandGet = [this](TIdContext&, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& reply) {
            if (request.QueryParams == "hold")
                gate.enter();
            if (request.QueryParams == "fail")
                throw std::runtime_error(std::string(16 << 20, 'x'));
            {
                std::lock_guard guard(m_lastIdLock);
                m_lastId = request.Params.Values(u"id");
            }
            ++handled;
            reply.setResponseNo(200);
            reply.setContentType("text/html;Charset=UTF-8");
            reply.setContentText(u"200");
        };
        server->setDefaultPort(0);
    }

    void TearDown() override
    {
        threads::refuseCreations(0);
        server.reset();
        EXPECT_TRUE(loopback::eventually([&] { return loopback::threadCount() == m_threadsBefore; }, 30s))
            << loopback::threadCount() << " threads, " << m_threadsBefore << " before";
        EXPECT_TRUE(loopback::eventually([&] { return loopback::descriptorCount() == m_descriptorsBefore; }, 10s))
            << loopback::descriptorCount() << " descriptors, " << m_descriptorsBefore << " before";
    }

    void start()
    {
        server->setActive(true);
        port = server->boundPorts().front();
    }

    // True once only the parked spares, one per endpoint, are left of the workers.
    bool onlySparesLeft(std::chrono::milliseconds limit = 30s)
    {
        return loopback::eventually([&] { return server->workerCount() == server->boundPorts().size(); }, limit);
    }

    std::u16string lastId()
    {
        std::lock_guard guard(m_lastIdLock);
        return m_lastId;
    }

    std::unique_ptr<TIdHTTPServer> server;
    std::uint16_t port { 0 };
    std::atomic<int> handled { 0 };
    Gate gate;

private:
    int m_threadsBefore { 0 };
    int m_descriptorsBefore { 0 };
    std::mutex m_lastIdLock;
    std::u16string m_lastId;
};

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
TEST_F(Abuse, IdleConnectionsBeyondTheDesktopLimitAreHeldWhilePushesAreServed)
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
TEST_F(Abuse, ListenerOutOfDescriptorsServesAgainAsConnectionsClose)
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
    ASSERT_TRUE(loopback::eventually([&] { return host.descriptorCount() == Limit; }, 30s))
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

TEST_F(Abuse, ClientsThatResetAtAnyStepLeaveTheListenerServing)
{
    enum class Step { Send, ReadContinue, HoldHandler, ReadSome };
    struct Case {
        char const* name;
        std::string request;
        Step step;
        int handled;
    };
    Case const cases[] = {
        { "in the request line", "GET /srvlt?id=1 HT", Step::Send, 0 },
        { "in the header", "GET /srvlt?id=1 HTTP/1.1\r\nHost: pc\r\nX-Pad: abc", Step::Send, 0 },
        { "in a form body", FormHead + "Content-Length: 100\r\n\r\nid=1&st", Step::Send, 0 },
        { "in a chunked body", FormHead + "Transfer-Encoding: chunked\r\n\r\n10\r\nid=1&st", Step::Send, 0 },
        { "after the interim continue line", FormHead + "Expect: 100-continue\r\nContent-Length: 4\r\n\r\n",
            Step::ReadContinue, 0 },
        { "while the handler runs", "GET /srvlt?hold HTTP/1.0\r\n\r\n", Step::HoldHandler, 1 },
        { "in the middle of a long reply", "GET /srvlt?fail HTTP/1.0\r\n\r\n", Step::ReadSome, 0 },
    };
    start();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int before = handled.load();
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->send(c.request));
        switch (c.step) {
        case Step::Send:
            // Reset once a worker has the connection, most likely waiting for the rest.
            ASSERT_TRUE(loopback::eventually([&] { return server->workerCount() > server->boundPorts().size(); }));
            client->reset();
            break;
        case Step::ReadContinue:
            ASSERT_EQ(client->readExactly(25), "HTTP/1.1 100 Continue\r\n\r\n");
            client->reset();
            break;
        case Step::HoldHandler:
            ASSERT_TRUE(gate.waitEntered(1));
            client->reset();
            gate.open();
            break;
        case Step::ReadSome:
            // The message of 16 MiB is converted twice before the first byte goes out, which
            // takes a sanitized build many seconds on a busy machine.
            ASSERT_EQ(client->readExactly(34, 60s), "HTTP/1.1 500 Internal Server Error");
            client->reset();
            break;
        }
        ASSERT_TRUE(onlySparesLeft()) << server->workerCount() << " workers";
        EXPECT_EQ(handled.load() - before, c.handled);
        EXPECT_EQ(loopback::exchange(port, Push), Ok);
    }
}

TEST_F(Abuse, HeadAtEveryLimitIsServedAndOneByteOverIsClosed)
{
    constexpr std::size_t Limit = MaxLineBytes;
    // The request line's version goes at the end of its filler.
    auto withVersion = [](std::string line) {
        line.replace(line.size() - 2 - 9, 9, " HTTP/1.1");
        return line;
    };
    auto head = [&](std::size_t requestBytes, std::size_t lastHeaderBytes, int headerLines) {
        std::string request = withVersion(lineOf(requestBytes, "GET /srvlt?id=edge&pad="));
        request += lineOf(Limit, "Host: ");
        for (int i = 1; i < headerLines - 1; ++i)
            request += lineOf(Limit, "X-Pad: ");
        request += lineOf(lastHeaderBytes, "X-Last: ");
        return request + "\r\n";
    };
    struct Case {
        char const* name;
        std::string request;
        std::string reply;
    };
    Case const cases[] = {
        { "every line and the line count at the limit", head(Limit, Limit, MaxHeaderLines), Ok },
        { "request line one byte over", head(Limit + 1, Limit, MaxHeaderLines), "" },
        { "last header line one byte over", head(Limit, Limit + 1, MaxHeaderLines), "" },
        { "one header line too many", head(Limit, Limit, MaxHeaderLines + 1), "" },
    };
    start();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int before = handled.load();
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        // A refused head is closed while the rest is on its way, so the send may fail.
        client->send(c.request);
        bool closed = false;
        EXPECT_EQ(client->readToClose(30s, &closed), c.reply);
        EXPECT_TRUE(closed);
        EXPECT_EQ(handled.load() - before, c.reply.empty() ? 0 : 1);
    }
    EXPECT_EQ(lastId(), u"edge");
    EXPECT_TRUE(onlySparesLeft());
}

TEST_F(Abuse, FormBodyBeyondTheCapIsRefusedAndOtherBodiesAreDropped)
{
    std::uint64_t const cap = MaxFormBytes;
    auto hex = [](std::uint64_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
        return std::string(text);
    };
    std::string const capForm = "id=cap&pad=" + std::string(cap - 11, 'a');
    struct Case {
        char const* name;
        std::string request;
        std::string reply;
        std::u16string id;
    };
    Case const cases[] = {
        { "form at the cap", FormHead + "Content-Length: " + std::to_string(cap) + "\r\n\r\n" + capForm, Ok, u"cap" },
        { "form one byte over, by its length", FormHead + "Content-Length: " + std::to_string(cap + 1) + "\r\n\r\n",
            TooLarge, {} },
        { "form over the cap, by one chunk's size",
            FormHead + "Transfer-Encoding: chunked\r\n\r\n" + hex(cap + 1) + "\r\n", TooLarge, {} },
        { "form over the cap, by the sum of its chunks",
            FormHead + "Transfer-Encoding: chunked\r\n\r\n" + hex(cap) + "\r\n" + capForm + "\r\n1\r\n", TooLarge, {} },
        { "a larger body of another type is read and dropped",
            "POST /srvlt?id=query HTTP/1.1\r\nHost: pc\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(cap + (4 << 20)) + "\r\n\r\n" + std::string(cap + (4 << 20), '{'),
            Ok, u"query" },
    };
    start();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int before = handled.load();
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->send(c.request));
        bool closed = false;
        EXPECT_EQ(client->readToClose(30s, &closed), c.reply);
        EXPECT_TRUE(closed);
        bool ok = c.reply == Ok;
        EXPECT_EQ(handled.load() - before, ok ? 1 : 0);
        if (ok) {
            EXPECT_EQ(lastId(), c.id);
        }
    }
    EXPECT_TRUE(onlySparesLeft());
}

TEST_F(Abuse, StopAndStartUnderLoad)
{
    // A fixed port, so that the clients find the listener again after every Start.
    server->setDefaultPort(loopback::freePort());
    start();

    std::atomic<bool> done { false };
    std::atomic<int> ok { 0 };
    std::atomic<int> cut { 0 };
    std::atomic<int> other { 0 };
    std::atomic<int> leftOpen { 0 };
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&] {
            while (!done) {
                auto client = Client::connect("127.0.0.1", port);
                if (!client) {
                    // Stopped: try again a moment later rather than spin on refusals.
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                client->send(Push);
                bool closed = false;
                std::string reply = client->readToClose(10s, &closed);
                if (!closed)
                    ++leftOpen;
                if (reply == Ok)
                    ++ok;
                else if (Ok.starts_with(reply))
                    ++cut; // Stop took the connection before or while the reply went out.
                else
                    ++other;
            }
        });
    }

    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        int before = handled.load();
        ASSERT_TRUE(loopback::eventually([&] { return handled.load() >= before + 20; }, 30s));
        server->setActive(false);
        // Stop returns only once every worker has ended, whatever it raced with.
        EXPECT_EQ(server->workerCount(), 0u);
        EXPECT_FALSE(loopback::accepts("127.0.0.1", port));
        server->setActive(true);
    }
    done = true;
    for (auto& client : clients)
        client.join();
    server->setActive(false);

    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(leftOpen.load(), 0);
    EXPECT_GT(ok.load(), 0);
    // Every 200 came from one handler call; a call whose reply Stop cut off counts too.
    EXPECT_LE(ok.load(), handled.load());
}

TEST_F(Abuse, StartWithoutThreadsFailsAndLeavesTheListenerStopped)
{
    server->setDefaultPort(loopback::freePort());
    threads::refuseCreations(INT_MAX);
    try {
        server->setActive(true);
        ADD_FAILURE() << "Start succeeded without a thread";
    } catch (ListenerError const& error) {
        EXPECT_STREQ(error.what(), "Thread creation error: Resource temporarily unavailable");
    }
    EXPECT_FALSE(server->Active());
    EXPECT_TRUE(server->boundPorts().empty());
    EXPECT_EQ(server->workerCount(), 0u);
    EXPECT_FALSE(loopback::accepts("127.0.0.1", server->DefaultPort()));

    threads::refuseCreations(0);
    start();
    EXPECT_EQ(loopback::exchange(port, Push), Ok);
}

TEST_F(Abuse, ListenerOutOfThreadsClosesConnectionsWithoutSpinningAndRecovers)
{
    start();
    ASSERT_TRUE(onlySparesLeft());
    threads::refuseCreations(INT_MAX);

    // The spare parked before the system ran out serves one more push.
    EXPECT_EQ(loopback::exchange(port, Push), Ok);
    // Then there is no worker to hand a connection to: it is closed without a byte.
    for (int i = 0; i < 5; ++i) {
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        client->send(Push);
        bool closed = false;
        EXPECT_EQ(client->readToClose(10s, &closed), "");
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(handled.load(), 1);

    // Without connections a listener thread tries again once per 250 ms step, no faster.
    auto refusedBefore = threads::refusedCreations();
    auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(600ms);
    auto steps = (std::chrono::steady_clock::now() - began) / 250ms + 2;
    EXPECT_LE(threads::refusedCreations() - refusedBefore, server->boundPorts().size() * steps);
    EXPECT_TRUE(server->Active());

    threads::refuseCreations(0);
    EXPECT_TRUE(loopback::eventually([&] { return loopback::exchange(port, Push) == Ok; }));
    EXPECT_EQ(handled.load(), 2);
    EXPECT_TRUE(onlySparesLeft());
}

namespace {

// Starts a listener with no address space left for a thread's stack, then with room again, and
// exits with 0 when the first Start failed with the system's text and left the listener stopped
// and the second one succeeded.
[[noreturn]] void startWithoutRoomForAThread()
{
    TIdHTTPServer server;
    server.setDefaultPort(0);
    long usedKb = 0;
    std::ifstream status { "/proc/self/status" };
    for (std::string key; status >> key;) {
        if (key == "VmSize:") {
            status >> usedKb;
            break;
        }
    }
    // Room for a little more heap, none for a thread's stack.
    rlimit limit { static_cast<rlim_t>(usedKb + 1024) * 1024, RLIM_INFINITY };
    ::setrlimit(RLIMIT_AS, &limit);
    std::string message;
    try {
        server.setActive(true);
    } catch (ListenerError const& error) {
        message = error.what();
    }
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_AS, &limit);
    bool stopped = !server.Active() && server.boundPorts().empty();
    server.setActive(true);
    bool restarted = server.Active();
    server.setActive(false);
    std::fprintf(stderr, "message \"%s\", stopped %d, restarted %d\n", message.c_str(), stopped, restarted);
    bool expected = message == "Thread creation error: Resource temporarily unavailable" && stopped && restarted;
    std::_Exit(expected ? 0 : 1);
}

} // namespace

// The same failure as the system gives it: Start reports the system's own text. Runs in a
// process of its own, whose address space it limits.
TEST(AbuseOfTheSystem, StartReportsTheSystemsTextWhenNoThreadCanBeCreated)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#endif
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithoutRoomForAThread(), ::testing::ExitedWithCode(0), "");
}
