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

// The port field: Tab and Shift+Tab move on, Ctrl+A selects all, Enter does nothing (and does
// not beep), and the whole text is selected whenever the field gets the focus other than by a
// mouse click on it.
void subclassField(HWND edit);

// A command button: Tab and Shift+Tab move on, and Enter clicks it as Space does: pressed while
// the button has the focus and no Shift, Ctrl or Alt key is held, it pushes the button in, and
// released, it clicks it once, however long it was held.
void subclassButton(HWND button);

// The keys that every control of the window takes alike, for the controls' own procedures
// (the log's is in LogViewInput.cpp).
// True while `key` is down, as of the message being handled (GetKeyState).
bool held(int key);
// True when a WM_KEYDOWN of `key` is Tab or Shift+Tab, which move the focus on; Ctrl+Tab and
// Alt+Tab belong to others.
bool isTabKey(WPARAM key);
// True when a WM_KEYDOWN of `key` is Ctrl+A, which selects the whole text.
bool isSelectAllKey(WPARAM key);
// Moves the focus to the next control in the tab order of the top-level window, or with Shift
// held to the previous one.
void focusNext(HWND from);

} // namespace ui
