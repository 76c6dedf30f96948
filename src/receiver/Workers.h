#pragma once

// The listener's worker threads: each serves one connection, and is parked as a spare until its
// listener thread hands it one. Inside the receiver only.

#include "Listener.h"
#include "Socket.h"
#include "Thread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace receiver {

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
// just left the list of running workers may finish its last steps after the listener is destroyed.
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

// Hands the parked worker its order and wakes it; a worker that has its order already keeps it.
void give(Worker& worker, Worker::Order order);

// A new parked worker in the list of running workers, or null when no thread can be made now.
Worker* createSpare(std::shared_ptr<ServerShared> const& shared);

} // namespace receiver
