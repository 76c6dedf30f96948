#include "LineQueue.h"

namespace app {

void LineQueue::setWake(Wake wake)
{
    std::lock_guard guard(m_lock);
    m_wake = std::move(wake);
}

void LineQueue::push(std::u16string line)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return;
    m_lines.push_back(std::move(line));
    if (m_wakePending)
        return;
    m_wakePending = true;
    // Called under the lock so that close() is a barrier: once it returns, no wake-up can
    // still be on its way to a consumer that is going away.
    if (!m_wake)
        return;
    try {
        m_wake();
    } catch (...) {
        // The line stays queued; let the next push try the wake-up again.
        m_wakePending = false;
        throw;
    }
}

std::vector<std::u16string> LineQueue::takeAll()
{
    std::vector<std::u16string> taken;
    std::lock_guard guard(m_lock);
    taken.swap(m_lines);
    m_wakePending = false;
    return taken;
}

void LineQueue::close()
{
    std::vector<std::u16string> discarded;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        discarded.swap(m_lines);
    }
    // The discarded lines are freed here, outside the lock.
}

bool LineQueue::isClosed() const
{
    std::lock_guard guard(m_lock);
    return m_closed;
}

} // namespace app
