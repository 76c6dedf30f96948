#include "Workers.h"

#include <algorithm>
#include <chrono>

namespace receiver {

using namespace std::chrono_literals;

namespace {

// Workers do little: read a request, build one line, write a reply. Sanitizers need far more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t WorkerStackBytes = 4 << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t WorkerStackBytes = 4 << 20;
#else
constexpr std::size_t WorkerStackBytes = 256 << 10;
#endif
#else
constexpr std::size_t WorkerStackBytes = 256 << 10;
#endif

// After the reply, what the peer still sends is read and thrown away before the socket is closed,
// so that the kernel does not respond to unread bytes with a reset (RST) that could destroy the
// reply on its way. Bounded, so that no peer can hold a worker.
constexpr std::size_t DrainBytes = 64 << 10;
constexpr auto DrainTime = 2s;

// Kept out of line: its sink would otherwise sit in the frame of every worker, below which an
// idle worker waits, whether or not anything is ever drained.
[[gnu::noinline]] void drain(SocketHandle socket)
{
    char sink[4096];
    std::size_t left = DrainBytes;
    auto deadline = std::chrono::steady_clock::now() + DrainTime;
    while (left > 0) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (net::waitReadable(socket, wait) != net::Wait::Ready)
            return;
        auto count = net::receive(socket, { sink, std::min(sizeof sink, left) });
        if (count <= 0)
            return;
        left -= static_cast<std::size_t>(count);
    }
}

void serve(Worker& worker)
{
    ServerShared& shared = *worker.shared;
    SocketHandle socket = worker.socket.get();
    SocketStream stream { socket, &shared.stopping };
    Connection connection { stream, std::move(worker.peer) };
    try {
        shared.service(connection);
    } catch (...) {
        // A failure ends this connection only; nothing is shown or recorded.
    }
    // A socket closed at once ends the connection as a shutdown would.
    if (connection.needsDrain()) {
        net::shutdownSending(socket);
        drain(socket);
    }
    // Closed under the worker's lock: Stop shuts down the sockets that workers hold, and the
    // handle may be reused by the next accept as soon as it is closed.
    std::lock_guard guard(worker.lock);
    worker.socket.reset();
}

void workerMain(void* raw)
{
    std::unique_ptr<Worker> worker { static_cast<Worker*>(raw) };
    worker->running.store(true, std::memory_order_relaxed);
    ServerShared& shared = *worker->shared;
    threads::nameCurrent(shared.workerName);
    {
        std::unique_lock guard(worker->lock);
        worker->wake.wait(guard, [&] { return worker->order != Worker::Order::Park; });
    }
    if (worker->order == Worker::Order::Serve)
        serve(*worker);
    // The shared state outlives the worker's last use of it, even when Stop is done by then.
    std::shared_ptr<ServerShared> keep = std::move(worker->shared);
    {
        std::lock_guard guard(shared.workersLock);
        shared.workers.remove(*worker);
        worker.reset();
        if (shared.workers.empty())
            shared.workersChanged.notify_all();
    }
}

} // namespace

void give(Worker& worker, Worker::Order order)
{
    // Notify under the lock: once the lock is released the worker may end and free itself.
    std::lock_guard guard(worker.lock);
    if (worker.order == Worker::Order::Park)
        worker.order = order;
    worker.wake.notify_one();
}

Worker* createSpare(std::shared_ptr<ServerShared> const& shared)
{
    try {
        auto worker = std::make_unique<Worker>(shared);
        {
            std::lock_guard guard(shared->workersLock);
            shared->workers.add(*worker);
        }
        worker->start = { workerMain, worker.get() };
        if (threads::startDetached(worker->start, WorkerStackBytes) == 0)
            return worker.release();
        std::lock_guard guard(shared->workersLock);
        shared->workers.remove(*worker);
        if (shared->workers.empty())
            shared->workersChanged.notify_all();
    } catch (std::bad_alloc const&) {
        // No memory for a worker is no thread for it: the caller goes on as it does then.
    }
    return nullptr;
}

} // namespace receiver
