// The Windows log's text model with 1,000 and 1,000,000 typical call-state lines of 154 UTF-16
// code units: appending a line, finding a random offset's paragraph and a random paragraph's start,
// typing and deleting one code unit in the middle, the word at a random offset, Clear, and the heap
// that the lines hold; and the wrap of a typical line and of one of 64 Ki code units.
//
// Every benchmark reports "allocs" per operation; LogModelMemory, run on its own (the CSV of
// Google Benchmark wants the counters of its first row in every row), reports the bytes held per
// line and after Clear.

#include "CountingAllocation.h"
#include "TypicalPush.h"

#include "LogModel.h"
#include "LogUnits.h"
#include "LogWrap.h"
#include "StateLine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Probes = 4096;
// What an operation of a benchmark that grows or shrinks the text undoes after this many.
constexpr std::int64_t RestoreEvery = 4096;

std::u16string const& typicalLine()
{
    static std::u16string const line = app::formatStateLine(loopback::TypicalCall);
    return line;
}

// A log of `lines` typical lines, one after another as the feed appends them.
app::LogModel logOf(std::size_t lines)
{
    app::LogModel model;
    std::u16string const next = u"\r\n" + typicalLine();
    model.append(typicalLine());
    for (std::size_t line = 1; line < lines; ++line)
        model.append(next);
    return model;
}

std::vector<std::size_t> randomBelow(std::size_t bound)
{
    std::mt19937_64 random(42);
    std::vector<std::size_t> values(Probes);
    for (std::size_t& value : values)
        value = std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    return values;
}

// Heap allocations per iteration, from construction to report().
class Allocations {
public:
    void report(benchmark::State& state) const
    {
        state.counters["allocs"] = benchmark::Counter(
            static_cast<double>(counting::allocationsOnThisThread() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    std::uint64_t m_start { counting::allocationsOnThisThread() };
};

// Times `edit`, undoing what it did with `restore`, untimed, after every RestoreEvery of them, so
// that the log keeps its size.
template<typename Edit, typename Restore> void timeEdits(benchmark::State& state, Edit edit, Restore restore)
{
    Allocations const allocations;
    std::int64_t edits = 0;
    for (auto _ : state) {
        edit();
        if (++edits % RestoreEvery == 0) {
            state.PauseTiming();
            restore();
            state.ResumeTiming();
        }
    }
    allocations.report(state);
}

// Times `look` at random values below `bound`.
template<typename Look> void timeLookups(benchmark::State& state, std::size_t bound, Look look)
{
    std::vector<std::size_t> const values = randomBelow(bound);
    Allocations const allocations;
    std::size_t probe = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(look(values[probe++ % Probes]));
    allocations.report(state);
}

void LogModelAppendLine(benchmark::State& state)
{
    app::LogModel model = logOf(static_cast<std::size_t>(state.range(0)));
    std::size_t const end = model.size();
    std::u16string const next = u"\r\n" + typicalLine();
    timeEdits(
        state, [&] { model.append(next); }, [&] { model.replace(end, model.size(), u""); });
}
BENCHMARK(LogModelAppendLine)->Arg(1000)->Arg(1000000);

void LogModelParagraphOf(benchmark::State& state)
{
    app::LogModel const model = logOf(static_cast<std::size_t>(state.range(0)));
    timeLookups(state, model.size() + 1, [&](std::size_t offset) { return model.paragraphOf(offset); });
}
BENCHMARK(LogModelParagraphOf)->Arg(1000)->Arg(1000000);

void LogModelParagraphStart(benchmark::State& state)
{
    app::LogModel const model = logOf(static_cast<std::size_t>(state.range(0)));
    timeLookups(state, model.paragraphCount(), [&](std::size_t index) { return model.paragraphStart(index); });
}
BENCHMARK(LogModelParagraphStart)->Arg(1000)->Arg(1000000);

// The operator types a unit in the middle of the log, as an undoable edit.
void LogModelInsertInTheMiddle(benchmark::State& state)
{
    app::LogModel model = logOf(static_cast<std::size_t>(state.range(0)));
    std::size_t const middle = model.paragraphStart(model.paragraphCount() / 2) + 20;
    timeEdits(
        state, [&] { model.replace(middle, middle, u"x", true); },
        [&] { model.replace(middle, middle + RestoreEvery, u""); });
}
BENCHMARK(LogModelInsertInTheMiddle)->Arg(1000)->Arg(1000000);

// The operator holds Delete in the middle of the log: one undoable step, over lines and breaks.
void LogModelDeleteInTheMiddle(benchmark::State& state)
{
    app::LogModel model = logOf(static_cast<std::size_t>(state.range(0)));
    std::size_t const middle = model.paragraphStart(model.paragraphCount() / 2) + 20;
    std::u16string const refill = model.text(middle, middle + RestoreEvery);
    timeEdits(
        state, [&] { model.replace(middle, middle + 1, u"", true); }, [&] { model.replace(middle, middle, refill); });
}
BENCHMARK(LogModelDeleteInTheMiddle)->Arg(1000)->Arg(1000000);

// Ctrl+Right from a random offset.
void LogUnitsNextWord(benchmark::State& state)
{
    app::LogModel const model = logOf(static_cast<std::size_t>(state.range(0)));
    timeLookups(state, model.size() + 1,
        [&](std::size_t offset) { return app::nextUnitStart(model, offset, app::TextUnit::Word); });
}
BENCHMARK(LogUnitsNextWord)->Arg(1000)->Arg(1000000);

// The allocations counted are those of Clear itself, not of the lines put in before it.
void LogModelClear(benchmark::State& state)
{
    auto const lines = static_cast<std::size_t>(state.range(0));
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app::LogModel model = logOf(lines);
        std::uint64_t const before = counting::allocationsOnThisThread();
        state.ResumeTiming();
        model.clear();
        benchmark::DoNotOptimize(model.size());
        state.PauseTiming();
        allocations += counting::allocationsOnThisThread() - before;
        model = app::LogModel();
        state.ResumeTiming();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(LogModelClear)->Arg(1000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(LogModelClear)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMicrosecond);

// What the lines hold on the heap, everything of the model counted, and what Clear leaves; the
// time is that of appending all of them.
void LogModelMemory(benchmark::State& state)
{
    auto const lines = static_cast<std::size_t>(state.range(0));
    double perLine = 0;
    double afterClear = 0;
    Allocations const allocations;
    for (auto _ : state) {
        std::int64_t const before = counting::bytesHeldOnThisThread();
        app::LogModel model = logOf(lines);
        perLine = static_cast<double>(counting::bytesHeldOnThisThread() - before) / static_cast<double>(lines);
        state.PauseTiming();
        model.clear();
        afterClear = static_cast<double>(counting::bytesHeldOnThisThread() - before);
        state.ResumeTiming();
    }
    allocations.report(state);
    state.counters["bytes_per_line"] = perLine;
    state.counters["bytes_after_clear"] = afterClear;
    state.counters["text_bytes_per_line"] = static_cast<double>(typicalLine().size() * sizeof(char16_t));
}
BENCHMARK(LogModelMemory)->Arg(1000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The wrap of one paragraph at 900 pixels through a stand-in for GDI's measure: 8 pixels a unit.
void LogWrapParagraph(benchmark::State& state)
{
    auto const units = static_cast<std::size_t>(state.range(0));
    std::u16string paragraph = typicalLine();
    while (paragraph.size() < units)
        paragraph += paragraph.substr(0, units - paragraph.size());
    app::MeasureRun const measure = [](std::u16string_view run, std::span<int> extents) {
        for (std::size_t at = 0; at < run.size(); ++at)
            extents[at] = static_cast<int>(at + 1) * 8;
    };
    Allocations const allocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(app::wrapParagraph(paragraph, 900, 64, measure).size());
    allocations.report(state);
}
BENCHMARK(LogWrapParagraph)->Arg(154)->Arg(65536);

} // namespace
