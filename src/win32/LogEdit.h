#pragma once

// The log: a multi-line edit control with a window procedure of its own, where the system's own
// control behaves differently from what the operator expects of this log. Tab and Shift+Tab leave
// it for the next or previous control instead of typing a tab, Ctrl+A selects its whole text,
// and Enter types a line break, as in any editor. Its rows break as logWordBreak says, and the
// signs that its font cannot draw are drawn again over the control's drawing in a font of their
// own (LogSigns.h chooses it).

#include <windows.h>

#include <string>
#include <string_view>

namespace ui {

// Creates the log, a child of `parent` with the control identifier `id` and the text `text`: word
// wrap, with no scroll bars and no length limit. Returns nullptr when the system cannot create it.
HWND createLogEdit(HWND parent, int id, wchar_t const* text);

// Where the log breaks its rows and where Ctrl+Left and Ctrl+Right stop: at blanks, as the
// system's own word breaking does, except inside a word longer than app::LongWordUnits, which
// breaks wherever a row ends. Neither a CR LF nor a surrogate pair is ever split. Looking for a
// blank never goes further than that bound. The edit control calls it for every row it lays out.
int CALLBACK logWordBreak(LPWSTR text, int current, int length, int action);

// True when the log is empty or its text ends with a line break: a new line goes in without a
// break in front.
bool logEndsLine(HWND log);

// Appends `text` at the very end of the log; the caret follows it there, dropping any selection,
// and the newest line comes into view.
void appendToLog(HWND log, std::u16string const& text);

// The font in which the log draws its signs again, or nullptr for none. The log keeps the handle;
// the caller keeps the font alive while it is set, and repaints the log.
void setSignFont(HWND log, HFONT font);
HFONT signFont(HWND log);

} // namespace ui
