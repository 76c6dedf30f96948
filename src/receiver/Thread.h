#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

namespace receiver::threads {

// What a detached thread runs: entry(argument). The caller keeps it until the thread has
// started, typically as a member of the object that the thread runs for, so that starting a
// thread allocates nothing.
struct DetachedStart {
    void (*entry)(void*);
    void* argument;
};

// Starts start.entry(start.argument) on a new detached thread with a stack of the given size.
// Returns 0, or the platform's error code when the thread cannot be created.
int startDetached(DetachedStart& start, std::size_t stackBytes);

// Starts entry() on a new joinable thread, stored in `thread`.
// Returns 0, or the platform's error code when the thread cannot be created.
int startJoinable(std::thread& thread, std::function<void()> entry);

// The platform's error code for a thread creation that fails because the system has no thread
// to give: EAGAIN on POSIX systems, ERROR_NOT_ENOUGH_MEMORY on Windows.
int noThreadError();

// Makes the next `count` thread creations fail with `error`, as they do when the system has no
// thread to give; 0 ends it. For tests of the paths that run out of threads.
void refuseCreations(int count, int error = noThreadError());
// How many creations have been refused that way since the process started.
std::uint64_t refusedCreations();

// Names the calling thread for debuggers and process listings; a name longer than the
// platform allows is cut. Best effort: a failure is ignored.
void nameCurrent(std::string_view name);

// Raises the calling thread's scheduling priority: a little above normal on Linux, where more
// needs privileges, and to the highest of its process's class on Windows. Best effort: without
// the privilege to do so the thread simply keeps its priority.
void raiseCurrentPriority();

// Lets the short timed waits of the calling thread, and of every thread it starts afterwards,
// end when their time is up: by default Linux may let them oversleep by tens of microseconds to
// batch wake-ups, which the 1 ms wait for body bytes after a request without a body would pay
// each time. Nothing on Windows, whose timer is the whole process's (FineTimer). Best effort.
void wakeOnTime();

// Holds the system's timer at 1 ms for as long as it exists, where the timer is the whole
// process's: Windows otherwise rounds short timed waits up to its 15.6 ms clock tick. It also
// asks Windows 11 to keep honouring the request while the program's window is minimised or
// hidden. Nothing on POSIX systems (wakeOnTime). Best effort.
class FineTimer {
public:
#if defined(_WIN32)
    FineTimer();
    ~FineTimer();
#else
    FineTimer() = default;
    ~FineTimer() = default;
#endif
    FineTimer(FineTimer const&) = delete;
    FineTimer& operator=(FineTimer const&) = delete;

#if defined(_WIN32)
private:
    bool m_held { false };
#endif
};

} // namespace receiver::threads
