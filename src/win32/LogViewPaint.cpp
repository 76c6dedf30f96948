// The log view's font, its sizes and its painting: the rows in view, in the log's font and the
// system's colours, the selection in the highlight's while the log has the focus, and the signs for
// control characters in a font of their own where the log's has none for them. Drawn into a bitmap
// first, so that nothing flickers.

#include "LogView.h"

#include "LogSigns.h"
#include "LogText.h"

#include <Utf16.h>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

enum class Piece { Text, Sign, Tab };

} // namespace

void LogView::setFont(HFONT font, bool redraw)
{
    m_font = font;
    SelectObject(m_measureDc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW shape {};
    GetTextMetricsW(m_measureDc, &shape);
    m_rowHeight = std::max(1, static_cast<int>(shape.tmHeight));
    m_ascent = shape.tmAscent;
    int const average = std::max(1, static_cast<int>(shape.tmAveCharWidth));
    // The edit control's default tab stops, every 32 dialog units: eight average characters.
    m_tabWidth = 8 * average;
    m_margin = std::max(1, average / 4);
    if (m_signFont)
        DeleteObject(m_signFont);
    m_signFont = font ? createSignFont(font) : nullptr;
    m_layout->setMeasure([this](std::u16string_view run, std::span<int> extents) { measure(run, extents); }, metrics());
    m_caretMoved = true;
    m_paintWhole = true;
    // The caret takes the new row height.
    if (m_hasCaret) {
        focused(false);
        focused(true);
    }
    if (redraw)
        InvalidateRect(m_window, nullptr, FALSE);
}

void LogView::measure(std::u16string_view run, std::span<int> extents) const
{
    SIZE size {};
    if (run.empty()
        || GetTextExtentExPointW(m_measureDc, reinterpret_cast<wchar_t const*>(run.data()),
            static_cast<int>(run.size()), 0, nullptr, extents.data(), &size))
        return;
    // Nothing measured: every code unit a row's height wide, so that the text still lays out.
    int x = 0;
    for (int& extent : extents)
        extent = x += m_rowHeight;
}

app::LogLayout::Metrics LogView::metrics() const
{
    return { std::max(0, static_cast<int>(m_client.cx) - 2 * m_margin), static_cast<int>(m_client.cy), m_rowHeight,
        m_tabWidth };
}

void LogView::resized()
{
    RECT client {};
    GetClientRect(m_window, &client);
    m_client = { client.right - client.left, client.bottom - client.top };
    m_layout->setMetrics(metrics());
    m_caretMoved = true;
    m_paintWhole = true;
    InvalidateRect(m_window, nullptr, FALSE);
}

void LogView::paint()
{
    PAINTSTRUCT painting {};
    HDC const screen = BeginPaint(m_window, &painting);
    if (!screen)
        return;
    if (m_client.cx > 0 && m_client.cy > 0) {
        if (!m_buffer || m_bufferSize.cx != m_client.cx || m_bufferSize.cy != m_client.cy) {
            if (m_buffer)
                DeleteObject(m_buffer);
            m_buffer = CreateCompatibleBitmap(screen, m_client.cx, m_client.cy);
            m_bufferSize = m_buffer ? m_client : SIZE {};
        }
        // Without a bitmap the rows go to the screen itself, flicker and all.
        HDC const buffer = m_buffer ? CreateCompatibleDC(screen) : nullptr;
        HDC const dc = buffer ? buffer : screen;
        HGDIOBJ const bitmap = buffer ? SelectObject(buffer, m_buffer) : nullptr;
        // Only what is to be painted is drawn: after appends, the rows they added.
        RECT const& update = painting.rcPaint;
        FillRect(dc, &update, GetSysColorBrush(COLOR_WINDOW));
        HGDIOBJ const font = SelectObject(dc, m_font ? static_cast<HGDIOBJ>(m_font) : GetStockObject(SYSTEM_FONT));
        // The selection shows only while the log has the focus.
        app::LogModel::Selection const selection = m_model.selection();
        bool const shown = GetFocus() == m_window && !selection.empty();
        int y = 0;
        for (app::LogLayout::Row const& row : m_layout->rowsInView()) {
            if (y < update.bottom && y + m_rowHeight > update.top)
                drawRow(dc, row, y, shown ? selection.start() : 0, shown ? selection.end() : 0);
            y += m_rowHeight;
        }
        SelectObject(dc, font);
        if (buffer) {
            BitBlt(screen, update.left, update.top, update.right - update.left, update.bottom - update.top, buffer,
                update.left, update.top, SRCCOPY);
            SelectObject(buffer, bitmap);
            DeleteDC(buffer);
        }
    }
    EndPaint(m_window, &painting);
}

void LogView::drawRow(
    HDC dc, app::LogLayout::Row const& row, int y, std::size_t selectionStart, std::size_t selectionEnd)
{
    std::u16string_view const text = row.text;
    std::vector<int> const x = m_layout->positions(row);
    auto const pieceOf = [this](char16_t unit) {
        if (unit == u'\t')
            return Piece::Tab;
        return m_signFont && app::isSign(unit) ? Piece::Sign : Piece::Text;
    };
    auto const selected
        = [&](std::size_t column) { return row.start + column >= selectionStart && row.start + column < selectionEnd; };
    // Runs of text of one Piece kind and one selection state, each drawn at the x that the layout
    // gives it, so that the caret and clicks agree with what shows. A sign is a run of its own.
    for (std::size_t from = 0; from < text.size();) {
        Piece const piece = pieceOf(text[from]);
        bool const highlighted = selected(from);
        std::size_t to = from + 1;
        while (piece != Piece::Sign && to < text.size() && pieceOf(text[to]) == piece && selected(to) == highlighted)
            ++to;
        if (receiver::utf16::splitsPair(text, to))
            ++to;
        RECT const cell { m_margin + x[from], y, m_margin + x[to], y + m_rowHeight };
        SetBkColor(dc, GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        auto const* units = reinterpret_cast<wchar_t const*>(text.data()) + from;
        switch (piece) {
        case Piece::Tab: ExtTextOutW(dc, cell.left, y, ETO_OPAQUE, &cell, nullptr, 0, nullptr); break;
        case Piece::Text:
            ExtTextOutW(
                dc, cell.left, y, ETO_OPAQUE | ETO_CLIPPED, &cell, units, static_cast<UINT>(to - from), nullptr);
            break;
        case Piece::Sign: {
            // On the log font's base line, in the middle of the cell that the log's font gives it.
            HGDIOBJ const logFont = SelectObject(dc, m_signFont);
            SIZE drawn {};
            GetTextExtentPoint32W(dc, units, 1, &drawn);
            int const inset = std::max(0, static_cast<int>(cell.right - cell.left - drawn.cx) / 2);
            UINT const align = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
            ExtTextOutW(dc, cell.left + inset, y + m_ascent, ETO_OPAQUE | ETO_CLIPPED, &cell, units, 1, nullptr);
            SetTextAlign(dc, align);
            SelectObject(dc, logFont);
            break;
        }
        }
        from = to;
    }
}

} // namespace ui
