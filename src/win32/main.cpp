// The program's entry on Windows: builds the main window, shows it and runs the message loop
// until the window is closed. When the window cannot be built, the last-resort box tells why
// and the program ends with exit code 1.

#include "ErrorDisplay.h"
#include "SystemLibrary.h"
#include "UnitStateReceive.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

using namespace app;

namespace {

std::unique_ptr<TForm1> createMainWindow() { return std::make_unique<TForm1>(true); }

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // DLLs that are loaded from now on come from the system folder only, never from the folder the
    // program was started from, where a DLL of the same name might have been put beside it.
    receiver::searchSystemFolderOnly();

    // The themed buttons and fields of the common controls the manifest asks for.
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);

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
    // The window is gone with its controls; the listener and the queue go with the object.
    form.reset();
    return exitCode;
}
