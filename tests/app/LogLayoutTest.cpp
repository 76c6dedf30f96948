// Where the log's text is on the screen: the rows in view from a paragraph and a row in it, the
// least scroll that shows the caret, points and carets that agree with each other, the top that
// stays on its text through edits and resizes, and a cache of wrapped paragraphs that stays small
// and is asked for only what the screen shows, however long the log.

#include "LayoutMeasure.h"

#include "LogLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace app;
using namespace layouttest;

namespace app {

// What a failure shows.
void PrintTo(LogLayout::RowPlace const& place, std::ostream* out)
{
    *out << "{ paragraph " << place.paragraph << ", row " << place.row << " }";
}

void PrintTo(LogLayout::Caret const& caret, std::ostream* out)
{
    *out << "{ " << caret.offset << (caret.afterWrap ? ", after the wrap }" : " }");
}

void PrintTo(LogLayout::Point const& point, std::ostream* out)
{
    *out << "{ row " << point.row << ", x " << point.x << " }";
}

} // namespace app

namespace {

using RowPlace = LogLayout::RowPlace;
using Caret = LogLayout::Caret;

// The rows of the fixture's text, by their place.
constexpr RowPlace Rows[] { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 3, 1 }, { 3, 2 }, { 4, 0 } };

// Where each row shows, as its start and end.
std::vector<std::pair<std::size_t, std::size_t>> spansOf(std::vector<LogLayout::Row> const& rows)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (LogLayout::Row const& row : rows)
        spans.emplace_back(row.start, row.end);
    return spans;
}

TEST(LogLayout, TheRowsInViewGoDownFromTheTopRow)
{
    using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        char const* name;
        RowPlace top;
        int height;
        Spans rows;
    };
    Case const cases[] {
        { "a page of whole rows", Rows[0], 50, { { 0, 10 }, { 10, 14 }, { 16, 16 }, { 18, 19 }, { 21, 31 } } },
        { "a partly shown row below them", Rows[0], 51,
            { { 0, 10 }, { 10, 14 }, { 16, 16 }, { 18, 19 }, { 21, 31 }, { 31, 41 } } },
        { "from a row inside a paragraph", Rows[5], 50, { { 31, 41 }, { 41, 46 }, { 48, 51 } } },
        { "a top past the text is held to it", { 9, 9 }, 20, { { 48, 51 } } },
        { "no height shows nothing", Rows[0], 0, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LogModel const model = modelOf(Text);
        Measure measure;
        LogLayout layout(model, measure.run(), { 100, c.height, 10, 40 });
        layout.setTop(c.top);
        std::vector<LogLayout::Row> const rows = layout.rowsInView();
        EXPECT_EQ(spansOf(rows), c.rows);
        if (!rows.empty()) {
            EXPECT_EQ(rows.back().text,
                std::u16string_view(Text).substr(c.rows.back().first, c.rows.back().second - c.rows.back().first));
        }
    }
}

TEST(LogLayout, ScrollsTheLeastThatShowsTheCaretsRow)
{
    struct Case {
        char const* name;
        RowPlace top;
        Caret caret;
        RowPlace expected;
    };
    Case const cases[] {
        { "in view: no scroll", Rows[0], { 3 }, Rows[0] },
        { "the last whole row: no scroll", Rows[0], { 25 }, Rows[0] },
        { "below: its row becomes the last in view", Rows[0], { 45 }, Rows[2] },
        { "the end of the text", Rows[0], { 51 }, Rows[3] },
        { "above: its row becomes the first", Rows[5], { 18 }, Rows[3] },
        { "at a wrap, shown at the row's end", Rows[1], { 10, true }, Rows[0] },
        { "at a wrap, shown at the next row's start", Rows[1], { 10, false }, Rows[1] },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid;
        LogLayout& layout = laid.layout;
        layout.setTop(c.top);
        EXPECT_EQ(layout.scrollIntoView(c.caret), c.top != c.expected);
        EXPECT_EQ(layout.top(), c.expected);
    }
}

TEST(LogLayout, PointsAndCaretsAgree)
{
    Laid laid;
    LogLayout& layout = laid.layout;

    struct Placed {
        Caret caret;
        LogLayout::Point point;
    };
    for (Placed const& c : {
             Placed { { 0 }, { 0, 0 } },
             Placed { { 10 }, { 1, 0 } },
             Placed { { 10, true }, { 0, 100 } },
             Placed { { 14 }, { 1, 40 } },
             Placed { { 16 }, { 2, 0 } },
             Placed { { 41, true }, { 5, 100 } },
             Placed { { 51 }, { 7, 30 } },
         }) {
        SCOPED_TRACE(testing::Message() << "offset " << c.caret.offset);
        EXPECT_EQ(layout.pointOf(c.caret, 100), c.point);
        // A click where the caret is drawn puts it there.
        EXPECT_EQ(layout.caretAtPoint(c.point.x, static_cast<int>(c.point.row) * 10 + 5), c.caret);
    }
    EXPECT_EQ(layout.pointOf({ 51 }, 6), std::nullopt) << "further than the limit";

    struct Clicked {
        char const* name;
        int x;
        int y;
        Caret caret;
    };
    for (Clicked const& c : {
             Clicked { "left half of a character: before it", 4, 5, { 0 } },
             Clicked { "right half: after it", 6, 5, { 1 } },
             Clicked { "past a wrapped row's end: at its end", 999, 5, { 10, true } },
             Clicked { "past a paragraph's last row", 999, 15, { 14 } },
             Clicked { "an empty line", 50, 25, { 16 } },
             Clicked { "left of the text", -20, 45, { 21 } },
             Clicked { "below the last row: in it", 20, 500, { 50 } },
             Clicked { "above the first row: in it", 20, -30, { 2 } },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout.caretAtPoint(c.x, c.y), c.caret);
    }
    layout.setTop(Rows[4]);
    EXPECT_EQ(layout.caretAtPoint(0, -5), (Caret { 18 })) << "the row above the view";
    EXPECT_EQ(layout.pointOf({ 0 }, 100), (LogLayout::Point { -4, 0 }));
}

TEST(LogLayout, MovesAndCountsRowsWithinTheText)
{
    Laid laid;
    LogLayout& layout = laid.layout;
    struct Case {
        RowPlace from;
        long long rows;
        RowPlace to;
        long long moved;
    };
    for (Case const& c : {
             Case { Rows[0], 3, Rows[3], 3 },
             Case { Rows[1], 4, Rows[5], 4 },
             Case { Rows[0], 100, Rows[7], 7 },
             Case { Rows[7], -100, Rows[0], -7 },
             Case { Rows[5], -2, Rows[3], -2 },
             Case { Rows[6], 0, Rows[6], 0 },
         }) {
        SCOPED_TRACE(testing::Message() << c.rows << " from row " << c.from.paragraph << "." << c.from.row);
        LogLayout::Moved const moved = layout.moveRows(c.from, c.rows);
        EXPECT_EQ(moved.place, c.to);
        EXPECT_EQ(moved.rows, c.moved);
        EXPECT_EQ(layout.rowsBetween(c.from, c.to, 100), c.moved);
    }
    EXPECT_EQ(layout.rowsBetween(Rows[0], Rows[7], 6), std::nullopt);
    EXPECT_EQ(layout.rowsBetween(Rows[7], Rows[0], 7), -7);
}

TEST(LogLayout, ScrollingStopsAtTheTextsEnds)
{
    Laid laid;
    LogLayout& layout = laid.layout;
    EXPECT_EQ(layout.scroll(2), 2);
    EXPECT_EQ(layout.top(), Rows[2]);
    // The last row at the bottom: row 3 at the top.
    EXPECT_EQ(layout.scroll(100), 1);
    EXPECT_EQ(layout.top(), Rows[3]);
    EXPECT_EQ(layout.scroll(1), 0);
    EXPECT_EQ(layout.scroll(-100), -3);
    EXPECT_EQ(layout.top(), Rows[0]);
    // A top below that (a taller view did not move it) is not moved further down, but up.
    layout.setTop(Rows[6]);
    EXPECT_EQ(layout.scroll(1), 0);
    EXPECT_EQ(layout.top(), Rows[6]);
    EXPECT_EQ(layout.scroll(-1), -1);
    EXPECT_EQ(layout.top(), Rows[5]);
}

TEST(LogLayout, TheTopStaysOnItsTextThroughEdits)
{
    struct Case {
        char const* name;
        std::size_t from;
        std::size_t to;
        std::u16string_view text;
        RowPlace expected;
    };
    // The top is the second row of the paragraph of d's.
    Case const cases[] {
        { "a line inserted above", 0, 0, u"new\r\n", { 4, 1 } },
        { "lines taken out above", 0, 21, u"", { 0, 1 } },
        { "typing in the top paragraph", 21, 21, u"e", { 3, 1 } },
        { "typing below", 50, 50, u"zz", { 3, 1 } },
        { "the top paragraph taken out with the lines around it: the last row", 16, 51, u"", { 1, 0 } },
        { "the top paragraph replaced by two", 18, 46, u"1\r\n2", { 3, 0 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid;
        LogLayout& layout = laid.layout;
        layout.setTop(Rows[5]);
        layout.changed(laid.model.replace(c.from, c.to, c.text));
        EXPECT_EQ(layout.top(), c.expected);
        // What shows is the model's text as it is now.
        for (LogLayout::Row const& row : layout.rowsInView())
            EXPECT_EQ(row.text, laid.model.text(row.start, row.end));
    }
}

TEST(LogLayout, AChangeWrapsOnlyTheParagraphsItReplaced)
{
    LogModel model = modelOf(Text);
    Measure measure;
    LogLayout layout(model, measure.run(), { 100, 80, 10, 40 });
    ASSERT_EQ(layout.rowsInView().size(), 8U);
    // Every paragraph but the empty one, once.
    EXPECT_EQ(measure.calls, 4U);

    // A break typed into the first paragraph: it becomes two, and the others are renumbered.
    measure.calls = 0;
    layout.changed(model.replace(5, 5, u"\r\n"));
    std::vector<LogLayout::Row> const rows = layout.rowsInView();
    EXPECT_EQ(measure.calls, 2U);
    ASSERT_EQ(rows.size(), 8U);
    EXPECT_EQ(rows[1].text, u"bbbb cccc");
    EXPECT_EQ(rows[5].place, (RowPlace { 4, 1 }));
    EXPECT_EQ(rows[5].text, std::u16string(10, u'd'));

    // A line appended at the end wraps the new paragraph alone.
    measure.calls = 0;
    layout.changed(model.append(u"\r\nnewest"));
    layout.scrollIntoView({ model.size() });
    EXPECT_EQ(measure.calls, 1U);
    EXPECT_EQ(layout.rowsInView().back().text, u"newest");

    // Text that goes on with the last line wraps on from its last row: "newest" and what follows.
    measure.units = 0;
    layout.appended(model.append(std::u16string(25, u'e')));
    layout.scrollIntoView({ model.size() });
    EXPECT_EQ(measure.units, 6U + 25U);
    measure.units = 0;
    layout.appended(model.append(u"ff\r\ngg"));
    layout.scrollIntoView({ model.size() });
    EXPECT_EQ(measure.units, 1U + 2U + 2U) << "the last row, what went on with it, and the new line";
    std::vector<LogLayout::Row> const grown = layout.rowsInView();
    Measure freshMeasure;
    LogLayout fresh(model, freshMeasure.run(), { 100, 80, 10, 40 });
    fresh.setTop(layout.top());
    ASSERT_EQ(fresh.rowsInView().size(), grown.size());
    for (std::size_t row = 0; row < grown.size(); ++row)
        EXPECT_EQ(fresh.rowsInView()[row].text, grown[row].text) << "row " << row;

    // The model changed without the layout being told: nothing kept is trusted.
    model.replace(0, 4, u"AAAA");
    layout.setTop({});
    EXPECT_EQ(layout.rowsInView().front().text, u"AAAA ");
}

TEST(LogLayout, AResizeKeepsTheTopParagraphAndItsCharacter)
{
    Laid laid;
    LogLayout& layout = laid.layout;
    // The top row begins at the paragraph's eleventh d.
    layout.setTop(Rows[5]);
    layout.rowsInView();

    // Narrower, 5 a row: that d begins the third row.
    layout.setMetrics({ 50, 50, 10, 40 });
    EXPECT_EQ(layout.top(), (RowPlace { 3, 2 }));
    EXPECT_EQ(layout.rowsInView().front().start, 31U);
    // Wider, 20 a row: it is in the first.
    layout.setMetrics({ 200, 50, 10, 40 });
    EXPECT_EQ(layout.top(), (RowPlace { 3, 0 }));
    // A new height shows more rows and wraps nothing again.
    layout.rowsInView();
    laid.measure.calls = 0;
    layout.setMetrics({ 200, 500, 10, 40 });
    EXPECT_EQ(layout.rowsInView().size(), 3U);
    EXPECT_EQ(laid.measure.calls, 0U);
    EXPECT_EQ(layout.pageRows(), 50U);
    // A new font wraps again.
    Measure another;
    layout.setMeasure(another.run(), { 100, 50, 10, 40 });
    EXPECT_EQ(layout.top(), (RowPlace { 3, 0 }));
    EXPECT_EQ(layout.rowsInView().size(), 4U);
    EXPECT_GT(another.calls, 0U);
}

TEST(LogLayout, TheCacheStaysSmallAndOnlyWhatShowsIsWrappedWhateverTheLogsSize)
{
    LogModel model;
    std::u16string const line = u"\r\n" + std::u16string(15, u'w');
    model.append(u"first");
    for (int count = 1; count < 200'000; ++count)
        model.append(line);
    Measure measure;
    LogLayout layout(model, measure.run(), Metrics);

    // To the end and back, as Ctrl+End and Ctrl+Home do: a page of paragraphs and a few more.
    EXPECT_TRUE(layout.scrollIntoView({ model.size() }));
    EXPECT_EQ(layout.top(), (RowPlace { 199'997, 1 }));
    EXPECT_LE(measure.calls, 10U);
    layout.setTop({});
    EXPECT_EQ(layout.rowsInView().front().text, u"first");
    EXPECT_LE(measure.calls, 20U);

    // Paging through a long stretch keeps the cache within its bounds.
    for (int page = 0; page < 2000; ++page) {
        layout.scroll(static_cast<long long>(layout.pageRows()));
        layout.rowsInView();
        ASSERT_LE(layout.cachedParagraphs(), LogLayout::CacheParagraphs);
        ASSERT_LE(layout.cachedBytes(), LogLayout::CacheBytes);
    }
    EXPECT_EQ(layout.top(), (RowPlace { 5000, 1 }));

    // A paragraph of many rows counts in memory: 64 Ki units, one a row.
    LogModel longOne;
    longOne.append(std::u16string(65536, u'z'));
    LogLayout narrow(longOne, measure.run(), { 5, 50, 10, 40 });
    EXPECT_EQ(narrow.row({ 0, 70'000 }).start, 65535U);
    EXPECT_GT(narrow.cachedBytes(), 65536U * 4);
    EXPECT_LE(narrow.cachedBytes(), LogLayout::CacheBytes);
}

} // namespace
