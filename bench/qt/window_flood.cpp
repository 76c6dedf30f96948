// The window under a flood of pushes, on the offscreen platform: several threads hand lines off
// exactly as connection workers do (through IdHTTPServer1CommandGet), as fast as they can, while
// the UI thread records how long each iteration of its event loop took and how far apart the ticks
// of a 1 ms timer came.
//
//   window_flood [--lines N] [--producers K]
//
// Prints one line of name=value figures: lines appended per second, the longest event-loop
// iteration and the longest gap between timer ticks (over the whole flood, and after the producers
// have finished, when the UI thread no longer shares the cores with them), resident memory per
// logged line once all N lines are in the log, how long Clear takes, and resident memory after it:
// as Clear leaves it, and once the benchmark has returned freed heap to the system itself (what
// Clear could still give back).

#include "ShownWindow.h"
#include "UnitStateReceive.h"

#include <Connection.h>
#include <Form.h>
#include <Reply.h>
#include <RequestInfo.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Pushes `count` lines as one connection worker after another would.
void produce(TForm1& form, int producer, long count)
{
    receiver::MemoryStream stream({});
    receiver::Connection connection(stream);
    receiver::TIdContext context { connection };
    receiver::TIdHTTPRequestInfo request;
    for (long i = 0; i < count; ++i) {
        char query[96];
        std::snprintf(query, sizeof query,
            "id=p%d-%08ld&direction=in&caller=801&callee=802&state=ringing&businessId=42", producer, i);
        receiver::decodeParams(query, receiver::Charset::latin1(), request.Params);
        receiver::TIdHTTPResponseInfo response;
        form.IdHTTPServer1CommandGet(context, request, response);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenByDefault();
    long lines = 1'000'000;
    int producers = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        if (name == "--lines")
            lines = std::stol(argv[i + 1]);
        else if (name == "--producers")
            producers = std::stoi(argv[i + 1]);
    }

    QApplication application(argc, argv);
    TForm1 form;
    bench::showAndSettle(form);

    int const startBlocks = form.memoState->document()->blockCount();
    long const target = startBlocks + lines;
    malloc_trim(0);
    long const rssBefore = bench::residentKiB();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    qint64 longestGapAlone = 0;
    qint64 lastTurn = -1;
    qint64 longestTurn = 0;
    qint64 longestTurnAlone = 0;
    qint64 finishedAt = -1;
    long ticks = 0;
    long turns = 0;
    std::atomic<int> producing { 0 };
    std::atomic<qint64> producedAt { -1 };
    std::vector<std::thread> threads;

    // Every iteration of the event loop starts with this signal (awake); between two of them the
    // UI thread did one iteration's work and nothing else.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
        if (!clock.isValid() || finishedAt >= 0)
            return;
        qint64 now = clock.nsecsElapsed();
        if (lastTurn >= 0) {
            longestTurn = std::max(longestTurn, now - lastTurn);
            if (producing.load() == 0)
                longestTurnAlone = std::max(longestTurnAlone, now - lastTurn);
        }
        lastTurn = now;
        ++turns;
    });

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        if (producing.load() == 0)
            longestGapAlone = std::max(longestGapAlone, now - lastTick);
        lastTick = now;
        ++ticks;
        if (form.memoState->document()->blockCount() >= target) {
            finishedAt = now;
            tick.stop();
            QApplication::quit();
        }
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        lastTick = 0;
        tick.start();
        producing.store(producers);
        for (int p = 0; p < producers; ++p) {
            long share = lines / producers + (p < lines % producers ? 1 : 0);
            threads.emplace_back([&, p, share] {
                produce(form, p, share);
                if (producing.fetch_sub(1) == 1)
                    producedAt.store(clock.nsecsElapsed());
            });
        }
    });
    // A bound on the whole flood, so that a log that never fills ends the run all the same.
    QTimer::singleShot(120'000, [] { QApplication::quit(); });
    QApplication::exec();
    for (auto& thread : threads)
        thread.join();

    long appended = form.memoState->document()->blockCount() - startBlocks;
    double seconds
        = finishedAt > 0 ? static_cast<double>(finishedAt) / 1e9 : static_cast<double>(clock.nsecsElapsed()) / 1e9;
    QApplication::processEvents();
    long const rssFull = bench::residentKiB();
    malloc_trim(0);
    long const rssFullTrimmed = bench::residentKiB();

    QElapsedTimer clearing;
    clearing.start();
    form.cleanClick();
    QApplication::processEvents();
    qint64 clearMs = clearing.elapsed();
    long const rssCleared = bench::residentKiB();
    malloc_trim(0);
    long const rssClearedTrimmed = bench::residentKiB();

    double const perLine
        = appended > 0 ? static_cast<double>(rssFull - rssBefore) * 1024.0 / static_cast<double>(appended) : 0;
    double const perLineTrimmed
        = appended > 0 ? static_cast<double>(rssFullTrimmed - rssBefore) * 1024.0 / static_cast<double>(appended) : 0;
    std::printf("lines=%ld appended=%ld producers=%d seconds=%.3f produced_s=%.3f lines_per_s=%.0f turns=%ld "
                "longest_turn_ms=%.1f longest_turn_alone_ms=%.1f ticks=%ld longest_gap_ms=%.1f "
                "longest_gap_alone_ms=%.1f rss_before_kib=%ld rss_full_kib=%ld rss_full_trimmed_kib=%ld "
                "bytes_per_line=%.0f bytes_per_line_trimmed=%.0f clear_ms=%lld rss_cleared_kib=%ld "
                "rss_cleared_trimmed_kib=%ld\n",
        lines, appended, producers, seconds, static_cast<double>(producedAt.load()) / 1e9, appended / seconds, turns,
        static_cast<double>(longestTurn) / 1e6, static_cast<double>(longestTurnAlone) / 1e6, ticks,
        static_cast<double>(longestGap) / 1e6, static_cast<double>(longestGapAlone) / 1e6, rssBefore, rssFull,
        rssFullTrimmed, perLine, perLineTrimmed, static_cast<long long>(clearMs), rssCleared, rssClearedTrimmed);
    return appended == lines ? 0 : 1;
}
