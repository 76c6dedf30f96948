#include "ErrorDisplay.h"

#include "ErrorRules.h"
#include "QtStrings.h"

#include <QChar>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

ErrorBoxHook& errorBoxHook()
{
    static ErrorBoxHook hook;
    return hook;
}

char32_t unicodeLower(char32_t c) { return QChar::toLower(c); }

void showBox(QString const& caption, QString const& text)
{
    QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    // Messages may carry anything a peer or the operator typed: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // The keyboard goes back to the window the box came from, to the control that had it. Most
    // window managers do this by themselves; without one, nothing would.
    if (owner && owner->isVisible() && !owner->isActiveWindow())
        owner->activateWindow();
}

} // namespace

QString applicationTitle()
{
    return toQString(app::applicationTitle(toU16(QCoreApplication::applicationFilePath()), unicodeLower));
}

ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook) { return std::exchange(errorBoxHook(), std::move(hook)); }

void showError(std::exception_ptr const& error)
{
    // A message box gets no mouse input while a widget has grabbed the mouse.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    auto text = app::errorText(error);
    if (!text)
        return;
    if (auto const& hook = errorBoxHook())
        hook(applicationTitle(), toQString(*text));
    else
        showBox(applicationTitle(), toQString(*text));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showError(std::current_exception());
        return false;
    }
}

} // namespace ui
