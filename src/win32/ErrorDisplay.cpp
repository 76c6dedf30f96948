#include "ErrorDisplay.h"

#include "ErrorRules.h"
#include "WinStrings.h"

#include <utility>

namespace app {

namespace {

HWND& mainWindow()
{
    static HWND window = nullptr;
    return window;
}

ErrorBoxHook& errorBoxHook()
{
    static ErrorBoxHook hook;
    return hook;
}

// Lower case as the system's own user interface does it, for any character of the BMP.
char32_t systemLower(char32_t c)
{
    if (c > 0xFFFF)
        return c;
    wchar_t unit[2] = { static_cast<wchar_t>(c), L'\0' };
    CharLowerBuffW(unit, 1);
    return unit[0];
}

std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void showBox(std::wstring const& caption, std::wstring const& text)
{
    // The active window of this thread is the main window, or the box of a command that failed
    // while another box was open; either way the box stays in front of what it belongs to.
    // The system disables the owner while the box is open and gives it the keyboard back,
    // with the focus where it was, when the box closes.
    HWND owner = GetActiveWindow();
    if (!owner)
        owner = mainWindow();
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

bool dispatch(MSG const& message)
{
    if (message.message == WM_QUIT)
        return false;
    try {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    } catch (...) {
        showError(std::current_exception());
    }
    return true;
}

} // namespace

std::wstring applicationTitle()
{
    // The title rule reads "/" as the directory separator; Windows paths use "\" as well.
    std::wstring path = programPath();
    if (auto slash = path.find_last_of(L"\\/"); slash != std::wstring::npos)
        path.erase(0, slash + 1);
    return toWide(app::applicationTitle(toU16(path), systemLower));
}

void setMainWindow(HWND window) { mainWindow() = window; }

ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook) { return std::exchange(errorBoxHook(), std::move(hook)); }

void showError(std::exception_ptr const& error)
{
    // A box cannot take the mouse while a control holds it.
    if (GetCapture())
        ReleaseCapture();

    auto text = errorText(error);
    if (!text)
        return;
    std::wstring shown = toWide(*text);
    if (auto const& hook = errorBoxHook())
        hook(applicationTitle(), shown);
    else
        showBox(applicationTitle(), shown);
}

bool processMessage(int& exitCode)
{
    MSG message {};
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        exitCode = got == 0 ? static_cast<int>(message.wParam) : 1;
        return false;
    }
    return dispatch(message);
}

bool processPendingMessages(int& exitCode)
{
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!dispatch(message)) {
            exitCode = static_cast<int>(message.wParam);
            return false;
        }
    }
    return true;
}

} // namespace app
