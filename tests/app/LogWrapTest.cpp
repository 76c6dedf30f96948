// How a paragraph of the log wraps into rows, and where the caret goes and a click lands in a row,
// through a stand-in measure: every unit 10 wide, but "i" 4, "中" 20 and a surrogate pair 16.

#include "LogWrap.h"

#include "LogUnits.h"
#include "LongLines.h"

#include <gtest/gtest.h>

#include <Utf16.h>

#include <random>
#include <string>

using namespace app;

namespace {

int widthOf(char16_t unit)
{
    if (unit == u'i')
        return 4;
    if (unit == u'中')
        return 20;
    if (receiver::utf16::isHighSurrogate(unit))
        return 6;
    return 10;
}

// Measures as GDI does: each extent the width of the run up to and with that unit. Counts the
// calls and the units measured.
struct Measure {
    int calls { 0 };
    std::size_t units { 0 };
    MeasureRun run()
    {
        return [this](std::u16string_view text, std::span<int> extents) {
            EXPECT_EQ(text.find(u'\t'), std::u16string_view::npos) << "a run holds no tab";
            EXPECT_EQ(extents.size(), text.size());
            ++calls;
            units += text.size();
            int x = 0;
            for (std::size_t at = 0; at < text.size(); ++at)
                extents[at] = x += widthOf(text[at]);
        };
    }
};

std::u16string const Pair = u"\xD83D\xDE00";

TEST(LogWrap, RowsBreakAfterTheBlanksThatEndAWord)
{
    struct Case {
        char const* name;
        std::u16string text;
        int width;
        std::vector<std::uint32_t> rows;
    };
    std::u16string const longWord = std::u16string(400, u'b');
    Case const cases[] {
        { "an empty paragraph has one row", u"", 50, { 0 } },
        { "a paragraph that fits", u"abc", 50, { 0 } },
        { "a row filled to the width exactly", u"abcde", 50, { 0 } },
        { "a word wider than the row breaks at the width", u"abcdef", 50, { 0, 5 } },
        { "the word that passes the width goes to the next row", u"ab cdef", 50, { 0, 3 } },
        { "a blank at the width hangs, and the next word begins a row", u"ab cd ef", 50, { 0, 6 } },
        { "blanks hang past the width however many", u"abcd     e", 50, { 0, 9 } },
        { "trailing blanks hang at the paragraph's end", u"abcde     ", 50, { 0 } },
        { "a long word after blanks begins a row, then breaks at the width", u"ab cdefghij", 50, { 0, 3, 8 } },
        { "a blank as far back as a long word's bound", std::u16string(43, u'a') + u' ' + longWord, 3000,
            { 0, 44, 344 } },
        { "a blank further back than a long word's bound", std::u16string(42, u'a') + u' ' + longWord, 3000,
            { 0, 300 } },
        { "a row holds one character at least", u"ab", 5, { 0, 1 } },
        { "a wide character alone in a row", u"中中", 15, { 0, 1 } },
        { "no width: one character a row, blanks hanging", u"ab cd", 0, { 0, 1, 3, 4 } },
        { "a width below zero as none", u"ab cd", -40, { 0, 1, 3, 4 } },
        { "a surrogate pair goes whole to the next row", u"abcd" + Pair, 45, { 0, 4 } },
        { "pairs are never split", Pair + Pair + Pair + Pair, 40, { 0, 4 } },
        { "narrow characters", u"iiiiiiiiiiii", 50, { 0 } },
        { "tabs advance to the next stop and hang", u"abcdefgh\tij", 100, { 0, 9 } },
        { "tabs between words", u"a\tb\tc", 100, { 0 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Measure measure;
        EXPECT_EQ(wrapParagraph(c.text, c.width, 40, measure.run()), c.rows);
    }
}

TEST(LogWrap, TabsAreMeasuredFromTheRowsLeft)
{
    Measure measure;
    // "k" begins the second row, so its tab stops at 40, not at 120.
    std::u16string const text = u"abcdefghijk\tl";
    std::vector<std::uint32_t> const rows = wrapParagraph(text, 100, 40, measure.run());
    ASSERT_EQ(rows, (std::vector<std::uint32_t> { 0, 10 }));
    EXPECT_EQ(
        rowPositions(std::u16string_view(text).substr(10), 40, measure.run()), (std::vector<int> { 0, 10, 40, 50 }));
    EXPECT_EQ(rowPositions(u"a\tb", 0, measure.run()), (std::vector<int> { 0, 10, 10, 20 })) << "no tab width";
    EXPECT_EQ(rowPositions(u"\t\t", 40, measure.run()), (std::vector<int> { 0, 40, 80 }));
}

TEST(LogWrap, TheCaretAndClicksFollowTheSameMeasure)
{
    // "a" 0 to 10, "b" to 20, the pair to 36, the tab to 40, "c" to 50.
    std::u16string const row = u"ab" + Pair + u"\tc";
    Measure measure;
    std::vector<int> const positions = rowPositions(row, 40, measure.run());
    EXPECT_EQ(positions, (std::vector<int> { 0, 10, 20, 20, 36, 40, 50 }));
    struct Case {
        int x;
        std::size_t column;
    };
    Case const cases[] {
        { -5, 0 },
        { 4, 0 },
        { 5, 1 },
        { 27, 2 },
        { 28, 4 },
        { 37, 4 },
        { 38, 5 },
        { 44, 5 },
        { 45, 6 },
        { 999, 6 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x);
        EXPECT_EQ(columnAt(row, positions, c.x), c.column);
    }
    EXPECT_EQ(columnAt(u"", std::vector<int> { 0 }, 30), 0U);
}

TEST(LogWrap, MeasuresEachUnitOnce)
{
    // A pushed value of 64 Ki units without a blank, and one with a tab now and then.
    std::u16string const word(65536, u'x');
    Measure measure;
    std::vector<std::uint32_t> const rows = wrapParagraph(word, 800, 40, measure.run());
    EXPECT_EQ(rows.size(), (65536U + 79) / 80);
    EXPECT_EQ(measure.units, word.size());
    EXPECT_EQ(measure.calls, static_cast<int>(word.size() / MeasureUnits));

    std::u16string tabbed;
    for (int run = 0; run < 1000; ++run)
        tabbed += u"abc de\t";
    Measure another;
    wrapParagraph(tabbed, 130, 40, another.run());
    EXPECT_EQ(another.units, tabbed.size() - 1000);
    EXPECT_EQ(another.calls, 1000);

    // A measured run never ends inside a pair, which here lie across every bound of MeasureUnits.
    std::u16string pairs = u"a";
    for (int count = 0; count < 5000; ++count)
        pairs += Pair;
    Measure paired;
    std::vector<std::uint32_t> const pairRows
        = wrapParagraph(pairs, 100, 40, [&](std::u16string_view run, std::span<int> extents) {
              EXPECT_FALSE(receiver::utf16::isHighSurrogate(run.back()));
              paired.run()(run, extents);
          });
    // "a" and five pairs, then six pairs a row.
    EXPECT_EQ(pairRows.size(), 1 + (4995U + 5) / 6);
}

// A paragraph that grows piece by piece, wrapped on after each piece from its last row, has the
// rows that wrapping it whole gives, and each piece costs its own units and the last row's.
TEST(LogWrap, AGrowingParagraphWrapsOnFromItsLastRow)
{
    std::uint32_t const seed = 2024;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::u16string_view const alphabet = u"aaaabi  \t中\xD83D\xDE00";
    for (int round = 0; round < 200; ++round) {
        int const width = static_cast<int>(random() % 300) - 10;
        SCOPED_TRACE(testing::Message() << "round " << round << ", width " << width);
        std::u16string text;
        std::vector<std::uint32_t> rows { 0 };
        for (int piece = 0; piece < 20; ++piece) {
            for (std::size_t length = random() % 40; length > 0; --length) {
                // The feed's pieces never end inside a pair.
                char16_t const unit = alphabet[random() % (alphabet.size() - 1)];
                text += unit == u'\xD83D' ? std::u16string(Pair) : std::u16string(1, unit);
            }
            Measure measure;
            std::size_t const lastRow = text.size() - std::min<std::size_t>(rows.back(), text.size());
            wrapOn(rows, text, width, 40, measure.run());
            ASSERT_EQ(rows, wrapParagraph(text, width, 40, Measure().run())) << "piece " << piece;
            EXPECT_LE(measure.units, lastRow);
        }
    }
    // A long word that grows wraps on in time that follows what it adds.
    std::u16string word;
    std::vector<std::uint32_t> rows { 0 };
    Measure measure;
    for (int piece = 0; piece < 128; ++piece) {
        word += std::u16string(512, u'x');
        wrapOn(rows, word, 800, 40, measure.run());
    }
    EXPECT_EQ(rows, wrapParagraph(word, 800, 40, Measure().run()));
    EXPECT_LE(measure.units, word.size() + std::size_t { 128 } * 80);
}

// Every row that the wrap makes: it begins at a character and not with a blank, and every
// character in it but its first and its blanks ends within the width, where rowPositions puts it.
TEST(LogWrap, RowsFitTheWidthWhereTheCaretPutsThem)
{
    std::uint32_t const seed = 4242;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::u16string_view const alphabet = u"aaaabi  \t中\xD83D\xDE00";
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        for (std::size_t length = random() % 400; length > 0; --length)
            text += alphabet[random() % alphabet.size()];
        int const width = static_cast<int>(random() % 200) - 10;
        SCOPED_TRACE(testing::Message() << "round " << round << ", width " << width);
        Measure measure;
        std::vector<std::uint32_t> const rows = wrapParagraph(text, width, 40, measure.run());
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows.front(), 0U);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            std::size_t const start = rows[row];
            std::size_t const end = row + 1 < rows.size() ? rows[row + 1] : text.size();
            ASSERT_LT(start, std::max<std::size_t>(end, 1)) << "row " << row;
            ASSERT_FALSE(receiver::utf16::splitsPair(std::u16string_view(text), start));
            if (row > 0) {
                ASSERT_FALSE(isBlank(text[start])) << "a row begins with a blank";
            }
            std::u16string_view const shown = std::u16string_view(text).substr(start, end - start);
            std::vector<int> const positions = rowPositions(shown, 40, measure.run());
            for (std::size_t at = 1; at < shown.size(); ++at) {
                if (isBlank(shown[at]) || receiver::utf16::splitsPair(shown, at))
                    continue;
                std::size_t const after = at + (receiver::utf16::pairAt(shown, at) ? 2 : 1);
                ASSERT_LE(positions[after], std::max(width, 0)) << "row " << row << ", unit " << at;
            }
        }
    }
}

} // namespace
