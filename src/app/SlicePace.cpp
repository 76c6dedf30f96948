#include "SlicePace.h"

#include <algorithm>

namespace app {

std::size_t SlicePace::next(std::size_t current, std::size_t units, std::chrono::nanoseconds took) const
{
    if (units == 0 || took <= std::chrono::nanoseconds::zero())
        return current;
    auto paced = static_cast<std::size_t>(units * (turn / 2) / took);
    return std::clamp(paced, fewest, most);
}

bool SlicePace::turnEnds(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds last) const
{
    return elapsed + last > turn;
}

} // namespace app
