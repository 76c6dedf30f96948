#pragma once

// The ASCII rules that the text rules share: letter case, the blanks and control characters
// trimmed from header values, and hexadecimal digits. Only the 26 ASCII letters have a case
// here, whatever the width of the characters: every other character is left as it is.

#include <cstddef>
#include <string_view>

namespace receiver {

// The character with an ASCII capital letter made small; any other character unchanged.
template<typename Char> constexpr Char asciiLower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// The character with an ASCII small letter made capital; any other character unchanged.
template<typename Char> constexpr Char asciiUpper(Char c)
{
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
template<typename Char> constexpr int hexDigitValue(Char c)
{
    if (c >= Char('0') && c <= Char('9'))
        return static_cast<int>(c - Char('0'));
    if (c >= Char('a') && c <= Char('f'))
        return static_cast<int>(c - Char('a')) + 10;
    if (c >= Char('A') && c <= Char('F'))
        return static_cast<int>(c - Char('A')) + 10;
    return -1;
}

// True for a blank or a control character: the bytes 0 to 32.
constexpr bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

namespace detail {

template<typename Char>
constexpr bool equalsIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

} // namespace detail

// True when the texts have the same length and the same characters at every position, an ASCII
// letter matching its other case.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) { return detail::equalsIgnoringCase(a, b); }
constexpr bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return detail::equalsIgnoringCase(a, b);
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

constexpr bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (equalsIgnoringCase(text.substr(i, part.size()), part))
            return true;
    }
    return false;
}

// The text without the blanks and control characters (0 to 32) at both ends.
constexpr std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace receiver
