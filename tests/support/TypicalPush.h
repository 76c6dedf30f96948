#pragma once

// The push that the tests take as the typical one: an inbound call ringing, with the values a
// back-end sends, as the values, as the request that carries them and as its parameter entries.
// Header-only: for the tests that link the product's rules.

#include <StateLine.h>

#include <string>
#include <string_view>
#include <vector>

namespace loopback {

inline constexpr app::CallState TypicalCall {
    .id = u"a1b2c3",
    .direction = u"in",
    .caller = u"801",
    .callee = u"802",
    .state = u"ringing",
    .businessId = u"42",
};

// The typical push as a back-end sends it to this machine.
inline constexpr std::string_view TypicalRequest
    = "GET /srvlt?id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42 HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n\r\n";

// The typical push's parameter entries, in the order the request gives them.
inline std::vector<std::u16string> typicalEntries()
{
    return { u"id=a1b2c3", u"direction=in", u"caller=801", u"callee=802", u"state=ringing", u"businessId=42" };
}

} // namespace loopback
