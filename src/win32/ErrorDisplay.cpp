#include "ErrorDisplay.h"

#include "ErrorRules.h"
#include "WinStrings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <utility>

namespace ui {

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

std::wstring fromUtf8(char const* text)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// The C++ name of an exception's class, as the program's source spells it.
std::wstring className(std::type_info const& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return fromUtf8(status == 0 && name ? name.get() : type.name());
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

void showStartupFailure(std::exception_ptr const& error, void const* address)
{
    std::wstring type = L"unknown";
    std::wstring message;
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& e) {
        type = className(typeid(e));
        message = fromUtf8(e.what());
    } catch (...) {
    }

    char digits[2 * sizeof(void*) + 1] {};
    std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    std::wstring module = programPath();
    if (auto slash = module.find_last_of(L"\\/"); slash != std::wstring::npos)
        module.erase(0, slash + 1);
    std::u16string text = app::startupFailureText(toU16(type), toU16(module),
        std::u16string(digits, digits + std::char_traits<char>::length(digits)), toU16(message));
    // The box shows "\n" as a line break, as the rest of Windows writes it: "\r\n".
    std::wstring shown;
    for (char16_t unit : text) {
        if (unit == u'\n')
            shown += L'\r';
        shown += static_cast<wchar_t>(unit);
    }

    // A quit message waiting in the queue would end the box's own message loop at once, before
    // anyone read it: the program ends after the box anyway, so it is removed from the queue first.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { }
    if (auto const& hook = errorBoxHook())
        hook(L"Application Error", shown);
    else
        MessageBoxW(nullptr, shown.c_str(), L"Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook) { return std::exchange(errorBoxHook(), std::move(hook)); }

void showError(std::exception_ptr const& error)
{
    // A message box gets no mouse input while a control has captured the mouse.
    if (GetCapture())
        ReleaseCapture();

    auto text = app::errorText(error);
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

} // namespace ui
