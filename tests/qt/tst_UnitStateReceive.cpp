// The window, driven in-process with Qt Test on the offscreen platform: the fixture of every slot
// and the program's main.

#include "TestUnitStateReceive.h"

#include "ErrorDisplay.h"

#include <QTest>

using namespace app;
using namespace ui;
using namespace windowtest;

void TestUnitStateReceive::init()
{
    m_errors.clear();
    m_announced.clear();
    setAnnouncementHook([this](QObject* about, QString const& message, Speech speech) {
        m_announced.append({ about, message, speech });
    });
    setErrorBoxHook(
        [this](QString const& caption, QString const& text) { m_errors.append(shownError(caption, text)); });
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestUnitStateReceive::cleanup()
{
    m_form.reset();
    setErrorBoxHook({});
    setAnnouncementHook({});
}

void TestUnitStateReceive::startOn(std::uint16_t port)
{
    m_form->Edit1->setText(QString::number(port));
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList {});
    QCOMPARE(m_form->Button1->text(), Stop);
}

int main(int argc, char* argv[])
{
    Application application(argc, argv);
    TestUnitStateReceive test;
    return QTest::qExec(&test, argc, argv);
}
