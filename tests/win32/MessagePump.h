#pragma once

// Running the window's message loop from a test, on the test's own thread.

#include "ErrorDisplay.h"

#include <windows.h>

#include <chrono>
#include <functional>

namespace pumping {

// Runs the message loop until the condition holds or the time is up; true when it holds.
inline bool pumpUntil(
    std::function<bool()> const& condition, std::chrono::milliseconds limit = std::chrono::milliseconds { 10'000 })
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int exitCode = 0;
        ui::processPendingMessages(exitCode);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// Runs whatever is queued now, posted messages and the input they lead to.
inline void pump()
{
    int exitCode = 0;
    for (int round = 0; round < 3; ++round)
        ui::processPendingMessages(exitCode);
}

} // namespace pumping
