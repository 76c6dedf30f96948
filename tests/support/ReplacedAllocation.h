#pragma once

// For a program that replaces the global allocation functions: ReplacedAllocation.cpp defines
// every form of operator new and delete, so that none of them is left to a sanitizer's allocator
// that would then see a mismatched release, and hands each over to one of these four, which the
// program defines.

#include <cstddef>
#include <new>

namespace replaced {

// A block of at least `size` bytes; throws std::bad_alloc when there is none.
void* allocate(std::size_t size);
void* allocateAligned(std::size_t size, std::align_val_t alignment);
// Releases a block of allocate, or of allocateAligned; null does nothing.
void release(void* block) noexcept;
void releaseAligned(void* block) noexcept;

} // namespace replaced
