#pragma once

// The program's share of the system's open files, on systems that ration them per process.

#include <cstdint>

namespace app {

// Raises the process's soft limit on open files to its hard limit, and returns the soft limit
// in force afterwards. Every connection holds a descriptor, and a desktop's usual soft limit of
// 1,024 would let a thousand idle peers lock every push out; the hard limit is there to be
// asked for. Called once at start-up, before any thread or socket exists.
std::uint64_t raiseOpenFileLimit();

} // namespace app
