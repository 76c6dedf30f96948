#include "Scaling.h"

#include "SystemLibrary.h"

namespace ui {

// The screen density the window is on. The per-window call exists from Windows 10 on; older
// systems have one density for every screen.
int dpiOf(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static auto const getDpiForWindow
        = receiver::system::systemFunction<GetDpiForWindowFn>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    if (getDpiForWindow) {
        if (UINT dpi = getDpiForWindow(window))
            return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The outer size of a window whose client area is `client`, with the frame at that density.
SIZE windowSizeFor(SIZE client, DWORD style, DWORD exStyle, int dpi)
{
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static auto const adjustForDpi
        = receiver::system::systemFunction<AdjustForDpiFn>(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi");
    RECT bounds { 0, 0, client.cx, client.cy };
    if (!adjustForDpi || !adjustForDpi(&bounds, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&bounds, style, FALSE, exStyle);
    return { bounds.right - bounds.left, bounds.bottom - bounds.top };
}

HFONT createFont(int height, BYTE charset, wchar_t const* face)
{
    return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// The height of the digit "0" in the font, on the screen.
int textHeight(HFONT font)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    SIZE extent {};
    GetTextExtentPoint32W(screen, L"0", 1, &extent);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return extent.cy;
}

} // namespace ui
