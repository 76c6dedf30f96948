#include "Announcement.h"
#include "StateLine.h"
#include "TypicalPush.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app;

namespace {

std::u16string line(CallState const& values) { return formatStateLine(values); }

std::u16string const Ringing = line(loopback::TypicalCall);

} // namespace

TEST(Announcement, SpeaksTheNewestCallOfTheBatch)
{
    std::u16string const longId(62, u'7');
    std::u16string const longerThanSpoken(200, u'x');
    std::u16string const forged = u"a callee: b";
    struct Case {
        char const* name;
        std::vector<std::u16string> lines;
        std::u16string spoken;
    };
    Case const cases[] = {
        { "nothing taken", {}, u"" },
        { "one call, padding dropped", { Ringing }, u"状态 ringing，主叫 801，被叫 802，编号 a1b2c3" },
        { "several calls: how many, then the newest",
            { line({ .id = u"old", .state = u"idle" }), line({ .id = u"mid" }), Ringing },
            u"3 条通话状态，最新：状态 ringing，主叫 801，被叫 802，编号 a1b2c3" },
        { "empty fields are left out", { line({ .id = u"9", .state = u"hangup" }) }, u"状态 hangup，编号 9" },
        { "every field empty", { line({}) }, u"空白通话状态" },
        { "direction and businessId are not spoken", { line({ .direction = u"out", .businessId = u"7" }) },
            u"空白通话状态" },
        { "an id wider than its column", { line({ .id = longId, .caller = u"1" }) }, u"主叫 1，编号 " + longId },
        { "values exactly as wide as their columns",
            { line({ .id = std::u16string(59, u'i'), .caller = u"1234567890123", .state = u"connected" }) },
            u"状态 connected，主叫 1234567890123，编号 " + std::u16string(59, u'i') },
        { "blanks inside a value stay, around it go", { line({ .caller = u"  a b  " }) }, u"主叫 a b" },
        { "control characters as the log's signs", { line({ .caller = u"80\r\n1", .state = u"\tx" }) },
            u"状态 \u2409x，主叫 80\u240D\u240A1" },
        { "Chinese values", { line({ .caller = u"张三", .state = u"振铃" }) }, u"状态 振铃，主叫 张三" },
        { "a label inside a column's width is part of its value", { line({ .caller = forged, .callee = u"c" }) },
            u"主叫 a callee: b，被叫 c" },
        { "a very long value is cut for the ear", { line({ .id = longerThanSpoken }) },
            u"编号 " + std::u16string(64, u'x') + u"…" },
        { "a cut never splits a surrogate pair", { line({ .id = std::u16string(63, u'x') + u"\U0001F600" + u"y" }) },
            u"编号 " + std::u16string(63, u'x') + u"…" },
        { "a line of another shape is spoken with its blanks collapsed", { u"  free   text \n" }, u"free text \u240A" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(announcement(c.lines), c.spoken);
    }
}
