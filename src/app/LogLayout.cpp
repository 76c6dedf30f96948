/*
 * Turns the model's paragraphs into rows and converts between offsets, rows and pixels, wrapping a
 * paragraph only when its rows are asked for. A public call that needs rows opens a Call, through
 * which begin() compares revisions and stamps the time; rowsOf() then answers from the cache or
 * wraps and stores. Scrolling and hit testing walk these row lists from m_top. After an edit,
 * changed(), appended() or reset() must come before another layout call, or begin() drops every
 * kept wrap.
 */
#include "LogLayout.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace app {

namespace {

// Rounds down, for rows above the view.
long long floorDivide(long long value, long long by)
{
    // Division truncates toward zero, so a negative value with a remainder goes one lower: -1 by
    // 20 gives 0, and 0 is above -1, so the result is -1.
    long long const quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

} // namespace

// Marks the start of a public call, once however the calls nest.
class LogLayout::Call {
public:
    explicit Call(LogLayout& layout)
        : m_layout(layout)
    {
        // Only the outermost call advances the clock. If a nested one did, rows that the outer
        // call still holds by reference would look idle to evict().
        if (m_layout.m_depth++ == 0)
            m_layout.begin();
    }
    ~Call() { --m_layout.m_depth; }
    Call(Call const&) = delete;
    Call& operator=(Call const&) = delete;

private:
    LogLayout& m_layout;
};

LogLayout::LogLayout(LogModel const& model, MeasureRun measure, Metrics metrics)
    : m_model(model)
    , m_measure(std::move(measure))
    , m_metrics(metrics)
    , m_revision(model.revision())
{
}

void LogLayout::begin()
{
    if (m_model.revision() != m_revision) {
        // The text changed and the layout was not told (changed, reset): nothing kept can be
        // trusted.
        forget();
        m_revision = m_model.revision();
    }
    m_callStarted = ++m_clock;
}

// Needs an open Call for its stamp. The reference points into a map node, which stays put while
// other entries come and go, so a caller can hold one paragraph's rows while asking for another's.
std::vector<std::uint32_t> const& LogLayout::rowsOf(std::size_t index)
{
    auto found = m_cache.find(index);
    if (found == m_cache.end()) {
        Wrapped wrapped { wrapParagraph(m_model.paragraph(index), m_metrics.width, m_metrics.tabWidth, m_measure),
            m_callStarted };
        wrapped.rows.shrink_to_fit();
        m_cachedBytes += bytesOf(wrapped);
        found = m_cache.emplace(index, std::move(wrapped)).first;
        evict();
    } else if (found->second.grown) {
        Wrapped& wrapped = found->second;
        // Taken out at the old capacity, which wrapOn() may change, so that the entry is not
        // counted twice.
        m_cachedBytes -= bytesOf(wrapped);
        wrapOn(wrapped.rows, m_model.paragraph(index), m_metrics.width, m_metrics.tabWidth, m_measure);
        wrapped.grown = false;
        m_cachedBytes += bytesOf(wrapped);
        // Stamped before evict(), which could otherwise erase this entry while `found` still
        // points at it.
        wrapped.used = m_callStarted;
        evict();
    }
    found->second.used = m_callStarted;
    return found->second.rows;
}

std::size_t LogLayout::bytesOf(Wrapped const& wrapped)
{
    // The map's node, its links and its key with the entry, and the rows' own block.
    return sizeof(std::pair<std::size_t const, Wrapped>) + 4 * sizeof(void*)
        + wrapped.rows.capacity() * sizeof(std::uint32_t);
}

void LogLayout::evict()
{
    if (m_cache.size() <= CacheParagraphs && m_cachedBytes <= CacheBytes)
        return;
    // Down to three quarters of each bound at once, so that the next evictions come only after
    // many more paragraphs.
    std::vector<std::pair<std::uint64_t, std::size_t>> idle;
    for (auto const& [index, wrapped] : m_cache) {
        // Entries of the running call carry its stamp and are left out, so a call that needs many
        // paragraphs can hold the cache above its bounds.
        if (wrapped.used < m_callStarted)
            idle.emplace_back(wrapped.used, index);
    }
    std::ranges::sort(idle);
    for (auto const& [used, index] : idle) {
        if (m_cache.size() <= CacheParagraphs * 3 / 4 && m_cachedBytes <= CacheBytes * 3 / 4)
            break;
        auto const found = m_cache.find(index);
        m_cachedBytes -= bytesOf(found->second);
        m_cache.erase(found);
    }
}

void LogLayout::forget()
{
    m_cache.clear();
    m_cachedBytes = 0;
}

// The paragraph is clamped first, because the row is then held to that paragraph's count. Both
// subtractions rely on at least one paragraph, with at least one row.
LogLayout::RowPlace LogLayout::heldToText(RowPlace place)
{
    place.paragraph = std::min(place.paragraph, m_model.paragraphCount() - 1);
    place.row = std::min(place.row, rowCount(place.paragraph) - 1);
    return place;
}

LogLayout::Row LogLayout::rowIn(
    LogModel::Paragraph const& paragraph, std::vector<std::uint32_t> const& rows, std::size_t row)
{
    std::size_t const start = rows[row];
    std::size_t const end = row + 1 < rows.size() ? rows[row + 1] : paragraph.text.size();
    return { { paragraph.index, row }, paragraph.start + start, paragraph.start + end, row + 1 == rows.size(),
        paragraph.text.substr(start, end - start) };
}

// Sizes and fonts.

void LogLayout::setMeasure(MeasureRun measure, Metrics metrics)
{
    Call const call(*this);
    // Read while the old wraps still apply: the column outlives the new wrapping, the row index
    // does not.
    std::size_t const column = topColumn();
    m_measure = std::move(measure);
    m_metrics = metrics;
    forget();
    keepTopAt(column);
}

void LogLayout::setMetrics(Metrics metrics)
{
    Call const call(*this);
    if (metrics.width == m_metrics.width && metrics.tabWidth == m_metrics.tabWidth) {
        m_metrics = metrics;
        return;
    }
    std::size_t const column = topColumn();
    m_metrics = metrics;
    forget();
    keepTopAt(column);
}

std::size_t LogLayout::topColumn()
{
    m_top = heldToText(m_top);
    return rowsOf(m_top.paragraph)[m_top.row];
}

void LogLayout::keepTopAt(std::size_t column)
{
    std::vector<std::uint32_t> const& rows = rowsOf(m_top.paragraph);
    // Finds the last row that begins at or before the column: for rows {0, 30, 60} and column 40,
    // upper_bound stops at index 2, so the top is row 1.
    auto const after = std::ranges::upper_bound(rows, column);
    m_top.row = static_cast<std::size_t>(std::distance(rows.begin(), after)) - 1;
}

// Changes of the text.

void LogLayout::changed(LogModel::Change change)
{
    // Has to come before the Call, whose begin() would otherwise take this for an unannounced
    // change and empty the cache.
    m_revision = m_model.revision();
    Call const call(*this);
    // In the old numbering, which the cache keys and m_top still use although the model has the
    // new text.
    std::size_t const replacedEnd = change.first + change.removed;
    for (auto entry = m_cache.lower_bound(change.first); entry != m_cache.end() && entry->first < replacedEnd;) {
        m_cachedBytes -= bytesOf(entry->second);
        entry = m_cache.erase(entry);
    }
    auto const shift = static_cast<std::ptrdiff_t>(change.inserted) - static_cast<std::ptrdiff_t>(change.removed);
    if (shift != 0) {
        // The keys after the replaced paragraphs move by the same amount, above every key kept
        // before them, so that they never meet one.
        std::vector<decltype(m_cache)::node_type> moved;
        // The iterator advances before its node leaves the map. All nodes come out before any goes
        // back, so a renumbered key cannot meet one still waiting; the wraps are unchanged, and so
        // is m_cachedBytes.
        for (auto entry = m_cache.lower_bound(replacedEnd); entry != m_cache.end();)
            moved.push_back(m_cache.extract(entry++));
        for (auto& node : moved) {
            node.key() = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(node.key()) + shift);
            m_cache.insert(std::move(node));
        }
    }
    // For a change at 5 with 3 removed and 1 inserted, a top at paragraph 9 moves to 7, one at 6
    // goes to row 0 of 5, and one at 5 stays.
    if (m_top.paragraph >= replacedEnd) {
        m_top.paragraph = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_top.paragraph) + shift);
    } else if (m_top.paragraph >= change.first && m_top.paragraph - change.first >= change.inserted) {
        // The top paragraph was removed: the top moves to the last paragraph the edit inserted.
        m_top = { change.first + (change.inserted > 0 ? change.inserted - 1 : 0), 0 };
    }
    m_top = heldToText(m_top);
}

void LogLayout::appended(LogModel::Change change)
{
    // Of the paragraphs that an append replaced only the first was there before it, the one that
    // the text went on at.
    bool const wentOn = change.removed == 1;
    // When "a" in last paragraph 7 goes on with "b", a break and "c", the change is {7, 1, 2}. If
    // 7 is cached it is only marked, and the change narrows to {8, 0, 1}, so changed() does not
    // erase it.
    if (auto const found = m_cache.find(change.first); wentOn && found != m_cache.end()) {
        found->second.grown = true;
        change = { change.first + 1, 0, change.inserted - 1 };
    }
    changed(change);
}

void LogLayout::reset()
{
    m_revision = m_model.revision();
    forget();
    m_top = {};
}

// Scrolling.

LogLayout::RowPlace LogLayout::top()
{
    Call const call(*this);
    m_top = heldToText(m_top);
    return m_top;
}

void LogLayout::setTop(RowPlace place)
{
    Call const call(*this);
    m_top = heldToText(place);
}

// At least 1, so that callers can subtract 1 from the unsigned count. A height of 100 with rows of
// 30 gives 3.
std::size_t LogLayout::pageRows() const
{
    if (m_metrics.rowHeight <= 0)
        return 1;
    return static_cast<std::size_t>(std::max(1, m_metrics.height / m_metrics.rowHeight));
}

LogLayout::RowPlace LogLayout::lastTop()
{
    // Works back from the last row, so only paragraphs near the end are wrapped. The caller must
    // already have a Call open for rowCount().
    std::size_t const last = m_model.paragraphCount() - 1;
    return topShowing({ last, rowCount(last) - 1 });
}

LogLayout::RowPlace LogLayout::topShowing(RowPlace bottom)
{
    Call const call(*this);
    return moveRows(bottom, -static_cast<long long>(pageRows() - 1)).place;
}

long long LogLayout::scroll(long long rows)
{
    Call const call(*this);
    RowPlace const from = heldToText(m_top);
    Moved moved = moveRows(from, rows);
    if (rows > 0) {
        // The top can already be below lastTop(), for instance after setTop(); a scroll down then
        // leaves it there instead of jumping up.
        RowPlace const lowest = std::max(from, lastTop());
        if (lowest < moved.place) {
            moved.place = lowest;
            // With ten one-row paragraphs and a page of 4, the lowest top is paragraph 6, so
            // scrolling 3 from paragraph 5 stops there and returns 1.
            moved.rows = rowsBetween(from, lowest, static_cast<std::size_t>(rows)).value_or(0);
        }
    }
    m_top = moved.place;
    return moved.rows;
}

bool LogLayout::scrollIntoView(Caret caret)
{
    Call const call(*this);
    RowPlace const top = heldToText(m_top);
    RowPlace const at = placeOf(caret);
    std::size_t const page = pageRows();
    if (at < top) {
        m_top = at;
        return true;
    }
    // The limit spares wrapping everything up to a far caret. With a page of 3, distances 0 to 2
    // are in view and 3 is one row too far.
    if (std::optional<long long> const below = rowsBetween(top, at, page);
        below && *below < static_cast<long long>(page))
        return false;
    m_top = topShowing(at);
    return true;
}

// Rows.

std::vector<LogLayout::Row> LogLayout::rowsInView()
{
    Call const call(*this);
    std::vector<Row> rows;
    if (m_metrics.height <= 0 || m_metrics.rowHeight <= 0)
        return rows;
    // Rounded up, unlike pageRows(): a height of 100 with rows of 30 shows 4 rows.
    auto const shown = static_cast<std::size_t>((m_metrics.height + m_metrics.rowHeight - 1) / m_metrics.rowHeight);
    RowPlace const top = heldToText(m_top);
    for (std::size_t index = top.paragraph; index < m_model.paragraphCount() && rows.size() < shown; ++index) {
        LogModel::Paragraph const paragraph = m_model.paragraphAt(index);
        std::vector<std::uint32_t> const& wrapped = rowsOf(index);
        for (std::size_t row = index == top.paragraph ? top.row : 0; row < wrapped.size() && rows.size() < shown; ++row)
            rows.push_back(rowIn(paragraph, wrapped, row));
    }
    return rows;
}

LogLayout::Row LogLayout::row(RowPlace place)
{
    Call const call(*this);
    place = heldToText(place);
    return rowIn(m_model.paragraphAt(place.paragraph), rowsOf(place.paragraph), place.row);
}

LogLayout::RowPlace LogLayout::placeOf(Caret caret)
{
    Call const call(*this);
    LogModel::Paragraph const paragraph = m_model.locate(caret.offset);
    // An offset inside the break is held to the end of the text: for 2 units of text from offset
    // 10, offset 13 gives column 2.
    std::size_t const column
        = std::min(std::min(caret.offset, m_model.size()) - paragraph.start, paragraph.text.size());
    std::vector<std::uint32_t> const& rows = rowsOf(paragraph.index);
    auto row = static_cast<std::size_t>(std::distance(rows.begin(), std::ranges::upper_bound(rows, column))) - 1;
    // With rows {0, 40}, column 40 belongs to row 1, and the flag puts it back on row 0.
    if (caret.afterWrap && row > 0 && rows[row] == column)
        --row;
    return { paragraph.index, row };
}

LogLayout::Moved LogLayout::moveRows(RowPlace place, long long rows)
{
    Call const call(*this);
    place = heldToText(place);
    long long moved = 0;
    if (rows > 0) {
        for (;;) {
            auto const below = static_cast<long long>(rowCount(place.paragraph) - 1 - place.row);
            if (rows - moved <= below) {
                place.row += static_cast<std::size_t>(rows - moved);
                moved = rows;
                break;
            }
            if (place.paragraph + 1 == m_model.paragraphCount()) {
                place.row += static_cast<std::size_t>(below);
                moved += below;
                break;
            }
            // The extra one is the step onto the next paragraph's first row: from row 2 of 4,
            // moving 5 uses 2 here and leaves 3.
            moved += below + 1;
            place = { place.paragraph + 1, 0 };
        }
    } else if (rows < 0) {
        for (;;) {
            auto const above = static_cast<long long>(place.row);
            // `moved` runs negative here, so moved - rows is what is left: moving -3 from row 1
            // makes `moved` -2, with 1 row left for the paragraph before.
            if (moved - rows <= above) {
                place.row -= static_cast<std::size_t>(moved - rows);
                moved = rows;
                break;
            }
            if (place.paragraph == 0) {
                place.row = 0;
                moved -= above;
                break;
            }
            moved -= above + 1;
            place.paragraph -= 1;
            place.row = rowCount(place.paragraph) - 1;
        }
    }
    return { place, moved };
}

std::optional<long long> LogLayout::rowsBetween(RowPlace from, RowPlace to, std::size_t limit)
{
    Call const call(*this);
    from = heldToText(from);
    to = heldToText(to);
    bool const upward = to < from;
    if (upward)
        std::swap(from, to);
    std::size_t rows = 0;
    if (from.paragraph == to.paragraph) {
        rows = to.row - from.row;
    } else {
        // The rest of the first paragraph, the paragraphs between, then the last one's rows above `to`.
        rows = rowCount(from.paragraph) - from.row;
        for (std::size_t index = from.paragraph + 1; index < to.paragraph; ++index) {
            // Stops the wrapping soon after the count passes the limit, however far apart the
            // places are. A distance of exactly `limit` still gets an answer.
            if (rows > limit)
                return std::nullopt;
            rows += rowCount(index);
        }
        rows += to.row;
    }
    if (rows > limit)
        return std::nullopt;
    return upward ? -static_cast<long long>(rows) : static_cast<long long>(rows);
}

// Positions in a row.

std::vector<int> LogLayout::positions(Row const& row) { return rowPositions(row.text, m_metrics.tabWidth, m_measure); }

int LogLayout::xOf(Caret caret)
{
    Call const call(*this);
    Row const shown = row(placeOf(caret));
    // An offset in the paragraph's break lies past the row's end and is drawn at that end.
    std::size_t const offset = std::clamp(caret.offset, shown.start, shown.end);
    return positions(shown)[offset - shown.start];
}

LogLayout::Caret LogLayout::caretAt(RowPlace place, int x)
{
    Call const call(*this);
    Row const shown = row(place);
    std::size_t const column = columnAt(shown.text, positions(shown), x);
    // The end of a wrapped row from 40 to 80 is offset 80, where the next row also begins; the
    // flag makes placeOf() return the row that was asked for.
    return { shown.start + column, !shown.lastInParagraph && column > 0 && column == shown.text.size() };
}

LogLayout::Caret LogLayout::caretAtPoint(int x, int y)
{
    Call const call(*this);
    // A y of -1 falls in the row above the top, and moveRows() holds points beyond the text to its
    // first or last row.
    long long const rows = floorDivide(y, std::max(1, m_metrics.rowHeight));
    return caretAt(moveRows(heldToText(m_top), rows).place, x);
}

std::optional<LogLayout::Point> LogLayout::pointOf(Caret caret, std::size_t limit)
{
    Call const call(*this);
    std::optional<long long> const rows = rowsBetween(heldToText(m_top), placeOf(caret), limit);
    if (!rows)
        return std::nullopt;
    return Point { *rows, xOf(caret) };
}

} // namespace app
