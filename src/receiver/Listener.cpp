#include "Listener.h"

#include "Exchange.h"
#include "SocketErrors.h"
#include "Thread.h"
#include "Workers.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace receiver {

using namespace std::chrono_literals;

namespace {

// How often Stop checks its workers again.
constexpr auto StopStep = 500ms;

} // namespace

// A listening socket and the thread that takes its connections.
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
        // Memory running out while the connection is accepted closes it (its Fd is destroyed) and
        // leaves the spare parked for the next one: no exception may leave the thread.
        try {
            SocketHandle handle = InvalidSocket;
            PeerAddress peer;
            if (int error = shared->accept(endpoint.socket.get(), handle, peer)) {
                if (endpoint.stopping())
                    break;
                // A connection reset or aborted in the queue was removed from it, and an
                // interrupted call accepted nothing: the next one is accepted at once. One that
                // failed for want of descriptors, buffers or memory stays queued, and so may an
                // unknown failure's: the thread pauses a step rather than spin on it.
                if (net::classifyAcceptFailure(error) == net::AcceptFailure::Pause)
                    pauseAfterFailure(endpoint, *shared);
                continue;
            }
            Fd connection { handle };
            if (!spare)
                continue;
            // The spare is parked: it reads its connection only once it is told to serve.
            {
                std::lock_guard guard(spare->lock);
                spare->socket = std::move(connection);
                spare->peer = std::move(peer);
                spare->order = Worker::Order::Serve;
                spare->wake.notify_one();
            }
            spare = nullptr;
        } catch (...) {
            // No exception may leave the listener's thread, and a failed accept loses only its
            // connection: the loop goes on to the next one.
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
