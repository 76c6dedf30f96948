#include "ErrorDisplay.h"
#include "ErrorRules.h"
#include "OpenFiles.h"
#include "QtStrings.h"
#include "UnitStateReceive.h"

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

using namespace app;
using namespace ui;

namespace {

constexpr auto DesktopId = "io.github.statereceive.StateReceive";

QString className(std::type_info const& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

std::unique_ptr<TForm1> createMainWindow() { return std::make_unique<TForm1>(); }

// The last resort when the main window cannot be built. The address is that of the start-up
// step that failed: standard C++ does not say where an exception was thrown.
void showStartupFailure(QString const& type, QString const& message)
{
    auto address = QString::number(reinterpret_cast<quintptr>(&createMainWindow), 16)
                       .toUpper()
                       .rightJustified(2 * sizeof(void*), u'0');
    QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString text = toQString(startupFailureText(toU16(type), toU16(module), toU16(address), toU16(message)));
    QMessageBox box(QMessageBox::Critical, "Application Error", text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything opens a file or starts a thread.
    raiseOpenFileLimit();
    Application application(argc, argv);
    // Lets the desktop match the window to its menu entry and show the installed icon; the
    // copy inside the program stands in when the program runs from its build folder.
    QGuiApplication::setDesktopFileName(DesktopId);
    QIcon bundled;
    for (int size : { 16, 32, 48, 256 })
        bundled.addFile(QString(":/icons/%1x%1/apps/%2.png").arg(size).arg(DesktopId));
    QApplication::setWindowIcon(QIcon::fromTheme(DesktopId, bundled));

    std::unique_ptr<TForm1> form;
    try {
        form = createMainWindow();
    } catch (std::exception const& error) {
        showStartupFailure(className(typeid(error)), QString::fromUtf8(error.what()));
        return 1;
    } catch (...) {
        showStartupFailure("unknown", {});
        return 1;
    }

    form->show();
    int code = QApplication::exec();
    // The window, and with it the listener, is destroyed before the application object.
    form.reset();
    return code;
}
