#include "LogText.h"

#include <iterator>

namespace app {

inline constexpr char16_t ControlSign = u'\u2426';

char16_t displayUnit(char16_t unit)
{
    if (unit < 0x20)
        return static_cast<char16_t>(0x2400 + unit);
    if (unit < 0x7F)
        return unit;
    if (unit == 0x7F)
        return u'\u2421';
    if (unit <= 0x9F)
        return ControlSign;
    switch (unit) {
    case 0x2028:
    case 0x2029:
    case 0xFDD0:
    case 0xFDD1: return ControlSign;
    default: return unit;
    }
}

bool isSign(char16_t unit) { return (unit >= 0x2400 && unit <= 0x241F) || unit == 0x2421 || unit == ControlSign; }

std::u16string_view signUnits()
{
    static constexpr char16_t Signs[] = u"\u2400\u2401\u2402\u2403\u2404\u2405\u2406\u2407\u2408\u2409\u240A"
                                        u"\u240B\u240C\u240D\u240E\u240F\u2410\u2411\u2412\u2413\u2414\u2415"
                                        u"\u2416\u2417\u2418\u2419\u241A\u241B\u241C\u241D\u241E\u241F\u2421"
                                        u"\u2426";
    return { Signs, std::size(Signs) - 1 };
}

std::u16string displayText(std::u16string_view text)
{
    std::u16string shown(text);
    for (char16_t& unit : shown)
        unit = displayUnit(unit);
    return shown;
}

std::u16string appendedText(std::span<std::u16string const> lines, bool leadingBreak)
{
    std::size_t size = leadingBreak ? 1 : 0;
    for (auto const& line : lines)
        size += line.size() + 1;

    std::u16string text;
    text.reserve(size);
    bool first = true;
    for (auto const& line : lines) {
        if (!first || leadingBreak)
            text += u'\n';
        first = false;
        for (char16_t unit : line)
            text += displayUnit(unit);
    }
    return text;
}

} // namespace app
