// Where the log's units begin and end for a screen reader, on text alone: a line is a whole call
// from line break to line break, a word runs to the blanks after it, a character never splits a
// surrogate pair or a CR LF.

#include "LogTextUnits.h"

#include <gtest/gtest.h>

#include <string>

using namespace ui;

namespace {

// Two calls and a line the operator typed, one of the calls with a surrogate pair: "ab cd\r\n"
// at 0 to 7, " x😀y  z\r\n" at 7 to 17 with the pair at 9 and 10, "end" at 17 to 20.
std::wstring const Log = L"ab cd\r\n x\xD83D\xDE00y  z\r\nend";

char const* unitName(LogUnit unit)
{
    switch (unit) {
    case LogUnit::Character: return "character";
    case LogUnit::Word: return "word";
    case LogUnit::Line: return "line";
    case LogUnit::Document: return "document";
    }
    return "?";
}

TEST(LogTextUnits, TheUnitAtAnOffset)
{
    struct Case {
        std::wstring text;
        std::size_t offset;
        LogUnit unit;
        TextSpan expected;
    };
    Case const cases[] {
        { Log, 0, LogUnit::Line, { 0, 7 } },
        { Log, 6, LogUnit::Line, { 0, 7 } },
        { Log, 7, LogUnit::Line, { 7, 17 } },
        { Log, 17, LogUnit::Line, { 17, 20 } },
        { Log, 20, LogUnit::Line, { 17, 20 } },
        { L"a\r\n", 3, LogUnit::Line, { 3, 3 } },
        { L"", 0, LogUnit::Line, { 0, 0 } },
        { Log, 0, LogUnit::Word, { 0, 3 } },
        { Log, 3, LogUnit::Word, { 3, 5 } },
        { Log, 5, LogUnit::Word, { 5, 7 } },
        { Log, 6, LogUnit::Word, { 5, 7 } },
        { Log, 7, LogUnit::Word, { 7, 8 } },
        { Log, 9, LogUnit::Word, { 8, 14 } },
        { Log, 14, LogUnit::Word, { 14, 15 } },
        { Log, 15, LogUnit::Word, { 15, 17 } },
        { Log, 20, LogUnit::Word, { 17, 20 } },
        { L"", 0, LogUnit::Word, { 0, 0 } },
        { Log, 9, LogUnit::Character, { 9, 11 } },
        { Log, 10, LogUnit::Character, { 9, 11 } },
        { Log, 5, LogUnit::Character, { 5, 7 } },
        { Log, 6, LogUnit::Character, { 5, 7 } },
        { Log, 20, LogUnit::Character, { 19, 20 } },
        { Log, 400, LogUnit::Character, { 19, 20 } },
        { Log, 9, LogUnit::Document, { 0, 20 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << unitName(c.unit) << " at " << c.offset);
        TextSpan const found = enclosingUnit(c.text, c.offset, c.unit);
        EXPECT_EQ(found.start, c.expected.start);
        EXPECT_EQ(found.end, c.expected.end);
    }
}

TEST(LogTextUnits, MovingARangeOrAnInsertionPoint)
{
    struct Case {
        char const* name;
        TextSpan span;
        LogUnit unit;
        int count;
        TextSpan expected;
        int moved;
    };
    Case const cases[] {
        { "the next line", { 0, 7 }, LogUnit::Line, 1, { 7, 17 }, 1 },
        { "two lines on, from inside the first", { 2, 4 }, LogUnit::Line, 2, { 17, 20 }, 2 },
        { "no line after the last", { 17, 20 }, LogUnit::Line, 1, { 17, 20 }, 0 },
        { "as far back as there are lines", { 17, 20 }, LogUnit::Line, -5, { 0, 7 }, -2 },
        { "no line before the first", { 0, 7 }, LogUnit::Line, -1, { 0, 7 }, 0 },
        { "nothing for no units", { 2, 4 }, LogUnit::Line, 0, { 2, 4 }, 0 },
        { "an insertion point to the next line", { 2, 2 }, LogUnit::Line, 1, { 7, 7 }, 1 },
        { "an insertion point to the end", { 19, 19 }, LogUnit::Line, 3, { 20, 20 }, 1 },
        { "the next word", { 0, 3 }, LogUnit::Word, 1, { 3, 5 }, 1 },
        { "back over a line break", { 7, 8 }, LogUnit::Word, -1, { 5, 7 }, -1 },
        { "over a surrogate pair", { 8, 9 }, LogUnit::Character, 1, { 9, 11 }, 1 },
        { "past a surrogate pair", { 9, 11 }, LogUnit::Character, 1, { 11, 12 }, 1 },
        { "an insertion point back over a CR LF", { 7, 7 }, LogUnit::Character, -1, { 5, 5 }, -1 },
        { "an insertion point inside a pair, forward", { 10, 10 }, LogUnit::Character, 1, { 11, 11 }, 1 },
        { "the document has one unit", { 3, 3 }, LogUnit::Document, 1, { 20, 20 }, 1 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MovedSpan const moved = moveSpan(Log, c.span, c.unit, c.count);
        EXPECT_EQ(moved.span.start, c.expected.start);
        EXPECT_EQ(moved.span.end, c.expected.end);
        EXPECT_EQ(moved.units, c.moved);
    }
}

TEST(LogTextUnits, MovingOneEndOfARange)
{
    struct Case {
        char const* name;
        TextSpan span;
        bool start;
        LogUnit unit;
        int count;
        TextSpan expected;
        int moved;
    };
    Case const cases[] {
        { "the end over a pair", { 8, 9 }, false, LogUnit::Character, 2, { 8, 12 }, 2 },
        { "the end to the line's end", { 7, 7 }, false, LogUnit::Line, 1, { 7, 17 }, 1 },
        { "the end no further than the text", { 17, 19 }, false, LogUnit::Word, 4, { 17, 20 }, 1 },
        { "the start past the end takes it along", { 0, 3 }, true, LogUnit::Line, 1, { 7, 7 }, 1 },
        { "the end before the start takes it along", { 7, 17 }, false, LogUnit::Line, -2, { 0, 0 }, -2 },
        { "the start back to the text's start", { 3, 5 }, true, LogUnit::Document, -1, { 0, 5 }, -1 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MovedSpan const moved = moveSpanEnd(Log, c.span, c.start, c.unit, c.count);
        EXPECT_EQ(moved.span.start, c.expected.start);
        EXPECT_EQ(moved.span.end, c.expected.end);
        EXPECT_EQ(moved.units, c.moved);
    }
}

TEST(LogTextUnits, OffsetsAreHeldToCharacters)
{
    EXPECT_EQ(characterBoundary(Log, 10), 9U) << "inside a surrogate pair";
    EXPECT_EQ(characterBoundary(Log, 6), 5U) << "between CR and LF";
    EXPECT_EQ(characterBoundary(Log, 99), Log.size()) << "past the end";
    EXPECT_EQ(characterBoundary(L"", 3), 0U);
    // A lone surrogate or a lone CR is a character of its own.
    std::wstring const lone = L"a\xD800"
                              L"b\rc";
    EXPECT_EQ(enclosingUnit(lone, 1, LogUnit::Character), (TextSpan { 1, 2 }));
    EXPECT_EQ(enclosingUnit(lone, 3, LogUnit::Character), (TextSpan { 3, 4 }));
    EXPECT_EQ(enclosingUnit(lone, 3, LogUnit::Line), (TextSpan { 0, lone.size() })) << "a lone CR breaks no line";
}

} // namespace
