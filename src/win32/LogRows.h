#pragma once

// The log's screen rows as the edit control lays them out, asked through its messages, which the
// system hands to the log's thread from any other: where a row begins, which rows are in view,
// where a character is drawn, the height of a row in the log's font, and a device context to measure
// and draw in it.

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace ui {

// The font the log draws its text in.
HFONT logFontOf(HWND log);

// The log's device context with `font` selected, released with the font it had before.
class LogDc {
public:
    LogDc(HWND log, HFONT font)
        : m_log(log)
        , m_dc(GetDC(log))
    {
        if (m_dc)
            m_previous = SelectObject(m_dc, font);
    }
    ~LogDc()
    {
        if (m_dc) {
            SelectObject(m_dc, m_previous);
            ReleaseDC(m_log, m_dc);
        }
    }
    LogDc(LogDc const&) = delete;
    LogDc& operator=(LogDc const&) = delete;
    HDC get() const { return m_dc; }

private:
    HWND m_log;
    HDC m_dc;
    HGDIOBJ m_previous { nullptr };
};

// The rows of the log that are in view, first and last (a row in part too), and how many whole
// rows its height holds.
struct VisibleRows {
    int first { 0 };
    int last { 0 };
    int capacity { 1 };
};
VisibleRows visibleRows(HWND log);

// Where the row begins in the text; past the last row, the text's end.
std::size_t rowStart(HWND log, int row);
// The row that the character at `offset` is drawn in.
int rowOf(HWND log, std::size_t offset);
// Where the character at `offset` is drawn, in the log's client area.
POINT placeOf(HWND log, std::size_t offset);

// The height of a row and the width of some text, in the log's font.
class RowMetrics {
public:
    explicit RowMetrics(HWND log);

    int rowHeight() const { return m_rowHeight; }
    int width(std::wstring_view text) const;

private:
    HWND m_log { nullptr };
    int m_rowHeight { 1 };
};

} // namespace ui
