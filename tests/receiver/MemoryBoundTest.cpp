#include "CountingAllocation.h"
#include "Exchange.h"
#include "HostileBodies.h"
#include "PushStream.h"

#include <gtest/gtest.h>

// What one request makes a worker hold, counted in heap bytes: its buffer, its form text and its
// parameter list stay within four times the bytes the peer sent, whatever the body is made of.
// A program of its own, since the counting replaces the global operator new.

using namespace receiver;

namespace {

struct Held {
    std::int64_t peak { 0 };
    bool handled { false };
    std::size_t replied { 0 };
};

// Serves the request from memory on this thread and reports the most heap it held at once.
Held serve(std::string_view request)
{
    Held held;
    TIdHTTPCommandEvent const handler = [&](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& reply) {
        held.handled = true;
        reply.setResponseNo(200);
        reply.setContentType("text/html;Charset=UTF-8");
        reply.setContentText(u"200");
    };
    support::PushStream stream { request };
    counting::resetPeakOnThisThread();
    std::int64_t before = counting::bytesHeldOnThisThread();
    {
        Connection connection { stream };
        serveExchange(connection, handler);
    }
    held.peak = counting::peakBytesHeldOnThisThread() - before;
    held.replied = stream.written();
    return held;
}

} // namespace

TEST(AbuseMemory, ARequestHoldsAtMostFourTimesItsSize)
{
    for (auto const& [name, request] : support::hostileFormRequests(MaxFormBytes)) {
        SCOPED_TRACE(name);
        Held held = serve(request);
        EXPECT_TRUE(held.handled);
        EXPECT_EQ(held.replied, 100u);
        EXPECT_LE(held.peak, static_cast<std::int64_t>(4 * request.size()))
            << held.peak << " bytes held for a request of " << request.size();
    }
}
