// Stop where Windows cannot cancel a blocked read: under a layered sockets provider whose sockets
// are not file handles, CancelIoEx finds nothing to cancel and a shutdown does not end a recv that
// another thread is blocked in. The calls that decide it are replaced with stand-ins that behave
// so; Stop must still return while a connection sends nothing.

#include "Listener.h"
#include "Loopback.h"
#include "SocketWin.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace receiver;
using namespace std::chrono_literals;

namespace {

std::atomic<bool> providerGivesFileHandles { true };

// What a layered provider's socket gives: no file handle for CancelIoEx.
BOOL WINAPI cancelFails(HANDLE, LPOVERLAPPED)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// Windows' shutdown does not wake a recv blocked in another thread; Wine's would, so the stand-in
// leaves the socket as it is.
int WSAAPI shutdownLeavesReadsBlocked(SOCKET, int) { return 0; }

int WSAAPI protocolInfo(SOCKET socket, int level, int name, char* value, int* length)
{
    int result = ::getsockopt(socket, level, name, value, length);
    if (result == 0 && level == SOL_SOCKET && name == SO_PROTOCOL_INFOW && !providerGivesFileHandles)
        reinterpret_cast<WSAPROTOCOL_INFOW*>(value)->dwServiceFlags1 &= ~DWORD { XP1_IFS_HANDLES };
    return result;
}

template<typename Done> bool waitFor(Done done)
{
    for (auto deadline = std::chrono::steady_clock::now() + 10s; !done();) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class StopWithoutCancel : public testing::Test {
protected:
    void SetUp() override
    {
        m_system = net::replaceWakeCalls({ cancelFails, shutdownLeavesReadsBlocked, protocolInfo });
    }
    void TearDown() override
    {
        providerGivesFileHandles = true;
        net::replaceWakeCalls(m_system);
    }

    // Starts the listener, connects a client that sends nothing, and stops: how long Stop took.
    // A Stop that has not returned after 20 s is helped by the client going, which ends the
    // blocked read, so that the test ends either way.
    static std::chrono::milliseconds stopTimeWithAnIdleConnection(TIdHTTPServer& server)
    {
        server.setActive(true);
        // Each listener thread parks a spare worker; one of them takes the connection and waits
        // for its request, and a new spare is parked in its place.
        std::size_t parked = server.boundPorts().size();
        EXPECT_TRUE(waitFor([&] { return server.workerCount() == parked; }));
        std::optional<loopback::Client> client = loopback::Client::connect("127.0.0.1", server.boundPorts().front());
        EXPECT_TRUE(client.has_value());
        EXPECT_TRUE(waitFor([&] { return server.workerCount() == parked + 1; }));
        auto stopped = std::async(std::launch::async, [&] {
            auto began = std::chrono::steady_clock::now();
            server.setActive(false);
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        });
        if (stopped.wait_for(20s) != std::future_status::ready)
            client.reset();
        return stopped.get();
    }

private:
    net::WakeCalls m_system {};
};

// A read that cannot be woken looks every 250 ms whether Stop has begun, so Stop returns within
// about that: the bound leaves room for a busy machine, yet a read that looked ten times less
// often would hold Stop, and the window's thread with it, far longer.
constexpr std::chrono::milliseconds PromptStop = 1500ms;

TEST_F(StopWithoutCancel, ReturnsUnderAProviderWithoutFileHandles)
{
    providerGivesFileHandles = false;
    TIdHTTPServer server;
    server.setDefaultPort(loopback::freePort());
    EXPECT_LT(stopTimeWithAnIdleConnection(server).count(), PromptStop.count()) << "ms";
    EXPECT_FALSE(net::blockedReadsWake());
}

TEST_F(StopWithoutCancel, ReturnsOnceACancelHasFailed)
{
    // The provider claims file handles, but the cancel at the first Stop fails: every later
    // read waits in steps.
    TIdHTTPServer server;
    server.setDefaultPort(loopback::freePort());
    server.setActive(true);
    EXPECT_TRUE(net::blockedReadsWake());
    server.setActive(false);
    EXPECT_FALSE(net::blockedReadsWake());
    EXPECT_LT(stopTimeWithAnIdleConnection(server).count(), PromptStop.count()) << "ms";
}

TEST_F(StopWithoutCancel, IdleConnectionsStillGetTheirReply)
{
    // Reads that wait in steps still take a request that arrives late.
    providerGivesFileHandles = false;
    TIdHTTPServer server;
    server.OnCommandGet = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { /* the default reply */ };
    server.setDefaultPort(loopback::freePort());
    server.setActive(true);
    auto client = loopback::Client::connect("127.0.0.1", server.boundPorts().front());
    ASSERT_TRUE(client.has_value());
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(client->send("GET / HTTP/1.0\r\n\r\n"));
    EXPECT_NE(client->readToClose().find("200 OK"), std::string::npos);
    server.setActive(false);
}

} // namespace
