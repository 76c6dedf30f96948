#pragma once

#include "StateLine.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace app {

// While lines keep coming, the consumer takes them at most ten times a second, so that a flood
// of pushes wakes it, and the log is laid out and repainted, ten times a second rather than with
// every frame: each takeAll() costs the window a layout and a repaint of the whole visible page,
// which at sixty a second took more of the UI thread than the lines themselves, and a log that
// scrolls faster than anyone can read gains nothing from it. A line after a quiet spell is taken
// at once.
inline constexpr std::chrono::milliseconds TakeInterval { 100 };

// The hand-off of finished call-state lines, each with its call's values, from the worker threads
// to the UI thread: many producers, one consumer, first in, first out.
//
// A push never waits for the consumer; it holds a mutex only long enough to append. The wake-up
// runs once per burst: on the push that finds no wake-up pending. takeAll() clears the pending
// mark, so the push after it wakes the consumer again. The wake-up runs after the mutex is
// released, so a consumer that runs at once finds the queue free rather than waiting for a
// pushing thread that the system has just set aside.
class LineQueue {
public:
    using Wake = std::function<void()>;

    LineQueue() = default;
    explicit LineQueue(Wake wake)
        : m_wake(std::move(wake))
    {
    }
    LineQueue(LineQueue const&) = delete;
    LineQueue& operator=(LineQueue const&) = delete;

    // The wake-up is called on the pushing thread; it must only post a message (close() waits
    // for it, so it must not call back into the queue). Set it before the first push.
    void setWake(Wake wake);

    // Queues a line, unless the queue is closed. Safe from any thread.
    void push(CallLine line);

    // Takes every queued line, oldest first, and clears the pending wake-up.
    std::vector<CallLine> takeAll();

    // True when nothing is queued. Then no wake-up is pending either: the next push wakes.
    bool empty() const;

    // Discards what is queued and turns later pushes into no-ops. When it returns, no wake-up
    // is running and none will be called again.
    void close();
    bool isClosed() const;

private:
    void wakeDone(bool failed);

    mutable std::mutex m_lock;
    std::vector<CallLine> m_lines;
    bool m_wakePending { false };
    bool m_closed { false };
    // Wake-ups under way outside the mutex; close() waits until there are none.
    int m_waking { 0 };
    std::condition_variable m_wakesDone;
    Wake m_wake;
};

} // namespace app
