#pragma once

// The log: a window class of our own ("StateReceiveLog") over app::LogModel, in place of the
// system's multi-line edit control, which re-does work over its whole text for every append, paint
// and resize. The view wraps and draws only the paragraphs it shows (app::LogLayout), and behaves
// as the edit control does for the operator (app::LogEditor): the caret and the selection with the
// keyboard and the mouse, typing, the clipboard, undo, the context menu, the wheel, an input method
// at the caret, and the system caret that magnifiers follow. Tab leaves it for the next control. It
// handles the edit control's text and selection messages that other programs use to read or set a
// log, and serves UI Automation through its own text provider (LogTextProvider.h).
//
// The window owns its view: created with the window (WM_NCCREATE), deleted when it is destroyed.
// Everything runs on the window's thread.
//
// Painting (LogViewPaint.cpp), input (LogViewInput.cpp) and the edit control's messages
// (LogViewMessages.cpp) are in files of their own.

#include "LogEditor.h"
#include "LogLayout.h"
#include "LogModel.h"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ui {

class LogTextProvider;

class LogView {
public:
    static constexpr wchar_t ClassName[] = L"StateReceiveLog";
    // The log's styles: a tab stop, word wrap at its width without scroll bars, Enter typing a line
    // break; the sunken border comes with WS_EX_CLIENTEDGE.
    static constexpr DWORD Style
        = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    // A private message of the log: run the calls that screen readers' threads wait for on its
    // thread (LogTextProvider). It carries nothing, so that another program sending it does nothing.
    static constexpr UINT RunWaitingCallsMessage = WM_USER + 0x100;
    // The timer that scrolls while the mouse drags a selection past the top or the bottom.
    static constexpr UINT_PTR DragTimer = 1;

    // Creates the log, a child of `parent` with the control identifier `id` and the text `text`.
    // Returns nullptr when the system cannot create it.
    static HWND create(HWND parent, int id, std::u16string_view text);
    // The view of a log, or nullptr for a window that is none (or no longer one).
    static LogView* from(HWND window);

    HWND window() const { return m_window; }
    app::LogModel const& model() const { return m_model; }
    app::LogLayout& layout() { return *m_layout; }

    // The feed's calls. True when the log is empty or its text ends with a line break.
    bool endsLine() const;
    // Appends `text` at the very end; the caret goes to the end, any selection is dropped, and the
    // newest line comes into view at the bottom. It costs what the text adds.
    void append(std::u16string_view text);
    // Empties the log at once.
    void clear();

    // What screen readers do: select, and show rows at the top or the bottom.
    void select(std::size_t anchor, std::size_t caret);
    void scrollToTop(app::LogLayout::RowPlace row);
    void scrollToBottom(app::LogLayout::RowPlace row);

    // Where the text is drawn in the client area: its left edge, and the height of a row.
    int textLeft() const { return m_margin; }
    int rowHeight() const { return m_rowHeight; }

    // Holds back what screen readers and the screen are told of changes until the outermost batch
    // ends: every message the view handles is one batch, and a caller that makes several changes
    // in a row (the slices that one pass of the window's drainLines appends) may hold one around
    // them.
    class Batch {
    public:
        explicit Batch(LogView& view);
        ~Batch();
        Batch(Batch const&) = delete;
        Batch& operator=(Batch const&) = delete;

    private:
        LogView& m_view;
    };

private:
    explicit LogView(HWND window);
    ~LogView();
    LogView(LogView const&) = delete;
    LogView& operator=(LogView const&) = delete;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // After each batch: repaints, places the caret and the composition window, raises the text
    // pattern's events.
    void flush();
    // Marks what the changes of the batch left to paint.
    void invalidate(std::optional<app::LogEditor::Appended> const& appended);
    LRESULT answerObject(WPARAM wParam, LPARAM lParam);
    void releaseProvider();

    // LogViewPaint.cpp: the font and what follows from it, the size, and painting.
    void setFont(HFONT font, bool redraw);
    app::LogLayout::Metrics metrics() const;
    void resized();
    void paint();
    void drawRow(HDC dc, app::LogLayout::Row const& row, int y, std::size_t selectionStart, std::size_t selectionEnd);
    void measure(std::u16string_view run, std::span<int> extents) const;

    // LogViewInput.cpp: the caret, keys, characters, the mouse, the menu, the clipboard and the IME.
    void focused(bool focus);
    void placeCaret();
    // The caret's position in the client area, or nothing when its row is not in view.
    std::optional<POINT> caretPoint();
    bool key(WPARAM key);
    void character(wchar_t unit);
    void mouseDown(LPARAM at, WPARAM keys, bool twice);
    void mouseMove(LPARAM at);
    // Extends the selection to the point the mouse was dragged to; past the top or the bottom the
    // view scrolls a row at each tick of a timer.
    void dragTo(POINT point);
    void dragStep();
    void endDrag();
    void wheel(int delta);
    void contextMenu(LPARAM at);
    void copy();
    void cut();
    void paste();
    void placeComposition(bool withFont);

    // LogViewMessages.cpp: the edit control's messages; false for one that is none of them.
    bool editMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    HWND m_window;
    app::LogModel m_model;
    HDC m_measureDc { nullptr };
    std::unique_ptr<app::LogLayout> m_layout;
    std::unique_ptr<app::LogEditor> m_editor;
    int m_depth { 0 };
    LogTextProvider* m_provider { nullptr };

    // The font, which its sender owns, and what follows from it.
    HFONT m_font { nullptr };
    HGDIOBJ m_measureDcFont { nullptr };
    HFONT m_signFont { nullptr };
    int m_rowHeight { 1 };
    int m_ascent { 0 };
    int m_margin { 1 };
    int m_tabWidth { 0 };
    int m_caretWidth { 1 };
    SIZE m_client {};
    // Set by a new size or font: the next changes are painted whole.
    bool m_paintWhole { true };
    HBITMAP m_buffer { nullptr };
    SIZE m_bufferSize {};

    bool m_hasCaret { false };
    // Set where the caret may have moved without a change that the editor tells of.
    bool m_caretMoved { false };
    bool m_composing { false };
    POINT m_compositionPoint { -1, -1 };
    bool m_dragging { false };
    int m_dragDirection { 0 };
    POINT m_dragPoint {};
    // The wheel's turn not yet scrolled, in rows times WHEEL_DELTA.
    long long m_wheel { 0 };
    wchar_t m_highSurrogate { 0 };
};

} // namespace ui
