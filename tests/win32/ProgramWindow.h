#pragma once

// The built program's window, as another process finds it: the visible "Form1" of a process, its
// controls by class and text, and their texts.

#include <windows.h>

#include <chrono>
#include <cwchar>
#include <string>
#include <thread>

namespace program_window {

// The text of a control of the program: asked of the control itself, as GetWindowText does not for
// another process's controls.
inline std::wstring textOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(
            window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000, &copied))
        return {};
    text.resize(copied);
    return text;
}

// The visible main window of the process, or null while it has none.
inline HWND mainWindow(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found;
    } search { process, nullptr };
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t caption[16] {};
            GetWindowTextW(window, caption, 16);
            if (owner != search->process || std::wstring(caption) != L"Form1" || !IsWindowVisible(window))
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first control of the class that shows the text; with no text, the first multi-line one.
inline HWND child(HWND parent, std::wstring className, std::wstring text)
{
    struct Search {
        std::wstring className;
        std::wstring text;
        HWND found;
    } search { std::move(className), std::move(text), nullptr };
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t className[32] {};
            GetClassNameW(window, className, 32);
            if (_wcsicmp(className, search->className.c_str()) == 0
                && (search->text.empty() ? (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) != 0
                                         : textOf(window) == search->text)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits until the condition holds, or 30 s have passed.
template<typename Condition> bool waitFor(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds { 30 };
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds { 50 });
    }
    return true;
}

} // namespace program_window
