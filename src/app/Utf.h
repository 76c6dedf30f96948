#pragma once

#include <string>
#include <string_view>

namespace app {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-8 to UTF-16. A malformed sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

} // namespace app
