#pragma once

// The system's half of Thread.h's thread creation: ThreadPosix.cpp makes threads with pthreads,
// ThreadWin.cpp with CreateThread. Thread.cpp does the rest for both: the refusals of
// refuseCreations, and handing the entry and its argument over to the new thread.

#include <cstddef>
#include <system_error>

namespace receiver::threads {

// Runs on a new detached thread the DetachedStart that `start` points to.
void runDetached(void* start);

// Starts runDetached(start) on a new detached thread with a stack of the given size. Returns 0,
// or the system's error code.
int createDetached(void* start, std::size_t stackBytes);

// The system's error code for memory that ran out.
int outOfMemoryError();

// The system's error code for a std::thread that could not be started.
int threadLibraryError(std::system_error const& error);

} // namespace receiver::threads
