#pragma once

// How one paragraph of the log wraps into rows at a width, and where each boundary of a row is
// drawn, through a measure of text that the window passes in: no font is known here. The wrap, the
// caret's position and a click's offset all come from the same measure, so they cannot disagree.
//
// A row breaks after the blanks that end a word: blanks at a row's end hang past the width and
// never begin a row. A word wider than the row breaks where the width falls, and so does a word
// longer than app::LongWordUnits, looking back for a blank no further than that bound. A row holds
// one character at least; a surrogate pair is never split. A tab advances to the next multiple of
// the tab width from the row's left, as the edit control's default tab stops do.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace app {

// Measures a run of text that holds no tab, drawn from x = 0: extents[i] is the width of
// run[0..i], as GetTextExtentExPointW's alpDx gives it. Widths are taken to add up, the width of
// a run being that of its parts one after another, as they are for GDI's text, which neither kerns
// nor joins across code units; each code unit of a paragraph is measured once, in runs of at most
// MeasureUnits, cut between characters.
using MeasureRun = std::function<void(std::u16string_view run, std::span<int> extents)>;
inline constexpr std::size_t MeasureUnits = 4096;

// Where each row of `paragraph` begins in it, at `width` (0 or less: every character its own
// row, blanks hanging); the first is 0, and an empty paragraph has one row. A tab width of 0 or
// less gives tabs no width. Throws std::length_error for a paragraph of 2^32 code units or more.
std::vector<std::uint32_t> wrapParagraph(
    std::u16string_view paragraph, int width, int tabWidth, MeasureRun const& measure);

// The rows of `paragraph` once text went on at its end: `rows` holds what wrapParagraph gave for the
// paragraph as it was, its start, with the same width, tab width and measure. A row's breaks
// depend only on the text from the row's start on, so every row but the last stays, and the
// paragraph wraps on from where its last row began: it costs that row and the text added.
void wrapOn(std::vector<std::uint32_t>& rows, std::u16string_view paragraph, int width, int tabWidth,
    MeasureRun const& measure);

// Where each boundary of `row` is drawn, from x = 0 at the row's left: x[i] is the width of
// row[0..i], so x[0] is 0 and x[row.size()] the row's whole width; inside a surrogate pair it is
// that of the pair's start.
std::vector<int> rowPositions(std::u16string_view row, int tabWidth, MeasureRun const& measure);

// The boundary of `row` nearest to `x`, given its positions: before a character when `x` falls
// in its left half, after it in its right half; 0 left of the row, row.size() right of it. Never
// inside a surrogate pair.
std::size_t columnAt(std::u16string_view row, std::span<int const> positions, int x);

} // namespace app
