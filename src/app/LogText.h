#pragma once

#include <string>
#include <string_view>

namespace app {

// How a character of a pushed value is shown in the log. A pushed value must not be able to
// start a new line, hide text, or forge a line of its own, so every character that the log
// would take as a line or paragraph break, and every invisible control, is shown as a visible
// sign of exactly one UTF-16 code unit, which keeps the line whole and its columns in place:
//   U+0000..U+001F -> the control pictures U+2400..U+241F
//   U+007F         -> U+2421 (symbol for delete)
//   U+0080..U+009F, U+2028, U+2029, and U+FDD0, U+FDD1 (which the log's document takes as
//   frame boundaries and turns into block breaks) -> U+2426
// Every other code unit is shown as it is.
char16_t displayUnit(char16_t unit);

// True for the signs that displayUnit gives in place of controls: U+2400..U+241F, U+2421 and
// U+2426, the Control Pictures block's own signs for them.
bool isSign(char16_t unit);

// Those signs, in order.
std::u16string_view signUnits();

// The text with every code unit mapped by displayUnit.
std::u16string displayText(std::u16string_view text);

} // namespace app
