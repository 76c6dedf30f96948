// The program's entry on Windows: builds the main window, shows it and runs the message loop
// until the window is closed. When the window cannot be built, the last-resort box tells why
// and the program ends with exit code 1.

#include "Program.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // The themed buttons and fields of the common controls the manifest asks for.
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    return app::runProgram(showCommand);
}
