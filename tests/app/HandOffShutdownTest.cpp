// The window's shutdown, without the window: it closes the hand-off queue, then stops the
// listener, while workers are in the middle of handing off lines. Run under ThreadSanitizer
// too, this shows that the two orders of events a worker can meet (queue open or closed) are
// both safe.

#include "LineQueue.h"
#include "StateLine.h"

#include <Listener.h>
#include <Loopback.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace app;

TEST(HandOffShutdown, ClosingTheQueueThenStoppingWhileWorkersPushIsSafe)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> closed { false };
        std::atomic<int> lateWakes { 0 };
        LineQueue lines;
        lines.setWake([&] {
            if (closed)
                ++lateWakes;
        });
        receiver::TIdHTTPServer server;
        server.OnCommandGet
            = [&](receiver::TIdContext&, receiver::TIdHTTPRequestInfo& request,
                  receiver::TIdHTTPResponseInfo& response) { handleCallState(request, response, lines); };
        server.setDefaultPort(0);
        server.setActive(true);
        std::uint16_t port = server.boundPorts().front();

        std::atomic<bool> going { true };
        std::vector<std::thread> clients;
        for (int client = 0; client < 4; ++client) {
            clients.emplace_back([&] {
                while (going)
                    loopback::exchange(port, "GET /srvlt?id=x HTTP/1.0\r\n\r\n");
            });
        }
        // The UI thread takes lines as they come, until the window closes.
        std::size_t taken = 0;
        ASSERT_TRUE(loopback::eventually([&] {
            taken += lines.takeAll().size();
            return taken >= 100;
        }));
        lines.close();
        closed = true;
        server.setActive(false);
        going = false;
        for (auto& client : clients)
            client.join();

        EXPECT_EQ(lateWakes.load(), 0);
        EXPECT_TRUE(lines.takeAll().empty());
        EXPECT_EQ(server.workerCount(), 0u);
    }
}
