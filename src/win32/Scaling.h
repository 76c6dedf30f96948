#pragma once

// The window's sizes on screens of any density: the density a window is on, the frame around a
// client area at that density, and the fonts whose text height every other size follows.

#include <windows.h>

namespace ui {

// The screen density the window is on, in dots per inch. The per-window call exists from Windows 10
// on; older systems have one density for every screen.
int dpiOf(HWND window);

// The outer size of a window whose client area is `client`, with the frame at that density.
SIZE windowSizeFor(SIZE client, DWORD style, DWORD exStyle, int dpi);

// A font of the face, `height` pixels high from its cell's top to its base line and below, in the
// character set; null when the system cannot make it.
HFONT createFont(int height, BYTE charset, wchar_t const* face);

// The height of the digit "0" in the font, on the screen.
int textHeight(HFONT font);

} // namespace ui
