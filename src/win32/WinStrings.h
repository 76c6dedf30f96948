#pragma once

// The one place where Win32's wide text meets the core's UTF-16 strings. On Windows wchar_t is
// a UTF-16 code unit, as char16_t is, so the conversions copy the units unchanged.

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

namespace ui {

inline std::wstring toWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// The text as a wchar_t pointer for Win32, without a copy: the code units are the same.
// Null-terminated, as the string is.
inline wchar_t const* asWide(std::u16string const& text) { return reinterpret_cast<wchar_t const*>(text.c_str()); }

inline std::u16string toU16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// The whole text of a window or control, read with WM_GETTEXT as any other program would.
inline std::wstring windowText(HWND window)
{
    auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    auto copied = static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

} // namespace ui
