#include "Form.h"

#include "CaseMapping.h"
#include "CharsetSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace receiver;
using namespace std::literals;

namespace {

std::vector<std::u16string> entriesOf(std::string_view text, Charset const& charset = Charset::latin1())
{
    TIdParams params;
    decodeParams(text, charset, params);
    return params.entries();
}

// The single entry that a piece decodes to.
std::u16string pieceOf(std::string_view piece, Charset const& charset = Charset::latin1())
{
    auto entries = entriesOf(piece, charset);
    EXPECT_EQ(entries.size(), 1u) << piece;
    return entries.empty() ? std::u16string {} : entries.front();
}

Charset gbk()
{
    auto charset = Charset::byName("GBK");
    EXPECT_TRUE(charset.has_value());
    return charset.value_or(Charset::latin1());
}

} // namespace

TEST(Form, CutsTheTextAtEveryAmpersand)
{
    struct Case {
        std::string_view name;
        std::string_view text;
        std::vector<std::u16string> entries;
    };
    for (Case const& c : {
             Case { "empty text", "", {} },
             Case { "one piece", "id=1", { u"id=1" } },
             Case { "in order, duplicates kept", "b=2&a=1&b=3", { u"b=2", u"a=1", u"b=3" } },
             Case { "empty piece between two", "a&&b", { u"a", u"", u"b" } },
             Case { "empty piece in front", "&a", { u"", u"a" } },
             Case { "trailing ampersand adds nothing", "a&", { u"a" } },
             Case { "lone ampersand", "&", { u"" } },
             Case { "two trailing ampersands", "a&&", { u"a", u"" } },
             Case { "semicolon does not separate", "caller=1;state=2", { u"caller=1;state=2" } },
             Case { "escaped ampersand stays inside", "caller=x%26y&b", { u"caller=x&y", u"b" } },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entriesOf(c.text), c.entries);
    }
}

TEST(Form, EmptiesTheListFirst)
{
    TIdParams params;
    params = { u"old=1", u"old=2" };
    decodeParams("new=3", Charset::latin1(), params);
    EXPECT_EQ(params.entries(), std::vector<std::u16string> { u"new=3" });
    decodeParams("", Charset::latin1(), params);
    EXPECT_TRUE(params.entries().empty());
}

TEST(Form, DecodesPlusAndEscapes)
{
    struct Case {
        std::string_view name;
        std::string_view piece;
        std::u16string_view text;
    };
    for (Case c : {
             Case { "plus is a blank", "a+b", u"a b" },
             Case { "escaped plus", "a%2Bb", u"a+b" },
             Case { "escaped equals sign", "a%3db", u"a=b" },
             Case { "byte escape", "%41", u"A" },
             Case { "lower-case hex", "%4a%4A", u"JJ" },
             Case { "NUL", "a%00b", u"a\0b"sv },
             Case { "unit escape", "%u0041", u"A" },
             Case { "unit escape with capital U", "%U004a", u"J" },
             Case { "unit escape cut short at the end", "%u41", u"A" },
             Case { "unit escape reads four chars only", "%u00415", u"A5" },
             Case { "raw high byte", "\xE4", u"\u00E4" },
             Case { "escaped high byte stays a byte", "%E4%B8%AD", u"\u00E4\u00B8\u00AD" },
             // Malformed escapes are consumed and give nothing.
             Case { "not hex", "%zz1", u"1" },
             Case { "percent at the end", "12%", u"12" },
             Case { "one digit at the end", "12%4", u"12\u0004" },
             Case { "percent before percent", "%%41", u"1" },
             Case { "leading blank is not a number", "% 41", u"1" },
             Case { "plus inside is a leading blank", "%+41", u"1" },
             Case { "sign is not a number", "%-1x", u"x" },
             Case { "trailing blank ignored", "%4 x", u"\u0004x" },
             Case { "trailing plus ignored", "%4+x", u"\u0004x" },
             Case { "trailing control characters ignored",
                 "%u41\t\x01"
                 "b",
                 u"Ab" },
             Case { "unit escape of blanks only", "%u    x", u"x" },
             Case { "bare unit escape", "%u", u"" },
             Case { "bad unit escape swallows four chars", "%uzz41x", u"x" },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pieceOf(c.piece), c.text);
    }
}

TEST(Form, DecodesTheBytesWithTheParameterCharset)
{
    struct Case {
        std::string_view name;
        std::string_view piece;
        Charset charset;
        std::u16string_view text;
    };
    for (Case const& c : {
             Case { "UTF-8 escapes, one character", "%E4%B8%AD", Charset::utf8(), u"\u4E2D" },
             Case { "raw UTF-8 bytes", "\xC3\xA4", Charset::utf8(), u"\u00E4" },
             Case { "malformed UTF-8", "a%C3", Charset::utf8(), u"a\uFFFD" },
             Case { "unit escape in Latin-1 beyond 0xFF", "%u4E2D", Charset::latin1(), u"?" },
             Case { "unit escape in Latin-1", "%u00E4", Charset::latin1(), u"\u00E4" },
             Case { "unit escape in UTF-8", "%u4E2D", Charset::utf8(), u"\u4E2D" },
             Case { "unit escape next to byte escapes", "%u00E4%C3%A4", Charset::utf8(), u"\u00E4\u00E4" },
             Case { "unit escapes of a surrogate pair", "%uD83D%uDE00", Charset::utf8(), u"??" },
             Case { "US-ASCII high byte", "%E4a", Charset::ascii(), u"?a" },
             Case { "US-ASCII unit escape", "%u00E4", Charset::ascii(), u"?" },
             Case { "GBK escapes", "%D6%D0", gbk(), u"\u4E2D" },
             Case { "GBK unit escape", "%u4E2D", gbk(), u"\u4E2D" },
             Case { "GBK unit escape it cannot hold", "%u0E01", gbk(), u"?" },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pieceOf(c.piece, c.charset), c.text);
    }
}

TEST(Form, ValuesFindsTheFirstEntryByNameIgnoringCase)
{
    struct Case {
        std::string_view name;
        std::string_view text;
        std::u16string_view lookup;
        std::u16string_view value;
    };
    for (Case c : {
             Case { "upper case", "ID=7", u"id", u"7" },
             Case { "mixed case", "Id=7", u"id", u"7" },
             Case { "same case", "id=7", u"id", u"7" },
             Case { "mixed case wanted", "businessid=42", u"businessId", u"42" },
             Case { "first match wins", "id=1&id=2", u"id", u"1" },
             Case { "first match wins even when empty", "id=&id=2", u"id", u"" },
             Case { "no equals sign", "id", u"id", u"" },
             Case { "entry without equals sign is passed over", "id&id=3", u"id", u"3" },
             Case { "empty value", "id=", u"id", u"" },
             Case { "value keeps further equals signs", "id=a=b", u"id", u"a=b" },
             Case { "value keeps a trailing line break", "id=1&state=2\r\n", u"state", u"2\r\n" },
             Case { "no such name", "ids=1&i=2& id=3", u"id", u"" },
             Case { "semicolon is no separator", "caller=1;state=2", u"state", u"" },
             Case { "escaped ampersand in a value", "caller=x%26y", u"caller", u"x&y" },
             Case { "escaped equals sign splits a name", "ab%3Dcd=1", u"ab", u"cd=1" },
             Case { "name ends at the first equals sign", "ab%3Dcd=1", u"ab=cd", u"" },
             Case { "empty name", "=1", u"", u"1" },
         }) {
        SCOPED_TRACE(c.name);
        TIdParams params;
        decodeParams(c.text, Charset::latin1(), params);
        EXPECT_EQ(params.Values(c.lookup), c.value);
    }
}

TEST(Form, ValuesFoldsNonAsciiNamesWithTheUnicodeCaseMapping)
{
    if (lowerCase(u'\u00C4') != u'\u00E4')
        GTEST_SKIP() << "no case mapping here; names outside ASCII then compare exactly";

    struct Case {
        std::string_view name;
        std::u16string entry;
        std::u16string_view lookup;
        std::u16string_view value;
    };
    for (Case const& c : {
             Case { "Latin-1 letters", u"\u00C4rger=1", u"\u00E4RGER", u"1" },
             Case { "Greek", u"\u03A3\u039F=2", u"\u03C3\u03BF", u"2" },
             Case { "Cyrillic", u"\u0418\u041C\u042F=3", u"\u0438\u043C\u044F", u"3" },
             Case { "different letters", u"\u00C4=4", u"\u00F6", u"" },
             // A non-ASCII unit never matches an ASCII one, though KELVIN SIGN lowers to "k".
             Case { "Kelvin sign against k", u"\u212A=5", u"k", u"" },
         }) {
        SCOPED_TRACE(c.name);
        TIdParams params;
        params.Add(c.entry);
        EXPECT_EQ(params.Values(c.lookup), c.value);
    }
}

TEST(Form, ParameterCharsetComesFromTheContentType)
{
    struct Case {
        std::string_view name;
        std::string_view header;
        Charset::Kind kind;
    };
    for (Case c : {
             Case { "no header", "", Charset::Kind::Latin1 },
             Case { "form without charset", "application/x-www-form-urlencoded", Charset::Kind::Latin1 },
             Case { "UTF-8", "application/x-www-form-urlencoded; charset=UTF-8", Charset::Kind::Utf8 },
             Case { "name in any case, quoted", "application/x-www-form-urlencoded;CHARSET=\"utf8\"",
                 Charset::Kind::Utf8 },
             Case { "alias of US-ASCII", "application/x-www-form-urlencoded; charset=ISO646-US", Charset::Kind::Ascii },
             Case { "alias of Latin-1", "application/x-www-form-urlencoded; charset=l1", Charset::Kind::Latin1 },
             Case { "other set", "application/x-www-form-urlencoded; charset=GBK", Charset::Kind::System },
             Case { "unknown set", "application/x-www-form-urlencoded; charset=klingon", Charset::Kind::Latin1 },
             Case { "iconv options in quotes", "application/x-www-form-urlencoded; charset=\"GBK//IGNORE\"",
                 Charset::Kind::Latin1 },
             Case { "text type", "text/plain", Charset::Kind::Latin1 },
             Case { "XML text type", "text/xml", Charset::Kind::Ascii },
             Case { "XML-based text type", "text/rss+xml", Charset::Kind::Ascii },
             Case { "XML application type", "application/xml", Charset::Kind::Latin1 },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parameterCharset(c.header).kind(), c.kind);
    }
}

TEST(Form, FormTextComesBeforeTheQueryWithOneAmpersandBetween)
{
    struct Case {
        std::string_view form;
        std::string_view query;
        std::vector<std::u16string> entries;
    };
    for (Case const& c : {
             Case { "", "", {} },
             Case { "id=1", "", { u"id=1" } },
             Case { "", "id=9", { u"id=9" } },
             Case { "id=1&state=2", "id=9", { u"id=1", u"state=2", u"id=9" } },
             // The "&" between the two ends the form's last piece, even an empty one.
             Case { "id=1&", "id=9", { u"id=1", u"", u"id=9" } },
             Case { "id=1&", "", { u"id=1" } },
             Case { "&", "&", { u"", u"", u"" } },
             Case { "id=1", "id=9&", { u"id=1", u"id=9" } },
         }) {
        SCOPED_TRACE(std::string(c.form) + " | " + std::string(c.query));
        TIdParams params { u"stale=1" };
        decodeParams(c.form, c.query, Charset::latin1(), params);
        EXPECT_EQ(params.entries(), c.entries);
    }
}

TEST(Form, ParametersOfOneRequestOpenTheSystemsConvertersOnce)
{
    // Every %u escape is encoded in the set and every piece decoded from it: with the converters
    // opened per escape or piece, 2,000 of them would open thousands.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "a%u4E2Db=%D6%D0&";
    Charset charset = parameterCharset("application/x-www-form-urlencoded; charset=GBK");
    ASSERT_EQ(charset.kind(), Charset::Kind::System);
    auto before = SystemConverter::openings();
    TIdParams params;
    decodeParams(text, charset, params);
    // Decoding was opened when the name was looked up; encoding opens at the first escape.
    EXPECT_LE(SystemConverter::openings() - before, 1u);
    EXPECT_EQ(params.Values(u"a\u4E2Db"), u"\u4E2D");
    EXPECT_EQ(params.entries().size(), 1000u);
}

// A long piece with escapes is decoded in slices; no character may be split between two of
// them, however the escapes fall, and lengths of every size come back whole.
TEST(Form, LongPiecesDecodeWhole)
{
    auto repeated = [](std::string_view unit, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += unit;
        return text;
    };
    std::u16string const han(5000, u'\u4E2D');
    struct Case {
        std::string_view name;
        std::string text;
        Charset charset;
        std::u16string entry;
    };
    for (Case const& c : {
             Case { "blanks", repeated("+", 70000), Charset::latin1(), std::u16string(70000, u' ') },
             Case { "UTF-8 escapes", repeated("%E4%B8%AD", 5000), Charset::utf8(), han },
             Case { "UTF-8 escapes after one byte", "+" + repeated("%E4%B8%AD", 5000), Charset::utf8(), u" " + han },
             Case { "UTF-8 escapes after two bytes", "++" + repeated("%E4%B8%AD", 5000), Charset::utf8(), u"  " + han },
             Case {
                 "stray continuation bytes", repeated("%80", 5000), Charset::utf8(), std::u16string(5000, u'\uFFFD') },
             Case { "unit escapes", repeated("%u4E2D", 5000), Charset::utf8(), han },
         }) {
        SCOPED_TRACE(c.name);
        TIdParams params;
        decodeParams(c.text + "&a", c.charset, params);
        EXPECT_EQ(params.entries(), (std::vector<std::u16string> { c.entry, u"a" }));
    }

    TIdParams lengths;
    std::vector<std::u16string> expected;
    std::string text;
    for (std::size_t length : { 0, 1, 127, 128, 129, 16383, 16384, 70000 }) {
        expected.emplace_back(length, u'a');
        text += std::string(length, 'a') + "&";
    }
    decodeParams(text, Charset::latin1(), lengths);
    EXPECT_EQ(lengths.entries(), expected);
    EXPECT_EQ(lengths.Count(), expected.size());
}
