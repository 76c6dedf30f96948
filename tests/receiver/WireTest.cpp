#include "Exchange.h"
#include "Listener.h"
#include "Loopback.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace receiver;
using namespace std::chrono_literals;
using loopback::Client;

namespace {

std::string const Ok
    = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n200";

// A started listener whose handler answers as the product does and counts its calls.
class WireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.OnCommandGet = [this](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& reply) {
            ++handled;
            reply.setResponseNo(200);
            reply.setContentType("text/html;Charset=UTF-8");
            reply.setContentText(u"200");
        };
        server.setDefaultPort(0);
        server.setActive(true);
        port = server.boundPorts().front();
    }

    TIdHTTPServer server;
    std::uint16_t port { 0 };
    std::atomic<int> handled { 0 };
};

} // namespace

TEST_F(WireTest, EveryReplyByteForByteUpToTheClose)
{
    struct Case {
        char const* name;
        std::string request;
        std::string reply;
        int handled;
    };
    std::string const push = "GET /srvlt?id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42 "
                             "HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    Case const cases[] = {
        { "GET push: 100 bytes", push, Ok, 1 },
        { "POST form push: 100 bytes",
            "POST /srvlt HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 11\r\n\r\nid=1&state=",
            Ok, 1 },
        { "HEAD: 97 bytes", "HEAD /srvlt?id=1 HTTP/1.1\r\nHost: pc\r\n\r\n", Ok.substr(0, 97), 1 },
        { "default reply for other methods", "OPTIONS * HTTP/1.1\r\nHost: pc\r\n\r\n",
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 0 },
        { "400 without Host: 66 bytes", "GET /srvlt?id=1 HTTP/1.1\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 0 },
        { "400 for gzip coding", "POST / HTTP/1.1\r\nHost: pc\r\nTransfer-Encoding: gzip\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 0 },
        { "411 for an unframed body: 70 bytes", "POST / HTTP/1.1\r\nHost: pc\r\n\r\nid=1",
            "HTTP/1.1 411 Length Required\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 0 },
        { "417 for another expectation: 73 bytes", "GET / HTTP/1.1\r\nHost: pc\r\nExpect: 200-ok\r\n\r\n",
            "HTTP/1.1 417 Expectation Failed\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 0 },
        { "HTTP/1.0 without Host", "GET /srvlt?id=1 HTTP/1.0\r\n\r\n", Ok, 1 },
        { "HTTP/2.0 without Host", "GET /srvlt?id=1 HTTP/2.0\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 0 },
        { "keep-alive is not kept", "GET / HTTP/1.1\r\nHost: pc\r\nConnection: keep-alive\r\n\r\n", Ok, 1 },
        { "no blank in the request line", "HELLO\r\n\r\n", "", 0 },
        { "empty first line", "\r\n", "", 0 },
        { "request line beyond 16,384 bytes", "GET /" + std::string(17000, 'a') + " HTTP/1.0\r\n\r\n", "", 0 },
        { "1,026 header lines",
            [] {
                std::string request = "GET / HTTP/1.0\r\n";
                for (int i = 0; i < 1026; ++i)
                    request += "X-A: b\r\n";
                return request + "\r\n";
            }(),
            "", 0 },
        { "Authorization other than Basic", "GET / HTTP/1.0\r\nAuthorization: Digest x\r\n\r\n", "", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int before = handled.load();
        auto answer = loopback::sendUntilClosed(port, c.request);
        ASSERT_TRUE(answer.connected);
        EXPECT_EQ(answer.reply, c.reply);
        EXPECT_TRUE(answer.closed);
        EXPECT_EQ(handled.load() - before, c.handled);
    }
}

TEST_F(WireTest, InterimContinueLineThenTheReply)
{
    for (char const* expect : { "100-continue", "100-CONTINUE" }) {
        SCOPED_TRACE(expect);
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        client->send(std::string("POST /srvlt HTTP/1.1\r\nHost: pc\r\nExpect: ") + expect
            + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 4\r\n\r\n");
        EXPECT_EQ(client->readExactly(25), "HTTP/1.1 100 Continue\r\n\r\n");
        client->send("id=1");
        EXPECT_EQ(client->readToClose(), Ok);
    }
}

TEST_F(WireTest, PipelinedBytesNeverDestroyTheReply)
{
    // The server never reads what follows the first request; closing on unread bytes would
    // make the kernel send a reset that can overtake the reply.
    std::string const form = "POST /srvlt HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: 4\r\n\r\nid=1";
    std::string const second = "GET /srvlt?id=2 HTTP/1.1\r\nHost: pc\r\n\r\n";
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        client->send(form + second + std::string(8192, 'x'));
        bool closed = false;
        ASSERT_EQ(client->readToClose(10s, &closed), Ok);
        ASSERT_TRUE(closed);
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        client->send(second + second);
        ASSERT_EQ(
            client->readToClose(), "HTTP/1.1 411 Length Required\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    }
}

TEST_F(WireTest, ClientsThatGoAwayLeaveTheListenerServing)
{
    std::string const head = "POST /srvlt HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: 100\r\n\r\n";
    for (std::string const& partial : { std::string("GET /srvlt?id=1 HTT"), head, head + "id=1&st" }) {
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        client->send(partial);
        client->reset();
    }
    {
        // Gone before reading its reply.
        auto client = Client::connect("127.0.0.1", port);
        ASSERT_TRUE(client);
        client->send("GET /srvlt?id=1 HTTP/1.0\r\n\r\n");
        client->reset();
    }
    EXPECT_EQ(loopback::exchange(port, "GET /srvlt?id=9 HTTP/1.0\r\n\r\n"), Ok);
    EXPECT_TRUE(loopback::eventually([&] { return server.workerCount() == server.boundPorts().size(); }));
}

TEST_F(WireTest, ACompleteRequestEndsItsWorkerWithoutWaitingForThePeer)
{
    // A peer that reads its reply but keeps its side open holds no worker: with the whole
    // request read and nothing after it, there is nothing to drain.
    auto client = Client::connect("127.0.0.1", port);
    ASSERT_TRUE(client);
    client->send("GET /srvlt?id=1 HTTP/1.1\r\nHost: pc\r\n\r\n");
    EXPECT_EQ(client->readExactly(Ok.size()), Ok);
    EXPECT_TRUE(loopback::eventually([&] { return server.workerCount() == server.boundPorts().size(); }, 1s));

    // One that sent more than its request is drained until it closes, or for a bounded time.
    auto pipelining = Client::connect("127.0.0.1", port);
    ASSERT_TRUE(pipelining);
    pipelining->send("GET /srvlt?id=1 HTTP/1.0\r\nContent-Length: 0\r\n\r\nGET /again HTTP/1.0\r\n\r\n");
    EXPECT_EQ(pipelining->readExactly(Ok.size()), Ok);
    // Its worker drains, beside the spares; the listener parks a new spare for the one it took
    // in its own time, so the count is awaited rather than read at once.
    EXPECT_TRUE(loopback::eventually([&] { return server.workerCount() == server.boundPorts().size() + 1; }, 1s))
        << server.workerCount() << " workers";
    pipelining->shutdownSending();
    EXPECT_TRUE(loopback::eventually([&] { return server.workerCount() == server.boundPorts().size(); }));
}
