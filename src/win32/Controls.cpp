#include "Controls.h"

#include "ErrorDisplay.h"

#include <commctrl.h>

#include <string>
#include <utility>

namespace ui {

namespace {

constexpr wchar_t PanelClass[] = L"TPanel";

constexpr UINT_PTR SubclassId = 1;

// Set while the port field handles a mouse click, so that the focus the click gives it does
// not select its text. All of this runs on the UI thread.
bool clickingField = false;

// The button that Enter went down on and pushed in, until Enter goes up or the button loses
// the focus; null when there is none.
HWND enterPushed = nullptr;

// Bit 30 of a WM_KEYDOWN: the key was already down, and the message is the system's repeat of
// a held key.
constexpr LPARAM KeyWasDown = 1 << 30;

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

// The characters that TranslateMessage makes of Tab and of Ctrl+A.
constexpr WPARAM TabCharacter = L'\t';
constexpr WPARAM SelectAllCharacter = 0x01;

LRESULT CALLBACK fieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    return guardedResult([&]() -> LRESULT {
        switch (message) {
        case WM_KEYDOWN:
            if (isTabKey(wParam)) {
                focusNext(field);
                return 0;
            }
            if (isSelectAllKey(wParam)) {
                SendMessageW(field, EM_SETSEL, 0, -1);
                return 0;
            }
            break;
        case WM_CHAR:
            // A single-line edit control beeps at Enter, Ctrl+Enter and Escape when it is not in a
            // dialog box; here they do nothing at all, as Tab and Ctrl+A type nothing.
            if (wParam == TabCharacter || wParam == SelectAllCharacter || wParam == L'\r' || wParam == L'\n'
                || wParam == 0x1B)
                return 0;
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_CONTEXTMENU: {
            // The click takes the focus inside the default handling.
            bool outer = clickingField;
            clickingField = true;
            LRESULT result = DefSubclassProc(field, message, wParam, lParam);
            clickingField = outer;
            return result;
        }
        case WM_SETFOCUS: {
            LRESULT result = DefSubclassProc(field, message, wParam, lParam);
            if (!clickingField)
                SendMessageW(field, EM_SETSEL, 0, -1);
            return result;
        }
        case WM_NCDESTROY: RemoveWindowSubclass(field, fieldProc, SubclassId); break;
        default: break;
        }
        return DefSubclassProc(field, message, wParam, lParam);
    });
}

// Ends a push by Enter: the button is drawn raised again.
void releaseEnter()
{
    HWND button = std::exchange(enterPushed, nullptr);
    if (button)
        SendMessageW(button, BM_SETSTATE, FALSE, 0);
}

LRESULT CALLBACK buttonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    return guardedResult([&]() -> LRESULT {
        switch (message) {
        case WM_KEYDOWN:
            if (isTabKey(wParam)) {
                focusNext(button);
                return 0;
            }
            if (wParam == VK_RETURN && !held(VK_SHIFT) && !held(VK_CONTROL)) {
                // Enter does what Space does to the button: it pushes the button in when it
                // goes down and clicks it once when it goes up, however long it is held. A key
                // that went down elsewhere and reaches the button only by its repeats pushes
                // nothing.
                if (!(lParam & KeyWasDown)) {
                    releaseEnter();
                    enterPushed = button;
                    SendMessageW(button, BM_SETSTATE, TRUE, 0);
                }
                return 0;
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam == VK_RETURN && enterPushed == button) {
                releaseEnter();
                SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button));
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == TabCharacter || wParam == L'\r' || wParam == L'\n')
                return 0;
            break;
        case WM_KILLFOCUS:
            // As with Space, a button that loses the focus while pushed in is not clicked.
            if (enterPushed == button)
                releaseEnter();
            break;
        case WM_NCDESTROY:
            if (enterPushed == button)
                enterPushed = nullptr;
            RemoveWindowSubclass(button, buttonProc, SubclassId);
            break;
        default: break;
        }
        return DefSubclassProc(button, message, wParam, lParam);
    });
}

} // namespace

bool held(int key) { return GetKeyState(key) < 0; }

bool isTabKey(WPARAM key) { return key == VK_TAB && !held(VK_CONTROL) && !held(VK_MENU); }

bool isSelectAllKey(WPARAM key) { return key == 'A' && held(VK_CONTROL) && !held(VK_MENU); }

void focusNext(HWND from)
{
    // The order is that of the controls' creation; the panel passes Tab on into its children.
    HWND root = GetAncestor(from, GA_ROOT);
    if (HWND next = GetNextDlgTabItem(root, from, held(VK_SHIFT)))
        SetFocus(next);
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

void subclassField(HWND edit) { SetWindowSubclass(edit, fieldProc, SubclassId, 0); }
void subclassButton(HWND button) { SetWindowSubclass(button, buttonProc, SubclassId, 0); }

} // namespace ui
