#pragma once

// What one operation of a benchmark costs besides its time: heap allocations and iconv
// conversions opened, counted on the benchmark's thread from construction to report().

#include "CountingAllocation.h"

#include <benchmark/benchmark.h>

namespace bench {

class OpCounts {
public:
    // Adds "allocs" and "iconv" to the benchmark's figures, each per iteration.
    void report(benchmark::State& state) const
    {
        state.counters["allocs"]
            = benchmark::Counter(static_cast<double>(counting::allocationsOnThisThread() - m_allocations),
                benchmark::Counter::kAvgIterations);
        state.counters["iconv"] = benchmark::Counter(
            static_cast<double>(counting::iconvOpensOnThisThread() - m_iconvOpens), benchmark::Counter::kAvgIterations);
    }

private:
    std::uint64_t m_allocations { counting::allocationsOnThisThread() };
    std::uint64_t m_iconvOpens { counting::iconvOpensOnThisThread() };
};

} // namespace bench
