// The window given the longest lines that one push can carry, on the offscreen platform: a form
// value at the form cap, a request line at the line limit, each with and without blanks, in
// wide characters and in controls, one at a time and as a burst. For each, the UI thread's
// longest event-loop iteration from handing the line to the LineQueue until it is in the log and
// painted.
//
//   window_long_lines [--burst N]
//
// Prints one line of name=value figures per case, then one with the worst of them all.

#include "ShownWindow.h"
#include "UnitStateReceive.h"

#include <Connection.h>
#include <Exchange.h>
#include <Form.h>
#include <Reply.h>
#include <RequestInfo.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Hands the request's parameter text to the window as a connection worker would.
void push(TForm1& form, std::string_view parameters, receiver::Charset const& charset)
{
    receiver::MemoryStream stream({});
    receiver::Connection connection(stream);
    receiver::TIdContext context { connection };
    receiver::TIdHTTPRequestInfo request;
    receiver::decodeParams(parameters, charset, request.Params);
    receiver::TIdHTTPResponseInfo response;
    form.IdHTTPServer1CommandGet(context, request, response);
}

std::string repeatedTo(std::string_view unit, std::size_t bytes)
{
    std::string text;
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

struct Case {
    char const* name;
    std::string parameters;
    receiver::Charset charset;
};

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenByDefault();
    int burst = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) == "--burst")
            burst = std::stoi(argv[i + 1]);
    }

    QApplication application(argc, argv);
    TForm1 form;
    bench::showAndSettle(form);

    std::size_t const formBytes = receiver::MaxFormBytes;
    // A request line at the limit holds "GET /?", the query and " HTTP/1.1".
    std::size_t const query = receiver::MaxLineBytes - 16;
    auto const latin1 = receiver::Charset::latin1();
    auto const utf8 = receiver::Charset::utf8();
    Case const cases[] = {
        { "form_value", "id=" + repeatedTo("a", formBytes - 3), latin1 },
        { "form_value_words", "id=" + repeatedTo("abcdefg+", formBytes - 3), latin1 },
        { "form_value_blanks", "id=" + repeatedTo("+", formBytes - 3), latin1 },
        { "form_value_wide", "id=" + repeatedTo("%E4%B8%AD", formBytes - 3), utf8 },
        { "form_value_wide_raw", "id=" + repeatedTo("\xE4\xB8\xAD", formBytes - 3), utf8 },
        { "form_value_controls", "id=" + repeatedTo("%01", formBytes - 3), latin1 },
        { "form_six_values",
            [&] {
                std::string text;
                for (char const* name : { "id=", "&direction=", "&caller=", "&callee=", "&state=", "&businessId=" })
                    text += name + repeatedTo("a", formBytes / 6 - 16);
                return text;
            }(),
            latin1 },
        { "request_line", "id=" + repeatedTo("a", query - 3), latin1 },
        { "request_line_blanks", "id=" + repeatedTo("a ", query - 3), latin1 },
    };

    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = -1;
    qint64 longestTurn = 0;
    bool measuring = false;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
        qint64 now = clock.nsecsElapsed();
        if (measuring && lastTurn >= 0)
            longestTurn = std::max(longestTurn, now - lastTurn);
        lastTurn = now;
    });

    // Pushes `count` lines of the case, then runs the event loop until they are all in the log
    // and the window has had time to paint them; the longest event-loop iteration in between is
    // the figure.
    auto measure = [&](Case const& c, int count) {
        // A short line first, so that every measured line adds a block of its own.
        form.cleanClick();
        push(form, "id=start", receiver::Charset::latin1());
        QElapsedTimer started;
        started.start();
        while (form.memoState->document()->characterCount() <= 1 && started.elapsed() < 10'000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        int const target = form.memoState->document()->blockCount() + count;
        longestTurn = 0;
        lastTurn = clock.nsecsElapsed();
        measuring = true;
        qint64 const began = clock.nsecsElapsed();
        for (int i = 0; i < count; ++i)
            push(form, c.parameters, c.charset);
        QElapsedTimer bound;
        bound.start();
        while (form.memoState->document()->blockCount() < target && bound.elapsed() < 600'000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        qint64 const shown = clock.nsecsElapsed();
        // Painting and any layout left for later happen in the event-loop iterations after the
        // append.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        measuring = false;
        bool whole = form.memoState->document()->blockCount() >= target;
        return std::tuple { static_cast<double>(longestTurn) / 1e6, static_cast<double>(shown - began) / 1e6, whole };
    };

    double worst = 0;
    bool allShown = true;
    for (Case const& c : cases) {
        for (int count : { 1, burst }) {
            auto [turnMs, shownMs, whole] = measure(c, count);
            worst = std::max(worst, turnMs);
            allShown = allShown && whole;
            std::printf("kind=long_line case=%s lines=%d longest_turn_ms=%.1f shown_ms=%.1f shown=%d\n", c.name, count,
                turnMs, shownMs, whole ? 1 : 0);
            std::fflush(stdout);
        }
    }
    std::printf("kind=long_lines worst_turn_ms=%.1f all_shown=%d\n", worst, allShown ? 1 : 0);
    return allShown ? 0 : 1;
}
