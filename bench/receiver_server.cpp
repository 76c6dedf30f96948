// The receiver as the window runs it, without the window: the real listener with the call-state
// handler, whose lines go through the hand-off queue to a consumer thread that counts them, as
// the UI thread would take them.
//
//   receiver_server [--port P] [--backlog B]
//
// Prints "port=P" (the IPv4 endpoint's) once it listens. When its standard input ends, or on
// SIGTERM, it stops the listener, takes what is still queued and prints "lines=N".

#include "LineQueue.h"
#include "ServerOptions.h"
#include "StateLine.h"

#include <Listener.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

// The consumer's side of the LineQueue: one wake-up per burst, and a takeAll() at most once per
// interval, as the window gets them.
struct Consumer {
    std::mutex lock;
    std::condition_variable woken;
    bool pending { false };
    bool stopping { false };
    unsigned long lines { 0 };
    unsigned long wakeUps { 0 };

    void wake()
    {
        {
            std::lock_guard guard(lock);
            pending = true;
        }
        // Notified after the lock is released, so that the woken consumer does not block on it.
        woken.notify_one();
    }
};

int stopPipe[2] { -1, -1 };

void onSignal(int)
{
    char byte = 0;
    [[maybe_unused]] auto written = ::write(stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    auto const options = bench::parseServerOptions(argc, argv, {});
    int const port = options.port;
    int const backlog = options.backlog;
    bench::raiseDescriptorLimit();

    Consumer consumer;
    app::LineQueue queue([&consumer] { consumer.wake(); });
    std::thread drainer([&] {
        auto lastTake = std::chrono::steady_clock::time_point {};
        for (;;) {
            {
                std::unique_lock guard(consumer.lock);
                consumer.woken.wait(guard, [&] { return consumer.pending || consumer.stopping; });
                if (!consumer.pending && consumer.stopping)
                    return;
                consumer.pending = false;
                ++consumer.wakeUps;
            }
            // Taken at most once per interval while lines keep coming, as the window takes them.
            std::this_thread::sleep_until(lastTake + app::TakeInterval);
            lastTake = std::chrono::steady_clock::now();
            auto lines = queue.takeAll();
            std::lock_guard guard(consumer.lock);
            consumer.lines += lines.size();
        }
    });

    receiver::TIdHTTPServer server;
    server.setDefaultPort(port);
    if (backlog > 0)
        server.setListenQueue(backlog);
    server.OnCommandGet
        = [&queue](receiver::TIdContext&, receiver::TIdHTTPRequestInfo& request,
              receiver::TIdHTTPResponseInfo& response) { app::handleCallState(request, response, queue); };
    server.setActive(true);
    std::printf("port=%d backlog=%d\n", server.boundPorts().front(), server.ListenQueue());
    std::fflush(stdout);

    if (::pipe(stopPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::thread stdinWatch([] {
        char sink[256];
        while (::read(STDIN_FILENO, sink, sizeof sink) > 0) { }
        onSignal(0);
    });
    stdinWatch.detach();
    char byte;
    while (::read(stopPipe[0], &byte, 1) < 0) { }

    server.setActive(false);
    {
        std::lock_guard guard(consumer.lock);
        consumer.stopping = true;
        consumer.pending = true;
        consumer.woken.notify_one();
    }
    drainer.join();
    std::printf("lines=%lu wakeups=%lu\n", consumer.lines, consumer.wakeUps);
    std::fflush(stdout);
    // The watch on standard input may still be blocked in its read.
    std::_Exit(0);
}
