#include "CountingAllocation.h"

#include "ReplacedAllocation.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <iconv.h>
#include <malloc.h>
#include <new>

namespace {

thread_local std::uint64_t t_allocations { 0 };
thread_local std::uint64_t t_iconvOpens { 0 };
thread_local std::int64_t t_bytesHeld { 0 };
thread_local std::int64_t t_peakBytesHeld { 0 };

void* counted(void* block)
{
    ++t_allocations;
    t_bytesHeld += static_cast<std::int64_t>(::malloc_usable_size(block));
    t_peakBytesHeld = std::max(t_peakBytesHeld, t_bytesHeld);
    return block;
}

} // namespace

std::uint64_t counting::allocationsOnThisThread() { return t_allocations; }
std::uint64_t counting::iconvOpensOnThisThread() { return t_iconvOpens; }
std::int64_t counting::bytesHeldOnThisThread() { return t_bytesHeld; }
std::int64_t counting::peakBytesHeldOnThisThread() { return t_peakBytesHeld; }
void counting::resetPeakOnThisThread() { t_peakBytesHeld = t_bytesHeld; }

// Counts every iconv_open of the program and hands it on to the C library's. Its parameters are
// named apart from the C library's declaration, whose names are reserved ones.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" iconv_t iconv_open(char const* to, char const* from)
{
    using Open = iconv_t (*)(char const*, char const*);
    static Open const next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
    ++t_iconvOpens;
    return next(to, from);
}

// The global allocation functions of this program (ReplacedAllocation.cpp) count every block.
void* replaced::allocate(std::size_t size)
{
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return counted(block);
    throw std::bad_alloc();
}

void* replaced::allocateAligned(std::size_t size, std::align_val_t alignment)
{
    auto align = static_cast<std::size_t>(alignment);
    if (void* block = std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align))
        return counted(block);
    throw std::bad_alloc();
}

void replaced::release(void* block) noexcept
{
    if (!block)
        return;
    t_bytesHeld -= static_cast<std::int64_t>(::malloc_usable_size(block));
    std::free(block);
}

// aligned_alloc's blocks are released with free as well.
void replaced::releaseAligned(void* block) noexcept { release(block); }
