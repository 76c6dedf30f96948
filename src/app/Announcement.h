#pragma once

#include <span>
#include <string>

namespace app {

// The spoken summary of one batch of call-state lines taken for the log: the newest call's
// state, caller, callee and id, without the padding; with several lines, how many first.
// Empty when the batch holds no lines.
std::u16string announcement(std::span<std::u16string const> lines);

} // namespace app
