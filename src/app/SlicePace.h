#pragma once

// How a backlog of lines goes into a log that lays text out at a speed of its own: in slices (one
// append each) whose size follows the speed of the last one, as many in a turn (one handler call
// before control returns to the message loop) as fit in the turn's time.

#include <chrono>
#include <cstddef>

namespace app {

struct SlicePace {
    // The fewest and the most UTF-16 code units that a slice is sized to.
    std::size_t fewest;
    std::size_t most;
    // How long one turn may spend on slices.
    std::chrono::nanoseconds turn;

    // The code units of the next slice, after the last one put `units` into the log in the time
    // `took`: as many as would go in within half a turn at that speed, rounded down, from `fewest`
    // to `most`. A slice that put nothing in or took no time shows no speed: the size stays
    // `current`.
    std::size_t next(std::size_t current, std::size_t units, std::chrono::nanoseconds took) const;

    // Whether the turn ends after a slice that took `last` and ended `elapsed` into the turn: the
    // next slice, expected to take as long, would end after the turn's time.
    bool turnEnds(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds last) const;
};

} // namespace app
