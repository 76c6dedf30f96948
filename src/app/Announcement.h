#pragma once

#include <span>
#include <string>
#include <string_view>

namespace app {

// The spoken summary of one batch of call-state lines taken for the log: the newest call's
// state, caller, callee and id, without the padding; with several lines, how many first.
// Empty when the batch holds no lines.
std::u16string announcement(std::span<std::u16string const> lines);

// What a screen reader is told once the operator has emptied the log.
inline constexpr std::u16string_view LogClearedText = u"日志已清除";

} // namespace app
