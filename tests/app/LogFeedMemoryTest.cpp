#include "CountingAllocation.h"
#include "LogFeed.h"

#include <gtest/gtest.h>

#include <string>

// What the feed holds between takes, counted in heap bytes. A program of its own, since the
// counting replaces the global operator new.

using namespace app;

namespace {

// The Windows log's rules: 2,000 lines or 8 Ki to 64 Ki units a slice, pieces of 8 Ki.
LogFeed::Rules rules()
{
    return { 2000, { 8192, 65536, std::chrono::milliseconds(40) }, 8192, LogFeed::UnitBound::Kept, 8192, u"\r\n" };
}

constexpr std::size_t LongLine = 20'000;

// Takes `count` typical lines into `feed`, then one that goes in pieces.
void take(LogFeed& feed, std::size_t count)
{
    LineQueue queue;
    for (std::size_t i = 0; i < count; ++i)
        queue.push(CallLine::withText(std::u16string(154, u'x')));
    queue.push(CallLine::withText(std::u16string(LongLine, u'y')));
    ASSERT_EQ(feed.take(LogFeed::Clock::time_point {}, queue), std::chrono::milliseconds::zero());
    ASSERT_TRUE(feed.hasBacklog());
}

} // namespace

TEST(LogFeedMemory, ATakeHoldsNothingOnceItIsInTheLogOrCleared)
{
    // A flood's take of 100,000 lines, fed whole, cut short by Clear in its last line, or
    // forgotten.
    struct Case {
        char const* name;
        void (*end)(LogFeed&);
        bool announced;
    };
    for (Case const& c : {
             Case { "fed whole",
                 [](LogFeed& feed) {
                     while (feed.hasBacklog())
                         feed.nextSlice(true);
                 },
                 true },
             Case { "the log cleared in its last line",
                 [](LogFeed& feed) {
                     while (feed.hasBacklog() && feed.nextSlice(true).longestLine != LongLine) { }
                     feed.dropPartialLine();
                 },
                 true },
             Case { "forgotten as the window closes", [](LogFeed& feed) { feed.clear(); }, false },
         }) {
        SCOPED_TRACE(c.name);
        LogFeed feed(rules());
        std::int64_t const before = counting::bytesHeldOnThisThread();
        take(feed, 100'000);
        EXPECT_GT(counting::bytesHeldOnThisThread() - before, 100'000 * 154 * 2);
        c.end(feed);
        EXPECT_FALSE(feed.hasBacklog());
        EXPECT_EQ(!feed.takenAnnouncement().empty(), c.announced);
        // Only what one slice needs stays, whatever the size of the take.
        EXPECT_LT(counting::bytesHeldOnThisThread() - before, 64 * 1024);
    }
}
