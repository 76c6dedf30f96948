#include "LogEditor.h"

#include "LogUnits.h"

#include <algorithm>
#include <utility>

namespace app {

LogEditor::LogEditor(LogModel& model, LogLayout& layout)
    : m_model(model)
    , m_layout(layout)
    , m_seenRevision(model.revision())
    , m_seenSelection(model.selection())
    , m_seenTop(layout.top())
{
}

LogEditor::Changes LogEditor::takeChanges()
{
    Changes changes;
    changes.text = m_model.revision() != m_seenRevision;
    changes.selection = m_model.selection() != m_seenSelection || m_afterWrap != m_seenAfterWrap;
    LogLayout::RowPlace const top = m_layout.top();
    changes.view = changes.text || changes.selection || top != m_seenTop;
    if (m_onlyAppends && m_appends && m_appends->revision == m_model.revision() && m_appends->top == top
        && m_model.selection().empty())
        changes.appended = m_appends->appended;
    m_appends.reset();
    m_onlyAppends = true;
    m_seenRevision = m_model.revision();
    m_seenSelection = m_model.selection();
    m_seenAfterWrap = m_afterWrap;
    m_seenTop = top;
    return changes;
}

void LogEditor::place(std::size_t anchor, LogLayout::Caret caret, bool intoView)
{
    m_model.setSelection(anchor, caret.offset);
    // The model keeps the caret at a character boundary; a caret moved off the row's end shows at
    // its start.
    m_afterWrap = caret.afterWrap && m_model.selection().caret == caret.offset;
    m_model.endUndoStep();
    if (intoView)
        m_layout.scrollIntoView(this->caret());
}

void LogEditor::edited(LogModel::Change change)
{
    m_layout.changed(change);
    forgetGoal();
}

void LogEditor::forgetGoal()
{
    m_afterWrap = false;
    m_goalX.reset();
}

void LogEditor::replace(std::size_t from, std::size_t to, std::u16string_view text, bool undoable)
{
    edited(m_model.replace(from, to, text, undoable));
    m_layout.scrollIntoView(caret());
}

bool LogEditor::deleteSelected()
{
    LogModel::Selection const selection = m_model.selection();
    if (selection.empty())
        return false;
    replace(selection.start(), selection.end(), {});
    return true;
}

// The keyboard.

void LogEditor::move(Move move, bool extend)
{
    LogModel::Selection const selection = m_model.selection();
    LogLayout::Caret const from = caret();
    LogLayout::Caret to = from;
    // Only the moves by rows keep the x to go back to.
    std::optional<int> const goalX = std::exchange(m_goalX, std::nullopt);
    switch (move) {
    case Move::CharacterLeft: to = { previousCharacter(m_model, from.offset), false }; break;
    case Move::CharacterRight: to = { nextCharacter(m_model, from.offset), false }; break;
    case Move::WordLeft: to = { previousUnitStart(m_model, from.offset, TextUnit::Word), false }; break;
    case Move::WordRight: to = { nextUnitStart(m_model, from.offset, TextUnit::Word), false }; break;
    case Move::RowStart: to = { m_layout.row(m_layout.placeOf(from)).start, false }; break;
    case Move::RowEnd: {
        LogLayout::Row const row = m_layout.row(m_layout.placeOf(from));
        to = { row.end, !row.lastInParagraph };
        break;
    }
    case Move::DocumentStart: to = {}; break;
    case Move::DocumentEnd: to = { m_model.size(), false }; break;
    case Move::RowUp:
    case Move::RowDown:
    case Move::PageUp:
    case Move::PageDown: {
        // The x to go back to is the caret's when the last move was none of these.
        int const x = goalX ? *goalX : m_layout.xOf(from);
        bool const page = move == Move::PageUp || move == Move::PageDown;
        auto const rows = page ? static_cast<long long>(m_layout.pageRows()) : 1;
        bool const down = move == Move::RowDown || move == Move::PageDown;
        LogLayout::Moved const moved = m_layout.moveRows(m_layout.placeOf(from), down ? rows : -rows);
        // A page moves the view with the caret, so that the caret keeps its place on the screen.
        if (page)
            m_layout.scroll(moved.rows);
        if (moved.rows != 0)
            to = m_layout.caretAt(moved.place, x);
        m_goalX = x;
        break;
    }
    }
    place(extend ? selection.anchor : to.offset, to, true);
}

void LogEditor::type(std::u16string_view text)
{
    LogModel::Selection const selection = m_model.selection();
    replace(selection.start(), selection.end(), text);
}

void LogEditor::deleteBackward()
{
    std::size_t const caret = m_model.selection().caret;
    if (!deleteSelected() && caret > 0)
        replace(previousCharacter(m_model, caret), caret, {});
}

void LogEditor::deleteForward()
{
    std::size_t const caret = m_model.selection().caret;
    if (!deleteSelected() && caret < m_model.size())
        replace(caret, nextCharacter(m_model, caret), {});
}

void LogEditor::deleteToRowEnd()
{
    if (deleteSelected())
        return;
    std::size_t const caret = m_model.selection().caret;
    std::size_t const end = m_layout.row(m_layout.placeOf(this->caret())).end;
    if (end > caret)
        replace(caret, end, {});
}

void LogEditor::deleteSelection() { deleteSelected(); }

void LogEditor::paste(std::u16string_view text)
{
    m_model.endUndoStep();
    type(text);
    m_model.endUndoStep();
}

bool LogEditor::undo()
{
    if (!m_model.canUndo())
        return false;
    edited(m_model.undo());
    m_layout.scrollIntoView(caret());
    return true;
}

void LogEditor::selectAll() { place(0, { m_model.size(), false }, false); }

std::u16string LogEditor::selectedText() const
{
    LogModel::Selection const selection = m_model.selection();
    return m_model.text(selection.start(), selection.end());
}

// The mouse.

void LogEditor::click(int x, int y, bool extend)
{
    m_goalX.reset();
    LogLayout::Caret const at = m_layout.caretAtPoint(x, y);
    place(extend ? m_model.selection().anchor : at.offset, at, true);
}

void LogEditor::drag(int x, int y) { click(x, y, true); }

void LogEditor::doubleClick(int x, int y)
{
    m_goalX.reset();
    LogLayout::Caret const at = m_layout.caretAtPoint(x, y);
    LogModel::Paragraph const paragraph = m_model.locate(at.offset);
    std::size_t offset = at.offset;
    // Past the end of a row the click takes the row's last word, not the line break after it.
    if (at.afterWrap || offset == paragraph.end()) {
        if (paragraph.text.empty()) {
            place(offset, { offset, false }, true);
            return;
        }
        offset = previousCharacter(m_model, offset);
    }
    TextSpan const word = enclosingUnit(m_model, offset, TextUnit::Word);
    place(word.start, { word.end, false }, true);
}

// Messages.

void LogEditor::select(std::size_t anchor, std::size_t caret)
{
    m_goalX.reset();
    place(anchor, { caret, false }, false);
}

void LogEditor::replaceSelection(std::u16string_view text, bool undoable)
{
    if (undoable) {
        paste(text);
        return;
    }
    LogModel::Selection const selection = m_model.selection();
    replace(selection.start(), selection.end(), text, false);
}

void LogEditor::setText(std::u16string_view text)
{
    m_model.clear();
    m_model.append(text);
    m_model.setSelection(0, 0);
    m_layout.reset();
    forgetGoal();
}

void LogEditor::scrollCaretIntoView() { m_layout.scrollIntoView(caret()); }

long long LogEditor::scroll(long long rows) { return m_layout.scroll(rows); }

// The feed.

void LogEditor::append(std::u16string_view text)
{
    // Whether nothing but appends changed anything since the last takeChanges(), and no selection
    // shows.
    LogLayout::RowPlace const top = m_layout.top();
    bool unchanged = false;
    if (m_appends) {
        unchanged = m_model.revision() == m_appends->revision && top == m_appends->top;
    } else {
        unchanged = m_model.revision() == m_seenRevision && top == m_seenTop && m_model.selection() == m_seenSelection
            && m_afterWrap == m_seenAfterWrap;
    }
    m_onlyAppends = m_onlyAppends && unchanged && m_model.selection().empty();
    if (m_onlyAppends && !m_appends)
        m_appends = Appends { { top, m_layout.placeOf({ m_model.size(), false }) }, 0, {} };

    m_layout.appended(m_model.append(text));
    forgetGoal();
    m_layout.scrollIntoView(caret());
    if (m_onlyAppends) {
        m_appends->revision = m_model.revision();
        m_appends->top = m_layout.top();
    }
}

std::shared_ptr<void> LogEditor::clear()
{
    std::shared_ptr<void> released = m_model.release();
    m_layout.reset();
    forgetGoal();
    return released;
}

} // namespace app
