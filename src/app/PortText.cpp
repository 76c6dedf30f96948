#include "PortText.h"

#include <Ascii.h>
#include <Charset.h>

#include <optional>

namespace app {

namespace {

std::optional<std::int32_t> parse(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i == text.size())
        return std::nullopt;

    if (hex) {
        std::uint32_t pattern = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            int digit = receiver::hexDigitValue(text[i]);
            if (digit < 0)
                return std::nullopt;
            if (significant == 0 && digit == 0)
                continue;
            if (++significant > 8)
                return std::nullopt;
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        // Negation wraps modulo 2^32, like the pattern itself.
        if (negative)
            pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    // The magnitude saturates just above the largest one allowed (2^31, for -2147483648), so
    // that any number of digits can be read without overflowing.
    constexpr std::uint64_t Limit = std::uint64_t { 1 } << 31;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - u'0');
        if (magnitude > Limit)
            magnitude = Limit + 1;
    }
    if (negative) {
        if (magnitude > Limit)
            return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude >= Limit)
        return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

} // namespace

std::int32_t strToInt(std::u16string_view text)
{
    if (auto value = parse(text))
        return *value;
    throw EConvertError("''" + receiver::Charset::utf8().encode(text) + "'' is not a valid integer value");
}

} // namespace app
