/*
 * Checks the arithmetic that keeps a log responsive while many lines go in: next sizes a slice by
 * the pace of the one before, and turnEnds decides whether another slice still fits the turn. Both
 * are given made-up times, so no test depends on a clock.
 */
#include "SlicePace.h"

#include <gtest/gtest.h>

using namespace app;
using namespace std::chrono_literals;

namespace {

// The Windows log's pace: slices of 512 to 8192 units, turns of 40 ms.
constexpr SlicePace Pace { 512, 8192, 40ms };

TEST(SlicePace, TheNextSliceIsWhatTheLastPaceFillsHalfATurnWith)
{
    struct Case {
        char const* name;
        std::size_t current;
        std::size_t units;
        std::chrono::nanoseconds took;
        std::size_t next;
    };
    // Half a turn is 20 ms, so the size is units * 20 ms / took, kept within 512 and 8192. 1000
    // units in 30 ms give 666; 8192 in 400 ms give 409, raised to 512. Without time or units there
    // is no pace to reckon with, and the current size stays.
    for (Case const& c : {
             Case { "at the pace aimed at, the size stays", 2048, 2048, 20ms, 2048 },
             Case { "twice as slow, half the size", 2048, 2048, 40ms, 1024 },
             Case { "twice as fast, twice the size", 2048, 2048, 10ms, 4096 },
             Case { "the pace, not the size it had, decides", 8192, 600, 20ms, 600 },
             Case { "rounded down", 2048, 1000, 30ms, 666 },
             Case { "a fast slice grows to the most", 2048, 2048, 1ms, 8192 },
             Case { "lines the log lays out slowly shrink it to the fewest", 8192, 8192, 400ms, 512 },
             Case { "a slice that stalled the log", 2048, 2048, 5s, 512 },
             Case { "a piece of a long line, at the pace aimed at", 2048, 512, 20ms, 512 },
             Case { "a slice that took no time tells nothing", 2048, 2048, 0ns, 2048 },
             Case { "nor one that put nothing in", 1024, 0, 5ms, 1024 },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pace.next(c.current, c.units, c.took), c.next);
    }
}

TEST(SlicePace, ATurnEndsWhenTheNextSliceWouldEndAfterIt)
{
    struct Case {
        char const* name;
        std::chrono::nanoseconds elapsed;
        std::chrono::nanoseconds last;
        bool ends;
    };
    // The last slice's time stands in for the next one's: the turn ends when elapsed plus last is
    // more than 40 ms. 20 + 20 still fits, 21 + 20 does not.
    for (Case const& c : {
             Case { "room for another", 10ms, 10ms, false },
             Case { "another ends just in time", 20ms, 20ms, false },
             Case { "another ends late", 21ms, 20ms, true },
             Case { "little left, a short slice", 39ms, 2ms, true },
             Case { "early, a slow slice", 5ms, 36ms, true },
             Case { "a first slice longer than the turn", 50ms, 50ms, true },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pace.turnEnds(c.elapsed, c.last), c.ends);
    }
}

} // namespace
