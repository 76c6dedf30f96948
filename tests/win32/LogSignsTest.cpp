// The signs for control characters, where the log's font has no glyphs for them. The Wine prefix
// of the tests stands in for SimSun with a CJK font that has no Control Pictures, as SimSun has
// none, and has Symbola, which has them all, as Windows has Segoe UI Symbol.

#include "LogSigns.h"
#include "LogText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

using namespace app;
using namespace ui;

namespace {

using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)>;

// A font 16 pixels high, its characters `width` pixels wide on average (0: as its face draws them).
Font font(wchar_t const* face, BYTE charset = DEFAULT_CHARSET, int width = 0)
{
    return { CreateFontW(-16, width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face),
        &DeleteObject };
}

Font logFont(int width = 0) { return font(L"宋体", GB2312_CHARSET, width); }

int width(HFONT font, wchar_t unit)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size {};
    GetTextExtentPoint32W(dc, &unit, 1, &size);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return size.cx;
}

} // namespace

TEST(LogSigns, WhetherAFontDrawsAUnit)
{
    struct Case {
        wchar_t const* face;
        BYTE charset;
        wchar_t unit;
        bool drawn;
    };
    for (Case const& c : {
             Case { L"宋体", GB2312_CHARSET, L'A', true },
             Case { L"宋体", GB2312_CHARSET, 0x4E2D, true },
             Case { L"宋体", GB2312_CHARSET, 0x240A, false },
             Case { L"宋体", GB2312_CHARSET, 0x2421, false },
             Case { L"Symbola", DEFAULT_CHARSET, 0x240A, true },
             Case { L"Symbola", DEFAULT_CHARSET, 0x2426, true },
             Case { L"Symbola", DEFAULT_CHARSET, 0x0378, false },
         }) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(c.unit) << " in charset " << int { c.charset });
        Font shown = font(c.face, c.charset);
        ASSERT_TRUE(shown);
        EXPECT_EQ(drawsUnit(shown.get(), c.unit), c.drawn);
    }
}

TEST(LogSigns, ASignFontOnlyWhereTheLogFontLacksTheSigns)
{
    // The log's font as its face draws it, and narrowed to cells 4 pixels wide, far narrower than
    // the signs of any face at hand, which are then narrowed to fit.
    for (int cellWidth : { 0, 4 }) {
        SCOPED_TRACE(testing::Message() << "log font " << cellWidth << " pixels wide");
        Font log = logFont(cellWidth);
        Font signs(createSignFont(log.get()), &DeleteObject);
        ASSERT_TRUE(signs) << "no font of the prefix has the signs";
        int widest = 0;
        int narrowestCell = width(log.get(), static_cast<wchar_t>(signUnits().front()));
        for (char16_t unit : signUnits()) {
            auto sign = static_cast<wchar_t>(unit);
            SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(unit));
            EXPECT_TRUE(drawsUnit(signs.get(), sign));
            // It fits the place that the log gives it.
            EXPECT_LE(width(signs.get(), sign), width(log.get(), sign));
            widest = std::max(widest, width(signs.get(), sign));
            narrowestCell = std::min(narrowestCell, width(log.get(), sign));
        }
        // Where they had to be narrowed, no further than to fit, give or take a pixel of rounding.
        if (cellWidth > 0) {
            EXPECT_GE(widest + 1, narrowestCell) << "narrowed further than the log's cells";
        }
    }
    Font log = logFont();

    // A log font that draws them needs none.
    Font symbols = font(L"Symbola");
    EXPECT_EQ(createSignFont(symbols.get()), nullptr);

    // Where no face at hand has them all, there is none.
    std::wstring_view const without[] = { L"Noto Sans Mono CJK SC" };
    EXPECT_EQ(createSignFont(log.get(), without), nullptr);
}
