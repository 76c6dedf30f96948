// The program's entry on Windows: builds the main window, shows it and runs the message loop
// until the window is closed. When the window cannot be built, the last-resort box tells why
// and the program ends with exit code 1.

#include "Program.h"
#include "SystemLibrary.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // DLLs that are loaded from now on come from the system folder only, never from the folder the
    // program was started from, where a DLL of the same name might have been put beside it.
    receiver::system::searchSystemFolderOnly();

    // The themed buttons and fields of the common controls the manifest asks for.
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    return ui::runProgram(showCommand);
}
