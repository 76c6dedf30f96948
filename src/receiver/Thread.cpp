#include "Thread.h"

#include "ThreadRefusal.h"

#include <algorithm>
#include <atomic>

namespace receiver::threads {

namespace {

std::atomic<int> refusalsLeft { 0 };
std::atomic<int> refusalError { 0 };
std::atomic<std::uint64_t> refusalsMade { 0 };

} // namespace

int takeRefusal()
{
    int left = refusalsLeft.load(std::memory_order_relaxed);
    while (left > 0) {
        if (refusalsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            refusalsMade.fetch_add(1, std::memory_order_relaxed);
            return refusalError.load(std::memory_order_relaxed);
        }
    }
    return 0;
}

void refuseCreations(int count, int error)
{
    refusalError.store(error, std::memory_order_relaxed);
    refusalsLeft.store(std::max(count, 0), std::memory_order_relaxed);
}

std::uint64_t refusedCreations() { return refusalsMade.load(std::memory_order_relaxed); }

} // namespace receiver::threads
