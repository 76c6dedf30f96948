/*
 * Pins down which texts strToInt takes as a 32-bit integer and what it says about the others. A
 * table pairs each text with its value, or with no value where EConvertError must be thrown, and
 * one test runs the whole table. A second test compares the wording of the error byte for byte.
 */
#include "PortText.h"

#include <gtest/gtest.h>

#include <optional>

using namespace app;

namespace {

struct Case {
    char const* name;
    // A view carries its own length, so a row can hold a NUL: the last row is six units long,
    // where a view made from the pointer alone would end after "12". Its literal is split because
    // \0120 would be read as the octal escape \012 and a 0.
    std::u16string_view text;
    std::optional<std::int32_t> value; // empty: not a valid integer
};

// Blanks may stand before the sign, not after it or at the end, and the sign before the prefix,
// not behind it. Hex digits give a 32-bit pattern: $2F58 is 12120 and $FFFFFFFF is -1, while a
// ninth significant digit is an error. A minus negates the pattern, which leaves $80000000 as it
// is. The smallest value is written as a difference because 2147483648 does not fit an int.
constexpr Case Cases[] = {
    { "plain", u"12120", 12120 },
    { "zero", u"0", 0 },
    { "leading blanks", u"   12120", 12120 },
    { "plus", u"+12120", 12120 },
    { "minus", u"-1", -1 },
    { "blanks before the sign", u"  -7", -7 },
    { "leading zeros are decimal", u"012120", 12120 },
    { "many leading zeros", u"0000000000000000000012120", 12120 },
    { "octal-looking", u"010", 10 },
    { "largest", u"2147483647", 2147483647 },
    { "smallest", u"-2147483648", -2147483647 - 1 },
    { "minus zero", u"-0", 0 },
    { "one past the largest", u"2147483648", std::nullopt },
    { "one past the smallest", u"-2147483649", std::nullopt },
    { "far out of range", u"99999999999999999999999", std::nullopt },

    { "dollar", u"$2F58", 12120 },
    { "x", u"x2F58", 12120 },
    { "X", u"X2f58", 12120 },
    { "0x", u"0x2F58", 12120 },
    { "0X", u"0X2f58", 12120 },
    { "eight F", u"$FFFFFFFF", -1 },
    { "top bit", u"$80000000", -2147483647 - 1 },
    { "largest pattern below the top bit", u"0x7FFFFFFF", 2147483647 },
    { "leading zeros are not significant", u"$00000000FFFFFFFF", -1 },
    { "nine significant digits", u"$100000000", std::nullopt },
    { "nine digits F", u"xFFFFFFFFF", std::nullopt },
    { "minus before the prefix", u"-$10", -16 },
    { "minus before 0x", u"-0x2F58", -12120 },
    { "minus negates the top bit", u"-$80000000", -2147483647 - 1 },
    { "plus before the prefix", u"+x10", 16 },
    { "blanks before a hex number", u"  $10", 16 },
    { "sign after the prefix", u"$-10", std::nullopt },
    { "plus after 0x", u"0x+10", std::nullopt },
    { "prefix alone", u"$", std::nullopt },
    { "0x alone", u"0x", std::nullopt },
    { "x alone", u"x", std::nullopt },
    { "two prefixes", u"0x$10", std::nullopt },
    { "not a hex digit", u"$1G", std::nullopt },
    { "00x is not a prefix", u"00x10", std::nullopt },

    { "empty", u"", std::nullopt },
    { "blanks only", u"   ", std::nullopt },
    { "sign alone", u"-", std::nullopt },
    { "plus alone", u"+", std::nullopt },
    { "two signs", u"+-1", std::nullopt },
    { "blank after the sign", u"- 1", std::nullopt },
    { "trailing blank", u"12120 ", std::nullopt },
    { "leading tab", u"\t12120", std::nullopt },
    { "trailing tab", u"12120\t", std::nullopt },
    { "no-break space", u"\u00A012120", std::nullopt },
    { "full-width digit", u"１2120", std::nullopt },
    { "Arabic-Indic digit", u"\u0661", std::nullopt },
    { "decimal point", u"12120.0", std::nullopt },
    { "group separator", u"12,120", std::nullopt },
    { "exponent", u"1e4", std::nullopt },
    { "letters", u"port", std::nullopt },
    { "NUL inside",
        std::u16string_view(u"12\0"
                            "120",
            6),
        std::nullopt },
};

} // namespace

TEST(PortText, ConvertsLikeStrToInt)
{
    for (auto const& c : Cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            EXPECT_EQ(strToInt(c.text), *c.value);
        } else {
            EXPECT_THROW(strToInt(c.text), EConvertError);
        }
    }
}

TEST(PortText, ErrorQuotesTheWholeTextWithDoubledApostrophes)
{
    struct Message {
        std::u16string_view text;
        char const* message;
    };
    // The error text is UTF-8: U+1F4DE, a surrogate pair in the input, comes out as four bytes. An
    // empty text still gets both its doubled quotes, hence four apostrophes in a row.
    Message const messages[] = {
        { u"", "'''' is not a valid integer value" },
        { u"12120 ", "''12120 '' is not a valid integer value" },
        { u"  ab", "''  ab'' is not a valid integer value" },
        { u"端口", "''端口'' is not a valid integer value" },
        { u"\U0001F4DE", "''\xF0\x9F\x93\x9E'' is not a valid integer value" },
    };
    for (auto const& m : messages) {
        try {
            strToInt(m.text);
            // Reached when strToInt returns; without this line a text that is accepted would pass
            // the test.
            ADD_FAILURE() << "no error for " << m.message;
        } catch (EConvertError const& error) {
            EXPECT_STREQ(error.what(), m.message);
        }
    }
}
