#include "Accessibility.h"
#include "Announcement.h"
#include "ControlNames.h"
#include "ErrorDisplay.h"
#include "ErrorRules.h"
#include "LogText.h"
#include "Loopback.h"
#include "Push.h"
#include "QtStrings.h"
#include "StateLine.h"
#include "TypicalPush.h"
#include "UnitStateReceive.h"

#include <Connection.h>
#include <Exchange.h>
#include <Reply.h>
#include <RequestInfo.h>
#include <SocketErrors.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace app;
using namespace ui;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// The title that the error boxes of this test program carry: its file name, its first letter
// kept, the rest lowered.
QString const TestTitle = "tst_unitstatereceive";
QString const HintText = QString::fromUtf8("http://x.x.x.x:12120/srvlt \nx.x.x.x 为本机IP地址");
QString const Start = QString::fromUtf8("开始");
QString const Stop = QString::fromUtf8("停止");

// An error box as the tests record it: its caption and its text.
QString shownError(QString const& caption, QString const& text) { return caption + " | " + text; }

using loopback::push;

QString idLine(QString const& id)
{
    std::u16string value = toU16(id);
    return toQString(formatStateLine({ .id = value }));
}

QStringList logLines(TForm1& form) { return form.memoState->toPlainText().split('\n'); }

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

// A message for screen readers, as the window gives it.
struct Said {
    QObject* about { nullptr };
    QString message;
    Speech speech { Speech::Polite };
    bool operator==(Said const&) const = default;
};

char* toString(Said const& said)
{
    char const* about = said.about ? said.about->metaObject()->className() : "nothing";
    char const* speech = "new name";
    if (said.speech == Speech::Polite)
        speech = "polite";
    else if (said.speech == Speech::Reply)
        speech = "reply";
    return QTest::toString(QString("%1 \"%2\" (%3)").arg(about, said.message, speech));
}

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

// A socket of another program, listening on 0.0.0.0 at the port.
class Squatter {
public:
    explicit Squatter(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        m_listening
            = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 4) == 0;
    }
    ~Squatter() { release(); }
    Squatter(Squatter const&) = delete;
    Squatter& operator=(Squatter const&) = delete;

    bool listening() const { return m_listening; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd { -1 };
    bool m_listening { false };
};

// True when the port can be bound on the IPv4 any-address right now.
bool portIsFree(std::uint16_t port)
{
    Squatter probe(port);
    return probe.listening();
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

// Throws from its event handler, as a faulty part of the program might.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("thrown from an event");
        return QObject::event(event);
    }
};

} // namespace

class TestUnitStateReceive : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The window.
    void initialState();
    void typingGoesIntoTheLog();
    void tabOrder();
    void portFieldSelectsAllUnlessClicked();
    void selectionHiddenWithoutFocus();
    void layoutOnResize_data();
    void layoutOnResize();

    // The log.
    void linesAppendAtTheEndAndCaretFollows();
    void logLinesAreTheFontSizeApart();
    void lineGoesOnAnEmptyLastLine_data();
    void lineGoesOnAnEmptyLastLine();
    void linesFromThreadsAppendWholeAndInOrder();
    void hugeBurstLeavesTheEventLoopATurn();
    void longestLinesGoInWholeAndOnePerTurn();
    void longLineTurnsRowsToBreakAnywhereUntilCleared();
    void pushesDuringAFloodAppendOneSlicePerTurn();
    void forgedLineStaysOneLine();
    void httpPushReachesTheLog();

    // The error display.
    void errorDisplay_data();
    void errorDisplay();
    void errorEscapingAnEventIsShown();
    void realErrorBox();

    // The commands.
    void startAndStop();
    void portTextForms_data();
    void portTextForms();
    void badPortText_data();
    void badPortText();
    void bindConflict();
    void restartOnAnotherPort();
    void port70000ListensOn4464();
    void clearWhileStarted();
    void editingFieldWhileStartedChangesNothing();
    void keyboardOnButtons();
    void enterInFieldOrLogRunsNoCommand();
    void closingWhileListening();

    // Screen readers.
    void readerSeesANamedWindowAndNamedControls();
    void readerMeetsTheControlsInTabOrder();
    void startStopNameFollowsTheCaption();
    void pushesLeaveTheFocusWhereItIs();
    void readerGetsTheWholeCallAsTheLine();
    void readerFindsWordsAndCharactersInTheLine_data();
    void readerFindsWordsAndCharactersInTheLine();
    void eachTakeIsAnnouncedOnceWithTheFocusKept();
    void commandsAreAnnounced();

private:
    void startOn(std::uint16_t port);

    std::unique_ptr<TForm1> m_form;
    QStringList m_errors;
    // What the window asked screen readers to say, about which control and how.
    QList<Said> m_announced;
};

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

void TestUnitStateReceive::linesAppendAtTheEndAndCaretFollows()
{
    TForm1& form = *m_form;
    // The operator has selected something near the top.
    QTextCursor selection(form.memoState->document());
    selection.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
    form.memoState->setTextCursor(selection);

    for (int i = 0; i < 200; ++i)
        push(form, { toU16("id=" + QString::number(i)) });
    QTRY_COMPARE(form.memoState->document()->blockCount(), 202);

    QStringList lines = logLines(form);
    QCOMPARE(lines.mid(0, 2).join('\n'), HintText);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(lines[2 + i], idLine(QString::number(i)));

    QTextCursor caret = form.memoState->textCursor();
    QVERIFY(!caret.hasSelection());
    QVERIFY(caret.atEnd());
    QVERIFY(form.memoState->viewport()->rect().contains(form.memoState->cursorRect()));
    QVERIFY(form.memoState->verticalScrollBar()->value() > 0);
}

void TestUnitStateReceive::logLinesAreTheFontSizeApart()
{
    TForm1& form = *m_form;
    // A call-state line wider than the log wraps onto a second line of its block.
    push(form, { u"id=" + std::u16string(70, u'7'), u"state=中文" });
    QTRY_COMPARE(form.memoState->document()->blockCount(), 3);

    int const pixels = form.memoState->font().pixelSize();
    QCOMPARE(pixels, 16);
    int const spacing = pixels + 1;
    auto* layout = form.memoState->document()->documentLayout();
    QTextBlock block = form.memoState->document()->firstBlock();
    double blockTop = 0;
    int slot = 0;
    for (; block.isValid(); block = block.next()) {
        QRectF bounds = layout->blockBoundingRect(block);
        int const lines = block.layout()->lineCount();
        QVERIFY(lines >= 1);
        if (block.next().isValid())
            QCOMPARE(bounds.height(), double(lines * spacing));
        for (int i = 0; i < lines; ++i, ++slot) {
            QTextLine line = block.layout()->lineAt(i);
            // The em box, ideographs included, stays inside the line's own slot.
            double const baseline = blockTop + line.y() + line.ascent();
            double const slotTop = double(slot) * spacing;
            QVERIFY2(baseline - 0.88 * pixels >= slotTop - 0.5 && baseline + 0.12 * pixels <= slotTop + spacing + 0.5,
                qPrintable(QString("line %1: baseline %2, slot from %3").arg(slot).arg(baseline).arg(slotTop)));
        }
        blockTop += bounds.height();
    }
    QCOMPARE(slot, 4);
    QCOMPARE(form.memoState->document()->lastBlock().layout()->lineCount(), 2);

    // A click lands on the line drawn where it is clicked.
    form.memoState->verticalScrollBar()->setValue(0);
    QPoint second(40, int(double(spacing) * 1.5) + int(form.memoState->document()->documentMargin()));
    QCOMPARE(form.memoState->cursorForPosition(second).blockNumber(), 1);
}

void TestUnitStateReceive::lineGoesOnAnEmptyLastLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty log") << QString() << idLine("1");
    QTest::newRow("ends with a break") << QString("typed\n") << "typed\n" + idLine("1");
    QTest::newRow("ends with text") << QString("typed") << "typed\n" + idLine("1");
    QTest::newRow("ends with a blank line") << QString("typed\n\n") << "typed\n\n" + idLine("1");
}

void TestUnitStateReceive::lineGoesOnAnEmptyLastLine()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    m_form->memoState->setPlainText(before);
    push(*m_form, { u"id=1" });
    QTRY_COMPARE(m_form->memoState->toPlainText(), after);
}

void TestUnitStateReceive::linesFromThreadsAppendWholeAndInOrder()
{
    constexpr int Threads = 4;
    constexpr int PerThread = 2000;
    TForm1& form = *m_form;
    form.cleanClick();

    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&form, t] {
            for (int i = 0; i < PerThread; ++i) {
                std::string id = std::to_string(t) + ":" + std::to_string(i);
                push(form, { u"caller=c", u"id=" + std::u16string(id.begin(), id.end()) });
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(form.memoState->document()->blockCount(), Threads * PerThread, 60000);

    std::vector<int> next(Threads, 0);
    std::u16string caller = u"c";
    for (QString const& line : logLines(form)) {
        QString id = line.mid(5, 59).trimmed();
        int t = id.section(':', 0, 0).toInt();
        int i = id.section(':', 1, 1).toInt();
        QCOMPARE(i, next[t]);
        next[t] = i + 1;
        std::u16string value = toU16(id);
        QCOMPARE(line, toQString(formatStateLine({ .id = value, .caller = caller })));
    }
    QCOMPARE(next, std::vector<int>(Threads, PerThread));
}

void TestUnitStateReceive::hugeBurstLeavesTheEventLoopATurn()
{
    TForm1& form = *m_form;
    form.cleanClick();
    constexpr int Lines = 3 * TForm1::SliceLines + 17;
    for (int i = 0; i < Lines; ++i)
        push(form, { toU16("id=" + QString::number(i)) });

    // Posted after the burst's wake-up: it runs after the first slice, before the rest.
    int seenByTheNextEvent = -1;
    QMetaObject::invokeMethod(
        &form, [&] { seenByTheNextEvent = form.memoState->document()->blockCount(); }, Qt::QueuedConnection);

    QTRY_COMPARE(form.memoState->document()->blockCount(), Lines);
    // A slice ends at its line count, or once its lines hold the units it may take.
    auto const units = static_cast<std::size_t>(idLine("0").size());
    auto const slice = std::min(TForm1::SliceLines, (TForm1::SliceUnits + units - 1) / units);
    QCOMPARE(seenByTheNextEvent, static_cast<int>(slice));
    QStringList lines = logLines(form);
    QCOMPARE(lines.first(), idLine("0"));
    QCOMPARE(lines.last(), idLine(QString::number(Lines - 1)));
}

void TestUnitStateReceive::longestLinesGoInWholeAndOnePerTurn()
{
    // The longest value a form body can carry, without a blank to wrap at.
    TForm1& form = *m_form;
    form.cleanClick();
    constexpr int Lines = 3;
    QString const value(static_cast<qsizetype>(receiver::MaxFormBytes - 3), QChar('a'));
    for (int i = 0; i < Lines; ++i)
        push(form, { toU16("id=" + value) });

    int seenByTheNextEvent = -1;
    QMetaObject::invokeMethod(
        &form, [&] { seenByTheNextEvent = form.memoState->document()->blockCount(); }, Qt::QueuedConnection);

    QTRY_COMPARE_WITH_TIMEOUT(form.memoState->document()->blockCount(), Lines, 30000);
    QCOMPARE(seenByTheNextEvent, 1);
    for (QString const& line : logLines(form))
        QCOMPARE(line, idLine(value));
}

void TestUnitStateReceive::longLineTurnsRowsToBreakAnywhereUntilCleared()
{
    TForm1& form = *m_form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The first row of the log's last line, once the log has laid it out in rows.
    auto firstRowOfLastLine = [&] {
        QTextBlock block = form.memoState->document()->lastBlock();
        if (!block.layout() || block.layout()->lineCount() < 2)
            return QString();
        return block.text().left(block.layout()->lineAt(0).textLength());
    };

    // An ordinary line, its values without blanks, is wider than the log and breaks its
    // first row after a blank.
    std::vector<std::u16string> const ordinary { u"id=" + std::u16string(62, u'7'), u"direction=inbound",
        u"caller=" + std::u16string(13, u'1'), u"callee=" + std::u16string(13, u'2'), u"state=answering",
        u"businessId=" + std::u16string(40, u'9') };
    push(form, ordinary);
    QTRY_COMPARE(form.memoState->document()->blockCount(), 3);
    QTRY_VERIFY(firstRowOfLastLine().endsWith(' '));

    // A line longer than any push carries turns the log to breaking rows anywhere.
    push(form, { toU16("id=" + QString(static_cast<qsizetype>(TForm1::LongLineUnits), QChar('a'))) });
    QTRY_COMPARE(form.memoState->document()->blockCount(), 4);
    QCOMPARE(form.memoState->wordWrapMode(), QTextOption::WrapAnywhere);

    // Clear brings back breaks at word boundaries for the lines after it.
    form.cleanClick();
    push(form, ordinary);
    QTRY_COMPARE(form.memoState->document()->blockCount(), 1);
    QTRY_VERIFY(!form.memoState->document()->lastBlock().text().isEmpty());
    QCOMPARE(form.memoState->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTRY_VERIFY(firstRowOfLastLine().endsWith(' '));
}

void TestUnitStateReceive::pushesDuringAFloodAppendOneSlicePerTurn()
{
    // While a worker keeps pushing, wake-ups arrive during every slice. Each turn of the event
    // loop must still append one slice at most, or the turns of a long flood grow without end.
    TForm1& form = *m_form;
    form.cleanClick();

    // A probe that posts itself again runs once in every turn; between two of its runs the log
    // grows by what that turn appended.
    int largestTurn = 0;
    int turnsWithLines = 0;
    int seen = form.memoState->document()->blockCount();
    std::atomic<bool> enough { false };
    bool finished = false;
    bool probeStopped = false;
    std::function<void()> probe = [&] {
        int now = form.memoState->document()->blockCount();
        largestTurn = std::max(largestTurn, now - seen);
        if (now > seen && ++turnsWithLines >= 10)
            enough = true;
        seen = now;
        if (finished)
            probeStopped = true;
        else
            QMetaObject::invokeMethod(&form, probe, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&form, probe, Qt::QueuedConnection);

    std::atomic<int> pushed { 0 };
    std::thread worker([&] {
        // On until the log has grown in ten turns while the pushes went on; bounded all the same.
        while (!enough && pushed < 200 * static_cast<int>(TForm1::SliceLines)) {
            std::string id = std::to_string(pushed.load());
            push(form, { u"id=" + std::u16string(id.begin(), id.end()) });
            ++pushed;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(enough || pushed == 200 * static_cast<int>(TForm1::SliceLines), 60000);
    worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(form.memoState->document()->blockCount(), pushed.load(), 60000);
    finished = true;
    QTRY_VERIFY(probeStopped);

    QVERIFY2(enough, "the flood ended before the log had grown in ten turns");
    QVERIFY2(largestTurn <= static_cast<int>(TForm1::SliceLines),
        qPrintable(QString("one turn appended %1 lines").arg(largestTurn)));
    QCOMPARE(logLines(form).last(), idLine(QString::number(pushed.load() - 1)));
}

void TestUnitStateReceive::forgedLineStaysOneLine()
{
    TForm1& form = *m_form;
    std::u16string forged = u"1\r\n id: forged\u2028x\u2029y\u0085z\uFDD0w\uFDD1\u0000\u007F"s;
    push(form, { u"id=" + forged, u"state=\n" });
    QTRY_COMPARE(form.memoState->document()->blockCount(), 3);

    std::u16string line = formatStateLine({ .id = forged, .state = u"\n" });
    QString shown = form.memoState->document()->lastBlock().text();
    QCOMPARE(shown, toQString(displayText(line)));
    QCOMPARE(shown.size(), static_cast<qsizetype>(line.size()));
    QVERIFY(
        shown.startsWith(toQString(u" id: 1\u240D\u240A id: forged\u2426x\u2426y\u2426z\u2426w\u2426\u2400\u2421")));
    QCOMPARE(logLines(form).size(), 3);
}

void TestUnitStateReceive::httpPushReachesTheLog()
{
    std::uint16_t port = loopback::freePort();
    startOn(port);
    std::string reply = loopback::exchange(port,
        "GET /srvlt?id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n\r\n");
    QVERIFY2(reply.starts_with("HTTP/1.1 200 OK\r\n"), reply.c_str());
    QVERIFY2(reply.ends_with("\r\n\r\n200"), reply.c_str());

    QTRY_COMPARE(m_form->memoState->document()->blockCount(), 3);
    QString line = m_form->memoState->document()->lastBlock().text();
    QCOMPARE(line.size(), 154);
    QCOMPARE(line, toQString(formatStateLine(loopback::TypicalCall)));
}

void TestUnitStateReceive::errorDisplay_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends with a letter") << "Port refused" << false << "Port refused.";
    QTest::newRow("ends with a period") << "Done." << false << "Done.";
    QTest::newRow("ends with a blank") << "trailing " << false << "trailing ";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("innermost message") << QString::fromUtf8("内部错误") << true << QString::fromUtf8("内部错误.");
}

void TestUnitStateReceive::errorDisplay()
{
    QFETCH(QString, message);
    QFETCH(bool, nested);
    QFETCH(QString, shown);
    guarded([&] {
        if (!nested)
            throw std::runtime_error(message.toStdString());
        try {
            throw std::runtime_error(message.toStdString());
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    });
    QCOMPARE(m_errors, QStringList { shownError(TestTitle, shown) });

    // A silent abort shows nothing.
    m_errors.clear();
    guarded([] { throw EAbort(); });
    QCOMPARE(m_errors, QStringList {});
}

void TestUnitStateReceive::errorEscapingAnEventIsShown()
{
    ThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QTRY_COMPARE(m_errors, QStringList { shownError(TestTitle, "thrown from an event.") });

    // The event loop carries on.
    bool ran = false;
    QTimer::singleShot(0, this, [&] { ran = true; });
    QTRY_VERIFY(ran);
}

void TestUnitStateReceive::realErrorBox()
{
    setErrorBoxHook({});
    TForm1& form = *m_form;
    form.Edit1->setText("<b>x</b>");

    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    QWidget* owner = nullptr;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        closer.stop();
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        modal = box->isModal();
        owner = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Return);
    });
    closer.start(10);

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(caption, TestTitle);
    QCOMPARE(text, QString("''<b>x</b>'' is not a valid integer value."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(modal);
    QCOMPARE(owner, &form);
    QCOMPARE(form.Button1->text(), Start);
    QVERIFY(!QApplication::activeModalWidget());
    // The keyboard focus is back where it was.
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
}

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
    Squatter squatter(port);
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
    push(form, { u"id=a1b2c3", u"direction=in", u"caller=801", u"callee=802", u"state=ringing", u"businessId=42" });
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

int main(int argc, char* argv[])
{
    Application application(argc, argv);
    TestUnitStateReceive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UnitStateReceive.moc"
