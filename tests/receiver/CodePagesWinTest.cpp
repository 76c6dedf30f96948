// The Windows code-page conversions held to the rules Windows documents for each code page's
// flags and arguments. A system under test may lack a page (Wine has neither GB18030 nor the
// ISCII pages) or accept arguments that Windows refuses, so the conversions run through a
// stand-in that refuses what Windows refuses and converts the restricted pages as UTF-8 does,
// which gives the same bytes for the text used here.

#include "Charset.h"
#include "CharsetSystem.h"
#include "CodePages.h"
#include "Form.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace receiver;

namespace {

// Each call that the stand-in refused: its code page and the error it gave.
struct Refusal {
    unsigned codePage;
    DWORD error;
    bool operator==(Refusal const&) const = default;
    friend void PrintTo(Refusal const& refusal, std::ostream* out)
    {
        *out << "code page " << refusal.codePage << ": error " << refusal.error;
    }
};
std::vector<Refusal> refusals;

bool takesNoFlags(UINT codePage)
{
    return (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011) || codePage == 65000
        || codePage == 42;
}

bool restricted(UINT codePage)
{
    return takesNoFlags(codePage) || codePage == 52936 || codePage == 54936 || codePage == CP_UTF8;
}

int refuse(UINT codePage, DWORD error)
{
    refusals.push_back({ codePage, error });
    ::SetLastError(error);
    return 0;
}

BOOL WINAPI hasPage(UINT codePage) { return restricted(codePage) || ::IsValidCodePage(codePage); }

int WINAPI toWide(UINT codePage, DWORD flags, LPCCH bytes, int size, LPWSTR out, int capacity)
{
    if (takesNoFlags(codePage) && flags != 0)
        return refuse(codePage, ERROR_INVALID_FLAGS);
    if ((codePage == 54936 || codePage == CP_UTF8) && (flags & ~DWORD { MB_ERR_INVALID_CHARS }) != 0)
        return refuse(codePage, ERROR_INVALID_FLAGS);
    return ::MultiByteToWideChar(restricted(codePage) ? CP_UTF8 : codePage, flags, bytes, size, out, capacity);
}

int WINAPI toNarrow(
    UINT codePage, DWORD flags, LPCWCH text, int size, LPSTR out, int capacity, LPCCH defaultChar, LPBOOL usedDefault)
{
    // WC_ERR_INVALID_CHARS is for UTF-8 and GB18030 only, and the only flag they take.
    bool onlyInvalidInputFlag = codePage == 54936 || codePage == CP_UTF8;
    if ((flags & WC_ERR_INVALID_CHARS) != 0 && !onlyInvalidInputFlag)
        return refuse(codePage, ERROR_INVALID_FLAGS);
    if (onlyInvalidInputFlag && (flags & ~DWORD { WC_ERR_INVALID_CHARS }) != 0)
        return refuse(codePage, ERROR_INVALID_FLAGS);
    if ((takesNoFlags(codePage) || codePage == 52936) && flags != 0)
        return refuse(codePage, ERROR_INVALID_FLAGS);
    if (restricted(codePage) && (defaultChar || usedDefault))
        return refuse(codePage, ERROR_INVALID_PARAMETER);
    if (restricted(codePage))
        return ::WideCharToMultiByte(CP_UTF8, flags, text, size, out, capacity, nullptr, nullptr);
    return ::WideCharToMultiByte(codePage, flags, text, size, out, capacity, defaultChar, usedDefault);
}

class CodePages : public testing::Test {
protected:
    void SetUp() override
    {
        refusals.clear();
        m_system = codepages::replaceSystemCalls({ hasPage, toWide, toNarrow });
    }
    void TearDown() override { codepages::replaceSystemCalls(m_system); }

private:
    codepages::SystemCalls m_system {};
};

TEST_F(CodePages, ConvertWithTheFlagsEachPageTakes)
{
    // The pages with restricted arguments, and two that take every flag.
    for (unsigned codePage : { 54936u, 52936u, 50220u, 50221u, 50222u, 50225u, 50227u, 50229u, 57002u, 57006u, 57011u,
             65000u, 42u, 65001u, 936u, 1252u }) {
        SCOPED_TRACE(codePage);
        SystemConverter converter { { "", codePage } };
        EXPECT_TRUE(converter.canDecode());
        std::string bytes;
        converter.encodeAppend(u"801", bytes);
        EXPECT_EQ(bytes, "801");
        std::u16string text;
        converter.decodeAppend("801", text);
        EXPECT_EQ(text, u"801");
    }
    EXPECT_EQ(refusals, std::vector<Refusal> {});
}

TEST_F(CodePages, GB18030ReplacesOnlyWhatIsInvalid)
{
    SystemConverter converter { { "GB18030", 54936 } };
    std::string bytes;
    converter.encodeAppend(u"8\xD800"
                           u"01",
        bytes);
    EXPECT_EQ(bytes, "8?01");
    // Input that Windows finds invalid is decoded again character by character: an invalid byte
    // becomes U+FFFD, and a character of four bytes after it is still found whole. The stand-in
    // decodes GB18030 as UTF-8, whose characters beyond the BMP take four bytes as GB18030's do.
    struct Case {
        char const* name;
        std::string_view bytes;
        std::u16string_view text;
    };
    for (Case c : { Case { "an invalid byte among digits",
                        "8\xFF"
                        "01",
                        u"8\uFFFD01" },
             Case { "an invalid byte, then a character of four bytes",
                 "\xFF\xF0\x9F\x98\x80"
                 "8",
                 u"\uFFFD\U0001F6008" } }) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        converter.decodeAppend(c.bytes, text);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(refusals, std::vector<Refusal> {});
}

TEST_F(CodePages, EscapedUnitsOfAGB18030FormKeepTheirCharacters)
{
    auto charset = Charset::byName("GB18030");
    ASSERT_TRUE(charset.has_value());
    TIdParams params;
    decodeParams("caller=%u0038%u0030%u0031&callee=%u4E2D", *charset, params);
    EXPECT_EQ(params.Values(u"caller"), u"801");
    EXPECT_EQ(params.Values(u"callee"), u"\u4E2D");
    EXPECT_EQ(refusals, std::vector<Refusal> {});
}

} // namespace
