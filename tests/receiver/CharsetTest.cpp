#include "Charset.h"
#include "Ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace receiver;
using namespace std::literals;

namespace {

#if defined(_WIN32)
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif

// Windows has code pages for GB18030 (54936) and ISO-2022-JP (50220), but a system may lack
// them (Wine has neither): cases for them are passed over where they are missing. Every other
// set, and these on every other system, must be found.
bool missingHere(std::string_view name)
{
    bool optional = OnWindows && (equalsIgnoringCase(name, "GB18030") || equalsIgnoringCase(name, "ISO-2022-JP"));
    return optional && !Charset::byName(name);
}

// The set a case's name begins with, as in "GB18030 beyond the BMP".
bool caseMissingHere(std::string_view caseName) { return missingHere(caseName.substr(0, caseName.find(' '))); }

Charset named(std::string_view name)
{
    auto charset = Charset::byName(name);
    if (!missingHere(name)) {
        EXPECT_TRUE(charset.has_value()) << name;
    }
    return charset.value_or(Charset::latin1());
}

} // namespace

TEST(Charset, FindsSetsByNameAndAliasIgnoringCase)
{
    struct Case {
        std::string_view name;
        Charset::Kind kind;
    };
    for (Case c : {
             Case { "UTF-8", Charset::Kind::Utf8 },
             Case { "utf-8", Charset::Kind::Utf8 },
             Case { "utf8", Charset::Kind::Utf8 },
             Case { "CSutf8", Charset::Kind::Utf8 },
             Case { "ISO-8859-1", Charset::Kind::Latin1 },
             Case { "iso_8859-1:1987", Charset::Kind::Latin1 },
             Case { "ISO_8859-1", Charset::Kind::Latin1 },
             Case { "ISO-IR-100", Charset::Kind::Latin1 },
             Case { "Latin1", Charset::Kind::Latin1 },
             Case { "L1", Charset::Kind::Latin1 },
             Case { "ibm819", Charset::Kind::Latin1 },
             Case { "cp819", Charset::Kind::Latin1 },
             Case { "csisolatin1", Charset::Kind::Latin1 },
             Case { "us-ascii", Charset::Kind::Ascii },
             Case { "ANSI_X3.4-1968", Charset::Kind::Ascii },
             Case { "iso-ir-6", Charset::Kind::Ascii },
             Case { "ISO646-US", Charset::Kind::Ascii },
             Case { "US", Charset::Kind::Ascii },
             Case { "ibm367", Charset::Kind::Ascii },
             Case { "CP367", Charset::Kind::Ascii },
             Case { "csASCII", Charset::Kind::Ascii },
             Case { "ASCII", Charset::Kind::Ascii },
             Case { "GBK", Charset::Kind::System },
             Case { "gb18030", Charset::Kind::System },
             Case { "Big5", Charset::Kind::System },
             Case { "shift_jis", Charset::Kind::System },
             Case { "windows-1252", Charset::Kind::System },
             Case { "EUC-JP", Charset::Kind::System },
             Case { "koi8-r", Charset::Kind::System },
         }) {
        SCOPED_TRACE(c.name);
        if (missingHere(c.name))
            continue;
        auto charset = Charset::byName(c.name);
        ASSERT_TRUE(charset.has_value());
        EXPECT_EQ(charset->kind(), c.kind);
    }
}

TEST(Charset, RejectsUnknownAndMalformedNames)
{
    struct Case {
        std::string_view name;
        std::string_view value;
    };
    for (Case c : {
             Case { "empty", "" },
             Case { "unregistered", "no-such-charset" },
             // iconv would take these as a set plus options that change its error handling.
             Case { "iconv suffix on a built-in set", "UTF-8//IGNORE" },
             Case { "iconv suffix on another set", "GBK//TRANSLIT" },
             Case { "slash", "GBK/" },
             Case { "leading blank", " utf-8" },
             Case { "trailing blank", "GBK " },
             Case { "inner NUL", "GBK\0x"sv },
             Case { "trailing NUL", "GBK\0"sv },
             Case { "comma", "GBK,IGNORE" },
             Case { "over 40 characters", "ISO-8859-1-and-a-great-deal-more-text-here" },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Charset::byName(c.value).has_value());
    }
}

TEST(Charset, DecodesUtf8WithOneReplacementPerIllFormedSubpart)
{
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::u16string_view text;
    };
    for (Case c : {
             Case { "ASCII", "abc", u"abc" },
             Case { "two bytes", "\xC3\xA4", u"\u00E4" },
             Case { "three bytes", "\xE4\xB8\xAD", u"\u4E2D" },
             Case { "largest in the BMP", "\xEF\xBF\xBF", u"\uFFFF" },
             Case { "four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600" },
             Case { "largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF" },
             Case { "NUL", "a\0b"sv, u"a\0b"sv },
             Case { "lone continuation byte", "\x80", u"\uFFFD" },
             Case { "bytes that never start a sequence", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD" },
             Case { "overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD" },
             Case { "overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD" },
             Case { "overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD" },
             Case { "encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" },
             Case { "above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" },
             Case { "truncated at the end", "a\xE4\xB8", u"a\uFFFD" },
             Case { "truncated four-byte sequence", "\xF0\x9F\x98x", u"\uFFFDx" },
             Case { "cut by a new lead byte", "\xE4\xC3\xA4", u"\uFFFD\u00E4" },
             Case { "mixed",
                 "a\xF1\x80\x80\xE1\x80\xC2"
                 "b\x80"
                 "c\x80\xBF"
                 "d",
                 u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd" },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Charset::utf8().decode(c.bytes), c.text);
    }
}

TEST(Charset, DecodesLatin1AndAsciiByteForByte)
{
    auto bytes = "a\0\x7F\x80\xE4\xFF"sv;
    EXPECT_EQ(Charset::latin1().decode(bytes), u"a\0\x7F\x80\xE4\xFF"sv);
    EXPECT_EQ(Charset::ascii().decode(bytes), u"a\0\x7F???"sv);
}

TEST(Charset, DecodeAppendKeepsWhatIsThere)
{
    for (Charset const& charset : { Charset::latin1(), Charset::ascii(), Charset::utf8(), named("GBK") }) {
        SCOPED_TRACE(static_cast<int>(charset.kind()));
        std::u16string text = u"x=";
        charset.decodeAppend("1", text);
        EXPECT_EQ(text, u"x=1");
    }
}

TEST(Charset, DecodesOtherSetsThroughIconv)
{
    struct Case {
        std::string_view name;
        std::string_view charset;
        std::string_view bytes;
        std::u16string_view text;
    };
    for (Case c : {
             Case { "GBK", "GBK", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587" },
             Case { "GB18030 beyond the BMP", "GB18030", "\x94\x39\xFC\x36", u"\U0001F600" },
             Case { "Big5", "big5", "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587" },
             Case { "Shift_JIS", "Shift_JIS", "\x93\xFA\x96\x7B", u"\u65E5\u672C" },
             Case { "windows-1252", "windows-1252", "\x80", u"\u20AC" },
             Case { "KOI8-R", "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", u"\u041F\u0440\u0438\u0432\u0435\u0442" },
             Case { "empty", "GBK", "", u"" },
             Case { "invalid byte, then on", "GBK", "\xD6\xD0\xFF\xCE\xC4", u"\u4E2D\uFFFD\u6587" },
             Case { "invalid pair, then the ASCII byte after it", "GBK",
                 "\x81\x20"
                 "b",
                 u"\uFFFD b" },
             Case { "truncated at the end", "GBK", "a\xD6", u"a\uFFFD" },
             // Past an invalid byte the rest is decoded character by character: a character of
             // four bytes must still be found whole.
             Case { "GB18030 invalid byte, then a character of four bytes", "GB18030", "\xFF\x94\x39\xFC\x36",
                 u"\uFFFD\U0001F600" },
         }) {
        SCOPED_TRACE(c.name);
        if (missingHere(c.charset))
            continue;
        EXPECT_EQ(named(c.charset).decode(c.bytes), c.text);
    }
}

TEST(Charset, HandlesLongTextThroughIconv)
{
    // Far more than any first guess at the output size, and a bad byte every so often.
    std::string bytes;
    std::u16string text;
    for (int i = 0; i < 20000; ++i) {
        bytes += i % 100 == 99 ? "\xFF" : "\xD6\xD0";
        text += i % 100 == 99 ? u'\uFFFD' : u'\u4E2D';
    }
    Charset gbk = named("GBK");
    EXPECT_EQ(gbk.decode(bytes), text);

    std::u16string emoji;
    std::string encoded;
    for (int i = 0; i < 20000; ++i) {
        emoji += u"\U0001F600";
        encoded += "\x94\x39\xFC\x36";
    }
    if (!missingHere("GB18030")) {
        EXPECT_EQ(named("GB18030").encode(emoji), encoded);
    }
}

TEST(Charset, EncodesOneCodeUnit)
{
    struct Case {
        std::string_view name;
        Charset charset;
        char16_t unit;
        std::string_view bytes;
    };
    for (Case const& c : {
             Case { "Latin-1 ASCII", Charset::latin1(), u'A', "A" },
             Case { "Latin-1 high byte", Charset::latin1(), 0xE4, "\xE4" },
             Case { "Latin-1 NUL", Charset::latin1(), 0, "\0"sv },
             Case { "Latin-1 beyond 0xFF", Charset::latin1(), 0x100, "?" },
             Case { "US-ASCII DEL", Charset::ascii(), 0x7F, "\x7F" },
             Case { "US-ASCII beyond 0x7F", Charset::ascii(), 0x80, "?" },
             Case { "UTF-8 one byte", Charset::utf8(), u'A', "A" },
             Case { "UTF-8 two bytes", Charset::utf8(), 0xE4, "\xC3\xA4" },
             Case { "UTF-8 largest of two bytes", Charset::utf8(), 0x7FF, "\xDF\xBF" },
             Case { "UTF-8 smallest of three bytes", Charset::utf8(), 0x800, "\xE0\xA0\x80" },
             Case { "UTF-8 three bytes", Charset::utf8(), 0x4E2D, "\xE4\xB8\xAD" },
             Case { "UTF-8 U+FFFF", Charset::utf8(), 0xFFFF, "\xEF\xBF\xBF" },
             Case { "UTF-8 high surrogate", Charset::utf8(), 0xD800, "?" },
             Case { "UTF-8 low surrogate", Charset::utf8(), 0xDFFF, "?" },
             Case { "GBK", named("GBK"), 0x4E2D, "\xD6\xD0" },
             Case { "GBK ASCII", named("GBK"), u'A', "A" },
             Case { "GBK cannot hold it", named("GBK"), 0x0E01, "?" },
             Case { "GBK lone surrogate", named("GBK"), 0xD83D, "?" },
             // A stateful set shifts back to ASCII after the character.
             Case { "ISO-2022-JP", named("ISO-2022-JP"), 0x65E5, "\x1B$BF|\x1B(B" },
         }) {
        SCOPED_TRACE(c.name);
        if (caseMissingHere(c.name))
            continue;
        std::string out = "x";
        c.charset.encodeUnit(c.unit, out);
        EXPECT_EQ(out, "x"s + std::string(c.bytes));
    }
}

TEST(Charset, EncodesTextWithQuestionMarksForWhatTheSetCannotHold)
{
    struct Case {
        std::string_view name;
        Charset charset;
        std::u16string_view text;
        std::string_view bytes;
    };
    for (Case const& c : {
             Case { "UTF-8 without byte-order mark", Charset::utf8(), u"a\u00E4\u20AC\U0001F600",
                 "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80" },
             Case { "UTF-8 empty", Charset::utf8(), u"", "" },
             Case { "UTF-8 lone high surrogate", Charset::utf8(),
                 u"\xD83D"
                 "a",
                 "?a" },
             Case { "UTF-8 lone low surrogate", Charset::utf8(), u"a\xDE00", "a?" },
             Case { "UTF-8 high surrogate at the end", Charset::utf8(), u"a\xD83D", "a?" },
             Case { "UTF-8 swapped pair", Charset::utf8(), u"\xDE00\xD83D", "??" },
             // Latin-1 is also the 8-bit fallback, which goes unit by unit.
             Case { "Latin-1", Charset::latin1(), u"a\u00E4\u4E2D\U0001F600", "a\xE4???" },
             Case { "US-ASCII", Charset::ascii(), u"a\u00E4\x7F", "a?\x7F" },
             Case { "GBK, one ? per character", named("GBK"), u"\u4E2Da\U0001F600\u0E01",
                 "\xD6\xD0"
                 "a??" },
             Case { "GBK lone surrogates", named("GBK"),
                 u"\xDE00"
                 "a\xD83D",
                 "?a?" },
             Case { "GB18030 beyond the BMP", named("GB18030"), u"\U0001F600", "\x94\x39\xFC\x36" },
             // The "?" goes through the set, so it comes in the set's own bytes and shift state.
             Case { "UTF-16BE", named("UTF-16BE"), u"a\xD83D", "\0a\0?"sv },
             Case { "ISO-2022-JP", named("ISO-2022-JP"), u"\u65E5\u0E01\u65E5", "\x1B$BF|\x1B(B?\x1B$BF|\x1B(B" },
         }) {
        SCOPED_TRACE(c.name);
        if (caseMissingHere(c.name))
            continue;
        EXPECT_EQ(c.charset.encode(c.text), c.bytes);
    }
}
