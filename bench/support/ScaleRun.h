#pragma once

// The log at scale, as an operator meets it, the same for both windows: the log filled to a size,
// then the steps an operator takes, each timed until the window has handled it and painted. Each
// size runs in a window process of its own (so that its memory, CPU time and close are its own),
// driven by this program's first process, which pushes over loopback when the window asks and
// times the close until the window's process ends.
//
//   window_scale [--lines N,N,...] [--bound S] [--fill-bound S] [--rounds R] [--push-seconds S]
//
// At each size, in this order: the fill and the memory it took; a key typed, the window made
// narrower and wider again, Ctrl+Home and Ctrl+End (what the operator does at that size); a burst
// of 20 lines and 1,000 lines handed off; 100 pushes a second; Clear; the log filled again and
// 50,000 lines handed off from a thread as fast as the handler runs, then cleared; the log filled
// again and the window closed. The quick steps are run `rounds` times and their median given.
//
// The driver prints one line of name=value figures per size (kind=scale), which
// bench/scale-table.sh turns into the table. A step that does not end within its bound gives
// "none" for its figure: "not reached within S s". A window whose log cannot be filled within the
// fill's bound has no figures at that size. A window that sends nothing for longer than both bounds
// hangs in one message: the driver ends it and names the step.

#include <Push.h>
#include <TypicalPush.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace scale {

using Clock = std::chrono::steady_clock;
// Milliseconds, or nothing when the step did not end within its bound.
using Millis = std::optional<double>;

inline double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
    std::vector<long> sizes;
    // The most one step may take, and the fill.
    std::chrono::seconds bound { 60 };
    std::chrono::seconds fillBound { 120 };
    // The pushes over loopback at a steady rate, one connection each.
    int pushRate { 100 };
    int pushSeconds { 5 };
    // How often a quick step is taken; the figure is the median.
    int rounds { 3 };
};

// The driver's command line, with the window's defaults for what it does not give.
Options parseOptions(int argc, char** argv, std::vector<long> defaultSizes);
// The size that the window process is to run ("--window N"), when this process is one.
std::optional<long> windowSize(int argc, char** argv);

// What the steps ask of a window; each step is timed from the input to the moment the window has
// handled it and has nothing left to paint.
class Window {
public:
    // Appends `lines` typical lines, 1,000 at most, at the end of the log, each with the line break
    // before it, as the window's own appends (slices) go in, and lets the window handle what
    // that brought.
    virtual void appendTypical(long lines) = 0;
    // Runs the message loop until the window has nothing left to do.
    virtual Millis settle(std::chrono::seconds bound) = 0;
    // Hands `lines` typical lines to the window at once, through its LineQueue, as workers do,
    // after a quiet spell, so that one takeAll() gets them all. `uiMillis` is the UI thread's time
    // until they are shown.
    virtual Millis handOff(int lines, std::chrono::seconds bound, double& uiMillis) = 0;
    // Hands `lines` typical lines to the window through its LineQueue from a thread of their own,
    // as fast as the handler runs, as a flood's workers do, and runs the message loop until they
    // are all shown.
    virtual Millis stream(long lines, std::chrono::seconds bound) = 0;
    // The port it listens on, Start pressed.
    virtual std::uint16_t listen() = 0;
    // Runs the message loop until `lines` more lines are in the log, pushed by the driver; gives the
    // UI thread's and the whole process's CPU time over that time, in milliseconds.
    virtual Millis whilePushed(int lines, std::chrono::seconds bound, double& uiCpuMillis, double& processCpuMillis)
        = 0;
    // A character typed into the log from the keyboard (then taken back, untimed).
    virtual Millis typeKey(std::chrono::seconds bound) = 0;
    // The window made narrower by a quarter, or given its width back.
    virtual Millis resize(bool narrower, std::chrono::seconds bound) = 0;
    // Ctrl+Home or Ctrl+End from the keyboard, until the caret is at the start or the end.
    enum class Jump { Home, End };
    virtual Millis jump(Jump to, std::chrono::seconds bound) = 0;
    // The Clear button clicked.
    virtual Millis clear(std::chrono::seconds bound) = 0;
    virtual std::int64_t residentBytes() = 0;
    // Closes the window and runs its message loop until it ends; the time from the close to then.
    virtual Millis close(std::chrono::seconds bound) = 0;

protected:
    ~Window() = default;
};

// Runs the steps at `lines` in this window process and tells the driver their figures.
int runWindow(Window& window, long lines, Options const& options);

// Runs a window process for each size in turn and prints each size's figures.
int runDriver(std::string_view platform, Options const& options);

// Hands `lines` typical pushes to the window from a thread of their own while `run` runs the
// window's loop until they are shown; what `run` gives.
template<typename Form, typename Run> Millis handOffFromThread(Form& form, long lines, Run run)
{
    std::thread pusher([&form, lines] {
        std::vector<std::u16string> const entries = loopback::typicalEntries();
        for (long i = 0; i < lines; ++i)
            loopback::push(form, entries);
    });
    Millis shown = run();
    pusher.join();
    return shown;
}

// The typical line, as the log shows it.
std::u16string typicalLine();

} // namespace scale
