#pragma once

namespace receiver {

// The lower case of one UTF-16 code unit by a fixed mapping that no user setting changes: the
// C.UTF-8 locale's on POSIX systems, the invariant locale's on Windows. A code unit without a
// lower case, a surrogate, or any code unit on a system without the mapping, is returned as it is.
char16_t lowerCase(char16_t unit);

} // namespace receiver
