#include "WindowFixture.h"

#include <algorithm>
#include <iterator>

using namespace app;
using namespace ui;
using pumping::pump;
using pumping::pumpUntil;

namespace windowtest {

std::wstring const TestTitle = L"Unitstatereceivetest";
std::wstring const HintText = toWide(design::hintText(u"\r\n"));
std::wstring const Start = toWide(design::StartCaption);
std::wstring const Stop = toWide(design::StopCaption);

RECT designed(design::Bounds const& bounds)
{
    return { bounds.left, bounds.top, bounds.left + bounds.width, bounds.top + bounds.height };
}

std::wstring shownError(std::wstring const& caption, std::wstring const& text) { return caption + L" | " + text; }

namespace {

// The key's scan code, as a key message carries it in bits 16 to 23.
LPARAM scanCode(UINT virtualKey) { return static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16; }

// Bit 30 of a key message: the key was down before it. Bit 31: the key is going up.
constexpr LPARAM WasDown = 0x40000000;
constexpr LPARAM GoingUp = static_cast<LPARAM>(0x80000000);

} // namespace

void key(UINT virtualKey, std::initializer_list<int> modifiers) { key(virtualKey, std::vector<int>(modifiers)); }

void key(UINT virtualKey, std::vector<int> const& modifiers)
{
    HWND target = GetFocus();
    ASSERT_NE(target, nullptr);
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(held));
    for (int modifier : modifiers)
        held[modifier] = 0x80;
    SetKeyboardState(held);
    UINT down = held[VK_MENU] & 0x80 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    UINT up = held[VK_MENU] & 0x80 ? WM_SYSKEYUP : WM_KEYUP;
    PostMessageW(target, down, virtualKey, 1 | scanCode(virtualKey));
    pump();
    PostMessageW(target, up, virtualKey, 1 | scanCode(virtualKey) | WasDown | GoingUp);
    pump();
    SetKeyboardState(saved);
}

void keyStroke(UINT virtualKey, Stroke stroke)
{
    HWND target = GetFocus();
    ASSERT_NE(target, nullptr);
    LPARAM flags = stroke == Stroke::Press ? 0 : stroke == Stroke::Repeat ? WasDown : WasDown | GoingUp;
    PostMessageW(
        target, stroke == Stroke::Release ? WM_KEYUP : WM_KEYDOWN, virtualKey, 1 | scanCode(virtualKey) | flags);
    pump();
}

bool pushed(HWND button) { return (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }

void type(std::wstring const& text)
{
    for (wchar_t c : text)
        PostMessageW(GetFocus(), WM_CHAR, c, 1);
    pump();
}

void click(HWND control, POINT at)
{
    LPARAM position = MAKELPARAM(at.x, at.y);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageW(control, WM_LBUTTONUP, 0, position);
    pump();
}

std::pair<DWORD, DWORD> selection(HWND edit)
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return { start, end };
}

std::vector<COLORREF> screenPixels(HWND window, RECT area)
{
    int const width = area.right - area.left;
    int const height = area.bottom - area.top;
    std::vector<COLORREF> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    HDC const screen = GetDC(window);
    HDC const copy = CreateCompatibleDC(screen);
    HBITMAP const bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ const previous = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(copy, x, y));
    SelectObject(copy, previous);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(window, screen);
    return pixels;
}

std::vector<std::wstring> split(std::wstring const& text)
{
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find(L"\r\n", from);
        lines.push_back(text.substr(from, at - from));
        if (at == std::wstring::npos)
            return lines;
        from = at + 2;
    }
}

std::wstring line(CallState const& values) { return toWide(formatStateLine(values)); }

void showInFront(TForm1& form)
{
    form.show(SW_SHOWNORMAL);
    SetForegroundWindow(form.handle());
    ASSERT_TRUE(pumpUntil([&form] { return GetActiveWindow() == form.handle(); }));
    pump();
}

} // namespace windowtest
