#include "Listener.h"
#include "Gate.h"
#include "Loopback.h"
#include "PortHolder.h"
#include "SocketErrors.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <cerrno>
#endif

#include <atomic>
#include <thread>

using namespace receiver;
using namespace std::chrono_literals;
using loopback::Client;
using loopback::Gate;

namespace {

// Answers "ok" to whatever line the peer sends first.
void echoOk(Connection& connection)
{
    std::string_view line;
    if (connection.readLine(line, 16384) == Connection::LineStatus::Ok)
        connection.write("ok:" + std::string(line));
}

// A server on a port that was free a moment ago, serving with `echoOk`.
struct Server {
    TIdHTTPServer server;
    std::uint16_t port { loopback::freePort() };

    explicit Server(ConnectionService service = echoOk)
    {
        server.setConnectionService(std::move(service));
        server.setDefaultPort(port);
    }
};

} // namespace

TEST(Listener, StoresTheLowSixteenBitsOfThePort)
{
    struct Case {
        std::int64_t given;
        std::uint16_t stored;
    };
    for (Case c : { Case { 12120, 12120 }, { 70000, 4464 }, { -1, 65535 }, { 65536, 0 }, { 0, 0 }, { -2147483648LL, 0 },
             { 2147483647LL, 65535 } }) {
        SCOPED_TRACE(c.given);
        TIdHTTPServer server;
        server.setDefaultPort(c.given);
        EXPECT_EQ(server.DefaultPort(), c.stored);
    }
}

TEST(Listener, IsCreatedStoppedOnPort12120)
{
    TIdHTTPServer server;
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.DefaultPort(), 12120);
    EXPECT_TRUE(server.boundPorts().empty());
}

TEST(Listener, StartsServesAndStops)
{
    Server s;
    s.server.setActive(true);
    EXPECT_TRUE(s.server.Active());
    EXPECT_EQ(loopback::exchange(s.port, "hello\r\n"), "ok:hello");

    s.server.setActive(false);
    EXPECT_FALSE(s.server.Active());
    EXPECT_FALSE(loopback::accepts("127.0.0.1", s.port));
    EXPECT_EQ(s.server.workerCount(), 0u);
}

TEST(Listener, StartWhenStartedAndStopWhenStoppedChangeNothing)
{
    Server s;
    s.server.setActive(false);
    EXPECT_FALSE(s.server.Active());

    s.server.setActive(true);
    auto ports = s.server.boundPorts();
    // A port set while started is kept for the next Start, not used now.
    s.server.setDefaultPort(loopback::freePort());
    s.server.setActive(true);
    EXPECT_EQ(s.server.boundPorts(), ports);
    EXPECT_EQ(loopback::exchange(s.port, "again\n"), "ok:again");
}

TEST(Listener, ServesIPv4AndIPv6OnTheSamePort)
{
    Server s;
    s.server.setActive(true);
    EXPECT_EQ(loopback::exchange(s.port, "four\n", "127.0.0.1"), "ok:four");
    if (!net::ipv6Available())
        GTEST_SKIP() << "no IPv6 on this machine";
    ASSERT_EQ(s.server.boundPorts().size(), 2u);
    EXPECT_EQ(loopback::exchange(s.port, "six\n", "::1"), "ok:six");
}

TEST(Listener, PortZeroLetsTheSystemChooseForEachEndpoint)
{
    Server s;
    s.server.setDefaultPort(0);
    s.server.setActive(true);
    auto ports = s.server.boundPorts();
    ASSERT_FALSE(ports.empty());
    EXPECT_NE(ports[0], 0);
    EXPECT_EQ(loopback::exchange(ports[0], "zero\n"), "ok:zero");
    if (ports.size() > 1) {
        EXPECT_NE(ports[1], 0);
        EXPECT_EQ(loopback::exchange(ports[1], "zero6\n", "::1"), "ok:zero6");
    }
}

TEST(Listener, EachStartListensOnThePortSetRightBeforeIt)
{
    Server s;
    s.server.setActive(true);
    s.server.setActive(false);
    std::uint16_t other = loopback::freePort();
    s.server.setDefaultPort(other);
    s.server.setActive(true);
    EXPECT_EQ(loopback::exchange(other, "moved\n"), "ok:moved");
    EXPECT_FALSE(loopback::accepts("127.0.0.1", s.port));
}

TEST(Listener, RestartsOnTheSamePortRightAfterTraffic)
{
    // The server closes first, so its side of every connection lingers in TIME_WAIT.
    Server s;
    s.server.setActive(true);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(loopback::exchange(s.port, "x\n"), "ok:x");
    s.server.setActive(false);
    ASSERT_NO_THROW(s.server.setActive(true));
    EXPECT_EQ(loopback::exchange(s.port, "back\n"), "ok:back");
}

TEST(Listener, BindConflictFailsWithTheBindMessageAndLeavesTheListenerStopped)
{
    struct Case {
        char const* name;
        Family family;
    };
    for (Case c : { Case { "IPv4 taken", Family::IPv4 }, Case { "IPv6 taken", Family::IPv6 } }) {
        SCOPED_TRACE(c.name);
        if (c.family == Family::IPv6 && !net::ipv6Available())
            continue;
        Server s;
        {
            loopback::PortHolder other { s.port,
                c.family == Family::IPv6 ? loopback::Family::IPv6 : loopback::Family::IPv4 };
            ASSERT_TRUE(other.listening());
            try {
                s.server.setActive(true);
                ADD_FAILURE() << "Start succeeded on a taken port";
            } catch (ListenerError const& error) {
                EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
            }
            EXPECT_FALSE(s.server.Active());
            EXPECT_TRUE(s.server.boundPorts().empty());
            if (c.family == Family::IPv6) {
                // The IPv4 endpoint, bound already, was closed again.
                EXPECT_FALSE(loopback::accepts("127.0.0.1", s.port));
            }
        }
        ASSERT_NO_THROW(s.server.setActive(true));
        EXPECT_EQ(loopback::exchange(s.port, "free\n"), "ok:free");
    }
}

TEST(Listener, StopClosesAnIdleConnectionAndReturnsPromptly)
{
    Server s;
    s.server.setActive(true);
    auto idle = Client::connect("127.0.0.1", s.port);
    ASSERT_TRUE(idle);
    // A client that sends nothing keeps its worker waiting while others are served.
    EXPECT_EQ(loopback::exchange(s.port, "other\n"), "ok:other");
    EXPECT_TRUE(idle->quietFor(300ms));

    auto began = std::chrono::steady_clock::now();
    s.server.setActive(false);
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took, 5s);

    bool closed = false;
    EXPECT_EQ(idle->readToClose(5s, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(s.server.workerCount(), 0u);
}

TEST(Listener, FiftySimultaneousClientsAreAllServed)
{
    Server s;
    s.server.setActive(true);
    constexpr int Clients = 50;
    std::vector<std::string> replies(Clients);
    std::vector<std::thread> threads;
    std::atomic<int> ready { 0 };
    for (int i = 0; i < Clients; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < Clients)
                std::this_thread::yield();
            replies[i] = loopback::exchange(s.port, "client" + std::to_string(i) + "\n");
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < Clients; ++i)
        EXPECT_EQ(replies[i], "ok:client" + std::to_string(i));
}

TEST(Listener, StopWhileAServiceRunsWaitsForItAndTheReplyIsLost)
{
    Gate gate;
    std::atomic<bool> writeFailed { false };
    Server s { [&](Connection& connection) {
        std::string_view line;
        connection.readLine(line, 16384);
        gate.enter();
        writeFailed = !connection.write("late reply");
    } };
    s.server.setActive(true);
    auto client = Client::connect("127.0.0.1", s.port);
    ASSERT_TRUE(client);
    client->send("work\n");
    ASSERT_TRUE(gate.waitEntered(1));

    std::atomic<bool> stopped { false };
    std::thread stopper { [&] {
        s.server.setActive(false);
        stopped = true;
    } };
    // Stop has ended the connection but waits for the running service.
    bool closed = false;
    EXPECT_EQ(client->readToClose(5s, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_FALSE(stopped.load());
    gate.open();
    stopper.join();
    EXPECT_TRUE(writeFailed.load());
    EXPECT_EQ(s.server.workerCount(), 0u);
}

// A failed accept is followed by a step's pause only when the system ran out of descriptors,
// buffers or memory, and the failed connection therefore stays queued. After a connection reset
// or aborted in the queue, an interrupted call, or a network error that Linux passes on from the
// new connection, the next connection is taken at once. A stand-in for the accept waits until a
// connection is queued, fails once with the code, and then accepts as the system does.
TEST(Listener, PausesAfterAFailedAcceptOnlyWhenResourcesRunOut)
{
    struct Case {
        char const* name;
        int error;
        bool pause;
    };
#if defined(_WIN32)
    std::vector<Case> const cases {
        { "connection reset in the queue", WSAECONNRESET, false },
        { "connection aborted", WSAECONNABORTED, false },
        { "interrupted", WSAEINTR, false },
        { "no descriptors", WSAEMFILE, true },
        { "no buffers", WSAENOBUFS, true },
    };
#else
    std::vector<Case> cases {
        { "connection aborted in the queue", ECONNABORTED, false },
        { "interrupted", EINTR, false },
        { "protocol error", EPROTO, false },
        { "network down", ENETDOWN, false },
        { "network unreachable", ENETUNREACH, false },
        { "host down", EHOSTDOWN, false },
        { "host unreachable", EHOSTUNREACH, false },
        { "protocol option not available", ENOPROTOOPT, false },
        { "operation not supported", EOPNOTSUPP, false },
        { "no descriptors in the process", EMFILE, true },
        { "no descriptors in the system", ENFILE, true },
        { "no buffers", ENOBUFS, true },
        { "no memory", ENOMEM, true },
    };
#if defined(ENONET)
    cases.push_back({ "machine not on the network", ENONET, false });
#endif
#endif
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        std::atomic<int> failures { 0 };
        s.server.setAcceptCall([&](SocketHandle listening, SocketHandle& out, PeerAddress& peer) {
            if (failures.load() == 0) {
                if (net::waitReadable(listening, 10s) != net::Wait::Ready)
                    return net::acceptConnection(listening, out, peer);
                ++failures;
                return c.error;
            }
            return net::acceptConnection(listening, out, peer);
        });
        s.server.setActive(true);
        EXPECT_EQ(loopback::exchange(s.port, "queued\n"), "ok:queued");
        EXPECT_EQ(failures.load(), 1);
        EXPECT_EQ(s.server.acceptPauses(), c.pause ? 1u : 0u);
        s.server.setActive(false);
    }
}

// While the process has no descriptor to spare, every accept fails and the connection stays
// queued: the listener waits a step between its tries rather than spin on it. A stand-in accept
// that always fails so counts the tries: with a step of 250 ms, at most four a second come from
// each endpoint, where a listener that does not wait makes hundreds or millions.
TEST(Listener, WaitsBetweenAcceptsWhileDescriptorsRunOut)
{
#if defined(_WIN32)
    constexpr int NoDescriptors = WSAEMFILE;
#else
    constexpr int NoDescriptors = EMFILE;
#endif
    Server s;
    std::atomic<long long> tries { 0 };
    s.server.setAcceptCall([&](SocketHandle, SocketHandle&, PeerAddress&) {
        ++tries;
        return NoDescriptors;
    });
    s.server.setActive(true);
    auto queued = Client::connect("127.0.0.1", s.port);
    ASSERT_TRUE(queued);
    // The rate is taken from the first tries on, so that the time Start takes does not thin it.
    ASSERT_TRUE(loopback::eventually([&] { return tries.load() > 0; }, 30s));
    auto began = std::chrono::steady_clock::now();
    long long first = tries.load();
    EXPECT_TRUE(loopback::eventually([&] { return tries.load() >= first + 10; }, 30s));
    long long counted = tries.load() - first;
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    s.server.setActive(false);
    EXPECT_LT(static_cast<double>(counted) / took, 20) << counted << " tries in " << took << " s";
}

TEST(Listener, LeavesNoThreadOrDescriptorBehind)
{
    loopback::ThreadSnapshot threadsBefore;
    int descriptorsBefore = loopback::descriptorCount();
    {
        Server s;
        for (int round = 0; round < 3; ++round) {
            s.server.setActive(true);
            std::vector<Client> idle;
            for (int i = 0; i < 10; ++i) {
                if (auto client = Client::connect("127.0.0.1", s.port))
                    idle.push_back(std::move(*client));
            }
            EXPECT_EQ(loopback::exchange(s.port, "x\n"), "ok:x");
            s.server.setActive(false);
        }
    }
    // Detached workers finish their last steps just after leaving the list.
    EXPECT_TRUE(loopback::eventually([&] { return threadsBefore.startedSince() == 0; }))
        << threadsBefore.startedSince() << " threads started by the test still run";
    EXPECT_EQ(loopback::descriptorCount(), descriptorsBefore);
}

TEST(Listener, DestroyingAStartedListenerStopsIt)
{
    std::uint16_t port;
    {
        Server s;
        port = s.port;
        s.server.setActive(true);
        auto idle = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(idle);
    }
    EXPECT_FALSE(loopback::accepts("127.0.0.1", port));
}

// After the reply the worker looks for bytes that would have to be drained before the close. A
// peer that has read its reply and closed has none: its end of file is nothing to drain.
TEST(Listener, PendingInputIsBytesWaitingNotThePeersClose)
{
    struct Case {
        char const* name;
        bool bytesSent;
        bool peerClosed;
        bool pending;
    };
    for (Case c : { Case { "nothing yet", false, false, false }, Case { "bytes", true, false, true },
             Case { "closed", false, true, false }, Case { "bytes, then closed", true, true, true } }) {
        SCOPED_TRACE(c.name);
        // A connection over loopback: the test's client end, and the end the listener would take.
        // A listener exists first, as it does in the program: it starts the sockets library.
        TIdHTTPServer server;
        SocketHandle handle = InvalidSocket;
        ASSERT_EQ(net::createStreamSocket(Family::IPv4, handle), 0);
        Fd listening { handle };
        std::uint16_t port = 0;
        ASSERT_EQ(net::bindAny(listening.get(), Family::IPv4, 0), 0);
        ASSERT_EQ(net::localPort(listening.get(), port), 0);
        ASSERT_EQ(net::listenOn(listening.get(), 1), 0);
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        PeerAddress peer;
        ASSERT_EQ(net::acceptConnection(listening.get(), handle, peer), 0);
        Fd accepted { handle };
        if (c.bytesSent) {
            ASSERT_TRUE(client->send("x"));
        }
        if (c.peerClosed)
            client.reset();
        // Whatever was sent or closed has arrived once the socket is readable.
        if (c.bytesSent || c.peerClosed) {
            ASSERT_EQ(net::waitReadable(accepted.get(), std::chrono::seconds(10)), net::Wait::Ready);
        }
        EXPECT_EQ(net::hasPendingInput(accepted.get()), c.pending);
    }
}
