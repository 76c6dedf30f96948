/*
 * Pins down how a Content-Type value is taken apart, given a default charset and quoted again.
 * parseContentType pulls out the first charset parameter and rebuilds the rest in one normal form,
 * quoteParameter puts quotes around values that need them, and mediaTypeOf gives the bare type
 * before the parameters. The tests share no state: each walks a local table, and SCOPED_TRACE
 * tells which row failed.
 */
#include "ContentType.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace receiver;

// The rest of the value is rebuilt, not copied: parameters are joined by a semicolon and one
// blank, and a quoted value is unescaped first and quoted again if it needs it. A name runs up to
// the next equals sign, so in "text/plain; flag; charset=utf-8" the name is "flag; charset"; no
// charset is found and the text default applies.
TEST(ContentType, SplitsCharsetFromTheMediaTypeAndItsParameters)
{
    struct Case {
        std::string_view name;
        std::string_view value;
        // The charset in force before the call. An empty value clears it, and a text type without
        // a charset of its own replaces it by the type's default.
        std::string_view currentCharset;
        std::string_view contentType;
        std::string_view charset;
    };
    for (Case c : {
             Case { "the handler's value", "text/html;Charset=UTF-8", "", "text/html", "UTF-8" },
             Case { "empty value empties both", "", "UTF-8", "", "" },
             Case { "media type trimmed", " \ttext/html \t; charset=utf-8", "", "text/html", "utf-8" },
             Case { "blanks around the equals sign", "text/html; charset = UTF-8", "", "text/html", "UTF-8" },
             Case { "quoted charset", "text/html; charset=\"utf-8\"", "", "text/html", "utf-8" },
             Case { "other parameters kept in order", "multipart/form-data; boundary=ab; charset=UTF-8; x=1", "",
                 "multipart/form-data; boundary=ab; x=1", "UTF-8" },
             Case { "only the first charset is taken", "text/plain; charset=a; CHARSET=b", "", "text/plain; CHARSET=b",
                 "a" },
             Case { "empty value dropped", "text/plain; a=; b=c", "", "text/plain; b=c", "ISO-8859-1" },
             Case { "empty quoted value dropped", "text/plain; a=\"\"; b=c", "", "text/plain; b=c", "ISO-8859-1" },
             Case { "empty name dropped", "text/plain; =x; b=c", "", "text/plain; b=c", "ISO-8859-1" },
             Case { "empty charset dropped", "text/plain; charset=", "UTF-8", "text/plain", "ISO-8859-1" },
             Case { "unquoted value ends at a separator", "text/plain; a=b c=d", "", "text/plain; a=b; c=d",
                 "ISO-8859-1" },
             Case { "quoted value keeps separators", "text/plain; a=\"x;y\"; b=1", "", "text/plain; a=\"x;y\"; b=1",
                 "ISO-8859-1" },
             Case { "needless quotes go", "text/plain; a=\"xy\"", "", "text/plain; a=xy", "ISO-8859-1" },
             Case { "escapes in a quoted value", R"(text/plain; a="say \"hi\" \\o/")", "",
                 R"(text/plain; a="say \"hi\" \\o/")", "ISO-8859-1" },
             Case { "semicolon only", "text/html;", "", "text/html", "ISO-8859-1" },
             Case { "no media type", ";charset=utf-8", "", "", "utf-8" },
             // Malformed tails: nothing is lost that can be read, and nothing is read past the end.
             Case { "unterminated quoted value", "text/plain; charset=\"utf-8", "", "text/plain", "utf-8" },
             Case { "backslash at the very end", "text/plain; a=\"x\\", "", "text/plain; a=x", "ISO-8859-1" },
             Case { "name without equals sign at the end", "text/plain; flag", "", "text/plain", "ISO-8859-1" },
             Case { "name without equals sign joins the next name", "text/plain; flag; charset=utf-8", "",
                 "text/plain; flag; charset=utf-8", "ISO-8859-1" },
             Case { "text after a value joins the next name", "text/plain; a=b/c; d=e", "", "text/plain; a=b; /c; d=e",
                 "ISO-8859-1" },
         }) {
        SCOPED_TRACE(c.name);
        auto parsed = parseContentType(c.value, c.currentCharset);
        EXPECT_EQ(parsed.contentType, c.contentType);
        EXPECT_EQ(parsed.charset, c.charset);
    }
}

// Without a charset parameter the type decides. The match takes in the slash, so texts/plain is no
// text type and keeps the current charset. The +xml suffix must stand at the end, so text/xml+json
// gets the plain text default and not us-ascii.
TEST(ContentType, DefaultsTheCharsetByMediaType)
{
    struct Case {
        std::string_view value;
        std::string_view currentCharset;
        std::string_view charset;
    };
    for (Case c : {
             Case { "text/plain", "UTF-8", "ISO-8859-1" },
             Case { "TEXT/HTML", "", "ISO-8859-1" },
             Case { "text/xml", "UTF-8", "us-ascii" },
             Case { "Text/XML", "", "us-ascii" },
             Case { "text/xml-external-parsed-entity", "", "us-ascii" },
             Case { "text/svg+xml", "", "us-ascii" },
             Case { "text/atom+XML", "", "us-ascii" },
             Case { "text/xmlish", "", "ISO-8859-1" },
             Case { "text/xml+json", "", "ISO-8859-1" },
             // Not a text type: the charset so far stays.
             Case { "application/xml", "", "" },
             Case { "application/json", "UTF-8", "UTF-8" },
             Case { "texts/plain", "koi8-r", "koi8-r" },
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parseContentType(c.value, c.currentCharset).charset, c.charset);
    }
}

// Inside the quotes a quote or backslash gets a backslash before it, so the three bytes a"b become
// six. The empty value and the UTF-8 bytes C3 A4 pass unchanged, while a blank, a tab or the byte
// 7F forces quotes.
TEST(ContentType, QuotesValuesThatHoldSeparators)
{
    struct Case {
        std::string_view value;
        std::string_view quoted;
    };
    for (Case c : {
             Case { "abc", "abc" },
             Case { "", "" },
             Case { "UTF-8", "UTF-8" },
             Case { "\xC3\xA4", "\xC3\xA4" },
             Case { "a b", "\"a b\"" },
             Case { "a\tb", "\"a\tb\"" },
             Case { "a\x7F", "\"a\x7F\"" },
             Case { R"(a"b)", R"("a\"b")" },
             Case { R"(a\b)", R"("a\\b")" },
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(quoteParameter(c.value), c.quoted);
    }
    // The quote and the backslash are missing from this list because they would also gain a
    // backslash, and the expected text here adds nothing but the outer quotes.
    for (char separator : std::string_view { "()<>@,;:/[]?={}" }) {
        SCOPED_TRACE(separator);
        std::string value = std::string("a") + separator;
        EXPECT_EQ(quoteParameter(value), "\"" + value + "\"");
    }
}

// Blanks and tabs around the type are cut but its case is kept, so whoever compares the result
// must disregard case.
TEST(ContentType, MediaTypeIsTheTrimmedTextBeforeTheFirstSemicolon)
{
    struct Case {
        std::string_view value;
        std::string_view mediaType;
    };
    for (Case c : {
             Case { "application/x-www-form-urlencoded", "application/x-www-form-urlencoded" },
             Case { " \tApplication/X-WWW-Form-Urlencoded \t; charset=UTF-8", "Application/X-WWW-Form-Urlencoded" },
             Case { "a;b;c", "a" },
             Case { ";a", "" },
             Case { "", "" },
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mediaTypeOf(c.value), c.mediaType);
    }
}
