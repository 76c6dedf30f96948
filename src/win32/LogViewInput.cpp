// The log view's input, as the system's edit control takes it: the system caret, which magnifiers
// follow, with the focus; the keys, with Shift and Ctrl; typed characters; the mouse, its wheel and
// drags past the view; the edit control's context menu; the clipboard; and an input method's
// composition window at the caret, in the log's font.

#include "LogView.h"

#include "Controls.h"
#include "LogViewSystem.h"
#include "WinStrings.h"

#include <Utf16.h>

#include <windowsx.h>

#include <algorithm>
#include <string>

namespace ui {

namespace {

// The edit control's menu as Chinese Windows has it. Each command is the message that does it.
constexpr std::u16string_view UndoItem = u"撤消(&U)";
constexpr std::u16string_view CutItem = u"剪切(&T)";
constexpr std::u16string_view CopyItem = u"复制(&C)";
constexpr std::u16string_view PasteItem = u"粘贴(&P)";
constexpr std::u16string_view DeleteItem = u"删除(&D)";
constexpr std::u16string_view SelectAllItem = u"全选(&A)";

// While the mouse drags past the view, a row every tick.
constexpr UINT DragTicks = 100;

} // namespace

// The caret.

void LogView::focused(bool focus)
{
    if (focus) {
        UINT width = 1;
        if (!SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &width, 0))
            width = 1;
        m_caretWidth = std::max(1, static_cast<int>(width));
        m_hasCaret = CreateCaret(m_window, nullptr, m_caretWidth, m_rowHeight) != 0;
        placeCaret();
        if (m_hasCaret)
            ShowCaret(m_window);
    } else if (m_hasCaret) {
        DestroyCaret();
        m_hasCaret = false;
    }
    // The selection shows only with the focus.
    if (!m_model.selection().empty())
        InvalidateRect(m_window, nullptr, FALSE);
}

std::optional<POINT> LogView::caretPoint()
{
    std::optional<app::LogLayout::Point> const point = m_layout->pointOf(m_editor->caret(), m_layout->pageRows() + 1);
    if (!point || point->row < 0 || point->row * m_rowHeight >= m_client.cy)
        return std::nullopt;
    // A caret after blanks that hang past the width stays at the right edge.
    int const x = std::min(m_margin + point->x, std::max(0, static_cast<int>(m_client.cx) - m_caretWidth));
    return POINT { x, static_cast<LONG>(point->row * m_rowHeight) };
}

void LogView::placeCaret()
{
    if (!m_hasCaret)
        return;
    // Out of view, the caret goes above the client area, where it does not show.
    POINT const at = caretPoint().value_or(POINT { 0, -2 * m_rowHeight });
    SetCaretPos(at.x, at.y);
}

// Keys and characters.

bool LogView::key(WPARAM key)
{
    using Move = app::LogEditor::Move;
    bool const shift = held(VK_SHIFT);
    bool const control = held(VK_CONTROL);
    auto const move = [&](Move to) {
        m_editor->move(to, shift);
        return true;
    };
    switch (key) {
    case VK_TAB:
        if (!isTabKey(key))
            return false;
        focusNext(m_window);
        return true;
    case VK_LEFT: return move(control ? Move::WordLeft : Move::CharacterLeft);
    case VK_RIGHT: return move(control ? Move::WordRight : Move::CharacterRight);
    case VK_UP: return move(Move::RowUp);
    case VK_DOWN: return move(Move::RowDown);
    case VK_HOME: return move(control ? Move::DocumentStart : Move::RowStart);
    case VK_END: return move(control ? Move::DocumentEnd : Move::RowEnd);
    case VK_PRIOR: return move(Move::PageUp);
    case VK_NEXT: return move(Move::PageDown);
    case VK_DELETE:
        // Shift+Delete cuts, or without a selection deletes the character before the caret;
        // Ctrl+Delete deletes the rest of the row.
        if (shift && control)
            return true;
        if (shift && !m_model.selection().empty())
            cut();
        else if (shift)
            m_editor->deleteBackward();
        else if (control)
            m_editor->deleteToRowEnd();
        else
            m_editor->deleteForward();
        return true;
    case VK_INSERT:
        if (control && !shift)
            copy();
        else if (shift && !control)
            paste();
        return true;
    default: break;
    }
    if (isSelectAllKey(key)) {
        m_editor->selectAll();
        return true;
    }
    if (!control || held(VK_MENU))
        return false;
    switch (key) {
    case 'C': copy(); return true;
    case 'X': cut(); return true;
    case 'V': paste(); return true;
    case 'Z': m_editor->undo(); return true;
    default: return false;
    }
}

void LogView::character(wchar_t unit)
{
    // The two UTF-16 code units of a surrogate pair come as two WM_CHARs, and go in together.
    if (receiver::utf16::isHighSurrogate(unit)) {
        m_highSurrogate = unit;
        return;
    }
    std::u16string typed;
    if (receiver::utf16::isLowSurrogate(unit) && m_highSurrogate)
        typed += static_cast<char16_t>(m_highSurrogate);
    m_highSurrogate = 0;
    if (unit == L'\r' || unit == L'\n') {
        // Enter, and Ctrl+Enter.
        typed = u"\r\n";
    } else if (unit == L'\b') {
        m_editor->deleteBackward();
        return;
    } else if (unit < L' ' || unit == 0x7F) {
        // The characters of Tab, Escape, Ctrl with a letter and Ctrl+Backspace type nothing.
        return;
    } else {
        typed += static_cast<char16_t>(unit);
    }
    m_editor->type(typed);
}

// The mouse.

void LogView::mouseDown(LPARAM at, WPARAM keys, bool twice)
{
    if (GetFocus() != m_window)
        SetFocus(m_window);
    POINT const point { GET_X_LPARAM(at), GET_Y_LPARAM(at) };
    if (twice)
        m_editor->doubleClick(point.x - m_margin, point.y);
    else
        m_editor->click(point.x - m_margin, point.y, (keys & MK_SHIFT) != 0);
    SetCapture(m_window);
    m_dragging = true;
    m_dragPoint = point;
}

void LogView::mouseMove(LPARAM at)
{
    if (!m_dragging)
        return;
    dragTo({ GET_X_LPARAM(at), GET_Y_LPARAM(at) });
}

void LogView::dragTo(POINT point)
{
    m_dragPoint = point;
    int y = point.y;
    int direction = 0;
    if (y < 0) {
        direction = -1;
        y = 0;
    } else if (y >= m_client.cy) {
        // The last whole row.
        direction = 1;
        y = (static_cast<int>(m_layout->pageRows()) - 1) * m_rowHeight;
    }
    m_editor->drag(point.x - m_margin, y);
    if (direction != m_dragDirection) {
        m_dragDirection = direction;
        if (direction != 0)
            SetTimer(m_window, DragTimer, DragTicks, nullptr);
        else
            KillTimer(m_window, DragTimer);
    }
}

void LogView::dragStep()
{
    if (!m_dragging || m_dragDirection == 0)
        return;
    m_editor->scroll(m_dragDirection);
    dragTo(m_dragPoint);
}

void LogView::endDrag()
{
    m_dragging = false;
    if (m_dragDirection != 0)
        KillTimer(m_window, DragTimer);
    m_dragDirection = 0;
}

void LogView::wheel(int delta)
{
    UINT lines = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        lines = 3;
    if (lines == 0)
        return;
    long long const perNotch
        = lines == WHEEL_PAGESCROLL ? static_cast<long long>(m_layout->pageRows()) : static_cast<long long>(lines);
    // The turns of a fine wheel add up until they make a row; a turn the other way starts anew.
    if ((delta > 0 && m_wheel < 0) || (delta < 0 && m_wheel > 0))
        m_wheel = 0;
    m_wheel += static_cast<long long>(delta) * perNotch;
    long long const rows = m_wheel / WHEEL_DELTA;
    m_wheel -= rows * WHEEL_DELTA;
    if (rows != 0)
        m_editor->scroll(-rows);
}

// The context menu and the clipboard.

void LogView::contextMenu(LPARAM at)
{
    if (GetFocus() != m_window)
        SetFocus(m_window);
    POINT point { GET_X_LPARAM(at), GET_Y_LPARAM(at) };
    if (point.x == -1 && point.y == -1) {
        // From the keyboard (Shift+F10, the Applications key): below the caret, or in the middle of
        // the log when the caret is out of view.
        std::optional<POINT> const caret = caretPoint();
        point = caret ? POINT { caret->x, caret->y + m_rowHeight } : POINT { m_client.cx / 2, m_client.cy / 2 };
        ClientToScreen(m_window, &point);
    }
    HMENU const menu = CreatePopupMenu();
    if (!menu)
        return;
    app::LogModel::Selection const selection = m_model.selection();
    bool const selected = !selection.empty();
    auto const item = [menu](UINT command, std::u16string_view text, bool enabled) {
        AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), command, toWide(text).c_str());
    };
    item(WM_UNDO, UndoItem, m_model.canUndo());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(WM_CUT, CutItem, selected);
    item(WM_COPY, CopyItem, selected);
    item(WM_PASTE, PasteItem, IsClipboardFormatAvailable(CF_UNICODETEXT) != 0);
    item(WM_CLEAR, DeleteItem, selected);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(EM_SETSEL, SelectAllItem, selection.start() != 0 || selection.end() != m_model.size());
    UINT const command = trackPopupMenu(menu, point, m_window);
    DestroyMenu(menu);
    switch (command) {
    case WM_UNDO: m_editor->undo(); break;
    case WM_CUT: cut(); break;
    case WM_COPY: copy(); break;
    case WM_PASTE: paste(); break;
    case WM_CLEAR: m_editor->deleteSelection(); break;
    case EM_SETSEL: m_editor->selectAll(); break;
    default: break;
    }
}

void LogView::copy()
{
    std::u16string const text = m_editor->selectedText();
    if (text.empty() || !OpenClipboard(m_window))
        return;
    EmptyClipboard();
    if (HGLOBAL const memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        if (auto* units = static_cast<char16_t*>(GlobalLock(memory))) {
            std::ranges::copy(text, units);
            units[text.size()] = 0;
            GlobalUnlock(memory);
            // The clipboard owns the memory once SetClipboardData succeeds; otherwise we free it.
            if (!SetClipboardData(CF_UNICODETEXT, memory))
                GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void LogView::cut()
{
    if (m_model.selection().empty())
        return;
    copy();
    m_editor->deleteSelection();
}

void LogView::paste()
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(m_window))
        return;
    std::u16string text;
    bool found = false;
    if (HANDLE const data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto const* units = static_cast<char16_t const*>(GlobalLock(data))) {
            // Up to its terminating null, never past the memory's end.
            std::size_t const most = GlobalSize(data) / sizeof(char16_t);
            text.assign(units, std::find(units, units + most, u'\0'));
            found = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (found)
        m_editor->paste(text);
}

// The input method.

void LogView::placeComposition(bool withFont)
{
    POINT const at = caretPoint().value_or(POINT { m_margin, 0 });
    if (!withFont && at.x == m_compositionPoint.x && at.y == m_compositionPoint.y)
        return;
    ImeFunctions const ime = imeFunctions();
    HIMC const context = ime.getContext(m_window);
    if (!context)
        return;
    COMPOSITIONFORM form {};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = at;
    ime.setCompositionWindow(context, &form);
    if (withFont) {
        LOGFONTW shape {};
        HGDIOBJ const font = m_font ? static_cast<HGDIOBJ>(m_font) : GetStockObject(SYSTEM_FONT);
        if (GetObjectW(font, sizeof shape, &shape))
            ime.setCompositionFont(context, &shape);
    }
    ime.releaseContext(m_window, context);
    m_compositionPoint = at;
}

} // namespace ui
