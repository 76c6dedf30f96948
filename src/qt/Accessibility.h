#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

namespace ui {

// Makes assistive technology see every top-level widget of the class as a window (a frame to
// AT-SPI), named by its title. Qt gives a plain top-level QWidget the role of a client area,
// which screen readers announce as a filler. Call before the first such widget is shown.
void exposeAsWindow(QMetaObject const& type);

// Gives every widget of the class, a QPlainTextEdit, a text interface whose line is a line of
// its text, from line break to line break, however many rows it wraps into on the screen. Qt's
// own returns a screen row, so a reader heard half a call-state line. Call before the first
// such widget is asked about.
void exposeAsLog(QMetaObject const& type);

// How a message reaches screen readers.
enum class Speech {
    // News that comes by itself, such as new calls: spoken once the reader has finished what it
    // is saying. Only a Qt that can announce (6.8 and later) sends it; with an older one nothing
    // is said.
    Polite,
    // The outcome of the operator's own command. Where Qt cannot announce, it goes as a
    // notification, which Orca speaks at once.
    Reply,
    // A reply that is the new name of the control with the focus. From Qt 6.8 on, readers are sent
    // the new name with the change and say it by themselves, so nothing more is sent; Qt 6.4 sends
    // the change without the name, which Orca cannot speak, so there it goes as a Reply.
    NewName,
};

// Asks screen readers to speak the message without moving the focus or the caret; the object is
// the control the message is about.
void announce(QObject* about, QString const& message, Speech speech);

// While set, every message given to announce goes to the hook instead, whatever the Qt: the
// window's tests record what it would say with it. Returns the hook it replaces.
using AnnouncementHook = std::function<void(QObject* about, QString const& message, Speech speech)>;
AnnouncementHook setAnnouncementHook(AnnouncementHook hook);

} // namespace ui
