#pragma once

#include "Connection.h"
#include "RequestInfo.h"
#include "Socket.h"
#include "Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace receiver {

// Serves one accepted connection on its worker thread. When it returns, the worker closes
// the connection.
using ConnectionService = std::function<void(Connection&)>;

// Takes a connection from a listening socket: net::acceptConnection, unless a test plugs in a
// stand-in. Returns 0 or the system's error code.
using AcceptCall = std::function<int(SocketHandle listening, SocketHandle& out, PeerAddress& peer)>;

struct ServerShared;
struct Endpoint;

// The HTTP listener: listens on the port on every local address (IPv4, and IPv6 where the
// machine has it), serves each connection on a worker thread of its own, and closes it.
//
// Start, Stop and destruction run on one thread (the UI thread); everything else runs on the
// listener's own threads. A listener thread parks one spare worker before it waits for the
// next connection, so taking a connection never waits for a thread to be created.
class TIdHTTPServer {
public:
    // Loads the sockets library first (net::loadSocketsLibrary); throws ListenerError when it
    // cannot be loaded.
    explicit TIdHTTPServer(std::string name = "IdHTTPServer1");
    ~TIdHTTPServer();
    TIdHTTPServer(TIdHTTPServer const&) = delete;
    TIdHTTPServer& operator=(TIdHTTPServer const&) = delete;

    // Stores the low 16 bits of the value; takes effect at the next Start.
    void setDefaultPort(std::int64_t port) { m_port = static_cast<std::uint16_t>(port); }
    std::uint16_t DefaultPort() const { return m_port; }

    // true starts the listener, false stops it; setting the value it already has does nothing.
    // Start throws ListenerError, having undone whatever it had done.
    void setActive(bool active);
    bool Active() const { return m_active.load(); }

    // Called for every GET, POST and HEAD request. Set it while the listener is stopped.
    TIdHTTPCommandEvent OnCommandGet;

    // What each worker does with its connection: one HTTP exchange, unless a test plugs in
    // its own.
    void setConnectionService(ConnectionService service) { m_service = std::move(service); }

    // How each listener thread takes a connection. Set it while the listener is stopped.
    void setAcceptCall(AcceptCall accept) { m_accept = std::move(accept); }

    // Connections that the system holds for one endpoint before the listener takes them.
    void setListenQueue(int backlog) { m_listenQueue = backlog; }
    int ListenQueue() const { return m_listenQueue; }

    // The ports the endpoints of the running listener are bound to, in endpoint order.
    std::vector<std::uint16_t> boundPorts() const;
    // Workers whose threads run now, spares included.
    std::size_t workerCount() const;
    // How often a listener thread of the last Start has paused a step after a failed accept.
    std::uint64_t acceptPauses() const;

private:
    void start();
    void stop();

    std::string m_name;
    std::uint16_t m_port { 12120 };
    int m_listenQueue;
    std::atomic<bool> m_active { false };
    ConnectionService m_service;
    AcceptCall m_accept;
    std::shared_ptr<ServerShared> m_shared;
    // The 1 ms timer resolution (FineTimer) that the short (1 ms) wait for body bytes after a
    // request without a body needs, held while the listener runs.
    std::optional<threads::FineTimer> m_fineTimer;
    mutable std::mutex m_endpointsLock;
    std::vector<std::unique_ptr<Endpoint>> m_endpoints;
};

} // namespace receiver
