#include "Controls.h"

#include "ErrorDisplay.h"
#include "LogSigns.h"
#include "LogTextProvider.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

namespace ui {

namespace {

constexpr wchar_t PanelClass[] = L"TPanel";

enum class Kind : DWORD_PTR { Log, Field, Button };
constexpr UINT_PTR SubclassId = 1;

// Set while the port field handles a mouse click, so that the focus the click gives it does
// not select its text. All of this runs on the UI thread.
bool clickingField = false;

bool held(int key) { return GetKeyState(key) < 0; }

void paintPanel(HWND panel)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(panel, &paint);
    RECT bounds;
    GetClientRect(panel, &bounds);
    DrawEdge(dc, &bounds, BDR_RAISEDINNER, BF_RECT);

    RECT inside = bounds;
    InflateRect(&inside, -1, -1);
    int length = GetWindowTextLengthW(panel);
    if (length > 0) {
        std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
        caption.resize(static_cast<std::size_t>(GetWindowTextW(panel, caption.data(), length + 1)));
        auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(panel, GWLP_USERDATA));
        HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // A caption wider than the bar overflows to the left of it; clipping keeps it inside
        // the bevel, so the right end is what stays visible.
        IntersectClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &inside,
            DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, previous);
    }
    EndPaint(panel, &paint);
}

LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: paintPanel(panel); return 0;
    case WM_SETFONT:
        SetWindowLongPtrW(panel, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
        if (LOWORD(lParam))
            InvalidateRect(panel, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return GetWindowLongPtrW(panel, GWLP_USERDATA);
    case WM_SETTEXT: {
        LRESULT result = DefWindowProcW(panel, message, wParam, lParam);
        InvalidateRect(panel, nullptr, TRUE);
        return result;
    }
    // The buttons and the field report to the window that handles them.
    case WM_COMMAND:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: return SendMessageW(GetParent(panel), message, wParam, lParam);
    default: return DefWindowProcW(panel, message, wParam, lParam);
    }
}

// Moves the focus to the next control in the tab order of the top-level window, or with Shift
// held to the previous one. The order is that of the controls' creation; the panel passes Tab
// on into its children.
void focusNext(HWND from)
{
    HWND root = GetAncestor(from, GA_ROOT);
    if (HWND next = GetNextDlgTabItem(root, from, held(VK_SHIFT)))
        SetFocus(next);
}

bool isTabKey(UINT message, WPARAM wParam)
{
    // Ctrl+Tab and Alt+Tab belong to others.
    return message == WM_KEYDOWN && wParam == VK_TAB && !held(VK_CONTROL) && !held(VK_MENU);
}

bool isSelectAllKey(UINT message, WPARAM wParam)
{
    return message == WM_KEYDOWN && wParam == 'A' && held(VK_CONTROL) && !held(VK_MENU);
}

LRESULT CALLBACK keysProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR refData)
{
    auto kind = static_cast<Kind>(refData);
    return guardedResult([&]() -> LRESULT {
        if (isTabKey(message, wParam)) {
            focusNext(control);
            return 0;
        }
        // The characters that TranslateMessage makes of Tab and Ctrl+A.
        if (message == WM_CHAR && (wParam == L'\t' || (wParam == 0x01 && kind != Kind::Button)))
            return 0;

        switch (kind) {
        case Kind::Log:
        case Kind::Field:
            if (isSelectAllKey(message, wParam)) {
                SendMessageW(control, EM_SETSEL, 0, -1);
                return 0;
            }
            break;
        case Kind::Button:
            if (message == WM_KEYDOWN && wParam == VK_RETURN && !held(VK_SHIFT) && !held(VK_CONTROL)) {
                // Holding Enter down does not repeat the command.
                bool repeat = (lParam & (1 << 30)) != 0;
                if (!repeat)
                    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                        reinterpret_cast<LPARAM>(control));
                return 0;
            }
            if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n'))
                return 0;
            break;
        }

        if (kind == Kind::Field) {
            switch (message) {
            case WM_CHAR:
                // A single-line edit control beeps at Enter, Ctrl+Enter and Escape when it is not
                // in a dialog box; here they do nothing at all.
                if (wParam == L'\r' || wParam == L'\n' || wParam == 0x1B)
                    return 0;
                break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDOWN:
            case WM_CONTEXTMENU: {
                // The click takes the focus inside the default handling.
                bool outer = clickingField;
                clickingField = true;
                LRESULT result = DefSubclassProc(control, message, wParam, lParam);
                clickingField = outer;
                return result;
            }
            case WM_SETFOCUS: {
                LRESULT result = DefSubclassProc(control, message, wParam, lParam);
                if (!clickingField)
                    SendMessageW(control, EM_SETSEL, 0, -1);
                return result;
            }
            default: break;
            }
        }

        // UI Automation asks the log for its own provider, whose lines are whole calls.
        if (kind == Kind::Log && message == WM_GETOBJECT) {
            LRESULT answered = 0;
            if (answerLogObject(control, wParam, lParam, answered))
                return answered;
        }

        if (kind == Kind::Log && message == WM_PAINT && wParam == 0) {
            // The signs that the log's font has no glyphs for go over what the control drew.
            LRESULT result = DefSubclassProc(control, message, wParam, lParam);
            paintSigns(control);
            return result;
        }

        if (message == WM_NCDESTROY) {
            RemoveWindowSubclass(control, keysProc, SubclassId);
            if (kind == Kind::Log) {
                setSignFont(control, nullptr);
                releaseLogObject(control);
            }
        }
        return DefSubclassProc(control, message, wParam, lParam);
    });
}

void subclass(HWND control, Kind kind)
{
    SetWindowSubclass(control, keysProc, SubclassId, static_cast<DWORD_PTR>(kind));
}

bool isBlank(wchar_t unit) { return unit == L' ' || unit == L'\t'; }

// True when a break at `at` would split what must stay together: a surrogate pair, or the CR LF
// (or CR CR LF) of a line end.
bool splits(wchar_t const* text, int at, int length)
{
    if (at <= 0 || at >= length)
        return false;
    wchar_t before = text[at - 1];
    wchar_t after = text[at];
    return (IS_HIGH_SURROGATE(before) && IS_LOW_SURROGATE(after)) || (before == L'\r' && after == L'\n')
        || (before == L'\r' && after == L'\r' && at + 1 < length && text[at + 1] == L'\n');
}

} // namespace

int CALLBACK logWordBreak(LPWSTR text, int current, int length, int action)
{
    if (!text || length <= 0)
        return 0;
    current = std::clamp(current, 0, length);
    switch (action) {
    case WB_ISDELIMITER: return current < length && isBlank(text[current]) ? TRUE : FALSE;
    case WB_LEFT: {
        // The start of the word before `current`: back over blanks, then over the word.
        int floor = std::max(0, current - LongWordUnits);
        int at = current;
        while (at > floor && isBlank(text[at - 1]))
            --at;
        bool blanks = at < current;
        while (at > floor && !isBlank(text[at - 1]))
            --at;
        if ((at > 0 && isBlank(text[at - 1])) || (at == 0 && blanks))
            return at;
        // No blank within reach: the word does not fit a row, or is very long. One unit back
        // is where a row of it may end.
        at = std::max(0, current - 1);
        while (splits(text, at, length))
            --at;
        return at;
    }
    case WB_RIGHT: {
        // The start of the word after `current`: on over the word, then over blanks.
        int ceiling = std::min(length, current + LongWordUnits);
        int at = current;
        while (at < ceiling && !isBlank(text[at]))
            ++at;
        if (at == ceiling && ceiling < length) {
            // Inside a very long word: the next unit.
            at = current + 1;
            while (splits(text, at, length))
                ++at;
            return std::min(at, length);
        }
        ceiling = std::min(length, at + LongWordUnits);
        while (at < ceiling && isBlank(text[at]))
            ++at;
        return at;
    }
    default: return current;
    }
}

HWND createPanel(HWND parent, int id, wchar_t const* caption)
{
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    static ATOM const registered = [instance] {
        WNDCLASSEXW type {};
        type.cbSize = sizeof type;
        // The right-aligned caption moves with the right edge: repaint all of it on a resize.
        type.style = CS_HREDRAW | CS_VREDRAW;
        type.lpfnWndProc = panelProc;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = PanelClass;
        return RegisterClassExW(&type);
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
        0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

void subclassLog(HWND edit)
{
    subclass(edit, Kind::Log);
    SendMessageW(edit, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&logWordBreak));
}
void subclassField(HWND edit) { subclass(edit, Kind::Field); }
void subclassButton(HWND button) { subclass(button, Kind::Button); }

} // namespace ui
