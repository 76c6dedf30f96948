// The edit control's messages that other programs and tools use to read or set a log, handled as
// Microsoft documents them for a multi-line edit control: the text, the selection, scrolling the
// caret into view, undo, the clipboard, the text limit, a character's position and the character
// at a point (EM_POSFROMCHAR, EM_CHARFROMPOS).
//
// The messages that count the control's screen rows (EM_GETLINECOUNT, EM_LINEINDEX,
// EM_LINEFROMCHAR, EM_LINELENGTH, EM_GETLINE, EM_GETFIRSTVISIBLELINE, EM_LINESCROLL) are left to
// DefWindowProc, which returns 0: they would need the whole log wrapped, which the view never does.
// So are the buffer's handle (EM_GETHANDLE, EM_SETHANDLE) and the format rectangle, which the view
// does not have.

#include "LogView.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ui {

namespace {

// An offset of a message's parameter: -1 in its low 32 bits (how a 32-bit program's -1 may also
// arrive) or anything past the text is the text's end.
std::size_t offsetOf(std::uintptr_t value, std::size_t size)
{
    if (static_cast<DWORD>(value) == static_cast<DWORD>(-1))
        return size;
    return std::min(static_cast<std::size_t>(value), size);
}

// A coordinate clamped to the 16 bits that a message's result gives it.
WORD coordinate(long long value)
{
    auto const held
        = std::clamp<long long>(value, std::numeric_limits<short>::min(), std::numeric_limits<short>::max());
    return static_cast<WORD>(static_cast<short>(held));
}

std::u16string_view textOf(LPARAM text)
{
    if (!text)
        return {};
    auto const* units = reinterpret_cast<char16_t const*>(text);
    return { units, std::char_traits<char16_t>::length(units) };
}

} // namespace

bool LogView::editMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    std::size_t const size = m_model.size();
    result = 0;
    switch (message) {
    case WM_GETTEXTLENGTH: result = static_cast<LRESULT>(size); return true;
    case WM_GETTEXT: {
        // Up to the room given less the terminating null, which is always written.
        if (wParam == 0 || !lParam)
            return true;
        auto* out = reinterpret_cast<char16_t*>(lParam);
        std::size_t const copied = m_model.copy(0, std::min(static_cast<std::size_t>(wParam) - 1, size), out);
        out[copied] = 0;
        result = static_cast<LRESULT>(copied);
        return true;
    }
    case WM_SETTEXT:
        m_editor->setText(textOf(lParam));
        result = TRUE;
        return true;

    case EM_GETSEL: {
        // Each end in its DWORD where asked, and both in the result's 16-bit halves, or -1 where
        // either does not fit.
        app::LogModel::Selection const selection = m_model.selection();
        auto const asDword = [](std::size_t offset) {
            return static_cast<DWORD>(std::min<std::size_t>(offset, std::numeric_limits<DWORD>::max()));
        };
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = asDword(selection.start());
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = asDword(selection.end());
        result = selection.end() > 0xFFFF
            ? -1
            : static_cast<LRESULT>(MAKELONG(static_cast<WORD>(selection.start()), static_cast<WORD>(selection.end())));
        return true;
    }
    case EM_SETSEL:
        // A start of -1 drops the selection, leaving the caret where it is; otherwise the caret goes
        // to the end given, and 0 to -1 selects everything. The view does not scroll (EM_SCROLLCARET).
        if (static_cast<DWORD>(wParam) == static_cast<DWORD>(-1)) {
            std::size_t const caret = m_model.selection().caret;
            m_editor->select(caret, caret);
        } else {
            m_editor->select(offsetOf(wParam, size), offsetOf(static_cast<std::uintptr_t>(lParam), size));
        }
        return true;
    case EM_REPLACESEL: m_editor->replaceSelection(textOf(lParam), wParam != 0); return true;
    case EM_SCROLLCARET:
        m_editor->scrollCaretIntoView();
        result = TRUE;
        return true;

    case EM_GETLIMITTEXT:
        // No limit to speak of: the largest a multi-line edit control has.
        result = -1;
        return true;
    case EM_SETLIMITTEXT:
        // The log takes every line whatever its length: a limit is not set.
        return true;

    case EM_CANUNDO: result = m_model.canUndo() ? TRUE : FALSE; return true;
    case EM_UNDO:
    case WM_UNDO: result = m_editor->undo() ? TRUE : FALSE; return true;
    case EM_EMPTYUNDOBUFFER: m_model.forgetUndo(); return true;
    case WM_COPY: copy(); return true;
    case WM_CUT: cut(); return true;
    case WM_PASTE: paste(); return true;
    case WM_CLEAR: m_editor->deleteSelection(); return true;

    case EM_POSFROMCHAR: {
        // -1 past the last character. A line break is placed just past its line's last character.
        // Far from the view, where 16 bits cannot hold the distance, the row is clamped to the
        // farthest above or below that they can.
        if (wParam >= size) {
            result = -1;
            return true;
        }
        app::LogLayout::Caret const caret { static_cast<std::size_t>(wParam), false };
        auto const reach = static_cast<std::size_t>(std::numeric_limits<short>::max() / m_rowHeight + 1);
        std::optional<app::LogLayout::Point> const point = m_layout->pointOf(caret, reach);
        long long const y = point                        ? point->row * m_rowHeight
            : m_layout->placeOf(caret) < m_layout->top() ? std::numeric_limits<short>::min()
                                                         : std::numeric_limits<short>::max();
        int const x = point ? point->x : m_layout->xOf(caret);
        result = static_cast<LRESULT>(MAKELONG(coordinate(m_margin + x), coordinate(y)));
        return true;
    }
    case EM_CHARFROMPOS: {
        // Outside the client area both halves are 65535. Otherwise the nearest boundary's offset and
        // its line, each in 16 bits as the edit control gives them; the line is the log's own, a
        // call with its break, as the view counts no screen rows above the first in view.
        POINT const at { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
        if (at.x < 0 || at.y < 0 || at.x >= m_client.cx || at.y >= m_client.cy) {
            result = -1;
            return true;
        }
        app::LogLayout::Caret const caret = m_layout->caretAtPoint(at.x - m_margin, at.y);
        std::size_t const line = m_model.paragraphOf(caret.offset);
        result = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(caret.offset), static_cast<WORD>(line)));
        return true;
    }
    default: return false;
    }
}

} // namespace ui
