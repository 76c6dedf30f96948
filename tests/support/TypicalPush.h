#pragma once

// The push that the tests take as the typical one: an inbound call ringing, with the values a
// back-end sends. Header-only: for the tests that link the product's rules.

#include <StateLine.h>

namespace loopback {

inline constexpr app::CallState TypicalCall {
    .id = u"a1b2c3",
    .direction = u"in",
    .caller = u"801",
    .callee = u"802",
    .state = u"ringing",
    .businessId = u"42",
};

} // namespace loopback
