// The log's editing commands as the system's edit control has them: the keys that move the caret
// with and without Shift, typing, deleting and undo in steps, paste, the mouse, the lines the feed
// appends, and Ctrl+End and Ctrl+Home at a million lines, which wrap only what they show.

#include "LayoutMeasure.h"

#include "LogEditor.h"
#include "LogLayout.h"
#include "LogModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace app;
using namespace layouttest;

namespace app {

// What a failure shows, with the model's tests.
void PrintTo(LogModel::Selection const& selection, std::ostream* out);

} // namespace app

namespace {

using Move = LogEditor::Move;
using Selection = LogModel::Selection;

// The fixture's log in a view of 5 rows, the caret at the start.
struct Editing : Laid {
    LogEditor editor { model, layout };
};

TEST(LogEditor, KeysMoveTheCaretAsTheEditControlDoes)
{
    struct Case {
        char const* name;
        Selection before;
        bool afterWrap;
        Move move;
        bool extend;
        Selection after;
        bool afterWrapAfter;
    };
    Case const cases[] {
        { "Right", { 0, 0 }, false, Move::CharacterRight, false, { 1, 1 }, false },
        { "Right over a line break, one character", { 14, 14 }, false, Move::CharacterRight, false, { 16, 16 }, false },
        { "Left back over it", { 16, 16 }, false, Move::CharacterLeft, false, { 14, 14 }, false },
        { "Right with a selection goes on from the caret", { 2, 5 }, false, Move::CharacterRight, false, { 6, 6 },
            false },
        { "Left with a selection too", { 5, 2 }, false, Move::CharacterLeft, false, { 1, 1 }, false },
        { "Shift+Right extends from the anchor", { 2, 5 }, false, Move::CharacterRight, true, { 2, 6 }, false },
        { "Shift+Left past the anchor", { 5, 5 }, false, Move::CharacterLeft, true, { 5, 4 }, false },
        { "Ctrl+Right: the next word", { 0, 0 }, false, Move::WordRight, false, { 5, 5 }, false },
        { "Ctrl+Right stops at a line's end", { 10, 10 }, false, Move::WordRight, false, { 14, 14 }, false },
        { "Ctrl+Right over the line break", { 14, 14 }, false, Move::WordRight, false, { 16, 16 }, false },
        { "Ctrl+Left: the word's start", { 12, 12 }, false, Move::WordLeft, false, { 10, 10 }, false },
        { "Ctrl+Left: the word before", { 10, 10 }, false, Move::WordLeft, false, { 5, 5 }, false },
        { "Shift+Ctrl+Right", { 0, 0 }, false, Move::WordRight, true, { 0, 5 }, false },
        { "Home: the start of the row", { 13, 13 }, false, Move::RowStart, false, { 10, 10 }, false },
        { "End of a wrapped row: shown at its end", { 2, 2 }, false, Move::RowEnd, false, { 10, 10 }, true },
        { "End of a line's last row", { 11, 11 }, false, Move::RowEnd, false, { 14, 14 }, false },
        { "Home from a wrapped row's end stays in that row", { 10, 10 }, true, Move::RowStart, false, { 0, 0 }, false },
        { "Shift+End", { 2, 2 }, false, Move::RowEnd, true, { 2, 10 }, true },
        { "Down keeps the x", { 3, 3 }, false, Move::RowDown, false, { 13, 13 }, false },
        { "Down to a shorter row: its end", { 8, 8 }, false, Move::RowDown, false, { 14, 14 }, false },
        { "Down from a wrapped row's end", { 10, 10 }, true, Move::RowDown, false, { 14, 14 }, false },
        { "Down from the last row stays", { 49, 49 }, false, Move::RowDown, false, { 49, 49 }, false },
        { "Up from the first row stays", { 3, 3 }, false, Move::RowUp, false, { 3, 3 }, false },
        { "Up onto a wrapped row's end", { 41, 41 }, true, Move::RowUp, false, { 31, 31 }, true },
        { "Shift+Down", { 3, 3 }, false, Move::RowDown, true, { 3, 13 }, false },
        { "Page Down: a page of rows on", { 3, 3 }, false, Move::PageDown, false, { 34, 34 }, false },
        { "Page Up from the end", { 51, 51 }, false, Move::PageUp, false, { 16, 16 }, false },
        { "Page Up on the first row stays", { 3, 3 }, false, Move::PageUp, false, { 3, 3 }, false },
        { "Ctrl+End", { 3, 3 }, false, Move::DocumentEnd, false, { 51, 51 }, false },
        { "Ctrl+Home", { 40, 40 }, false, Move::DocumentStart, false, { 0, 0 }, false },
        { "Shift+Ctrl+Home", { 40, 40 }, false, Move::DocumentStart, true, { 40, 0 }, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editing editing;
        editing.editor.select(c.before.anchor, c.before.caret);
        if (c.afterWrap) {
            // A click past the end of the row that the caret ends.
            LogLayout::RowPlace const row = editing.layout.placeOf({ c.before.caret, true });
            long long const above = editing.layout.rowsBetween({}, row, 10).value_or(0);
            editing.editor.click(999, static_cast<int>(above) * 10 + 5, false);
        }
        ASSERT_EQ(editing.editor.caret(), (LogLayout::Caret { c.before.caret, c.afterWrap }));
        editing.editor.move(c.move, c.extend);
        EXPECT_EQ(editing.model.selection(), c.after);
        EXPECT_EQ(editing.editor.caret().afterWrap, c.afterWrapAfter);
        // The caret is in view after every move.
        std::optional<LogLayout::Point> const shown = editing.layout.pointOf(editing.editor.caret(), 10);
        ASSERT_TRUE(shown.has_value());
        EXPECT_GE(shown->row, 0);
        EXPECT_LT(shown->row, 5);
    }
}

TEST(LogEditor, UpAndDownGoBackToTheirX)
{
    Editing editing;
    editing.editor.select(8, 8);
    // Down over a shorter row, an empty one and one of a single character, then a long one again.
    std::size_t const expected[] { 14, 16, 19, 29 };
    for (std::size_t offset : expected) {
        editing.editor.move(Move::RowDown, false);
        EXPECT_EQ(editing.model.selection().caret, offset);
    }
    editing.editor.move(Move::RowUp, false);
    EXPECT_EQ(editing.model.selection().caret, 19U);
    // Any other move forgets the x.
    editing.editor.move(Move::CharacterLeft, false);
    editing.editor.move(Move::RowDown, false);
    EXPECT_EQ(editing.model.selection().caret, 21U);
}

TEST(LogEditor, PageKeysMoveTheViewWithTheCaret)
{
    Editing editing;
    editing.editor.select(3, 3);
    editing.editor.move(Move::PageDown, false);
    // The view goes down as far as its last row at the bottom, three rows; the caret a page.
    EXPECT_EQ(editing.layout.top(), (LogLayout::RowPlace { 2, 0 }));
    EXPECT_EQ(editing.model.selection().caret, 34U);
    editing.editor.move(Move::PageUp, false);
    EXPECT_EQ(editing.layout.top(), (LogLayout::RowPlace { 0, 0 }));
    EXPECT_EQ(editing.model.selection().caret, 3U);
}

TEST(LogEditor, TypingAndDeletingAreUndoneInStepsAsTheEditControlDoes)
{
    {
        SCOPED_TRACE("typing on is one step; undo again redoes it and selects it");
        Editing editing;
        editing.editor.type(u"1");
        editing.editor.type(u"2");
        EXPECT_EQ(editing.model.text(), u"12" + Text);
        ASSERT_TRUE(editing.editor.undo());
        EXPECT_EQ(editing.model.text(), Text);
        EXPECT_EQ(editing.model.selection(), (Selection { 0, 0 }));
        ASSERT_TRUE(editing.editor.undo());
        EXPECT_EQ(editing.model.text(), u"12" + Text);
        EXPECT_EQ(editing.model.selection(), (Selection { 0, 2 }));
    }
    {
        SCOPED_TRACE("typing after the caret moved is a step of its own");
        Editing editing;
        editing.editor.type(u"1");
        editing.editor.move(Move::CharacterRight, false);
        editing.editor.type(u"2");
        ASSERT_TRUE(editing.editor.undo());
        EXPECT_EQ(editing.model.text(), u"1" + Text);
    }
    {
        SCOPED_TRACE("Backspaces on are one step, and undo puts back and selects what they took");
        Editing editing;
        editing.editor.select(4, 4);
        editing.editor.deleteBackward();
        editing.editor.deleteBackward();
        EXPECT_EQ(editing.model.text().substr(0, 5), u"aa bb");
        ASSERT_TRUE(editing.editor.undo());
        EXPECT_EQ(editing.model.text(), Text);
        EXPECT_EQ(editing.model.selection(), (Selection { 2, 4 }));
    }
    struct Case {
        char const* name;
        Selection selection;
        void (LogEditor::*command)();
        std::u16string expected;
        std::size_t caret;
    };
    std::u16string const joined = std::u16string(Text).erase(14, 2);
    for (Case const& c : {
             Case { "Backspace takes a line break whole", { 16, 16 }, &LogEditor::deleteBackward, joined, 14 },
             Case { "Delete too", { 14, 14 }, &LogEditor::deleteForward, joined, 14 },
             Case { "Backspace at the start does nothing", { 0, 0 }, &LogEditor::deleteBackward, Text, 0 },
             Case { "Delete at the end does nothing", { 51, 51 }, &LogEditor::deleteForward, Text, 51 },
             Case { "Delete takes the selection", { 5, 2 }, &LogEditor::deleteForward, std::u16string(Text).erase(2, 3),
                 2 },
             Case { "Ctrl+Delete takes the rest of the row", { 2, 2 }, &LogEditor::deleteToRowEnd,
                 std::u16string(Text).erase(2, 8), 2 },
             Case { "WM_CLEAR without a selection does nothing", { 2, 2 }, &LogEditor::deleteSelection, Text, 2 },
         }) {
        SCOPED_TRACE(c.name);
        Editing editing;
        editing.editor.select(c.selection.anchor, c.selection.caret);
        (editing.editor.*c.command)();
        EXPECT_EQ(editing.model.text(), c.expected);
        EXPECT_EQ(editing.model.selection(), (Selection { c.caret, c.caret }));
    }
    {
        SCOPED_TRACE("Enter types a line break");
        Editing editing;
        editing.editor.select(2, 2);
        editing.editor.type(u"\r\n");
        EXPECT_EQ(editing.model.paragraph(0), u"aa");
        EXPECT_EQ(editing.model.selection(), (Selection { 4, 4 }));
    }
}

TEST(LogEditor, PastedTextIsAStepOfItsOwnAndEveryLineEndInItABreak)
{
    Editing editing;
    editing.editor.type(u"x");
    editing.editor.paste(u"1\r2\n3\r\n4");
    EXPECT_EQ(editing.model.text(), u"x1\r\n2\r\n3\r\n4" + Text);
    EXPECT_EQ(editing.model.selection(), (Selection { 11, 11 }));
    ASSERT_TRUE(editing.editor.undo());
    EXPECT_EQ(editing.model.text(), u"x" + Text);
    // Typing after a paste is a step of its own too.
    editing.editor.paste(u"p");
    editing.editor.type(u"t");
    ASSERT_TRUE(editing.editor.undo());
    EXPECT_EQ(editing.model.text(), u"xp" + Text);
    EXPECT_EQ(editing.editor.selectedText(), u"");
    editing.editor.selectAll();
    EXPECT_EQ(editing.editor.selectedText(), editing.model.text());
}

TEST(LogEditor, TheMouseSelectsAsTheEditControlDoes)
{
    enum class Action { Click, ShiftClick, Drag, DoubleClick };
    struct Case {
        char const* name;
        Action action;
        int x;
        int y;
        Selection selection;
        bool afterWrap;
    };
    Case const cases[] {
        { "a click places the caret", Action::Click, 22, 5, { 2, 2 }, false },
        { "past a wrapped row's end: at its end", Action::Click, 999, 5, { 10, 10 }, true },
        { "Shift+click extends from the anchor", Action::ShiftClick, 999, 15, { 2, 14 }, false },
        { "a drag extends from the click", Action::Drag, 42, 45, { 2, 25 }, false },
        { "a drag above the view", Action::Drag, 0, -20, { 2, 0 }, false },
        { "a double-click takes the word and its blank", Action::DoubleClick, 62, 5, { 5, 10 }, false },
        { "on a blank, the word before it", Action::DoubleClick, 42, 5, { 0, 5 }, false },
        { "past a wrapped row's end, its last word", Action::DoubleClick, 999, 5, { 5, 10 }, false },
        { "past a line's end, its last word", Action::DoubleClick, 999, 15, { 10, 14 }, false },
        { "on an empty line, nothing", Action::DoubleClick, 50, 25, { 16, 16 }, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editing editing;
        editing.editor.click(22, 5, false);
        switch (c.action) {
        case Action::Click: editing.editor.click(c.x, c.y, false); break;
        case Action::ShiftClick: editing.editor.click(c.x, c.y, true); break;
        case Action::Drag: editing.editor.drag(c.x, c.y); break;
        case Action::DoubleClick: editing.editor.doubleClick(c.x, c.y); break;
        }
        EXPECT_EQ(editing.model.selection(), c.selection);
        EXPECT_EQ(editing.editor.caret().afterWrap, c.afterWrap);
    }
}

TEST(LogEditor, AnAppendedLineGoesAtTheEndWithTheCaretAndComesIntoView)
{
    Editing editing;
    editing.editor.select(2, 5);
    editing.editor.type(u"typed");
    editing.editor.append(u"\r\nnewest");
    std::size_t const end = editing.model.size();
    EXPECT_TRUE(editing.model.text().ends_with(u"end\r\nnewest"));
    EXPECT_EQ(editing.model.selection(), (Selection { end, end }));
    EXPECT_FALSE(editing.model.canUndo()) << "what the operator typed before can no longer be undone";
    // The newest row is the last in view.
    std::vector<LogLayout::Row> const rows = editing.layout.rowsInView();
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows.back().text, u"newest");

    editing.editor.clear();
    EXPECT_EQ(editing.model.size(), 0U);
    EXPECT_EQ(editing.layout.top(), (LogLayout::RowPlace {}));
    editing.editor.append(u"first");
    EXPECT_EQ(editing.model.text(), u"first");
}

TEST(LogEditor, TellsWhatEachCommandChanged)
{
    Editing editing;
    editing.editor.takeChanges();
    struct Case {
        char const* name;
        void (*command)(LogEditor&);
        LogEditor::Changes changes;
    };
    for (Case const& c : {
             Case { "nothing", [](LogEditor&) {}, { false, false, false, {} } },
             Case {
                 "a caret move", [](LogEditor& e) { e.move(Move::CharacterRight, false); }, { false, true, true, {} } },
             Case { "a scroll", [](LogEditor& e) { e.scroll(1); }, { false, false, true, {} } },
             Case { "typing", [](LogEditor& e) { e.type(u"t"); }, { true, true, true, {} } },
             Case { "a move to where the caret is", [](LogEditor& e) { e.select(2, 2); }, { false, false, false, {} } },
         }) {
        SCOPED_TRACE(c.name);
        c.command(editing.editor);
        LogEditor::Changes const changes = editing.editor.takeChanges();
        EXPECT_EQ(changes.text, c.changes.text);
        EXPECT_EQ(changes.selection, c.changes.selection);
        EXPECT_EQ(changes.view, c.changes.view);
    }
}

TEST(LogEditor, AppendsAloneTellWhichRowsAreLeftToDraw)
{
    // The fixture's text ends in row 7, paragraph 4; the view shows rows 0 to 4.
    using Appended = LogEditor::Appended;
    Appended const fromTheEnd { {}, { 4, 0 } };
    struct Case {
        char const* name;
        void (*shown)(LogEditor&);
        void (*commands)(LogEditor&);
        std::optional<Appended> appended;
    };
    for (Case const& c : {
             Case { "lines appended", [](LogEditor&) {},
                 [](LogEditor& e) {
                     e.append(u"\r\nnew");
                     e.append(u"\r\nnewer");
                 },
                 fromTheEnd },
             Case { "a piece that goes on with the last line", [](LogEditor&) {},
                 [](LogEditor& e) { e.append(u"more"); }, fromTheEnd },
             Case { "a selection shown before, which the append takes away", [](LogEditor& e) { e.select(0, 3); },
                 [](LogEditor& e) { e.append(u"\r\nnew"); }, std::nullopt },
             Case { "the caret moved before", [](LogEditor&) {},
                 [](LogEditor& e) {
                     e.move(Move::CharacterRight, false);
                     e.append(u"\r\nnew");
                 },
                 std::nullopt },
             Case { "typing between appends", [](LogEditor&) {},
                 [](LogEditor& e) {
                     e.append(u"\r\nnew");
                     e.type(u"t");
                     e.append(u"\r\nnewer");
                 },
                 std::nullopt },
             Case { "a scroll between appends", [](LogEditor&) {},
                 [](LogEditor& e) {
                     e.append(u"\r\nnew");
                     e.scroll(-1);
                     e.append(u"\r\nnewer");
                 },
                 std::nullopt },
         }) {
        SCOPED_TRACE(c.name);
        Editing editing;
        c.shown(editing.editor);
        editing.editor.takeChanges();
        c.commands(editing.editor);
        LogEditor::Changes const changes = editing.editor.takeChanges();
        EXPECT_TRUE(changes.view);
        EXPECT_EQ(changes.appended, c.appended);
        // What was looked at is the start of the next appends.
        LogLayout::RowPlace const top = editing.layout.top();
        LogLayout::RowPlace const end = editing.layout.placeOf({ editing.model.size(), false });
        editing.editor.append(u"\r\nlast");
        EXPECT_EQ(editing.editor.takeChanges().appended, (Appended { top, end }));
    }
}

TEST(LogEditor, CtrlEndAndCtrlHomeAtAMillionLinesWrapOnlyWhatTheyShow)
{
    LogModel model;
    model.append(u"first");
    for (int line = 1; line < 1'000'000; ++line)
        model.append(u"\r\nline");
    model.setSelection(0, 0);
    Measure measure;
    LogLayout layout(model, measure.run(), Metrics);
    LogEditor editor(model, layout);

    editor.move(Move::DocumentEnd, false);
    EXPECT_EQ(model.selection().caret, model.size());
    EXPECT_EQ(layout.top(), (LogLayout::RowPlace { 999'995, 0 }));
    editor.move(Move::PageUp, false);
    editor.move(Move::DocumentStart, false);
    EXPECT_EQ(layout.top(), (LogLayout::RowPlace {}));
    EXPECT_EQ(layout.rowsInView().front().text, u"first");
    EXPECT_LE(measure.calls, 40U) << "paragraphs were wrapped that the screen never showed";
}

} // namespace
