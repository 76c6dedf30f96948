#pragma once

// The general error display of the Windows window: every error that a command or any other
// message handler raises on the UI thread ends up here, in a modal box, and the program
// carries on.

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

namespace ui {

// The application's title, the caption of its error boxes: from the program file's name
// ("Statereceive" for C:\Tools\StateReceive.exe).
std::wstring applicationTitle();

// How an error is shown: by default a modal box. Tests plug in their own to capture the
// caption and the text. Returns the hook it replaces; an empty hook restores the box.
using ErrorBoxHook = std::function<void(std::wstring const& caption, std::wstring const& text)>;
ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook);

// The window that owns the error boxes when no window of this thread is active: the main
// window while it exists. Pass nullptr when it is destroyed.
void setMainWindow(HWND window);

// Shows the error in a modal box with the error icon and one OK button, owned by the active
// window of this thread and captioned with the application title; the text is the innermost
// non-empty message with a "." appended when it ends with a character above ".". An EAbort
// shows nothing. Returns when the box is closed; messages keep flowing meanwhile.
void showError(std::exception_ptr const& error);

// The last resort when the main window cannot be built: a task-modal box captioned
// "Application Error" with "Exception <class> in module <program file> at <address>." and the
// error's message, instead to the hook when one is set. A quit message waiting in the queue is
// removed first, so that the box stays until the user closes it.
void showStartupFailure(std::exception_ptr const& error, void const* address);

// Runs part of a message handler; whatever it throws goes to the error display. A C++
// exception must never unwind through the system's code that called a window procedure.
template<typename Handler> void guarded(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        showError(std::current_exception());
    }
}

// The same for a handler that returns a window procedure's result; after an error the
// result is 0.
template<typename Handler> LRESULT guardedResult(Handler&& handler)
{
    try {
        return handler();
    } catch (...) {
        showError(std::current_exception());
        return 0;
    }
}

// Takes, translates and dispatches one message of the UI thread's queue, waiting for one when
// it is empty; false once WM_QUIT comes, with its exit code in `exitCode`. An error escaping the
// dispatch is shown and the loop goes on.
bool processMessage(int& exitCode);

// Dispatches whatever is queued now, without waiting; false once WM_QUIT was taken.
bool processPendingMessages(int& exitCode);

} // namespace ui
