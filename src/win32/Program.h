#pragma once

namespace ui {

// The program's run: builds the main window, shows it as the program was started and runs the
// message loop until the window is closed; returns the exit code. When the window cannot be
// built, the last-resort message box tells why and stays until the user closes it; the exit code
// is 1.
int runProgram(int showCommand);

} // namespace ui
