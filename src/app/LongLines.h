#pragma once

// How the logs treat a long line, and why. A call-state push carries a line of a hundred UTF-16
// code units or so; a pushed value may still be as long as a form push can carry (64 KiB), and Qt's
// log lays such a line out in time that grows much faster than its length. Each bound below is
// where one of the logs changes how it treats a line, in UTF-16 code units.

#include <cstddef>

namespace app {

// A line longer than this, more than any call-state push carries, turns the Qt log from breaking
// its rows at word boundaries to breaking them anywhere, until it is cleared: breaking at word
// boundaries, Qt looks for the end of a word that does not fit from every row of it again, so one
// value of 64 KiB without a blank held the UI thread for a quarter of a second, and a longer one
// for minutes; breaking anywhere takes time in proportion to a line's length.
inline constexpr std::size_t LongLineUnits = 1024;

// A line longer than this goes into the Windows log in pieces of at most this many code units, each
// appended to the end of the same line, so it stays one line of the log, and each in an append of
// its own, so that no append holds more than this of one line however long it is. The log wraps a
// line that grows at its end on from its last row (app::wrapOn), so a piece costs what it adds: a
// value of 64 KiB goes in eight pieces.
inline constexpr std::size_t PieceUnits = std::size_t { 8 } * 1024;

// Inside a word longer than this, the Windows log breaks its rows wherever a row ends, and looking
// for a blank never goes further back or on than this: the edit control asks for a break for every
// row it lays out, so wrapping a very long word then takes time in proportion to its rows rather
// than to its length for every row of it.
inline constexpr int LongWordUnits = 256;

} // namespace app
