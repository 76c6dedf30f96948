#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSet>
#include <QWidget>

namespace app {

namespace {

// The classes whose top-level widgets are windows to assistive technology. Widgets live on the
// UI thread, and so do the questions about them.
QSet<QString>& windowClasses()
{
    static QSet<QString> names;
    return names;
}

// Asked for each class of an object, from the most derived on, before Qt's own interfaces;
// answers only for the registered classes, so every other widget keeps the interface Qt gives it.
QAccessibleInterface* windowInterface(QString const& key, QObject* object)
{
    if (!object || !object->isWidgetType() || !windowClasses().contains(key))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Inside another window it is a part of that window, as Qt has it.
    if (!widget->isWindow())
        return nullptr;
    // The widget's own interface with a window's role: named by its title, its children and
    // states as Qt gives them to any widget.
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void exposeAsWindow(QMetaObject const& type)
{
    if (windowClasses().isEmpty())
        QAccessible::installFactory(windowInterface);
    windowClasses().insert(QString::fromLatin1(type.className()));
}

} // namespace app
