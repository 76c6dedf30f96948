// The product's share of one push: the call-state line, the handler with its hand-off, and the
// whole push in memory from the request bytes to the reply and the queued line.

#include "OpCounts.h"
#include "PushStream.h"

#include "LineQueue.h"
#include "StateLine.h"

#include <Connection.h>
#include <Exchange.h>
#include <Form.h>
#include <Reply.h>
#include <RequestInfo.h>

#include <benchmark/benchmark.h>

using namespace receiver;

namespace {

constexpr std::string_view Query = "id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42";
constexpr std::string_view Push = "GET /srvlt?id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42 "
                                  "HTTP/1.1\r\nHost: 127.0.0.1:12120\r\n\r\n";

// The queue is emptied now and then, as the UI thread does; that share is counted too.
constexpr int DrainEvery = 256;

void FormatStateLine(benchmark::State& state)
{
    app::CallState const values { u"a1b2c3", u"in", u"801", u"802", u"ringing", u"42" };
    bench::OpCounts const counts;
    for (auto _ : state) {
        auto line = app::formatStateLine(values);
        benchmark::DoNotOptimize(line.data());
    }
    counts.report(state);
}
BENCHMARK(FormatStateLine);

void HandleCallState(benchmark::State& state)
{
    TIdHTTPRequestInfo request;
    decodeParams(Query, Charset::latin1(), request.Params);
    app::LineQueue lines;
    int pushed = 0;
    bench::OpCounts const counts;
    for (auto _ : state) {
        TIdHTTPResponseInfo response;
        app::handleCallState(request, response, lines);
        if (++pushed % DrainEvery == 0)
            benchmark::DoNotOptimize(lines.takeAll().data());
    }
    counts.report(state);
}
BENCHMARK(HandleCallState);

void WholePushInMemory(benchmark::State& state)
{
    app::LineQueue lines;
    TIdHTTPCommandEvent const handler = [&lines](TIdContext&, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& reply) {
        app::handleCallState(request, reply, lines);
    };
    int pushed = 0;
    bench::OpCounts const counts;
    for (auto _ : state) {
        support::PushStream stream { Push };
        Connection connection { stream };
        serveExchange(connection, handler);
        if (stream.written() != 100)
            state.SkipWithError("the reply is not the 100 bytes");
        if (++pushed % DrainEvery == 0)
            benchmark::DoNotOptimize(lines.takeAll().data());
    }
    counts.report(state);
}
BENCHMARK(WholePushInMemory);

} // namespace
