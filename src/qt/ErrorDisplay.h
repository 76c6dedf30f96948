#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace ui {

// The application's title, the caption of its error boxes: from the program file's name.
QString applicationTitle();

// How an error is shown: by default a modal box. Tests plug in their own to capture the
// caption and the text. Returns the hook it replaces; an empty hook restores the box.
using ErrorBoxHook = std::function<void(QString const& caption, QString const& text)>;
ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook);

// The general error display: shows the error in a modal box with the critical icon and one
// OK button, captioned with the application title; the text is the innermost non-empty
// message with a "." appended when it ends with a character above ".". An EAbort shows
// nothing. Runs on the UI thread; returns when the box is closed.
void showError(std::exception_ptr const& error);

// Runs a command of the window; whatever it throws goes to the error display, and the program
// carries on from there.
template<typename Command> void guarded(Command&& command)
{
    try {
        command();
    } catch (...) {
        showError(std::current_exception());
    }
}

// The application object. An error that escapes the handling of an event is shown by the
// error display, and the event loop carries on.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace ui
