#include "LogWrap.h"

#include "LogUnits.h"
#include "LongLines.h"

#include <Utf16.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace app {

namespace {

using receiver::utf16::pairAt;
using receiver::utf16::splitsPair;

constexpr std::size_t NoBreak = std::numeric_limits<std::size_t>::max();

// Where the pen goes after a tab at `x`: the next tab stop from the row's left.
long long afterTab(long long x, int tabWidth) { return tabWidth > 0 ? (x / tabWidth + 1) * tabWidth : x; }

// Calls visit(at, units, advance) for each character of `text` but tabs, with its width, and
// visit(at, 1, -1) for each tab, whose width the pen's position decides. Each run between tabs is
// measured once, at most MeasureUnits at a time.
template<typename Visit> void measureCharacters(std::u16string_view text, MeasureRun const& measure, Visit&& visit)
{
    std::vector<int> extents;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == u'\t') {
            visit(at, 1, -1);
            ++at;
            continue;
        }
        std::u16string_view const window = text.substr(at, MeasureUnits);
        std::size_t end = at + std::min(window.find(u'\t'), window.size());
        if (splitsPair(text, end))
            --end;
        std::u16string_view const run = text.substr(at, end - at);
        extents.assign(run.size(), 0);
        measure(run, extents);
        int reached = 0;
        for (std::size_t inRun = 0; inRun < run.size();) {
            std::size_t const units = pairAt(run, inRun) ? 2 : 1;
            int const right = extents[inRun + units - 1];
            visit(at + inRun, units, std::max(0, right - reached));
            reached = std::max(reached, right);
            inRun += units;
        }
        at = end;
    }
}

int clampedToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

namespace {

// The rows of `paragraph` from `from` on, `from` itself a row's start: where each begins, `from`
// first. What comes before `from` plays no part, as a row starts with nothing laid in it.
void wrapFrom(std::u16string_view paragraph, std::size_t from, int width, int tabWidth, MeasureRun const& measure,
    std::vector<std::uint32_t>& rows)
{
    rows.push_back(static_cast<std::uint32_t>(from));
    std::u16string_view const text = paragraph.substr(from);
    std::size_t rowStart = 0;
    // The pen in the row, and the widths of every character but tabs so far in the text: the width
    // of a stretch without tabs is the difference of two of those.
    long long x = 0;
    long long laid = 0;
    // Where the last word after blanks in the row begins, and the widths laid before it.
    std::size_t wordStart = NoBreak;
    long long laidBeforeWord = 0;
    auto const startRow = [&](std::size_t at) {
        rows.push_back(static_cast<std::uint32_t>(from + at));
        rowStart = at;
        wordStart = NoBreak;
    };
    measureCharacters(text, measure, [&](std::size_t at, std::size_t, int advance) {
        if (advance < 0) {
            x = afterTab(x, tabWidth);
            return;
        }
        // Blanks hang past the width.
        if (!isBlank(text[at]) && at > rowStart) {
            if (isBlank(text[at - 1])) {
                wordStart = at;
                laidBeforeWord = laid;
            }
            if (x + advance > width) {
                // The row ends after the blanks before this word, unless the word began further
                // back than a long word's bound; the word holds no blank, so no tab either.
                if (wordStart != NoBreak && at - wordStart <= static_cast<std::size_t>(LongWordUnits)) {
                    x = laid - laidBeforeWord;
                    startRow(wordStart);
                }
                // A word that does not fit a row of its own breaks where the width falls.
                if (at > rowStart && x + advance > width) {
                    x = 0;
                    startRow(at);
                }
            }
        }
        x += advance;
        laid += advance;
    });
}

void checkLength(std::u16string_view paragraph)
{
    if (paragraph.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a paragraph too long to wrap");
}

} // namespace

std::vector<std::uint32_t> wrapParagraph(
    std::u16string_view paragraph, int width, int tabWidth, MeasureRun const& measure)
{
    checkLength(paragraph);
    std::vector<std::uint32_t> rows;
    wrapFrom(paragraph, 0, width, tabWidth, measure, rows);
    return rows;
}

void wrapOn(
    std::vector<std::uint32_t>& rows, std::u16string_view paragraph, int width, int tabWidth, MeasureRun const& measure)
{
    checkLength(paragraph);
    std::size_t const from = rows.empty() ? 0 : std::min<std::size_t>(rows.back(), paragraph.size());
    if (!rows.empty())
        rows.pop_back();
    wrapFrom(paragraph, from, width, tabWidth, measure, rows);
}

std::vector<int> rowPositions(std::u16string_view row, int tabWidth, MeasureRun const& measure)
{
    std::vector<int> positions(row.size() + 1, 0);
    long long x = 0;
    measureCharacters(row, measure, [&](std::size_t at, std::size_t units, int advance) {
        x = advance < 0 ? afterTab(x, tabWidth) : x + advance;
        for (std::size_t inside = 1; inside < units; ++inside)
            positions[at + inside] = positions[at];
        positions[at + units] = clampedToInt(x);
    });
    return positions;
}

std::size_t columnAt(std::u16string_view row, std::span<int const> positions, int x)
{
    std::size_t const columns = std::min(row.size(), positions.empty() ? 0 : positions.size() - 1);
    std::size_t column = 0;
    while (column < columns) {
        std::size_t const next = std::min(column + (pairAt(row, column) ? 2 : 1), columns);
        // Left of the middle of the character: before it.
        if (2LL * x < static_cast<long long>(positions[column]) + positions[next])
            return column;
        column = next;
    }
    return columns;
}

} // namespace app
