#include "SlicePace.h"

#include <gtest/gtest.h>

using namespace app;
using namespace std::chrono_literals;

namespace {

// The Windows log's pace: slices of 8 Ki to 64 Ki units, turns of 40 ms.
constexpr SlicePace Pace { 8192, 65536, 40ms };

TEST(SlicePace, TheNextSliceIsWhatTheLastPaceFillsHalfATurnWith)
{
    struct Case {
        char const* name;
        std::size_t current;
        std::size_t units;
        std::chrono::nanoseconds took;
        std::size_t next;
    };
    for (Case const& c : {
             Case { "at the pace aimed at, the size stays", 16384, 16384, 20ms, 16384 },
             Case { "twice as slow, half the size", 16384, 16384, 40ms, 8192 },
             Case { "twice as fast, twice the size", 16384, 16384, 10ms, 32768 },
             Case { "the pace, not the size it had, decides", 65536, 9000, 20ms, 9000 },
             Case { "rounded down", 16384, 20000, 30ms, 13333 },
             Case { "a fast slice grows to the most", 16384, 16384, 1ms, 65536 },
             Case { "lines the log lays out slowly shrink it to the fewest", 65536, 65536, 400ms, 8192 },
             Case { "a slice that stalled the log", 16384, 16384, 5s, 8192 },
             Case { "a piece of a long line, at the pace aimed at", 16384, 8192, 20ms, 8192 },
             Case { "a slice that took no time tells nothing", 16384, 16384, 0ns, 16384 },
             Case { "nor one that put nothing in", 9000, 0, 5ms, 9000 },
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
