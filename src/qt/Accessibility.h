#pragma once

#include <QMetaObject>

namespace app {

// Makes assistive technology see every top-level widget of the class as a window (a frame to
// AT-SPI), named by its title. Qt gives a plain top-level QWidget the role of a client area,
// which screen readers announce as a filler. Call before the first such widget is shown.
void exposeAsWindow(QMetaObject const& type);

} // namespace app
