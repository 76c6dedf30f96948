#include "Listener.h"
#include "Loopback.h"
#include "ReplacedAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// Memory running out on the listener's own threads: while armed, every other allocation made by
// any thread but the test's fails with std::bad_alloc. Whatever fails, no exception may leave a
// thread (that would end the whole program), and the listener serves again once memory is back.
// A program of its own, since it replaces the global operator new.

namespace {

std::atomic<bool> failing { false };
std::atomic<unsigned> allocations { 0 };
std::atomic<unsigned> failures { 0 };

thread_local bool onTestThread = false;

// Static initialisation runs on the main thread, which is the test's.
[[maybe_unused]] bool const testThreadMarked = [] {
    onTestThread = true;
    return true;
}();

} // namespace

// The global allocation functions of this program (ReplacedAllocation.cpp).
void* replaced::allocate(std::size_t size)
{
    if (failing.load(std::memory_order_relaxed) && !onTestThread
        && allocations.fetch_add(1, std::memory_order_relaxed) % 2 == 0) {
        failures.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// An over-aligned block from malloc, portably: the block malloc gave is kept right before the
// aligned one, for the release.
void* replaced::allocateAligned(std::size_t size, std::align_val_t alignment)
{
    auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    auto* raw = static_cast<char*>(allocate(size + align + sizeof(void*)));
    auto address = reinterpret_cast<std::uintptr_t>(raw + sizeof(void*));
    auto* block = reinterpret_cast<void**>((address + align - 1) / align * align); // NOLINT(performance-no-int-to-ptr)
    block[-1] = raw;
    return static_cast<void*>(block);
}

void replaced::release(void* block) noexcept { std::free(block); }

void replaced::releaseAligned(void* block) noexcept
{
    if (block)
        std::free(static_cast<void**>(block)[-1]);
}

using namespace receiver;
using namespace std::chrono_literals;

TEST(AllocationFault, ListenerSurvivesMemoryRunningOutOnItsThreads)
{
    std::string const ok = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\n"
                           "Content-Length: 3\r\n\r\n200";
    std::string const push = "GET /srvlt?id=1 HTTP/1.0\r\n\r\n";
    loopback::ThreadSnapshot threadsBefore;
    int descriptorsBefore = loopback::descriptorCount();
    {
        TIdHTTPServer server;
        server.OnCommandGet = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& reply) {
            reply.setResponseNo(200);
            reply.setContentType("text/html;Charset=UTF-8");
            reply.setContentText(u"200");
        };
        server.setDefaultPort(0);
        server.setActive(true);
        std::uint16_t port = server.boundPorts().front();
        ASSERT_EQ(loopback::exchange(port, push), ok);

        failing = true;
        for (int i = 0; i < 200; ++i) {
            auto client = loopback::Client::connect("127.0.0.1", port);
            ASSERT_TRUE(client);
            client->send(push);
            bool closed = false;
            // A whole reply, a failure reply, or nothing: the connection always ends.
            std::string reply = client->readToClose(10s, &closed);
            EXPECT_TRUE(closed);
            EXPECT_TRUE(reply.empty() || reply.starts_with("HTTP/1.1 ")) << reply;
        }
        failing = false;
        EXPECT_GT(failures.load(), 0u);

        EXPECT_TRUE(server.Active());
        EXPECT_TRUE(loopback::eventually([&] { return loopback::exchange(port, push) == ok; }));
        server.setActive(false);
        EXPECT_EQ(server.workerCount(), 0u);
    }
    EXPECT_TRUE(loopback::eventually([&] { return threadsBefore.startedSince() == 0; }))
        << threadsBefore.startedSince() << " threads started by the test still run";
    EXPECT_EQ(loopback::descriptorCount(), descriptorsBefore);
}
