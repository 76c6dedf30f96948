#include "LogFeed.h"

#include "Announcement.h"
#include "LogText.h"

#include <Utf16.h>

#include <algorithm>
#include <utility>

namespace app {

LogFeed::LogFeed(Rules rules)
    : m_rules(rules)
    , m_sliceUnits(rules.firstSliceUnits)
{
    // A slice holds one line or piece at least, or a backlog would never go in.
    m_rules.sliceLines = std::max<std::size_t>(m_rules.sliceLines, 1);
}

std::chrono::milliseconds LogFeed::take(Clock::time_point now, LineQueue& queue)
{
    if (hasBacklog())
        return {};
    // An empty queue is no take and needs no timer: the push that ends the quiet wakes the
    // window, as the last take left no wake-up pending.
    if (queue.empty())
        return {};
    if (m_lastTake && now < *m_lastTake + m_rules.takeInterval) {
        // Until then the lines wait in the queue, whose wake-up stays spent: pushes meanwhile do
        // not wake the window.
        return std::chrono::ceil<std::chrono::milliseconds>(*m_lastTake + m_rules.takeInterval - now);
    }
    m_lastTake = now;
    m_backlog = queue.takeAll();
    m_next = 0;
    m_lineDone = 0;
    // One announcement for the whole take, however many slices it goes in.
    m_announcement = announcement(m_backlog);
    return {};
}

bool LogFeed::ready(Clock::time_point now, LineQueue& queue, Window& window)
{
    if (hasBacklog())
        return true;
    if (std::u16string text = takenAnnouncement(); !text.empty())
        window.announceTaken(text);
    if (auto wait = take(now, queue); wait > std::chrono::milliseconds::zero()) {
        window.takeLater(wait);
        return false;
    }
    return hasBacklog();
}

std::size_t LogFeed::feed(Window& window)
{
    Slice slice = nextSlice([&window] { return window.logEndsLine(); });
    window.appendSlice(slice);
    if (std::u16string text = takenAnnouncement(); !text.empty())
        window.announceTaken(text);
    return slice.units;
}

std::size_t LogFeed::pieceSize(std::u16string_view line, std::size_t from) const
{
    std::size_t size = line.size() - from;
    if (m_rules.pieceUnits == 0 || size <= m_rules.pieceUnits)
        return size;
    size = m_rules.pieceUnits;
    if (receiver::utf16::splitsPair(line, from + size))
        size = size > 1 ? size - 1 : 2;
    return size;
}

bool LogFeed::fits(std::size_t units, std::size_t more) const
{
    return m_rules.bound == UnitBound::Reached ? units < m_sliceUnits : units + more <= m_sliceUnits;
}

LogFeed::Slice LogFeed::nextSlice(std::function<bool()> const& logEndsLine)
{
    Slice slice;
    if (!hasBacklog())
        return slice;

    // Which lines, and which code units of them, go in: whole lines up to the limits, or a piece of
    // a long line after the whole lines before it.
    m_parts.clear();
    bool continuesLine = m_lineDone > 0;
    std::size_t line = m_next;
    std::size_t done = m_lineDone;
    for (std::size_t count = 0; line < m_backlog.size() && count < m_rules.sliceLines; ++count) {
        std::u16string_view const text = m_backlog[line].text();
        std::size_t size = pieceSize(text, done);
        if (count > 0 && !fits(slice.units, size))
            break;
        m_parts.push_back({ line, done, size });
        slice.units += size;
        slice.longestLine = std::max(slice.longestLine, text.size());
        done += size;
        if (done < text.size())
            break;
        ++line;
        done = 0;
    }

    // The text as the log keeps it. A pushed value brings no line break of its own: displayUnit
    // shows each as a sign.
    std::u16string_view lineBreak = m_rules.lineBreak;
    bool leadingBreak = !continuesLine && !logEndsLine();
    slice.text.reserve(slice.units + (m_parts.size() - 1 + (leadingBreak ? 1 : 0)) * lineBreak.size());
    if (leadingBreak)
        slice.text += lineBreak;
    for (Part const& part : m_parts) {
        if (&part != &m_parts.front())
            slice.text += lineBreak;
        for (char16_t unit : m_backlog[part.line].text().substr(part.from, part.size))
            slice.text += displayUnit(unit);
    }

    // The log is to hold these lines now; their text is freed at once, so that a long flood does
    // not hold every line twice until its end.
    for (std::size_t freed = m_next; freed < line; ++freed)
        m_backlog[freed].discard();
    m_next = line;
    m_lineDone = done;
    // Once the whole take is in, its list is freed too: a take of a flood holds a few dozen bytes a
    // line even with every text freed, and the next take may be a long quiet spell away.
    if (m_next == m_backlog.size())
        releaseBacklog();
    return slice;
}

void LogFeed::sliceTook(std::size_t units, std::chrono::nanoseconds took)
{
    m_sliceUnits = m_rules.pace.next(m_sliceUnits, units, took);
}

bool LogFeed::turnEnds(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds last) const
{
    return m_rules.pace.turnEnds(elapsed, last);
}

void LogFeed::dropPartialLine()
{
    if (m_lineDone == 0)
        return;
    m_backlog[m_next].discard();
    ++m_next;
    m_lineDone = 0;
    if (m_next == m_backlog.size())
        releaseBacklog();
}

std::u16string LogFeed::takenAnnouncement()
{
    if (hasBacklog())
        return {};
    return std::exchange(m_announcement, {});
}

void LogFeed::releaseBacklog()
{
    // Assigning {} would keep the capacity.
    std::vector<CallLine>().swap(m_backlog);
    m_next = 0;
    m_lineDone = 0;
}

void LogFeed::clear()
{
    releaseBacklog();
    m_announcement.clear();
    m_parts.clear();
}

} // namespace app
