// The window: its controls as laid out, the keyboard among them, and the layout on resize.

#include "TestUnitStateReceive.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace app;
using namespace ui;
using namespace windowtest;

void TestUnitStateReceive::initialState()
{
    TForm1& form = *m_form;
    QCOMPARE(form.windowTitle(), QString("Form1"));
    QCOMPARE(form.memoState->toPlainText(), HintText);
    QCOMPARE(form.memoState->document()->blockCount(), 2);
    QCOMPARE(form.Edit1->text(), QString("12120"));
    QCOMPARE(form.Button1->text(), Start);
    QCOMPARE(form.clean->text(), QString::fromUtf8("清除"));
    QCOMPARE(form.Panel1->caption(),
        QString::fromUtf8("Tavrix呼叫中心后台\u201CHTTP推送设置\u201D添加\uFF1Ahttp://x.x.x.x:8080/srvlt, x.x.x.x: "
                          "当前程序所在电脑的IP地址"));

    // Nothing listens until Start.
    QVERIFY(!form.IdHTTPServer1->Active());
    QVERIFY(form.IdHTTPServer1->boundPorts().empty());
    QCOMPARE(form.IdHTTPServer1->DefaultPort(), 12120);

    QCOMPARE(QApplication::focusWidget(), form.memoState);

    QCOMPARE(form.size(), QSize(918, 482));
    QCOMPARE(form.memoState->geometry(), QRect(0, 0, 918, 441));
    QCOMPARE(form.Panel1->geometry(), QRect(0, 441, 918, 41));
    QCOMPARE(form.clean->parentWidget(), form.Panel1);
    QCOMPARE(form.clean->geometry(), QRect(310, 8, 75, 25));
    QCOMPARE(form.Button1->geometry(), QRect(174, 6, 75, 25));
    QCOMPARE(form.Edit1->geometry(), QRect(40, 7, 121, 21));

    // The columns of the call-state lines line up only when the log's Latin letters, digits and
    // blanks are all equally wide.
    QFontMetricsF metrics(form.memoState->font());
    for (QChar c : QString("iW :0-_m"))
        QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(' '));
    QCOMPARE(form.memoState->font().pixelSize(), 16);
    QCOMPARE(form.font().pixelSize(), 11);
}

void TestUnitStateReceive::typingGoesIntoTheLog()
{
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "d");
    // The caret starts at the top of the log.
    QCOMPARE(m_form->memoState->toPlainText(), "abc\nd" + HintText);
}

void TestUnitStateReceive::tabOrder()
{
    TForm1& form = *m_form;
    QList<QWidget*> order { form.memoState, form.clean, form.Button1, form.Edit1, form.memoState };
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    // The log keeps its text: Tab moved the focus instead of typing a tab.
    QCOMPARE(form.memoState->toPlainText(), HintText);
}

void TestUnitStateReceive::portFieldSelectsAllUnlessClicked()
{
    TForm1& form = *m_form;
    form.Edit1->setText("4711");
    form.Edit1->setFocus(Qt::TabFocusReason);
    form.Edit1->setCursorPosition(2);
    form.memoState->setFocus(Qt::TabFocusReason);

    QTest::keyClick(form.memoState, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QCOMPARE(form.Edit1->selectedText(), QString("4711"));

    for (auto reason : { Qt::ShortcutFocusReason, Qt::OtherFocusReason, Qt::ActiveWindowFocusReason }) {
        form.Edit1->setCursorPosition(1);
        form.memoState->setFocus(Qt::OtherFocusReason);
        form.Edit1->setFocus(reason);
        QCOMPARE(form.Edit1->selectedText(), QString("4711"));
    }

    // A click places the caret where it lands and selects nothing.
    form.memoState->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(form.Edit1, Qt::LeftButton, {}, QPoint(form.Edit1->width() - 4, form.Edit1->height() / 2));
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QCOMPARE(form.Edit1->selectedText(), QString());
    QCOMPARE(form.Edit1->cursorPosition(), 4);
}

void TestUnitStateReceive::selectionHiddenWithoutFocus()
{
    TForm1& form = *m_form;
    form.memoState->selectAll();
    QColor highlight = QApplication::palette(form.memoState).color(QPalette::Active, QPalette::Highlight);
    auto showsHighlight = [&] {
        QImage image = form.memoState->viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == highlight)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(showsHighlight());

    form.Edit1->setFocus(Qt::TabFocusReason);
    QVERIFY(!showsHighlight());
    QVERIFY(form.memoState->textCursor().hasSelection());

    form.memoState->setFocus(Qt::TabFocusReason);
    QVERIFY(showsHighlight());
}

void TestUnitStateReceive::layoutOnResize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(1200, 700);
    QTest::newRow("smaller") << QSize(400, 200);
    QTest::newRow("panel only") << QSize(300, 41);
    QTest::newRow("lower than the panel") << QSize(300, 20);
    QTest::newRow("one pixel above the panel") << QSize(300, 42);
}

void TestUnitStateReceive::layoutOnResize()
{
    QFETCH(QSize, size);
    TForm1& form = *m_form;
    push(form, { u"id=kept" });
    QTRY_COMPARE(form.memoState->document()->blockCount(), 3);
    QString text = form.memoState->toPlainText();

    form.resize(size);
    QTRY_COMPARE(form.size(), size);
    int w = size.width();
    int h = size.height();
    QCOMPARE(form.Panel1->geometry(), QRect(0, h - 41, w, 41));
    QCOMPARE(form.memoState->geometry(), QRect(0, 0, w, std::max(0, h - 41)));
    // The panel's controls stay where they are on it.
    QCOMPARE(form.clean->geometry(), QRect(310, 8, 75, 25));
    QCOMPARE(form.Button1->geometry(), QRect(174, 6, 75, 25));
    QCOMPARE(form.Edit1->geometry(), QRect(40, 7, 121, 21));

    form.resize(918, 482);
    QTRY_COMPARE(form.memoState->geometry(), QRect(0, 0, 918, 441));
    QCOMPARE(form.memoState->toPlainText(), text);
}
