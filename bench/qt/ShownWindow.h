#pragma once

// What the window benchmarks share: the offscreen platform by default, and a window that is
// shown and exposed before anything is measured.

#include "UnitStateReceive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace bench {

// Runs the program on the offscreen platform unless QT_QPA_PLATFORM names another. Called
// before the QApplication is made.
inline void useOffscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Shows the form and waits, five seconds at most, until the platform has exposed it and the
// events of its showing are handled: the first paint is not counted against the first line.
inline void showAndSettle(TForm1& form)
{
    form.show();
    QElapsedTimer settle;
    settle.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && settle.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
}

// The resident memory of this process in KiB (VmRSS), or -1 when the system does not say.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            std::string_view rest = std::string_view(line).substr(6);
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            long value = -1;
            std::from_chars(rest.data(), rest.data() + rest.size(), value);
            return value;
        }
    }
    return -1;
}

} // namespace bench
