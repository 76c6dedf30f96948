#pragma once

// Where the log's characters, words and lines begin and end: one set of rules for its view, the
// keyboard's word moves (Ctrl+Left goes to previousUnitStart(Word), Ctrl+Right to
// nextUnitStart(Word), as in the system's edit control), the double-click and screen readers'
// text ranges. Each call looks only into the paragraphs it needs.
//
// A character is one UTF-16 code unit, or two for a surrogate pair or a CR LF, never split. A word
// is a run of code units other than blanks (space, tab) with the blanks after it, however long; a
// line break is a word of its own. A line is a paragraph with its break: one call, however many
// rows it wraps into. The document is the whole text.

#include "LogModel.h"

#include <cstddef>

namespace app {

enum class TextUnit { Character, Word, Line, Document };

// A stretch of the text from `start` up to `end`, which is not part of it.
struct TextSpan {
    std::size_t start { 0 };
    std::size_t end { 0 };
    bool operator==(TextSpan const&) const = default;
};

// The blanks that end a word and at which rows wrap.
constexpr bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// `offset`, clamped to the text, moved back to where its character begins.
std::size_t characterStart(LogModel const& model, std::size_t offset);
// Where the character after the one that holds `offset` begins; size() at the end.
std::size_t nextCharacter(LogModel const& model, std::size_t offset);
// Where the character before the one that holds `offset` begins; 0 at the start.
std::size_t previousCharacter(LogModel const& model, std::size_t offset);

// The unit that holds the character at `offset`. At the end of the text it is the last unit, but
// for lines, where a text that ends with a line break ends with an empty line. Empty text: {0, 0}.
TextSpan enclosingUnit(LogModel const& model, std::size_t offset, TextUnit unit);

// Where the next unit after the one at `offset` begins, or the text's end.
std::size_t nextUnitStart(LogModel const& model, std::size_t offset, TextUnit unit);
// Where the unit before `offset` begins (the one at `offset` when it begins inside it), or 0.
std::size_t previousUnitStart(LogModel const& model, std::size_t offset, TextUnit unit);

// A range moved as ITextRangeProvider::Move does, and the units it moved (negative: backward).
// An empty range moves as an insertion point by `count` boundaries; any other becomes the unit
// `count` units after (or before) the one at its start, never a unit past the text's last one.
// A range that cannot move stays as it is. Lines and the document move in logarithmic time
// whatever the count; characters and words one at a time, never past the text's ends.
struct MovedSpan {
    TextSpan span;
    int units { 0 };
};
MovedSpan moveSpan(LogModel const& model, TextSpan span, TextUnit unit, int count);

// One end of a range moved by `count` boundaries of the unit, as
// ITextRangeProvider::MoveEndpointByUnit does: an end that passes the other takes it along.
MovedSpan moveSpanEnd(LogModel const& model, TextSpan span, bool start, TextUnit unit, int count);

} // namespace app
