#pragma once

#include <array>
#include <cstddef>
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

    bool operator==(CallState const&) const = default;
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

// One call-state push as the LineQueue carries it to the log: its line, and the six values that
// the line shows. The line holds each value whole, so the values are views into it, found by
// their lengths rather than by looking for labels: one buffer for both.
class CallLine {
public:
    CallLine() = default;
    explicit CallLine(CallState const& values);

    // A line of any text whose values are all empty: a line that no push gave.
    static CallLine withText(std::u16string text);

    std::u16string_view text() const { return m_text; }
    // The values as views into the line, valid while it lives unchanged.
    CallState values() const;

    // Frees the text and forgets the values: the line is empty then, and holds no memory.
    void discard();

    bool operator==(CallLine const&) const = default;

private:
    std::u16string m_text;
    // The UTF-16 code units of each value, in line order; each starts where the layout puts it.
    std::array<std::size_t, 6> m_units {};
};

// The handler of every call-state push: looks up the six values in the request's parameters,
// queues the push for the log (never waiting for its reader) and replies 200 with the body
// "200". Safe to run on any number of threads at once.
void handleCallState(
    receiver::TIdHTTPRequestInfo const& request, receiver::TIdHTTPResponseInfo& response, LineQueue& lines);

} // namespace app
