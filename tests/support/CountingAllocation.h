#pragma once

// Counts the heap allocations that this program makes through operator new, the bytes they
// hold, and the iconv conversions it opens, so that a test can bound what one operation costs
// and a benchmark can report it.

#include <cstdint>

namespace counting {

// Allocations made by the calling thread so far.
std::uint64_t allocationsOnThisThread();

// iconv conversions opened by the calling thread so far.
std::uint64_t iconvOpensOnThisThread();

// Heap bytes that the calling thread holds through operator new: allocated by it and not yet
// released (a block that another thread releases counts against that thread). Counted as the
// allocator's usable size of each block, so what a string or vector reserves counts in full.
std::int64_t bytesHeldOnThisThread();

// The most that bytesHeldOnThisThread() has reached since the last resetPeakOnThisThread().
std::int64_t peakBytesHeldOnThisThread();
void resetPeakOnThisThread();

} // namespace counting
