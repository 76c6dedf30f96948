// Screen readers: the named window and controls in tab order, the log's text by line, word and
// character, and the announcements of new calls and of the commands.

#include "TestUnitStateReceive.h"

#include "Announcement.h"
#include "ControlNames.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

using namespace app;
using namespace ui;
using namespace windowtest;

namespace {

// The log's text as a screen reader reads it.
QAccessibleTextInterface* readerText(TForm1& form)
{
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(form.memoState)->textInterface();
    if (!text)
        qFatal("the log has no accessible text");
    return text;
}

// An item of the log's text with its offsets, as the reader is given it.
struct TextItem {
    QString text;
    int start { -1 };
    int end { -1 };
    bool operator==(TextItem const&) const = default;
};

char* toString(TextItem const& item)
{
    return QTest::toString(QString("[%1, %2) \"%3\"").arg(item.start).arg(item.end).arg(item.text));
}

enum class Side { Before, At, After };

TextItem readerItem(TForm1& form, Side side, int offset, QAccessible::TextBoundaryType boundary)
{
    TextItem item;
    QAccessibleTextInterface* text = readerText(form);
    switch (side) {
    case Side::Before: item.text = text->textBeforeOffset(offset, boundary, &item.start, &item.end); break;
    case Side::At: item.text = text->textAtOffset(offset, boundary, &item.start, &item.end); break;
    case Side::After: item.text = text->textAfterOffset(offset, boundary, &item.start, &item.end); break;
    }
    return item;
}

// The object's accessible interface; the test fails when there is none.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
    if (!found)
        qFatal("no accessible interface for %s", object->metaObject()->className());
    return found;
}

// The objects of the accessible tree under the interface that take the keyboard focus, in the
// order in which a screen reader walks the tree.
QList<QObject*> focusableInReadingOrder(QAccessibleInterface* node)
{
    QList<QObject*> found;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child->state().focusable)
            found.append(child->object());
        found.append(focusableInReadingOrder(child));
    }
    return found;
}

} // namespace

void TestUnitStateReceive::readerSeesANamedWindowAndNamedControls()
{
    TForm1& form = *m_form;
    QString const caption = form.Panel1->caption();
    struct Expected {
        QObject* object;
        QAccessible::Role role;
        QString name;
        QString description;
    };
    Expected const controls[] {
        { &form, QAccessible::Window, "Form1", {} },
        { form.memoState, QAccessible::EditableText, toQString(LogName), {} },
        { form.Panel1, QAccessible::Client, {}, caption },
        { form.clean, QAccessible::Button, QString::fromUtf8("清除"), {} },
        { form.Button1, QAccessible::Button, Start, {} },
        { form.Edit1, QAccessible::EditableText, toQString(PortName), caption },
    };
    for (Expected const& expected : controls) {
        QAccessibleInterface* control = accessible(expected.object);
        QCOMPARE(control->role(), expected.role);
        QCOMPARE(control->text(QAccessible::Name), expected.name);
        QCOMPARE(control->text(QAccessible::Description), expected.description);
    }
    // The texts that are shown stay the texts that are read.
    QCOMPARE(accessible(form.memoState)->text(QAccessible::Value), HintText);
    QCOMPARE(accessible(form.Edit1)->text(QAccessible::Value), QString("12120"));

    // The window is the top of the tree under the application, its controls inside it.
    QAccessibleInterface* window = accessible(&form);
    QCOMPARE(window->parent(), accessible(qApp));
    QCOMPARE(window->childCount(), 2);
    QCOMPARE(window->child(0)->object(), form.memoState);
    QCOMPARE(window->child(1)->object(), form.Panel1);

    // Placed inside another window, it is that window's part and keeps Qt's own interface.
    QWidget outer;
    auto* inner = new TForm1(&outer);
    QCOMPARE(accessible(inner)->role(), QAccessible::Client);
}

void TestUnitStateReceive::readerMeetsTheControlsInTabOrder()
{
    TForm1& form = *m_form;
    QList<QObject*> const tabOrder { form.memoState, form.clean, form.Button1, form.Edit1 };
    QCOMPARE(focusableInReadingOrder(accessible(&form)), tabOrder);

    // What has the keyboard is what the reader is told has the focus.
    for (QObject* control : tabOrder) {
        static_cast<QWidget*>(control)->setFocus(Qt::TabFocusReason);
        QVERIFY(accessible(control)->state().focused);
        QCOMPARE(accessible(&form)->focusChild()->object(), control);
    }
}

void TestUnitStateReceive::startStopNameFollowsTheCaption()
{
    TForm1& form = *m_form;
    startOn(loopback::freePort());
    QCOMPARE(accessible(form.Button1)->text(QAccessible::Name), Stop);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(accessible(form.Button1)->text(QAccessible::Name), Start);
}

void TestUnitStateReceive::pushesLeaveTheFocusWhereItIs()
{
    TForm1& form = *m_form;
    for (QWidget* focused : std::initializer_list<QWidget*> { form.Edit1, form.clean, form.memoState }) {
        focused->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), focused);
        int const before = form.memoState->document()->blockCount();
        push(form, { u"id=focus" });
        QTRY_COMPARE(form.memoState->document()->blockCount(), before + 1);
        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(accessible(&form)->focusChild()->object(), focused);
        // The field keeps its selection, so typing still replaces the port.
        if (focused == form.Edit1)
            QCOMPARE(form.Edit1->selectedText(), QString("12120"));
    }
}

void TestUnitStateReceive::readerGetsTheWholeCallAsTheLine()
{
    TForm1& form = *m_form;
    form.Edit1->setFocus(Qt::TabFocusReason);
    push(form, { u"id=first", u"state=idle" });
    push(form, loopback::typicalEntries());
    QTRY_COMPARE(form.memoState->document()->blockCount(), 4);
    QString const first = toQString(formatStateLine({ .id = u"first", .state = u"idle" }));
    QString const newest = toQString(formatStateLine(loopback::TypicalCall));
    // At the window's width a call's line takes two rows on the screen.
    QVERIFY(form.memoState->document()->lastBlock().layout()->lineCount() > 1);

    QAccessibleTextInterface* text = readerText(form);
    int const length = static_cast<int>(form.memoState->toPlainText().size());
    QCOMPARE(text->characterCount(), length);
    QCOMPARE(text->text(0, length), form.memoState->toPlainText());
    QCOMPARE(text->cursorPosition(), length);
    int const newestStart = length - static_cast<int>(newest.size());
    int const firstStart = newestStart - static_cast<int>(first.size()) - 1;

    // The line at the caret is the whole newest call, and so is its paragraph; the line before
    // it the call before, with its line break; nothing follows.
    for (auto boundary : { QAccessible::LineBoundary, QAccessible::ParagraphBoundary }) {
        QCOMPARE(
            readerItem(form, Side::At, text->cursorPosition(), boundary), (TextItem { newest, newestStart, length }));
        QCOMPARE(readerItem(form, Side::At, -2, boundary), (TextItem { newest, newestStart, length }));
        QCOMPARE(readerItem(form, Side::At, -1, boundary), (TextItem { newest, newestStart, length }));
        // Anywhere in the call, its second row on the screen included.
        QCOMPARE(readerItem(form, Side::At, length - 3, boundary), (TextItem { newest, newestStart, length }));
        QCOMPARE(readerItem(form, Side::At, newestStart, boundary), (TextItem { newest, newestStart, length }));
        QCOMPARE(
            readerItem(form, Side::Before, length, boundary), (TextItem { first + "\n", firstStart, newestStart }));
        QCOMPARE(readerItem(form, Side::At, newestStart - 1, boundary),
            (TextItem { first + "\n", firstStart, newestStart }));
        QCOMPARE(readerItem(form, Side::After, firstStart, boundary), (TextItem { newest, newestStart, length }));
        QCOMPARE(readerItem(form, Side::After, length, boundary), (TextItem { {}, length, length }));
        QCOMPARE(readerItem(form, Side::Before, 0, boundary), (TextItem { {}, 0, 0 }));
        QCOMPARE(readerItem(form, Side::At, length + 1, boundary), (TextItem {}));
    }
    // The whole text, when no boundary is asked for.
    QCOMPARE(readerItem(form, Side::At, 5, QAccessible::NoBoundary),
        (TextItem { form.memoState->toPlainText(), 0, length }));
    // Reading leaves the caret and the focus where they were.
    QCOMPARE(text->cursorPosition(), length);
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QVERIFY(accessible(form.memoState)->state().multiLine);
    QVERIFY(accessible(form.memoState)->state().editable);
}

void TestUnitStateReceive::readerFindsWordsAndCharactersInTheLine_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    // Offsets in the log "ab cd\nef gh": the words of a line, of the lines next to it, and
    // the break between them.
    auto const row = [](char const* name, Side side, int offset, QAccessible::TextBoundaryType boundary,
                         QString const& text, int start) {
        QTest::newRow(name) << static_cast<int>(side) << offset << static_cast<int>(boundary) << text << start;
    };
    row("character", Side::At, 1, QAccessible::CharBoundary, "b", 1);
    row("the line break as a character", Side::At, 5, QAccessible::CharBoundary, "\n", 5);
    row("character before", Side::Before, 6, QAccessible::CharBoundary, "\n", 5);
    row("character after", Side::After, 5, QAccessible::CharBoundary, "e", 6);
    row("word", Side::At, 4, QAccessible::WordBoundary, "cd", 3);
    row("word in the next line", Side::At, 9, QAccessible::WordBoundary, "gh", 9);
    row("word after, in the next line", Side::After, 4, QAccessible::WordBoundary, "\n", 5);
    row("word before, in the line before", Side::Before, 7, QAccessible::WordBoundary, "\n", 5);
}

void TestUnitStateReceive::readerFindsWordsAndCharactersInTheLine()
{
    QFETCH(int, side);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, text);
    QFETCH(int, start);
    TForm1& form = *m_form;
    form.memoState->setPlainText("ab cd\nef gh");
    TextItem const item
        = readerItem(form, static_cast<Side>(side), offset, static_cast<QAccessible::TextBoundaryType>(boundary));
    QCOMPARE(item, (TextItem { text, start, start + static_cast<int>(text.size()) }));
}

void TestUnitStateReceive::eachTakeIsAnnouncedOnceWithTheFocusKept()
{
    TForm1& form = *m_form;
    form.Edit1->setFocus(Qt::TabFocusReason);
    push(form, { u"id=a1b2c3", u"caller=801", u"callee=802", u"state=ringing" });
    QTRY_COMPARE(m_announced.size(), 1);
    QCOMPARE(m_announced[0],
        (Said { form.memoState, QString::fromUtf8("状态 ringing，主叫 801，被叫 802，编号 a1b2c3"), Speech::Polite }));

    // A burst is taken at once: one announcement, with how many and the newest.
    constexpr int Burst = 20;
    for (int i = 1; i <= Burst; ++i)
        push(form, { toU16("id=" + QString::number(i)) });
    QTRY_COMPARE(form.memoState->document()->blockCount(), 3 + Burst);
    QTRY_COMPARE(m_announced.size(), 2);
    QCOMPARE(
        m_announced[1], (Said { form.memoState, QString::fromUtf8("20 条通话状态，最新：编号 20"), Speech::Polite }));

    // A burst of the longest lines goes in over several turns, and is announced once it is all in.
    form.cleanClick();
    m_announced.clear();
    std::u16string const longest(TForm1::SliceUnits / 2, u'x');
    for (int i = 0; i < 5; ++i)
        push(form, { u"id=" + longest });
    int announcedBeforeTheEnd = -1;
    QTRY_COMPARE(form.memoState->document()->blockCount(), 5);
    connect(form.memoState->document(), &QTextDocument::blockCountChanged, this,
        [&] { announcedBeforeTheEnd = static_cast<int>(m_announced.size()); });
    QTRY_COMPARE(m_announced.size(), 1);
    QCOMPARE(announcedBeforeTheEnd, -1);
    QVERIFY(m_announced[0].message.startsWith(QString::fromUtf8("5 条通话状态，最新：编号 xxx")));

    // None of it moved the focus, and the caret is at the end of the log.
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QVERIFY(form.memoState->textCursor().atEnd());
}

void TestUnitStateReceive::commandsAreAnnounced()
{
    TForm1& form = *m_form;
    startOn(loopback::freePort());
    QCOMPARE(m_announced, (QList<Said> { { form.Button1, Stop, Speech::NewName } }));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTest::mouseClick(form.clean, Qt::LeftButton);
    QCOMPARE(m_announced,
        (QList<Said> { { form.Button1, Stop, Speech::NewName }, { form.Button1, Start, Speech::NewName },
            { form.memoState, toQString(LogClearedText), Speech::Reply } }));

    // A Start that fails says so in its error box, and announces nothing.
    m_announced.clear();
    form.Edit1->setText("x");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_announced, QList<Said> {});
}
