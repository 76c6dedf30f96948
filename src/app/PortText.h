#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace app {

// A text that is not a valid integer. The message holds the whole text, in UTF-8.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts the port field's text to a signed 32-bit integer:
//   - blanks (U+0020 only) may come first, then at most one "+" or "-";
//   - hexadecimal after "$", "x", "X", "0x" or "0X": one or more hex digits, at most eight
//     significant ones, read as a 32-bit pattern ("$FFFFFFFF" is -1); a "-" negates it;
//   - decimal otherwise: one or more digits (leading zeros are not octal), from -2147483648
//     to 2147483647;
//   - nothing else, anywhere, not even a trailing blank.
// Throws EConvertError "''<text>'' is not a valid integer value" for anything else.
std::int32_t strToInt(std::u16string_view text);

} // namespace app
