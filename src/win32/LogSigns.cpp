#include "LogSigns.h"

#include "LogText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ui {

namespace {

// A code point that no font has (unassigned, in the Greek block): drawn, it shows the box of a
// missing glyph.
constexpr wchar_t NoGlyph = 0x0378;

// A memory DC with the font selected, released with it.
class FontDc {
public:
    explicit FontDc(HFONT font)
        : m_dc(CreateCompatibleDC(nullptr))
    {
        if (m_dc)
            m_previous = SelectObject(m_dc, font);
    }
    ~FontDc()
    {
        if (m_dc) {
            SelectObject(m_dc, m_previous);
            DeleteDC(m_dc);
        }
    }
    FontDc(FontDc const&) = delete;
    FontDc& operator=(FontDc const&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_previous { nullptr };
};

bool hasGlyphs(HDC dc, std::wstring_view units)
{
    std::vector<WORD> glyphs(units.size());
    if (GetGlyphIndicesW(dc, units.data(), static_cast<int>(units.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS)
        == GDI_ERROR)
        return false;
    return std::none_of(glyphs.begin(), glyphs.end(), [](WORD glyph) { return glyph == 0xFFFF; });
}

// The pixels of `unit` drawn alone in black on white with the DC's font.
std::vector<std::uint32_t> drawn(HDC dc, wchar_t unit, SIZE cell)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = cell.cx;
    info.bmiHeader.biHeight = -cell.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return {};
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all { 0, 0, cell.cx, cell.cy };
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, &unit, 1, nullptr);
    GdiFlush();
    auto const* first = static_cast<std::uint32_t const*>(bits);
    std::vector<std::uint32_t> pixels(first, first + static_cast<std::size_t>(cell.cx) * cell.cy);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    return pixels;
}

std::wstring_view signs()
{
    static std::wstring const units = [] {
        std::wstring text;
        for (char16_t unit : app::signUnits())
            text += static_cast<wchar_t>(unit);
        return text;
    }();
    return units;
}

int unitWidth(HDC dc, wchar_t unit)
{
    SIZE size {};
    return GetTextExtentPoint32W(dc, &unit, 1, &size) ? static_cast<int>(size.cx) : 0;
}

} // namespace

bool drawsUnit(HFONT font, wchar_t unit)
{
    FontDc dc(font);
    if (!dc.get())
        return false;
    if (hasGlyphs(dc.get(), { &unit, 1 }))
        return true;
    // The font has none; a font linked to it may draw one. Drawn, it then differs from the box.
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc.get(), &metrics);
    SIZE cell { std::max({ unitWidth(dc.get(), unit), unitWidth(dc.get(), NoGlyph), 1 }) + metrics.tmOverhang + 2,
        std::max(1, static_cast<int>(metrics.tmHeight)) };
    auto shown = drawn(dc.get(), unit, cell);
    return !shown.empty() && shown != drawn(dc.get(), NoGlyph, cell);
}

HFONT createSignFont(HFONT logFont, std::span<std::wstring_view const> faces)
{
    if (!logFont)
        return nullptr;
    if (std::all_of(signs().begin(), signs().end(), [&](wchar_t unit) { return drawsUnit(logFont, unit); }))
        return nullptr;

    LOGFONTW logShape {};
    if (!GetObjectW(logFont, sizeof logShape, &logShape))
        return nullptr;
    // The narrowest width the log gives a sign: every sign must fit into its own.
    int cell = 0;
    {
        FontDc dc(logFont);
        cell = unitWidth(dc.get(), signs().front());
        for (wchar_t unit : signs())
            cell = std::min(cell, unitWidth(dc.get(), unit));
    }
    if (cell <= 0)
        return nullptr;

    for (std::wstring_view face : faces) {
        LOGFONTW shape = logShape;
        shape.lfCharSet = DEFAULT_CHARSET;
        shape.lfPitchAndFamily = DEFAULT_PITCH;
        shape.lfWidth = 0;
        std::size_t length = std::min(face.size(), std::size(shape.lfFaceName) - 1);
        std::memcpy(shape.lfFaceName, face.data(), length * sizeof(wchar_t));
        shape.lfFaceName[length] = L'\0';
        HFONT font = CreateFontIndirectW(&shape);
        if (!font)
            continue;
        int widest = 0;
        int average = 0;
        bool complete = false;
        {
            FontDc dc(font);
            complete = hasGlyphs(dc.get(), signs());
            for (wchar_t unit : signs())
                widest = std::max(widest, unitWidth(dc.get(), unit));
            TEXTMETRICW metrics {};
            GetTextMetricsW(dc.get(), &metrics);
            average = metrics.tmAveCharWidth;
        }
        if (!complete) {
            DeleteObject(font);
            continue;
        }
        if (widest <= cell)
            return font;
        // Too wide for the log's cells: the same face, narrowed to fit.
        DeleteObject(font);
        shape.lfWidth = std::max(1, MulDiv(average, cell, widest));
        return CreateFontIndirectW(&shape);
    }
    return nullptr;
}

} // namespace ui
