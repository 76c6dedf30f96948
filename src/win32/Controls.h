#pragma once

// The window's controls where the system's own controls, outside a dialog box, behave
// differently from what the operator expects of this window. The main window is not a dialog
// box, so the dialog manager does none of this for it.

#include <windows.h>

namespace ui {

// A bar with a raised one-pixel bevel in the button-face colour and its window text drawn as a
// caption on one line, right-aligned and vertically centred inside the bevel, behind its child
// controls. When the bar is too narrow, the caption's right end stays in view. The bar passes
// its children's notifications on to its own parent, and Tab steps into its children.
HWND createPanel(HWND parent, int id, wchar_t const* caption);

// The log: Tab and Shift+Tab leave it for the next or previous control instead of typing a
// tab, and Ctrl+A selects its whole text. Enter types a line break, as in any editor.
void subclassLog(HWND edit);

// Where the log breaks its rows and where Ctrl+Left and Ctrl+Right stop: at blanks, as the
// system's own word breaking does, except inside a word longer than LongWordUnits, which breaks
// wherever a row ends. Neither a CR LF nor a surrogate pair is ever split. Looking for a blank
// never goes further than that bound, so wrapping a very long word takes time in proportion to
// its rows rather than to its length for every row of it. The edit control calls it for every
// row it lays out.
inline constexpr int LongWordUnits = 256;
int CALLBACK logWordBreak(LPWSTR text, int current, int length, int action);

// The port field: Tab and Shift+Tab move on, Ctrl+A selects all, Enter does nothing (and does
// not beep), and the whole text is selected whenever the field gets the focus other than by a
// mouse click on it.
void subclassField(HWND edit);

// A command button: Tab and Shift+Tab move on, and Enter clicks it while it has the focus and
// no Shift, Ctrl or Alt key is held, as Space does.
void subclassButton(HWND button);

} // namespace ui
