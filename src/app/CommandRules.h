#pragma once

#include <string_view>

namespace app {

// The captions of the Start/Stop toggle; the caption is the only record of its state.
inline constexpr std::u16string_view StartCaption = u"开始";
inline constexpr std::u16string_view StopCaption = u"停止";

// True when the texts have the same length and the same UTF-16 units at every position, an
// ASCII letter matching its other case; nothing else is folded.
bool sameText(std::u16string_view a, std::u16string_view b);

} // namespace app
