#pragma once

// The editing commands of the Windows log, as the system's multi-line edit control has them, on the
// model and its layout: the caret's moves by characters, words, rows, pages and to either end, each
// extending the selection with Shift; typing, Backspace, Delete, Enter, paste, cut's deletion,
// undo and select all; clicks, drags and double-clicks; and the lines appended at the very end.
// Every command keeps the caret in view as the edit control does (EM_SCROLLCARET): the least
// scroll that shows its row. The window turns keys, the mouse, the clipboard and messages into
// these calls, and asks what changed after each to redraw and to tell screen readers.
//
// Beside the model's selection the editor keeps what the edit control keeps of the caret: whether
// it shows at the end of a wrapped row rather than at the start of the next (LogLayout::Caret),
// and the x that Up, Down, Page Up and Page Down go back to, which any other move forgets.

#include "LogLayout.h"
#include "LogModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class LogEditor {
public:
    enum class Move {
        CharacterLeft,
        CharacterRight,
        // Ctrl+Left and Ctrl+Right: the start of the word before, or of the next one.
        WordLeft,
        WordRight,
        RowUp,
        RowDown,
        // Home and End: the start and the end of the caret's row.
        RowStart,
        RowEnd,
        PageUp,
        PageDown,
        // Ctrl+Home and Ctrl+End.
        DocumentStart,
        DocumentEnd,
    };

    // When the only commands since the last takeChanges() were appends, the first of them with no
    // selection: every row above `from`, the row that held the text's end before them, shows the
    // same text as before, the view scrolled from `top` to the first row in view now, so only the
    // rows from `from` on are to be drawn again.
    struct Appended {
        LogLayout::RowPlace top;
        LogLayout::RowPlace from;
        bool operator==(Appended const&) const = default;
    };

    // What the commands since the last takeChanges() changed.
    struct Changes {
        bool text { false };
        bool selection { false };
        // The first row in view, or anything else that the view shows.
        bool view { false };
        std::optional<Appended> appended;
    };

    LogEditor(LogModel& model, LogLayout& layout);
    LogEditor(LogEditor const&) = delete;
    LogEditor& operator=(LogEditor const&) = delete;

    LogLayout::Caret caret() const { return { m_model.selection().caret, m_afterWrap }; }
    Changes takeChanges();

    // The keyboard.
    void move(Move move, bool extend);
    // Typed text in place of the selection; typing on where the last typing ended is one undo step
    // with it. Enter types a line break ("\r\n").
    void type(std::u16string_view text);
    // Backspace and Delete: the selection, or else the character before or after the caret.
    void deleteBackward();
    void deleteForward();
    // Ctrl+Delete: the selection, or else the rest of the caret's row.
    void deleteToRowEnd();
    // The selection taken out (WM_CLEAR, and cut once the text is on the clipboard).
    void deleteSelection();
    // Pasted text in place of the selection, an undo step of its own; every CR LF, lone CR and lone
    // LF in it becomes a line break.
    void paste(std::u16string_view text);
    // Undoes the last undoable edit, or redoes what the last undo undid; false when there is none.
    bool undo();
    void selectAll();
    std::u16string selectedText() const;

    // The mouse, at points of the view (LogLayout's coordinates), which may lie outside it while
    // the mouse is held. A click places the caret; with Shift it extends the selection; a drag
    // extends the selection from where the click put its anchor; a double-click selects the word
    // at the point with the blanks after it.
    void click(int x, int y, bool extend);
    void drag(int x, int y);
    void doubleClick(int x, int y);

    // The edit control's messages: EM_SETSEL (no scroll), EM_REPLACESEL (with or without undo, the
    // caret brought into view), WM_SETTEXT (caret at the start, no undo) and EM_SCROLLCARET.
    void select(std::size_t anchor, std::size_t caret);
    void replaceSelection(std::u16string_view text, bool undoable);
    void setText(std::u16string_view text);
    void scrollCaretIntoView();
    // Scrolls the view by rows, leaving the caret where it is; returns the rows scrolled.
    long long scroll(long long rows);

    // Text from LogFeed (one slice) at the very end of the text; the caret goes to the end, any
    // selection is dropped, and the newest row comes into view at the bottom.
    void append(std::u16string_view text);
    // Clear: the whole text at once. Returns what the text held, for the caller to free
    // (LogModel::release).
    std::shared_ptr<void> clear();

private:
    // The selection from `anchor` to the caret, a new undo step from then on, and the caret's row
    // brought into view if asked.
    void place(std::size_t anchor, LogLayout::Caret caret, bool intoView);
    // Replaces [from, to) with `text`, an edit that can be undone unless `undoable` is false, the
    // caret after it and in view.
    void replace(std::size_t from, std::size_t to, std::u16string_view text, bool undoable = true);
    // Deletes the selection, if there is one; whether there was.
    bool deleteSelected();
    // After any edit of the model.
    void edited(LogModel::Change change);
    void forgetGoal();

    LogModel& m_model;
    LogLayout& m_layout;
    bool m_afterWrap { false };
    std::optional<int> m_goalX;
    // What takeChanges() last saw.
    std::uint64_t m_seenRevision { 0 };
    LogModel::Selection m_seenSelection;
    bool m_seenAfterWrap { false };
    LogLayout::RowPlace m_seenTop;
    // The appends since takeChanges(), while nothing else has changed: what they tell, and the
    // text's revision and the first row in view after the last of them.
    struct Appends {
        Appended appended;
        std::uint64_t revision { 0 };
        LogLayout::RowPlace top;
    };
    std::optional<Appends> m_appends;
    bool m_onlyAppends { true };
};

} // namespace app
