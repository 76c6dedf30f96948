#pragma once

// Where the log's text is on the screen: how its paragraphs wrap into rows at the view's width,
// which rows are in view, and where an offset is drawn or a point falls, through the measure of
// text that the window passes in (LogWrap.h). The cost of every call follows what the screen
// shows, never what the log holds: the scroll position is a paragraph and a row in it, so no
// row of the log is ever counted from its start, and only the paragraphs in or near the view are
// wrapped. A far paragraph, the log's last at 1,000,000 lines, is found by its index.
//
// Wrapped paragraphs are kept in a cache bounded in paragraphs and in memory, whatever the size
// of the log: the least recently used go first. The view tells the layout of each change of the
// model's text (changed, reset) and of its width, font or height (setMetrics, setMeasure); the
// paragraphs that a change replaced are wrapped again when they are next shown.
//
// Coordinates are pixels from the text's left edge and from the top of the first row in view.

#include "LogModel.h"
#include "LogWrap.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

class LogLayout {
public:
    // The most paragraphs, and the most bytes of rows, that the cache keeps between calls.
    static constexpr std::size_t CacheParagraphs = 1024;
    static constexpr std::size_t CacheBytes = std::size_t { 1 } << 20;

    // The view's sizes in pixels: the width that rows wrap at, the height of the text area, the
    // height of a row and the distance between tab stops.
    struct Metrics {
        int width { 0 };
        int height { 0 };
        int rowHeight { 1 };
        int tabWidth { 0 };
        bool operator==(Metrics const&) const = default;
    };

    // A row named by its paragraph and its index among the paragraph's rows.
    struct RowPlace {
        std::size_t paragraph { 0 };
        std::size_t row { 0 };
        bool operator==(RowPlace const&) const = default;
        // Above `other` in the text.
        bool operator<(RowPlace const& other) const
        {
            return paragraph != other.paragraph ? paragraph < other.paragraph : row < other.row;
        }
    };

    // A row with its text: where it begins and ends in the whole text (its end is where the next
    // row of its paragraph begins, or where the paragraph's text ends, before its break), and its
    // UTF-16 code units, valid until the model changes.
    struct Row {
        RowPlace place;
        std::size_t start { 0 };
        std::size_t end { 0 };
        bool lastInParagraph { true };
        std::u16string_view text;
    };

    // A caret position between characters. An offset where a row that goes on with its
    // paragraph begins is also the end of the row before it: `afterWrap` shows it there, as End
    // and a click past a row's end leave the caret, rather than at the start of its own row.
    struct Caret {
        std::size_t offset { 0 };
        bool afterWrap { false };
        bool operator==(Caret const&) const = default;
    };

    // Where a caret is drawn: its row counted from the first row in view (negative above it) and
    // its x in that row.
    struct Point {
        long long row { 0 };
        int x { 0 };
        bool operator==(Point const&) const = default;
    };

    // A row place moved by some rows, and how many it moved (fewer at the text's ends).
    struct Moved {
        RowPlace place;
        long long rows { 0 };
    };

    LogLayout(LogModel const& model, MeasureRun measure, Metrics metrics);
    LogLayout(LogLayout const&) = delete;
    LogLayout& operator=(LogLayout const&) = delete;

    // A new font: every paragraph wraps again. The top paragraph stays at the top, from the row
    // that holds the character that was at the top.
    void setMeasure(MeasureRun measure, Metrics metrics);
    // A new size: the same, when the width or the tab width changed; a new height only changes how
    // many rows show.
    void setMetrics(Metrics metrics);

    // The model's text changed: the paragraphs that `change` replaced wrap again, those after them
    // are renumbered, and the top stays on the same text.
    void changed(LogModel::Change change);
    // Text went on at the model's very end (LogModel::append): as changed(), but the paragraph that
    // the text went on at, when it had text, kept it, so it wraps on from its last row when next
    // shown rather than again from its start.
    void appended(LogModel::Change change);
    // The model's whole text was replaced or cleared: nothing is kept, and the top is the start.
    void reset();

    // The first row in view.
    RowPlace top();
    // Scrolls so that `place` (clamped to the text) is the first row in view.
    void setTop(RowPlace place);
    // Scrolls by `rows` (negative: up), never above the text's first row, and down no further than
    // where its last row shows at the bottom of the view; returns the rows scrolled.
    long long scroll(long long rows);
    // The least scroll that shows the caret's row whole: down until it is the last whole row in
    // view, or up until it is the first. True when it scrolled.
    bool scrollIntoView(Caret caret);

    // The rows that the view's height holds whole, 1 at least: a page.
    std::size_t pageRows() const;
    // The rows in view from the top, every one that shows, a partly shown last one too.
    std::vector<Row> rowsInView();

    // The row at `place`, clamped to the text.
    Row row(RowPlace place);
    // The row that shows the caret.
    RowPlace placeOf(Caret caret);
    // `place` moved by `rows` (negative: up), within the text.
    Moved moveRows(RowPlace place, long long rows);
    // The first row in view when `bottom` is the last whole row in view, or the text's first row.
    RowPlace topShowing(RowPlace bottom);
    // Rows from `from` down to `to` (negative when `to` is above), or nothing when they are more
    // than `limit` rows apart.
    std::optional<long long> rowsBetween(RowPlace from, RowPlace to, std::size_t limit);

    // The x of every boundary of a row (rowPositions).
    std::vector<int> positions(Row const& row);
    // The caret's x in its row.
    int xOf(Caret caret);
    // The caret nearest to `x` in the row at `place`.
    Caret caretAt(RowPlace place, int x);
    // The caret nearest to a point of the view, which may lie outside it: above the first row,
    // below the last or past a row's ends.
    Caret caretAtPoint(int x, int y);
    // Where the caret is drawn, or nothing when its row is more than `limit` rows from the top.
    std::optional<Point> pointOf(Caret caret, std::size_t limit);

    // What the cache holds now.
    std::size_t cachedParagraphs() const { return m_cache.size(); }
    std::size_t cachedBytes() const { return m_cachedBytes; }

private:
    struct Wrapped {
        std::vector<std::uint32_t> rows;
        // When a call last used it.
        std::uint64_t used { 0 };
        // The paragraph's text went on since: its last row is to be wrapped again (wrapOn).
        bool grown { false };
    };
    class Call;

    // Starts a public call: forgets every wrap if the model changed unannounced, and marks what the
    // call wraps as in use, so that the cache never evicts it during the call.
    void begin();
    // Where the rows of paragraph `index` begin in it; valid until the call ends.
    std::vector<std::uint32_t> const& rowsOf(std::size_t index);
    std::size_t rowCount(std::size_t index) { return rowsOf(index).size(); }
    // Evicts the least recently used paragraphs beyond the cache's bounds, but none in use.
    void evict();
    static std::size_t bytesOf(Wrapped const& wrapped);
    void forget();
    RowPlace heldToText(RowPlace place);
    // The lowest top that still shows the last row at the bottom of the view.
    RowPlace lastTop();
    // Where the top row begins in its paragraph, and the top moved to the row that holds that column
    // once the paragraph wrapped again.
    std::size_t topColumn();
    void keepTopAt(std::size_t column);
    static Row rowIn(LogModel::Paragraph const& paragraph, std::vector<std::uint32_t> const& rows, std::size_t row);

    LogModel const& m_model;
    MeasureRun m_measure;
    Metrics m_metrics;
    RowPlace m_top;
    std::map<std::size_t, Wrapped> m_cache;
    std::size_t m_cachedBytes { 0 };
    std::uint64_t m_clock { 0 };
    std::uint64_t m_callStarted { 0 };
    std::uint64_t m_revision { 0 };
    int m_depth { 0 };
};

} // namespace app
