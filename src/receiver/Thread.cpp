#include "Thread.h"

#include "ThreadSystem.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace receiver::threads {

namespace {

std::atomic<int> refusalsLeft { 0 };
std::atomic<int> refusalError { 0 };
std::atomic<std::uint64_t> refusalsMade { 0 };

// The error of a creation that is to be refused, or 0 to go ahead.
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

} // namespace

void runDetached(void* start)
{
    // Taken before the entry runs: the entry may free the record with the object it runs for.
    auto [entry, argument] = *static_cast<DetachedStart const*>(start);
    entry(argument);
}

int startJoinable(std::thread& thread, std::function<void()> entry)
{
    if (int error = takeRefusal())
        return error;
    try {
        thread = std::thread(std::move(entry));
    } catch (std::system_error const& error) {
        return threadLibraryError(error);
    } catch (std::bad_alloc const&) {
        return outOfMemoryError();
    }
    return 0;
}

int startDetached(DetachedStart& start, std::size_t stackBytes)
{
    if (int error = takeRefusal())
        return error;
    return createDetached(&start, stackBytes);
}

void refuseCreations(int count, int error)
{
    refusalError.store(error, std::memory_order_relaxed);
    refusalsLeft.store(std::max(count, 0), std::memory_order_relaxed);
}

std::uint64_t refusedCreations() { return refusalsMade.load(std::memory_order_relaxed); }

} // namespace receiver::threads
