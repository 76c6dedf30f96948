// The Linux window's log at scale (bench/support/ScaleRun.h): the real TForm1 of the Release build,
// shown on the X display (Xvfb under bench/run.sh), run by its event loop in this process. Keys come
// through the X server (XTEST), as a keyboard's do; resizes as the window's own; Clear as a click of
// its button.
//
//   QT_QPA_PLATFORM=xcb window_scale [--lines 1000,1000000,3000000] [--bound S] [--fill-bound S]
//
// "Until shown": the step's condition holds, and a pass of the event loop finds nothing left to do:
// every posted event, the window's paint among them, has been handled. The UI thread's and the
// process's times are their CPU clocks.

#include "ScaleRun.h"
#include "ShownWindow.h"
#include "UnitStateReceive.h"
#include "XTestKeyboard.h"

#include <Listener.h>
#include <Loopback.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <ctime>
#include <string>

using namespace std::chrono;
using scale::Clock;
using scale::Millis;

namespace {

double cpuMillis(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class QtWindow final : public scale::Window {
public:
    QtWindow()
    {
        m_form.show();
        m_form.activateWindow();
        // Without a window manager the X server gives the focus where it is asked for.
        until(
            Clock::now(), [this] { return m_form.isActiveWindow(); }, 10s);
        m_form.memoState->setFocus();
        until(
            Clock::now(), [this] { return m_form.memoState->hasFocus(); }, 10s);
    }

    void appendTypical(long lines) override
    {
        if (m_block.isEmpty()) {
            QString line = QString::fromStdU16String(scale::typicalLine());
            for (int i = 0; i < 1000; ++i)
                m_block += u'\n' + line;
        }
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(lines == 1000 ? m_block : m_block.left(static_cast<int>(lines) * (m_block.size() / 1000)));
        m_form.memoState->setTextCursor(cursor);
        m_form.memoState->ensureCursorVisible();
        dispatcher()->processEvents(QEventLoop::AllEvents);
    }

    Millis settle(seconds bound) override { return settledSince(Clock::now(), bound); }

    Millis handOff(int lines, seconds bound, double& uiMillis) override
    {
        // After a quiet spell, the window's next takeAll() takes everything queued at once.
        waitFor(milliseconds(250));
        int expected = document()->blockCount() + lines;
        std::vector<std::u16string> const entries = loopback::typicalEntries();
        for (int i = 0; i < lines; ++i)
            loopback::push(m_form, entries);
        double ui = cpuMillis(CLOCK_THREAD_CPUTIME_ID);
        Millis shown = until(
            Clock::now(), [&] { return document()->blockCount() >= expected; }, bound);
        uiMillis = cpuMillis(CLOCK_THREAD_CPUTIME_ID) - ui;
        return shown;
    }

    Millis stream(long lines, seconds bound) override
    {
        waitFor(milliseconds(250));
        int expected = document()->blockCount() + static_cast<int>(lines);
        auto started = Clock::now();
        return scale::handOffFromThread(m_form, lines, [&] {
            return until(
                started, [&] { return document()->blockCount() >= expected; }, bound);
        });
    }

    std::uint16_t listen() override
    {
        std::uint16_t port = loopback::freePort();
        m_form.Edit1->setText(QString::number(port));
        m_form.Button1->click();
        m_form.memoState->setFocus();
        until(
            Clock::now(), [this] { return m_form.IdHTTPServer1->Active(); }, 10s);
        return port;
    }

    Millis whilePushed(int lines, seconds bound, double& uiCpuMillis, double& processCpuMillis) override
    {
        int expected = document()->blockCount() + lines;
        double ui = cpuMillis(CLOCK_THREAD_CPUTIME_ID);
        double process = cpuMillis(CLOCK_PROCESS_CPUTIME_ID);
        auto started = Clock::now();
        auto deadline = started + bound;
        // The event loop as the program runs it, waiting for its events; the log's size is checked
        // once an event has come, and every 100 ms besides.
        QTimer look;
        look.start(100);
        while (document()->blockCount() < expected) {
            if (Clock::now() >= deadline)
                return std::nullopt;
            dispatcher()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        look.stop();
        Millis shown = settledSince(started, bound);
        uiCpuMillis = cpuMillis(CLOCK_THREAD_CPUTIME_ID) - ui;
        processCpuMillis = cpuMillis(CLOCK_PROCESS_CPUTIME_ID) - process;
        return shown;
    }

    Millis typeKey(seconds bound) override
    {
        int before = document()->characterCount();
        auto started = Clock::now();
        m_keyboard.press({ bench::XTestKeyboard::X });
        Millis shown = until(
            started, [&] { return document()->characterCount() == before + 1; }, bound);
        m_keyboard.press({ bench::XTestKeyboard::BackSpace });
        until(
            Clock::now(), [&] { return document()->characterCount() == before; }, bound);
        return shown;
    }

    Millis resize(bool narrower, seconds bound) override
    {
        if (narrower)
            m_width = m_form.width();
        int width = narrower ? m_width * 3 / 4 : m_width;
        auto started = Clock::now();
        m_form.resize(width, m_form.height());
        return until(
            started, [&] { return m_form.width() == width; }, bound);
    }

    Millis jump(Jump to, seconds bound) override
    {
        auto started = Clock::now();
        m_keyboard.press({ bench::XTestKeyboard::ControlL,
            to == Jump::Home ? bench::XTestKeyboard::Home : bench::XTestKeyboard::End });
        return until(
            started,
            [&] {
                int caret = to == Jump::Home ? 0 : document()->characterCount() - 1;
                return m_form.memoState->textCursor().position() == caret;
            },
            bound);
    }

    Millis clear(seconds bound) override
    {
        auto started = Clock::now();
        m_form.clean->click();
        return until(
            started, [this] { return document()->isEmpty(); }, bound);
    }

    std::int64_t residentBytes() override { return std::max<std::int64_t>(bench::residentKiB(), 0) * 1024; }

    Millis close(seconds) override
    {
        auto started = Clock::now();
        QTimer::singleShot(0, &m_form, &QWidget::close);
        QApplication::exec();
        return scale::millisSince(started);
    }

private:
    QTextDocument* document() { return m_form.memoState->document(); }
    static QAbstractEventDispatcher* dispatcher() { return QAbstractEventDispatcher::instance(); }

    // Runs the event loop until the condition holds and a pass finds nothing to do; the time since
    // `started`, or nothing when the bound passed first. A fine timer bounds each wait.
    template<typename Condition> Millis until(Clock::time_point started, Condition condition, Clock::duration bound)
    {
        auto deadline = Clock::now() + bound;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.start(1);
        for (;;) {
            bool busy = dispatcher()->processEvents(QEventLoop::AllEvents);
            if (!busy && condition())
                return scale::millisSince(started);
            if (Clock::now() >= deadline)
                return std::nullopt;
            if (!busy)
                dispatcher()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

    Millis settledSince(Clock::time_point started, Clock::duration bound)
    {
        return until(
            started, [] { return true; }, bound);
    }

    void waitFor(Clock::duration time)
    {
        auto deadline = Clock::now() + time;
        QTimer tick;
        tick.start(5);
        while (Clock::now() < deadline)
            dispatcher()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    TForm1 m_form;
    bench::XTestKeyboard m_keyboard;
    // The lines of an append, made once.
    QString m_block;
    int m_width { 0 };
};

} // namespace

int main(int argc, char** argv)
{
    scale::Options options = scale::parseOptions(argc, argv, { 1'000, 1'000'000, 3'000'000 });
    std::optional<long> lines = scale::windowSize(argc, argv);
    if (!lines)
        return scale::runDriver("linux", options);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QtWindow window;
    return scale::runWindow(window, *lines, options);
}
