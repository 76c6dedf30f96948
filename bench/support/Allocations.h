#pragma once

// Counts the heap allocations that this program makes through operator new, and the iconv
// conversions it opens, so that a benchmark can report how many one operation costs.

#include <cstdint>

namespace bench {

// Allocations made by the calling thread so far.
std::uint64_t allocationsOnThisThread();

// iconv conversions opened by the calling thread so far.
std::uint64_t iconvOpensOnThisThread();

} // namespace bench
