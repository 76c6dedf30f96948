#pragma once

#include <string>
#include <string_view>

namespace receiver {
struct TIdHTTPRequestInfo;
class TIdHTTPResponseInfo;
} // namespace receiver

namespace app {

class LineQueue;

// The six values of one call-state push, each empty when the request lacks it.
struct CallState {
    std::u16string_view id {};
    std::u16string_view direction {};
    std::u16string_view caller {};
    std::u16string_view callee {};
    std::u16string_view state {};
    std::u16string_view businessId {};
};

// Minimum widths of the padded columns, in UTF-16 code units.
inline constexpr std::size_t IdWidth = 59;
inline constexpr std::size_t CallerWidth = 13;
inline constexpr std::size_t CalleeWidth = 13;
inline constexpr std::size_t StateWidth = 9;

// One log line: " id: " id " direction: " direction " caller: " caller " callee: " callee
// " state: " state " businessId: " businessId. id, caller, callee and state are padded with
// blanks to their minimum width; a longer value is kept whole and pushes the rest right.
// Nothing follows businessId.
std::u16string formatStateLine(CallState const& values);

// The handler of every call-state push: looks up the six values in the request's parameters,
// queues the line for the log (never waiting for its reader) and answers 200 with the body
// "200". Safe to run on any number of threads at once.
void handleCallState(
    receiver::TIdHTTPRequestInfo const& request, receiver::TIdHTTPResponseInfo& response, LineQueue& lines);

} // namespace app
