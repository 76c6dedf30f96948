#include "Allocations.h"

#include <cstdlib>
#include <dlfcn.h>
#include <iconv.h>
#include <new>

namespace {

thread_local std::uint64_t t_allocations { 0 };
thread_local std::uint64_t t_iconvOpens { 0 };

void* allocate(std::size_t size)
{
    ++t_allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

std::uint64_t bench::allocationsOnThisThread() { return t_allocations; }
std::uint64_t bench::iconvOpensOnThisThread() { return t_iconvOpens; }

// Counts every iconv_open of the program and hands it on to the C library's.
extern "C" iconv_t iconv_open(char const* to, char const* from)
{
    using Open = iconv_t (*)(char const*, char const*);
    static Open const next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
    ++t_iconvOpens;
    return next(to, from);
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
