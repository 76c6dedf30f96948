#include "Program.h"

#include "ErrorDisplay.h"
#include "UnitStateReceive.h"

#include <windows.h>

#include <memory>

namespace ui {

namespace {

std::unique_ptr<TForm1> createMainWindow() { return std::make_unique<TForm1>(true); }

} // namespace

int runProgram(int showCommand)
{
    std::unique_ptr<TForm1> form;
    try {
        form = createMainWindow();
    } catch (...) {
        // Standard C++ does not say where an exception was thrown: the address is that of the
        // start-up step that failed.
        showStartupFailure(std::current_exception(), reinterpret_cast<void const*>(&createMainWindow));
        return 1;
    }

    form->show(showCommand);
    int exitCode = 0;
    while (processMessage(exitCode)) { }
    // The window and its controls are destroyed; the listener and the queue are destroyed with
    // the object.
    form.reset();
    return exitCode;
}

} // namespace ui
