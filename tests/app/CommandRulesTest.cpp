#include "CommandRules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace app;

TEST(ToggleCaption, ComparesFoldingAsciiLettersOnly)
{
    struct Case {
        std::u16string_view a;
        std::u16string_view b;
        bool same;
    };
    Case const cases[] = {
        { u"开始", u"开始", true },
        { u"停止", u"开始", false },
        { u"开始 ", u"开始", false },
        { u"", u"", true },
        { u"", u"开始", false },
        { u"Start", u"sTART", true },
        { u"Ä", u"ä", false },
        { u"[", u"{", false },
        { u"@", u"`", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()));
        EXPECT_EQ(sameText(c.a, c.b), c.same);
    }
}
