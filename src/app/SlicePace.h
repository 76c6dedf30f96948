#pragma once

// How a backlog of lines goes into a log that lays text out at a pace of its own: in slices whose
// size follows the pace of the last one, as many in a turn of the message loop as fit in the turn.

#include <chrono>
#include <cstddef>

namespace app {

struct SlicePace {
    // The fewest and the most UTF-16 units that a slice is sized to.
    std::size_t fewest;
    std::size_t most;
    // What one turn of the message loop may spend on slices.
    std::chrono::nanoseconds turn;

    // The units of the next slice, after the last one put `units` into the log in `took`: as many
    // as would go in within half a turn at that pace, rounded down, from `fewest` to `most`. A
    // slice that put nothing in or took no time tells nothing of the pace: the size stays `current`.
    std::size_t next(std::size_t current, std::size_t units, std::chrono::nanoseconds took) const;

    // Whether the turn ends after a slice that took `last` and ended `elapsed` into the turn: the
    // next slice, expected to take as long, would end after the turn's time.
    bool turnEnds(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds last) const;
};

} // namespace app
