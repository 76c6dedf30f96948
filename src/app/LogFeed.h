#pragma once

// How the lines taken from the LineQueue go into a log: when they are taken, how much of them goes
// in with one edit, as what text, and when screen readers hear of them. A take is one takeAll() of
// every queued line; the lines of the last take not yet in the log are the backlog. A slice is what
// one append to the log puts in; a piece is part of one long line, in a slice of its own. Both
// windows feed their log through it, each with rules of its own; they keep only their timers, their
// clocks and the calls of their controls, which the feed reaches through LogFeed::Window.

#include "LineQueue.h"
#include "SlicePace.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The most lines, or pieces of a line, in one slice of either log: a larger burst goes in slices,
// with input and painting between them.
inline constexpr std::size_t SliceLines = 2000;

class LogFeed {
public:
    using Clock = std::chrono::steady_clock;

    // How a slice's budget of UTF-16 code units ends it. Its first line or piece goes in whatever
    // its size.
    enum class UnitBound {
        // Once the slice holds the budget: the line that reaches it is still in.
        Reached,
        // Before the line or piece that would pass it, which waits for the next slice.
        Kept,
    };

    struct Rules {
        // The most lines, or pieces of a line, in one slice.
        std::size_t sliceLines;
        // The code-unit budget of every slice after the first follows the speed of the one before
        // it, from pace.fewest to pace.most; a fixed budget is a pace whose fewest is its most.
        SlicePace pace;
        std::size_t firstSliceUnits;
        UnitBound bound;
        // A line longer than this goes in pieces of at most this many code units, each appended to
        // the end of the log, and a piece that does not end its line ends its slice; 0: every line
        // goes in whole.
        std::size_t pieceUnits;
        // What ends a line in the log's text: "\n", or the CR LF of an edit control.
        std::u16string_view lineBreak;
        // While lines keep coming, the least time from one take to the next.
        std::chrono::nanoseconds takeInterval { TakeInterval };
    };

    // One edit of the log.
    struct Slice {
        // What goes at the very end of the log: the leading break, where the log's last line has
        // text, then the lines, or the piece, shown through displayUnit and joined by line breaks.
        std::u16string text;
        // The code units of the backlog it holds, line breaks not counted.
        std::size_t units { 0 };
        // The full length of the longest line that has code units in it.
        std::size_t longestLine { 0 };
    };

    // What the feed asks of the window whose log it fills, on the UI thread.
    class Window {
    public:
        // Whether the log is empty or its text ends with a line break. Asked only where a slice
        // starts a line, as a piece that goes on with a line needs no break.
        virtual bool logEndsLine() = 0;
        // Appends the slice's text at the very end of the log.
        virtual void appendSlice(Slice const& slice) = 0;
        // Tells screen readers of a take, once all of it is in the log.
        virtual void announceTaken(std::u16string const& text) = 0;
        // A take is due in `wait`: the window asks ready() again then, unless its timer for that
        // runs already.
        virtual void takeLater(std::chrono::milliseconds wait) = 0;

    protected:
        ~Window() = default;
    };

    explicit LogFeed(Rules rules);

    // True when lines wait to go into the log: the backlog, or else the lines of a take due at
    // `now`, taken from `queue`. A take not due yet is left to the window's timer (takeLater).
    // Before it takes, the take before is announced if all of it is in the log: a Clear that cut
    // its last line short ended it without a slice, and a new take would replace it unheard.
    bool ready(Clock::time_point now, LineQueue& queue, Window& window);

    // Puts the next slice of the backlog into the window's log and announces the take once all of
    // it is in; returns the code units of the backlog that the slice held, for sliceTook().
    std::size_t feed(Window& window);

    // Takes every line queued in `queue` when a take is due at `now`, and returns zero; otherwise
    // leaves them there and returns how long the window's timer waits until one is due, in whole
    // milliseconds rounded up. A take is due at once after a quiet spell, and otherwise once the
    // take interval has passed since the last one. Lines are taken only once those taken before
    // are all in the log: until then it returns zero and takes nothing. An empty queue returns
    // zero and is no take: the window then waits for the next push's wake-up, not for a timer.
    std::chrono::milliseconds take(Clock::time_point now, LineQueue& queue);

    // True while some of the lines taken are not in the log yet.
    bool hasBacklog() const { return m_next < m_backlog.size(); }

    // Takes the next slice off the backlog, freeing the text of each line that it completes; an
    // empty slice when there is no backlog. `logEndsLine` tells whether the log is empty or its
    // text ends with a line break, so that a new line goes in without a break in front; it is
    // asked only when the slice starts a line, as a piece that goes on with a line needs no break.
    Slice nextSlice(std::function<bool()> const& logEndsLine);
    Slice nextSlice(bool logEndsLine)
    {
        return nextSlice([logEndsLine] { return logEndsLine; });
    }

    // After a slice that put `units` code units into the log in the time `took`, the next slice
    // is sized to that speed.
    void sliceTook(std::size_t units, std::chrono::nanoseconds took);

    // Whether the window returns to its event loop after a slice that took `last` and ended
    // `elapsed` after its handler (the turn) began.
    bool turnEnds(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds last) const;

    // The log was cleared: a line partly appended was cleared with it, and the rest of that line is
    // dropped, so that the log never starts with the end of a line. The lines after it still come.
    void dropPartialLine();

    // What screen readers are told of the last take, once all of it is in the log, and then only
    // once; empty until then, and for a take without lines.
    std::u16string takenAnnouncement();

    // Forgets the backlog and its announcement, as the window closes.
    void clear();

private:
    // The code units of the next piece of `line`, from `from` on: the rest of it, or a piece that
    // never ends between the two code units of a surrogate pair.
    std::size_t pieceSize(std::u16string_view line, std::size_t from) const;
    bool fits(std::size_t units, std::size_t more) const;
    // Frees the list of the lines taken, once none of them is left to go in.
    void releaseBacklog();

    Rules m_rules;
    std::size_t m_sliceUnits;
    std::optional<Clock::time_point> m_lastTake;
    // The lines taken but not yet all in the log, from m_next on; of that line, the first
    // m_lineDone code units are in the log already.
    std::vector<CallLine> m_backlog;
    std::size_t m_next { 0 };
    std::size_t m_lineDone { 0 };
    std::u16string m_announcement;

    // The parts of the lines that the slice being made holds; kept for its capacity.
    struct Part {
        std::size_t line;
        std::size_t from;
        std::size_t size;
    };
    std::vector<Part> m_parts;
};

} // namespace app
