#pragma once

#include <string_view>

namespace app {

// True when the texts have the same length and the same UTF-16 code units at every position, an
// ASCII letter matching its other case; nothing else is folded.
bool sameText(std::u16string_view a, std::u16string_view b);

} // namespace app
