#pragma once

// Where the log's text units begin and end for a screen reader, on the text alone: no window is
// asked. Offsets are UTF-16 units; the log's line breaks are CR LF. A line is everything from one
// line break to the next, with the break: one call however many screen rows it wraps into. A
// word is a run of units other than blanks with the blanks after it, as the log's own word breaks
// (Ctrl+Left, Ctrl+Right) have it; a line break is a word of its own. A character is one unit, or
// two for a surrogate pair or a CR LF, which are never split.

#include <cstddef>
#include <string_view>

namespace ui {

enum class LogUnit { Character, Word, Line, Document };

// A stretch of the text from `start` up to `end`, which is not part of it.
struct TextSpan {
    std::size_t start { 0 };
    std::size_t end { 0 };
    bool operator==(TextSpan const&) const = default;
};

// `offset`, at most the text's size, moved back to where a character begins.
std::size_t characterBoundary(std::wstring_view text, std::size_t offset);

// The unit that holds the character at `offset`. At the end of the text it is the last unit, but
// for lines, where a text that ends with a line break ends with an empty line. Empty text: {0, 0}.
TextSpan enclosingUnit(std::wstring_view text, std::size_t offset, LogUnit unit);

// Where the next unit after the one at `offset` begins, or the text's end.
std::size_t nextUnitStart(std::wstring_view text, std::size_t offset, LogUnit unit);
// Where the unit before `offset` begins (the one at `offset` when it begins inside it), or 0.
std::size_t previousUnitStart(std::wstring_view text, std::size_t offset, LogUnit unit);

// A range moved as ITextRangeProvider::Move does, and the units it moved (negative: backward).
// An empty range moves as an insertion point by `count` boundaries; any other becomes the unit
// `count` units after (or before) the one at its start, never a unit past the text's last one.
// A range that cannot move stays as it is.
struct MovedSpan {
    TextSpan span;
    int units { 0 };
};
MovedSpan moveSpan(std::wstring_view text, TextSpan span, LogUnit unit, int count);

// One end of a range moved by `count` boundaries of the unit, as
// ITextRangeProvider::MoveEndpointByUnit does: an end that passes the other takes it along.
MovedSpan moveSpanEnd(std::wstring_view text, TextSpan span, bool start, LogUnit unit, int count);

} // namespace ui
