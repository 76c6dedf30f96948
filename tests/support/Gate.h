#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace loopback {

// Lets a test hold a server's threads inside their work until it says go.
class Gate {
public:
    // Counts the caller in, then waits until the gate opens.
    void enter()
    {
        std::unique_lock guard(m_lock);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_open; });
    }
    // True once `count` threads have entered; false when the time is up first.
    bool waitEntered(int count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, limit, [&] { return m_entered >= count; });
    }
    void open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_entered { 0 };
    bool m_open { false };
};

} // namespace loopback
