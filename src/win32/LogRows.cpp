#include "LogRows.h"

#include <algorithm>

namespace ui {

namespace {

int rowCount(HWND log) { return std::max(1, static_cast<int>(SendMessageW(log, EM_GETLINECOUNT, 0, 0))); }

} // namespace

HFONT logFontOf(HWND log) { return reinterpret_cast<HFONT>(SendMessageW(log, WM_GETFONT, 0, 0)); }

VisibleRows visibleRows(HWND log)
{
    RECT client {};
    GetClientRect(log, &client);
    int const rowHeight = RowMetrics(log).rowHeight();
    int const height = std::max(0, static_cast<int>(client.bottom - client.top));
    int const first = static_cast<int>(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0));
    int const shown = std::max(1, (height + rowHeight - 1) / rowHeight);
    return { first, std::max(first, std::min(first + shown, rowCount(log)) - 1), std::max(1, height / rowHeight) };
}

std::size_t rowStart(HWND log, int row)
{
    if (row >= rowCount(log))
        return static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(log)));
    return static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(row), 0)));
}

int rowOf(HWND log, std::size_t offset)
{
    return static_cast<int>(SendMessageW(log, EM_LINEFROMCHAR, static_cast<WPARAM>(offset), 0));
}

POINT placeOf(HWND log, std::size_t offset)
{
    auto const place = static_cast<DWORD>(SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(offset), 0));
    return { static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place)) };
}

RowMetrics::RowMetrics(HWND log)
    : m_log(log)
{
    LogDc const context(log, logFontOf(log));
    TEXTMETRICW metrics {};
    if (context.get() && GetTextMetricsW(context.get(), &metrics) && metrics.tmHeight > 0)
        m_rowHeight = metrics.tmHeight;
}

int RowMetrics::width(std::wstring_view text) const
{
    LogDc const context(m_log, logFontOf(m_log));
    SIZE extent {};
    if (!context.get() || !GetTextExtentPoint32W(context.get(), text.data(), static_cast<int>(text.size()), &extent))
        return 0;
    return extent.cx;
}

} // namespace ui
