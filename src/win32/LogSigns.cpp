#include "LogSigns.h"

#include "LogText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace ui {

namespace {

constexpr wchar_t SignFontProperty[] = L"StateReceive.SignFont";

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

void setSignFont(HWND log, HFONT font)
{
    if (font)
        SetPropW(log, SignFontProperty, font);
    else
        RemovePropW(log, SignFontProperty);
}

HFONT signFont(HWND log) { return static_cast<HFONT>(GetPropW(log, SignFontProperty)); }

void paintSigns(HWND log)
{
    HFONT font = signFont(log);
    auto logFont = reinterpret_cast<HFONT>(SendMessageW(log, WM_GETFONT, 0, 0));
    if (!font || !logFont)
        return;
    auto length = static_cast<int>(GetWindowTextLengthW(log));
    if (length == 0)
        return;
    auto buffer = reinterpret_cast<HLOCAL>(SendMessageW(log, EM_GETHANDLE, 0, 0));
    auto const* text = buffer ? static_cast<wchar_t const*>(LocalLock(buffer)) : nullptr;
    if (!text)
        return;
    HDC dc = GetDC(log);
    if (!dc) {
        LocalUnlock(buffer);
        return;
    }
    HGDIOBJ previousFont = SelectObject(dc, logFont);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    int rowHeight = std::max(1, static_cast<int>(metrics.tmHeight));

    // The rows in view, and the signs among their text. Each position asked of the control costs
    // a walk over its rows, so the places are worked out from the rows' starts and the widths of
    // the text, and only the last one is asked; should it differ, every one is.
    RECT area {};
    SendMessageW(log, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    auto rows = static_cast<int>(SendMessageW(log, EM_GETLINECOUNT, 0, 0));
    auto top = static_cast<int>(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0));
    int bottom = std::min(rows, top + static_cast<int>(area.bottom - area.top) / rowHeight + 2);
    auto rowIndex = [&](int row) {
        int at = row < rows ? static_cast<int>(SendMessageW(log, EM_LINEINDEX, row, 0)) : length;
        return at < 0 || at > length ? length : at;
    };
    auto placeOf = [&](int at) -> std::optional<POINT> {
        auto place = SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(at), 0);
        if (place == -1)
            return std::nullopt;
        return POINT { static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place)) };
    };
    struct Sign {
        int at;
        POINT place;
        int width;
    };
    std::vector<Sign> signs;
    int from = rowIndex(top);
    int to = rowIndex(bottom);
    bool any = std::any_of(text + from, text + std::max(from, to), [](wchar_t unit) { return app::isSign(unit); });
    std::optional<POINT> origin = any ? placeOf(from) : std::nullopt;
    if (origin) {
        std::vector<int> extents;
        int rowStart = from;
        for (int row = top; row < bottom && rowStart < to; ++row) {
            int rowEnd = std::max(rowStart, std::min(to, rowIndex(row + 1)));
            int last = rowEnd;
            while (last > rowStart && !app::isSign(text[last - 1]))
                --last;
            // Tabs that the operator pasted are laid out by the control's tab stops: in such a row
            // each place is asked.
            if (last > rowStart && std::find(text + rowStart, text + last, L'\t') != text + last) {
                for (int at = rowStart; at < last; ++at) {
                    if (auto place = app::isSign(text[at]) ? placeOf(at) : std::nullopt)
                        signs.push_back({ at, *place, unitWidth(dc, text[at]) });
                }
            } else if (last > rowStart) {
                extents.assign(static_cast<std::size_t>(last - rowStart), 0);
                SIZE size {};
                GetTextExtentExPointW(dc, text + rowStart, last - rowStart, 0, nullptr, extents.data(), &size);
                int y = origin->y + (row - top) * rowHeight;
                for (int at = rowStart; at < last; ++at) {
                    if (!app::isSign(text[at]))
                        continue;
                    int left = at == rowStart ? 0 : extents[at - rowStart - 1];
                    signs.push_back({ at, { origin->x + left, y }, extents[at - rowStart] - left });
                }
            }
            rowStart = rowEnd;
        }
        if (!signs.empty()) {
            auto asked = placeOf(signs.back().at);
            if (!asked || asked->x != signs.back().place.x || asked->y != signs.back().place.y) {
                for (Sign& sign : signs) {
                    sign.place = placeOf(sign.at).value_or(POINT { area.right, area.bottom });
                    sign.width = unitWidth(dc, text[sign.at]);
                }
            }
        }
    }

    if (!signs.empty()) {
        // The colours the log draws its text in: those its parent gives it, or in the selection,
        // shown while the log has the focus, the system's highlight.
        SendMessageW(GetParent(log), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(log));
        COLORREF const ink = GetTextColor(dc);
        COLORREF const paper = GetBkColor(dc);
        DWORD selectionStart = 0;
        DWORD selectionEnd = 0;
        SendMessageW(
            log, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart), reinterpret_cast<LPARAM>(&selectionEnd));
        bool selectionShown = GetFocus() == log;

        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
        SelectObject(dc, font);
        HideCaret(log);
        for (Sign const& sign : signs) {
            RECT cell { sign.place.x, sign.place.y, sign.place.x + sign.width, sign.place.y + rowHeight };
            if (cell.top >= area.bottom || cell.bottom <= area.top)
                continue;
            auto at = static_cast<DWORD>(sign.at);
            bool selected = selectionShown && at >= selectionStart && at < selectionEnd;
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
            SetBkColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHT) : paper);
            wchar_t unit = text[sign.at];
            int inset = std::max(0, sign.width - unitWidth(dc, unit)) / 2;
            ExtTextOutW(dc, sign.place.x + inset, sign.place.y + metrics.tmAscent, ETO_OPAQUE | ETO_CLIPPED, &cell,
                &unit, 1, nullptr);
        }
        ShowCaret(log);
    }
    LocalUnlock(buffer);
    SelectObject(dc, previousFont);
    ReleaseDC(log, dc);
}

} // namespace ui
