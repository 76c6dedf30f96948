#include "Listener.h"

#include "Exchange.h"
#include "SocketErrors.h"
#include "Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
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

// How long a listener thread waits for a connection before it looks for a stop request.
constexpr auto ListenStep = 250ms;
// How often Stop looks at its workers again.
constexpr auto StopStep = 500ms;

// After the reply, what the peer still sends is read and thrown away before the socket is
// closed, so that the kernel does not answer unread bytes with a reset that could destroy the
// reply on its way. Bounded, so that no peer can hold a worker.
constexpr std::size_t DrainBytes = 64 << 10;
constexpr auto DrainTime = 2s;

} // namespace

struct Worker;

// What the listener shares with its threads. Workers hold it too, so that a worker which has
// just left the list of running workers may finish its last steps after the listener is gone.
struct ServerShared {
    std::string workerName;
    ConnectionService service;

    std::mutex workersLock;
    std::condition_variable workersChanged;
    std::list<Worker*> workers;

    std::mutex connectionsLock;
    std::list<SocketHandle> connections;

    // Set when Stop begins, for reads that wait in steps because Stop cannot wake them.
    std::atomic<bool> stopping { false };
};

// A worker thread: parked as a spare until its listener thread hands it a connection, or
// releases it.
struct Worker {
    enum class Order { Park, Serve, End };

    explicit Worker(std::shared_ptr<ServerShared> shared)
        : shared(std::move(shared))
    {
    }

    std::shared_ptr<ServerShared> shared;
    std::mutex lock;
    std::condition_variable wake;
    Order order { Order::Park };
    Fd socket;
    PeerAddress peer;
    std::list<Worker*>::iterator inWorkers;
    std::list<SocketHandle>::iterator inConnections;
};

struct Endpoint {
    Family family { Family::IPv4 };
    Fd socket;
    std::uint16_t port { 0 };
    std::thread thread;

    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopRequested { false };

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

void drain(SocketHandle socket)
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
    net::shutdownSending(socket);
    // A request read whole, with nothing after it, leaves nothing to drain: the socket closes at
    // once, also when the peer has already read the reply and closed (its end of file is no byte
    // to drain). Anything else (an exchange that ended early, bytes beyond the request) is
    // drained.
    bool settled = connection.ended()
        || (connection.requestRead() && !connection.hasBuffered() && !net::hasPendingInput(socket));
    if (!settled)
        drain(socket);
    {
        // Leave the list before closing: Stop shuts down only sockets that are in the list,
        // and the handle may be reused by the next accept as soon as it is closed.
        std::lock_guard guard(shared.connectionsLock);
        shared.connections.erase(worker.inConnections);
    }
    worker.socket.reset();
}

void workerMain(void* raw)
{
    std::unique_ptr<Worker> worker { static_cast<Worker*>(raw) };
    std::shared_ptr<ServerShared> shared = worker->shared;
    threads::nameCurrent(shared->workerName);
    {
        std::unique_lock guard(worker->lock);
        worker->wake.wait(guard, [&] { return worker->order != Worker::Order::Park; });
    }
    if (worker->order == Worker::Order::Serve)
        serve(*worker);
    {
        std::lock_guard guard(shared->workersLock);
        shared->workers.erase(worker->inWorkers);
        worker.reset();
        if (shared->workers.empty())
            shared->workersChanged.notify_all();
    }
}

// A new parked worker in the list of running workers, or null when no thread can be made now.
Worker* createSpare(std::shared_ptr<ServerShared> const& shared)
{
    try {
        auto worker = std::make_unique<Worker>(shared);
        {
            std::lock_guard guard(shared->workersLock);
            worker->inWorkers = shared->workers.insert(shared->workers.end(), worker.get());
        }
        if (threads::startDetached(workerMain, worker.get(), WorkerStackBytes) == 0)
            return worker.release();
        std::lock_guard guard(shared->workersLock);
        shared->workers.erase(worker->inWorkers);
        if (shared->workers.empty())
            shared->workersChanged.notify_all();
    } catch (std::bad_alloc const&) {
    }
    return nullptr;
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
        auto waited = net::waitReadable(endpoint.socket.get(), ListenStep);
        if (endpoint.stopping())
            break;
        if (waited == net::Wait::TimedOut)
            continue;
        // Memory running out while the connection is taken closes it (its Fd goes) and leaves
        // the spare parked for the next one: no exception may leave the thread.
        try {
            SocketHandle handle = InvalidSocket;
            PeerAddress peer;
            if (waited == net::Wait::Failed || net::acceptConnection(endpoint.socket.get(), handle, peer) != 0) {
                // The connection that failed stays queued when descriptors run out; pause rather
                // than spin on it.
                endpoint.pause(ListenStep);
                continue;
            }
            Fd connection { handle };
            if (!spare)
                continue;
            {
                std::lock_guard guard(shared->connectionsLock);
                spare->inConnections = shared->connections.insert(shared->connections.end(), connection.get());
            }
            {
                std::lock_guard guard(spare->lock);
                spare->socket = std::move(connection);
                spare->peer = std::move(peer);
                spare->order = Worker::Order::Serve;
                spare->wake.notify_one();
            }
            spare = nullptr;
        } catch (...) {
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

std::size_t TIdHTTPServer::workerCount() const
{
    if (!m_shared)
        return 0;
    std::lock_guard guard(m_shared->workersLock);
    return m_shared->workers.size();
}

void TIdHTTPServer::start()
{
    m_fineTimer.emplace();
    // Each Start has state of its own: workers of an earlier run that are still on their way
    // out keep theirs.
    m_shared = std::make_shared<ServerShared>();
    m_shared->workerName = m_name + "Scheduler User";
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
        {
            // End every open connection at once. Its worker sees its reads and writes fail and
            // closes the socket itself.
            std::lock_guard guard(shared->connectionsLock);
            for (SocketHandle socket : shared->connections)
                net::shutdownBoth(socket);
        }
        std::unique_lock guard(shared->workersLock);
        while (!shared->workers.empty()) {
            for (Worker* worker : shared->workers)
                give(*worker, Worker::Order::End);
            shared->workersChanged.wait_for(guard, StopStep, [&] { return shared->workers.empty(); });
        }
    }

    std::lock_guard guard(m_endpointsLock);
    m_endpoints.clear();
    m_fineTimer.reset();
}

} // namespace receiver
