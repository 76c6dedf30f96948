// The commands: Start and Stop with the port field's forms, a port in use, Clear, the keys on the
// buttons, and closing while listening.

#include "TestUnitStateReceive.h"

#include "PortHolder.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace app;
using namespace ui;
using namespace windowtest;
using loopback::PortHolder;
using loopback::portIsFree;

void TestUnitStateReceive::startAndStop()
{
    TForm1& form = *m_form;
    std::uint16_t port = loopback::freePort();
    startOn(port);
    QVERIFY(form.IdHTTPServer1->Active());
    QCOMPARE(form.IdHTTPServer1->DefaultPort(), port);
    QVERIFY(loopback::accepts("127.0.0.1", port));

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Button1->text(), Start);
    QVERIFY(!form.IdHTTPServer1->Active());
    QVERIFY(!loopback::accepts("127.0.0.1", port));
    QCOMPARE(m_errors, QStringList {});
}

void TestUnitStateReceive::portTextForms_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("base");
    QTest::newRow("blanks before") << "   " << 10;
    QTest::newRow("leading zero") << "0" << 10;
    QTest::newRow("plus") << "+" << 10;
    QTest::newRow("dollar hex") << "$" << 16;
    QTest::newRow("0x hex") << "0x" << 16;
    QTest::newRow("X hex") << "X" << 16;
}

void TestUnitStateReceive::portTextForms()
{
    QFETCH(QString, prefix);
    QFETCH(int, base);
    std::uint16_t port = loopback::freePort();
    m_form->Edit1->setText(prefix + QString::number(port, base).toUpper());
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList {});
    QCOMPARE(m_form->Button1->text(), Stop);
    QCOMPARE(m_form->IdHTTPServer1->DefaultPort(), port);
    QVERIFY(loopback::accepts("127.0.0.1", port));
}

void TestUnitStateReceive::badPortText_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("trailing blank") << "12120 ";
    QTest::newRow("empty") << "";
    QTest::newRow("out of range") << "2147483648";
    QTest::newRow("full-width digits") << QString::fromUtf8("１２１２０");
    QTest::newRow("decimal point") << "12120.0";
    QTest::newRow("nine hex digits") << "$100000000";
}

void TestUnitStateReceive::badPortText()
{
    QFETCH(QString, field);
    TForm1& form = *m_form;
    form.Edit1->setText(field);
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(m_errors, QStringList { shownError(TestTitle, "''" + field + "'' is not a valid integer value.") });
    QCOMPARE(form.Button1->text(), Start);
    QVERIFY(!form.IdHTTPServer1->Active());
    QCOMPARE(form.IdHTTPServer1->DefaultPort(), 12120);
    QCOMPARE(form.Edit1->text(), field);
}

void TestUnitStateReceive::bindConflict()
{
    TForm1& form = *m_form;
    std::uint16_t port = loopback::freePort();
    PortHolder squatter(port);
    QVERIFY(squatter.listening());

    form.Edit1->setText(QString::number(port));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(
        m_errors, QStringList { shownError(TestTitle, "Could not bind socket. Address and port are already in use.") });
    QCOMPARE(form.Button1->text(), Start);
    QVERIFY(!form.IdHTTPServer1->Active());
    QCOMPARE(form.IdHTTPServer1->DefaultPort(), port);

    // Once the port is free, the next press starts.
    squatter.release();
    m_errors.clear();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList {});
    QCOMPARE(form.Button1->text(), Stop);
    QVERIFY(loopback::accepts("127.0.0.1", port));
}

void TestUnitStateReceive::restartOnAnotherPort()
{
    TForm1& form = *m_form;
    std::uint16_t first = loopback::freePort();
    startOn(first);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Button1->text(), Start);

    std::uint16_t second = loopback::freePort();
    QVERIFY(second != first);
    startOn(second);
    QVERIFY(loopback::accepts("127.0.0.1", second));
    QVERIFY(!loopback::accepts("127.0.0.1", first));
}

void TestUnitStateReceive::port70000ListensOn4464()
{
    if (!portIsFree(4464))
        QSKIP("port 4464 is in use on this machine");
    TForm1& form = *m_form;
    form.Edit1->setText("70000");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList {});
    QCOMPARE(form.Button1->text(), Stop);
    QCOMPARE(form.IdHTTPServer1->DefaultPort(), 4464);
    QVERIFY(loopback::accepts("127.0.0.1", 4464));
}

void TestUnitStateReceive::clearWhileStarted()
{
    TForm1& form = *m_form;
    std::uint16_t port = loopback::freePort();
    startOn(port);
    push(form, { u"id=before" });
    QTRY_COMPARE(form.memoState->document()->blockCount(), 3);
    form.memoState->setFocus();
    QTest::keyClicks(form.memoState, "typed");

    QTest::mouseClick(form.clean, Qt::LeftButton);
    QCOMPARE(form.memoState->toPlainText(), QString());
    QCOMPARE(form.Button1->text(), Stop);
    QVERIFY(form.IdHTTPServer1->Active());

    std::string reply = loopback::exchange(port, "GET /srvlt?id=after HTTP/1.0\r\n\r\n");
    QVERIFY2(reply.ends_with("200"), reply.c_str());
    QTRY_COMPARE(form.memoState->toPlainText(), idLine("after"));

    // Clearing an empty log leaves it empty.
    QTest::mouseClick(form.clean, Qt::LeftButton);
    QTest::mouseClick(form.clean, Qt::LeftButton);
    QCOMPARE(form.memoState->toPlainText(), QString());
    QCOMPARE(m_errors, QStringList {});
}

void TestUnitStateReceive::editingFieldWhileStartedChangesNothing()
{
    TForm1& form = *m_form;
    std::uint16_t first = loopback::freePort();
    startOn(first);
    std::uint16_t second = loopback::freePort();
    form.Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form.Edit1, QString::number(second));
    QTest::keyClick(form.Edit1, Qt::Key_Return);

    QCOMPARE(form.IdHTTPServer1->DefaultPort(), first);
    QVERIFY(loopback::accepts("127.0.0.1", first));
    QVERIFY(!loopback::accepts("127.0.0.1", second));

    // The next start reads the field anew.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Button1->text(), Stop);
    QVERIFY(loopback::accepts("127.0.0.1", second));
    QVERIFY(!loopback::accepts("127.0.0.1", first));
}

void TestUnitStateReceive::keyboardOnButtons()
{
    TForm1& form = *m_form;
    form.Edit1->setText(QString::number(loopback::freePort()));
    form.Button1->setFocus(Qt::TabFocusReason);

    QTest::keyClick(form.Button1, Qt::Key_Space);
    QCOMPARE(form.Button1->text(), Stop);
    QTest::keyClick(form.Button1, Qt::Key_Return);
    QCOMPARE(form.Button1->text(), Start);
    QTest::keyClick(form.Button1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(form.Button1->text(), Stop);
    for (auto modifier : { Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier }) {
        QTest::keyClick(form.Button1, Qt::Key_Return, modifier);
        QCOMPARE(form.Button1->text(), Stop);
    }

    form.clean->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.clean, Qt::Key_Return);
    QCOMPARE(form.memoState->toPlainText(), QString());
    QCOMPARE(m_errors, QStringList {});
}

void TestUnitStateReceive::enterInFieldOrLogRunsNoCommand()
{
    TForm1& form = *m_form;
    form.Edit1->setText(QString::number(loopback::freePort()));
    form.Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    QTest::keyClick(form.Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(form.Button1->text(), Start);
    QVERIFY(!form.IdHTTPServer1->Active());

    form.memoState->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.memoState, Qt::Key_Return);
    QCOMPARE(form.Button1->text(), Start);
    QCOMPARE(form.memoState->document()->blockCount(), 3);
    // The caret starts at the top of the log.
    QCOMPARE(form.memoState->toPlainText(), "\n" + HintText);
}

void TestUnitStateReceive::closingWhileListening()
{
    TForm1& form = *m_form;
    std::uint16_t port = loopback::freePort();
    startOn(port);
    push(form, { u"id=queued" });

    QVERIFY(form.close());
    QVERIFY(!form.IdHTTPServer1->Active());
    QVERIFY(!loopback::accepts("127.0.0.1", port));

    // Lines queued or handed off once the window is closing never reach the log.
    push(form, { u"id=late" });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(form.memoState->toPlainText(), HintText);
}
