#pragma once

#include <cstddef>
#include <string_view>

namespace receiver::threads {

// Starts entry(argument) on a new detached thread with a stack of the given size.
// Returns 0, or the platform's error code when the thread cannot be created.
int startDetached(void (*entry)(void*), void* argument, std::size_t stackBytes);

// Names the calling thread for debuggers and process listings; a name longer than the
// platform allows is cut. Best effort: a failure is ignored.
void nameCurrent(std::string_view name);

// Raises the calling thread's scheduling priority a little above normal. Best effort: without
// the privilege to do so the thread simply keeps its priority.
void raiseCurrentPriority();

} // namespace receiver::threads
