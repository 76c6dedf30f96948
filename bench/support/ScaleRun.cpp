#include "ScaleRun.h"

#include "ChildProcess.h"

#include <Loopback.h>
#include <StateLine.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace std::chrono;

namespace scale {

namespace {

std::vector<long> parseSizes(std::string_view text)
{
    std::vector<long> sizes;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = std::min(text.find(',', from), text.size());
        std::string part(text.substr(from, end - from));
        part.erase(std::remove(part.begin(), part.end(), '_'), part.end());
        if (long size = std::atol(part.c_str()); size > 0)
            sizes.push_back(size);
        from = end + 1;
    }
    return sizes;
}

// One line to the driver, at once: it reads them as they come.
void tell(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void figure(char const* name, Millis value)
{
    if (value)
        tell("figures %s=%.2f", name, *value);
    else
        tell("figures %s=none", name);
}

// The middle of the values, or none when there are none.
Millis middle(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of up to `rounds` runs of a step; a step that took five seconds or more, or did not
// end, is run once.
template<typename Step> Millis median(int rounds, Step step)
{
    std::vector<double> taken;
    for (int round = 0; round < rounds; ++round) {
        Millis value = step();
        if (!value)
            return value;
        taken.push_back(*value);
        if (*value >= 5000)
            break;
    }
    return middle(std::move(taken));
}

// The lines of the stream step: enough that the window takes them from its queue in several
// takeAll() calls.
constexpr long StreamLines = 50'000;

double percentOf(double cpuMillis, Millis wallMillis)
{
    return wallMillis && *wallMillis > 0 ? 100.0 * cpuMillis / *wallMillis : 0;
}

struct Pushed {
    int right { 0 };
    int failed { 0 };
};

// Pushes the typical request `count` times at `rate` a second, one connection each, each sent at
// its time whatever the one before it took.
Pushed pushAtRate(std::uint16_t port, int count, int rate)
{
    Pushed pushed;
    auto started = steady_clock::now();
    auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / rate));
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(started + i * period);
        loopback::Answer answer = loopback::sendUntilClosed(port, loopback::TypicalRequest, 10s);
        if (answer.closed && answer.reply.starts_with("HTTP/1.1 200 ") && answer.reply.ends_with("\r\n\r\n200"))
            ++pushed.right;
        else
            ++pushed.failed;
    }
    return pushed;
}

// Fills the log to `lines` in appends of 1,000 lines, and waits until it is shown; how many lines
// went in within the bound.
long fill(Window& window, long lines, seconds bound)
{
    auto deadline = Clock::now() + bound;
    long filled = 0;
    while (filled < lines && Clock::now() < deadline) {
        long count = std::min<long>(1000, lines - filled);
        window.appendTypical(count);
        filled += count;
    }
    return window.settle(bound) ? filled : 0;
}

} // namespace

Options parseOptions(int argc, char** argv, std::vector<long> defaultSizes)
{
    Options options;
    options.sizes = std::move(defaultSizes);
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        std::string_view value = argv[i + 1];
        if (name == "--lines" && !parseSizes(value).empty())
            options.sizes = parseSizes(value);
        else if (name == "--bound")
            options.bound = seconds(std::atoi(argv[i + 1]));
        else if (name == "--fill-bound")
            options.fillBound = seconds(std::atoi(argv[i + 1]));
        else if (name == "--rounds")
            options.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (name == "--push-seconds")
            options.pushSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    return options;
}

std::optional<long> windowSize(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) == "--window")
            return std::atol(argv[i + 1]);
    }
    return std::nullopt;
}

std::u16string typicalLine() { return app::formatStateLine(loopback::TypicalCall); }

int runWindow(Window& window, long lines, Options const& options)
{
    auto const bound = options.bound;
    tell("figures bound_s=%lld fill_bound_s=%lld", static_cast<long long>(options.bound.count()),
        static_cast<long long>(options.fillBound.count()));
    std::uint16_t port = window.listen();
    std::int64_t const before = window.residentBytes();

    tell("step fill");
    auto started = Clock::now();
    long filled = fill(window, lines, options.fillBound);
    tell("figures fill_lines=%ld fill_s=%.1f", filled, millisSince(started) / 1000);
    if (filled < lines) {
        tell("figures unreached=fill");
        tell("closing");
        window.close(options.bound);
        return 0;
    }
    std::int64_t const full = window.residentBytes();
    tell("figures rss_before_kib=%lld rss_full_kib=%lld bytes_per_line=%.0f", static_cast<long long>(before / 1024),
        static_cast<long long>(full / 1024), static_cast<double>(full - before) / static_cast<double>(lines));

    // What the operator does at this size comes first; the steps that add lines come after.
    tell("step key");
    figure("key_ms", median(options.rounds, [&] { return window.typeKey(bound); }));
    tell("step resize");
    // A step and the one that undoes it, each figure the median of its rounds; the second is not
    // taken in a round whose first did not end.
    auto const paired = [&](char const* firstName, char const* secondName, auto first, auto second) {
        std::vector<double> seconds;
        bool secondEnded = true;
        figure(firstName, median(options.rounds, [&] {
            Millis done = first();
            if (done) {
                Millis undone = second();
                secondEnded = secondEnded && undone;
                if (undone)
                    seconds.push_back(*undone);
            }
            return done;
        }));
        figure(secondName, secondEnded ? middle(std::move(seconds)) : std::nullopt);
    };
    paired(
        "narrower_ms", "wider_ms", [&] { return window.resize(true, bound); },
        [&] { return window.resize(false, bound); });
    tell("step home_end");
    paired(
        "home_ms", "end_ms", [&] { return window.jump(Window::Jump::Home, bound); },
        [&] { return window.jump(Window::Jump::End, bound); });

    // Lines handed off, each figure the median of its rounds: until shown, and the UI thread's
    // time for them.
    auto const handOff = [&](long count, char const* shownName, char const* uiName) {
        std::vector<double> uiTimes;
        figure(shownName, median(options.rounds, [&] {
            double ui = 0;
            Millis shown = window.handOff(count, bound, ui);
            if (shown)
                uiTimes.push_back(ui);
            return shown;
        }));
        if (Millis ui = middle(std::move(uiTimes)))
            tell("figures %s=%.2f", uiName, *ui);
    };
    tell("step burst");
    handOff(20, "burst_ms", "burst_ui_ms");
    tell("step append");
    handOff(1000, "append_ms", "append_ui_ms");

    tell("step pushes");
    int const count = options.pushRate * options.pushSeconds;
    tell("push port=%u count=%d rate=%d", static_cast<unsigned>(port), count, options.pushRate);
    double uiCpu = 0;
    double processCpu = 0;
    Millis pushed = window.whilePushed(count, bound + seconds(options.pushSeconds), uiCpu, processCpu);
    figure("pushes_ms", pushed);
    if (pushed) {
        tell("figures cpu_ui_pct=%.2f cpu_process_pct=%.2f", percentOf(uiCpu, pushed), percentOf(processCpu, pushed));
    }

    tell("step clear");
    figure("clear_ms", window.clear(bound));
    tell("figures rss_cleared_kib=%lld", static_cast<long long>(window.residentBytes() / 1024));

    // A flood into the log at its size, after the steps that meet the log at its size, then the
    // log at its size again for the close.
    tell("step stream");
    fill(window, lines, options.fillBound);
    Millis streamed = window.stream(StreamLines, bound);
    figure("stream_ms", streamed);
    if (streamed)
        tell("figures stream_lines=%ld stream_rate=%.0f", StreamLines, StreamLines * 1000.0 / *streamed);
    window.clear(bound);

    // An operator closes the window with its log full.
    tell("step refill");
    tell("figures refill_lines=%ld", fill(window, lines, options.fillBound));
    tell("closing");
    figure("close_window_ms", window.close(bound));
    return 0;
}

int runDriver(std::string_view platform, Options const& options)
{
    // A window that sends nothing for this long hangs in one message: it is ended, and the
    // step it was in is not reached.
    auto const silence = duration_cast<milliseconds>(std::max(options.bound, options.fillBound) + seconds(60));
    for (long lines : options.sizes) {
        std::string figures;
        std::string step = "start";
        auto started = steady_clock::now();
        std::fprintf(stderr, "window_scale: %ld lines\n", lines);
        try {
            bench::ChildProcess child({ "--window", std::to_string(lines), "--bound",
                std::to_string(options.bound.count()), "--fill-bound", std::to_string(options.fillBound.count()),
                "--rounds", std::to_string(options.rounds), "--push-seconds", std::to_string(options.pushSeconds) });
            for (;;) {
                bool ended = false;
                std::optional<std::string> line = child.readLine(silence, &ended);
                if (!line) {
                    figures += ended ? " ended_in=" : " hung_in=";
                    figures += step;
                    child.kill();
                    break;
                }
                std::string_view text = *line;
                if (text.starts_with("figures ")) {
                    figures += ' ';
                    figures += text.substr(8);
                } else if (text.starts_with("step ")) {
                    step = text.substr(5);
                    std::fprintf(stderr, "window_scale:   %s (%.0f s)\n", step.c_str(),
                        duration<double>(steady_clock::now() - started).count());
                } else if (text.starts_with("push ")) {
                    unsigned port = 0;
                    int count = 0;
                    int rate = 0;
                    std::sscanf(line->c_str(), "push port=%u count=%d rate=%d", &port, &count, &rate);
                    Pushed pushed = pushAtRate(static_cast<std::uint16_t>(port), count, rate);
                    figures += " pushed=" + std::to_string(pushed.right)
                        + " push_failures=" + std::to_string(pushed.failed);
                } else if (text == "closing") {
                    // The window's own figure of its close comes before its process ends.
                    auto closing = steady_clock::now();
                    auto const bound = duration_cast<milliseconds>(options.bound);
                    bool closed = false;
                    while (std::optional<std::string> more = child.readLine(bound, &closed)) {
                        if (more->starts_with("figures "))
                            figures += ' ' + more->substr(8);
                    }
                    bool done = closed && child.waitForExit(bound);
                    char value[32];
                    std::snprintf(value, sizeof value, "%.1f",
                        duration<double, std::milli>(steady_clock::now() - closing).count());
                    figures += std::string(" close_ms=") + (done ? value : "none");
                    break;
                }
            }
        } catch (std::exception const& error) {
            std::fprintf(stderr, "window_scale: %s\n", error.what());
            figures += " ended_in=start";
        }
        std::printf("kind=scale platform=%.*s lines=%ld%s\n", static_cast<int>(platform.size()), platform.data(), lines,
            figures.c_str());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace scale
