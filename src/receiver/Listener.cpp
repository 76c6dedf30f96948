#include "Listener.h"

#include "Exchange.h"
#include "SocketErrors.h"
#include "Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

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

// How often Stop looks at its workers again.
constexpr auto StopStep = 500ms;

// After the reply, what the peer still sends is read and thrown away before the socket is
// closed, so that the kernel does not answer unread bytes with a reset that could destroy the
// reply on its way. Bounded, so that no peer can hold a worker.
constexpr std::size_t DrainBytes = 64 << 10;
constexpr auto DrainTime = 2s;

} // namespace

struct ServerShared;

// A worker thread: parked as a spare until its listener thread hands it a connection, or
// releases it. It carries the links of the lists it is in, so that keeping track of it costs no
// allocation per connection.
struct Worker {
    enum class Order { Park, Serve, End };

    struct Links {
        Worker* previous { nullptr };
        Worker* next { nullptr };
    };

    explicit Worker(std::shared_ptr<ServerShared> shared)
        : shared(std::move(shared))
    {
    }

    std::shared_ptr<ServerShared> shared;
    std::mutex lock;
    std::condition_variable wake;
    Order order { Order::Park };
    // Set once its thread runs: a worker in the list whose thread is still being created may
    // yet be refused.
    std::atomic<bool> running { false };
    // The connection it serves: set and closed under its lock, so that Stop, which shuts down
    // the connections of the workers in the list, never reaches a handle after its close.
    Fd socket;
    PeerAddress peer;
    // In the list of running workers from its creation to its end.
    Links inWorkers;
    // What its thread runs, kept here so that starting the thread allocates nothing.
    threads::DetachedStart start {};
};

// A list of workers linked through their own members; the caller holds the list's lock.
using WorkerLinks = Worker::Links Worker::*;
template<WorkerLinks links> class WorkerList {
public:
    void add(Worker& worker)
    {
        (worker.*links).previous = nullptr;
        (worker.*links).next = m_first;
        if (m_first)
            (m_first->*links).previous = &worker;
        m_first = &worker;
    }
    void remove(Worker& worker)
    {
        auto& own = worker.*links;
        if (own.previous)
            (own.previous->*links).next = own.next;
        else
            m_first = own.next;
        if (own.next)
            (own.next->*links).previous = own.previous;
        own = {};
    }
    bool empty() const { return m_first == nullptr; }
    template<typename Visit> void forEach(Visit visit) const
    {
        for (Worker* worker = m_first; worker; worker = (worker->*links).next)
            visit(*worker);
    }

private:
    Worker* m_first { nullptr };
};

// What the listener shares with its threads. Workers hold it too, so that a worker which has
// just left the list of running workers may finish its last steps after the listener is gone.
struct ServerShared {
    std::string workerName;
    ConnectionService service;
    AcceptCall accept;
    std::atomic<std::uint64_t> acceptPauses { 0 };

    std::mutex workersLock;
    std::condition_variable workersChanged;
    WorkerList<&Worker::inWorkers> workers;

    // Set when Stop begins, for reads that wait in steps because Stop cannot wake them.
    std::atomic<bool> stopping { false };
};

struct Endpoint {
    Family family { Family::IPv4 };
    Fd socket;
    std::uint16_t port { 0 };
    std::thread thread;

    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopRequested { false };

    // True when the system bounds an accept on the socket itself, so that no wait comes first.
    bool acceptWaits { false };

    bool stopping()
    {
        std::lock_guard guard(stopLock);
        return stopRequested;
    }
    // Waits until the time is up or Stop asks the thread to end; true when it asks.
    bool pause(std::chrono::milliseconds time)
    {
        std::unique_lock guard(stopLock);
        return stopSignal.wait_for(guard, time, [this] { return stopRequested; });
    }
};

namespace {

void give(Worker& worker, Worker::Order order)
{
    // Notify under the lock: once the lock is released the worker may end and free itself.
    std::lock_guard guard(worker.lock);
    if (worker.order == Worker::Order::Park)
        worker.order = order;
    worker.wake.notify_one();
}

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
    // The shared state outlives the worker's last look at it, even when Stop is done by then.
    std::shared_ptr<ServerShared> keep = std::move(worker->shared);
    {
        std::lock_guard guard(shared.workersLock);
        shared.workers.remove(*worker);
        worker.reset();
        if (shared.workers.empty())
            shared.workersChanged.notify_all();
    }
}

// A new parked worker in the list of running workers, or null when no thread can be made now.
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

// Waits a step after a failed accept, rather than spin on a connection that stays queued.
void pauseAfterFailure(Endpoint& endpoint, ServerShared& shared)
{
    shared.acceptPauses.fetch_add(1, std::memory_order_relaxed);
    endpoint.pause(WaitStep);
}

void listenerMain(Endpoint& endpoint, std::shared_ptr<ServerShared> const& shared, std::string const& name)
{
    threads::nameCurrent(name);
    threads::raiseCurrentPriority();
    // Workers are started from this thread and inherit it.
    threads::wakeOnTime();
    Worker* spare = nullptr;
    while (!endpoint.stopping()) {
        // Without a spare (threads or memory exhausted) the thread still waits in its steps and
        // tries again at the next one, and any connection it takes meanwhile is closed.
        if (!spare)
            spare = createSpare(shared);
        // Where the accept itself cannot wait a bounded time, a wait for the socket comes first.
        if (!endpoint.acceptWaits) {
            auto waited = net::waitReadable(endpoint.socket.get(), WaitStep);
            if (endpoint.stopping())
                break;
            if (waited == net::Wait::TimedOut)
                continue;
            if (waited == net::Wait::Failed) {
                pauseAfterFailure(endpoint, *shared);
                continue;
            }
        }
        // Memory running out while the connection is taken closes it (its Fd goes) and leaves
        // the spare parked for the next one: no exception may leave the thread.
        try {
            SocketHandle handle = InvalidSocket;
            PeerAddress peer;
            if (int error = shared->accept(endpoint.socket.get(), handle, peer)) {
                if (endpoint.stopping())
                    break;
                // A connection reset or aborted in the queue is gone, and an interrupted call
                // took nothing: the next one is taken at once. One that failed for want of
                // descriptors, buffers or memory stays queued, and so may an unknown failure's:
                // the thread pauses a step rather than spin on it.
                if (net::classifyAcceptFailure(error) == net::AcceptFailure::Pause)
                    pauseAfterFailure(endpoint, *shared);
                continue;
            }
            Fd connection { handle };
            if (!spare)
                continue;
            // The spare is parked: it looks at its connection only once it is told to serve.
            {
                std::lock_guard guard(spare->lock);
                spare->socket = std::move(connection);
                spare->peer = std::move(peer);
                spare->order = Worker::Order::Serve;
                spare->wake.notify_one();
            }
            spare = nullptr;
        } catch (...) {
            // Nothing may leave the listener's thread, and a failed turn loses only its
            // connection: the next turn goes on.
        }
    }
    if (spare)
        give(*spare, Worker::Order::End);
}

} // namespace

TIdHTTPServer::TIdHTTPServer(std::string name)
    : m_name(std::move(name))
    , m_listenQueue(net::maxListenBacklog())
{
    // The first user of sockets in the process loads the library, which then stays loaded.
    if (int error = net::loadSocketsLibrary())
        throw ListenerError(socketsLibraryMessage(error));
}

TIdHTTPServer::~TIdHTTPServer()
{
    if (Active())
        stop();
}

void TIdHTTPServer::setActive(bool active)
{
    if (active == Active())
        return;
    if (active)
        start();
    else
        stop();
}

std::vector<std::uint16_t> TIdHTTPServer::boundPorts() const
{
    std::lock_guard guard(m_endpointsLock);
    std::vector<std::uint16_t> ports;
    for (auto const& endpoint : m_endpoints)
        ports.push_back(endpoint->port);
    return ports;
}

std::uint64_t TIdHTTPServer::acceptPauses() const
{
    return m_shared ? m_shared->acceptPauses.load(std::memory_order_relaxed) : 0;
}

std::size_t TIdHTTPServer::workerCount() const
{
    if (!m_shared)
        return 0;
    std::lock_guard guard(m_shared->workersLock);
    std::size_t count = 0;
    m_shared->workers.forEach([&](Worker& worker) { count += worker.running.load(std::memory_order_relaxed) ? 1 : 0; });
    return count;
}

void TIdHTTPServer::start()
{
    m_fineTimer.emplace();
    // Each Start has state of its own: workers of an earlier run that are still on their way
    // out keep theirs.
    m_shared = std::make_shared<ServerShared>();
    m_shared->workerName = m_name + "Scheduler User";
    m_shared->accept = m_accept ? m_accept : AcceptCall(net::acceptConnection);
    m_shared->service = m_service
        ? m_service
        : ConnectionService([handler = OnCommandGet](Connection& connection) { serveExchange(connection, handler); });

    std::unique_lock guard(m_endpointsLock);
    auto fail = [&](std::string const& message) {
        guard.unlock();
        stop();
        throw ListenerError(message);
    };

    // The endpoints are derived anew at every Start, from the port set right before it.
    std::vector<Family> families { Family::IPv4 };
    if (net::ipv6Available())
        families.push_back(Family::IPv6);

    for (Family family : families) {
        auto endpoint = std::make_unique<Endpoint>();
        endpoint->family = family;
        SocketHandle handle = InvalidSocket;
        if (int error = net::createStreamSocket(family, handle))
            fail(socketErrorMessage(error));
        endpoint->socket.reset(handle);
        m_endpoints.push_back(std::move(endpoint));
        // Address reuse lets a restarted listener bind at once while its own closed connections
        // linger in TIME_WAIT; a socket that another program listens on still refuses the bind.
        if (int error = net::setReuseAddress(handle, true))
            fail(socketErrorMessage(error));
        // The IPv6 endpoint takes IPv6 connections only, so both endpoints share the port.
        if (family == Family::IPv6) {
            if (int error = net::setIPv6Only(handle, true))
                fail(socketErrorMessage(error));
        }
        if (net::bindAny(handle, family, m_port) != 0)
            fail(std::string(BindErrorMessage));
        if (int error = net::localPort(handle, m_endpoints.back()->port))
            fail(socketErrorMessage(error));
    }

    int number = 0;
    for (auto& endpoint : m_endpoints) {
        ++number;
        if (int error = net::listenOn(endpoint->socket.get(), m_listenQueue))
            fail(socketErrorMessage(error));
        endpoint->acceptWaits = net::limitAcceptWait(endpoint->socket.get(), WaitStep);
        int error = threads::startJoinable(endpoint->thread,
            [&endpoint = *endpoint, shared = m_shared, name = m_name + " Listener #" + std::to_string(number)] {
                listenerMain(endpoint, shared, name);
            });
        if (error)
            fail(threadCreationMessage(error));
    }
    m_active = true;
}

void TIdHTTPServer::stop()
{
    m_active = false;
    std::shared_ptr<ServerShared> shared = m_shared;
    if (shared)
        shared->stopping = true;

    {
        // Stop the listener threads in endpoint order. Shutting the listening socket down wakes a
        // thread that waits on it; the socket is closed only once its thread has ended.
        std::lock_guard guard(m_endpointsLock);
        for (auto& endpoint : m_endpoints) {
            {
                std::lock_guard stopGuard(endpoint->stopLock);
                endpoint->stopRequested = true;
                endpoint->stopSignal.notify_all();
            }
            if (endpoint->thread.joinable()) {
                net::shutdownBoth(endpoint->socket.get());
                endpoint->thread.join();
            }
            endpoint->socket.reset();
        }
    }

    if (shared) {
        std::unique_lock guard(shared->workersLock);
        // End every open connection at once. Its worker sees its reads and writes fail and
        // closes the socket itself.
        shared->workers.forEach([](Worker& worker) {
            std::lock_guard workerGuard(worker.lock);
            if (worker.socket.valid())
                net::shutdownBoth(worker.socket.get());
        });
        while (!shared->workers.empty()) {
            shared->workers.forEach([](Worker& worker) { give(worker, Worker::Order::End); });
            shared->workersChanged.wait_for(guard, StopStep, [&] { return shared->workers.empty(); });
        }
    }

    std::lock_guard guard(m_endpointsLock);
    m_endpoints.clear();
    m_fineTimer.reset();
}

} // namespace receiver
