#include "Exchange.h"
#include "Gate.h"
#include "Listener.h"
#include "Loopback.h"
#include "SocketErrors.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

// Abuse on loopback: more connections than anyone should open, clients that vanish at every
// step, heads and bodies at their limits and beyond, Stop and Start under load, and a system
// that runs out of threads. Whatever happens, the listener keeps serving, and once it is gone
// it has left no descriptor and no thread behind.

using namespace receiver;
using namespace std::chrono_literals;
using loopback::Client;
using loopback::DescriptorLimit;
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

// A listener with a handler that answers as the product does and counts its calls. A query
// of "hold" keeps the handler waiting at the gate; "fail" makes it throw a failure whose
// message is larger than the socket buffers hold, so that its 500 reply takes many writes.
class Abuse : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // GoogleTest on Windows starts a thread of its own when a thread first uses a trace,
            // and keeps it for that thread's life: have it start now, before the snapshot.
            SCOPED_TRACE("threads before");
        }
        m_threadsBefore.emplace();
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
        EXPECT_TRUE(loopback::eventually([&] { return m_threadsBefore->startedSince() == 0; }, 30s))
            << m_threadsBefore->startedSince() << " threads started by the test still run";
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
    std::optional<loopback::ThreadSnapshot> m_threadsBefore;
    int m_descriptorsBefore { 0 };
    std::mutex m_lastIdLock;
    std::u16string m_lastId;
};

} // namespace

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
        // Wine at times leaves a send blocked after the peer's reset until the socket is shut
        // down, where Windows fails it at once.
        if (c.step == Step::ReadSome && loopback::underWine())
            continue;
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
            // The handler goes on to its end. Waited for as such: the count of workers can show
            // only spares while the handler still runs, when the next spare's thread has not
            // started yet.
            ASSERT_TRUE(loopback::eventually([&] { return handled.load() - before == 1; }));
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
        // A refused head is closed while the rest is on its way, so the send may fail.
        auto answer = loopback::sendUntilClosed(port, c.request, 30s);
        ASSERT_TRUE(answer.connected);
        EXPECT_EQ(answer.reply, c.reply);
        EXPECT_TRUE(answer.closed);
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
        auto answer = loopback::sendUntilClosed(port, c.request, 30s);
        ASSERT_TRUE(answer.connected);
        ASSERT_TRUE(answer.sent);
        EXPECT_EQ(answer.reply, c.reply);
        EXPECT_TRUE(answer.closed);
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
                auto answer = loopback::sendUntilClosed(port, Push);
                if (!answer.connected) {
                    // Stopped: try again a moment later rather than spin on refusals.
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                if (!answer.closed)
                    ++leftOpen;
                if (answer.reply == Ok)
                    ++ok;
                else if (Ok.starts_with(answer.reply))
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
        EXPECT_EQ(error.what(), threadCreationMessage(threads::noThreadError()));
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
        auto answer = loopback::sendUntilClosed(port, Push);
        ASSERT_TRUE(answer.connected);
        EXPECT_EQ(answer.reply, "");
        EXPECT_TRUE(answer.closed);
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
