#include "Ascii.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace receiver;

TEST(Ascii, HelpersIgnoreCaseAndTrimControlCharacters)
{
    EXPECT_TRUE(equalsIgnoringCase("Content-LENGTH", "content-length"));
    EXPECT_FALSE(equalsIgnoringCase("Host", "Hos"));
    EXPECT_FALSE(equalsIgnoringCase("[", "{"));
    EXPECT_FALSE(equalsIgnoringCase("\xC4", "\xE4"));
    EXPECT_TRUE(startsWithIgnoringCase("TEXT/html", "text/"));
    EXPECT_FALSE(startsWithIgnoringCase("tex", "text/"));
    EXPECT_TRUE(endsWithIgnoringCase("application/ATOM+XML", "+xml"));
    EXPECT_FALSE(endsWithIgnoringCase("ml", "+xml"));
    EXPECT_TRUE(containsIgnoringCase("gzip, Chunked", "chunked"));
    EXPECT_FALSE(containsIgnoringCase("chunk", "chunked"));
    EXPECT_TRUE(containsIgnoringCase("", ""));
    EXPECT_EQ(trimmed(std::string_view { "\0\x01 a b\t\x20", 7 }), "a b");
    EXPECT_EQ(trimmed("\x7F"
                      "a"),
        "\x7F"
        "a");
    EXPECT_EQ(trimmed(" \t "), "");
}

// Only the 26 ASCII letters have a case, in text of every width: the letters next to them in
// the code table, and the Latin-1 and other letters above, stay as they are.
TEST(Ascii, CaseChangesTheAsciiLettersOnly)
{
    EXPECT_EQ(asciiLower('A'), 'a');
    EXPECT_EQ(asciiLower('Z'), 'z');
    EXPECT_EQ(asciiLower('@'), '@');
    EXPECT_EQ(asciiLower('['), '[');
    EXPECT_EQ(asciiLower('\xC4'), '\xC4');
    EXPECT_EQ(asciiUpper('a'), 'A');
    EXPECT_EQ(asciiUpper('z'), 'Z');
    EXPECT_EQ(asciiUpper('`'), '`');
    EXPECT_EQ(asciiUpper('{'), '{');
    EXPECT_EQ(asciiLower(u'Q'), u'q');
    EXPECT_EQ(asciiLower(u'Ä'), u'Ä');
    EXPECT_EQ(asciiLower(U'\U00010400'), U'\U00010400');
    EXPECT_TRUE(equalsIgnoringCase(u"开始Stop", u"开始sTOP"));
    EXPECT_FALSE(equalsIgnoringCase(u"Ä", u"ä"));
    EXPECT_FALSE(equalsIgnoringCase(u"ab", u"abc"));
}

TEST(Ascii, HexDigits)
{
    struct Case {
        char32_t c;
        int value;
    };
    // U+FF10 FULLWIDTH DIGIT ZERO is a digit, but no hexadecimal one.
    Case const cases[] = {
        { U'0', 0 },
        { U'9', 9 },
        { U'a', 10 },
        { U'f', 15 },
        { U'A', 10 },
        { U'F', 15 },
        { U'g', -1 },
        { U'G', -1 },
        { U'/', -1 },
        { U':', -1 },
        { U'@', -1 },
        { U'`', -1 },
        { U' ', -1 },
        { U'\uFF10', -1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(hexDigitValue(c.c), c.value);
        EXPECT_EQ(hexDigitValue(static_cast<char16_t>(c.c)), c.value);
        if (c.c < 0x80) {
            EXPECT_EQ(hexDigitValue(static_cast<char>(c.c)), c.value);
        }
    }
}
