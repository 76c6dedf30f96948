// The receiver's share of one push, step by step: the parameter list from the query text, the
// six lookups, the reply's header block and body, and a whole exchange in memory. Each reports
// the heap allocations ("allocs") and the iconv conversions opened ("iconv") per operation.

#include "HostileBodies.h"
#include "OpCounts.h"
#include "PushStream.h"

#include <Connection.h>
#include <Exchange.h>
#include <Form.h>
#include <Reply.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

using namespace receiver;

namespace {

constexpr std::string_view Query = "id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42";
constexpr std::string_view Push = "GET /srvlt?id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42 "
                                  "HTTP/1.1\r\nHost: 127.0.0.1:12120\r\n\r\n";

// Decodes the query in Latin-1, as for every push without a charset.
void runDecode(benchmark::State& state, std::string_view query)
{
    TIdParams params;
    Charset const charset = Charset::latin1();
    bench::OpCounts const counts;
    for (auto _ : state) {
        decodeParams(query, charset, params);
        benchmark::DoNotOptimize(params);
    }
    counts.report(state);
}

void DecodeParams(benchmark::State& state) { runDecode(state, Query); }
BENCHMARK(DecodeParams);

void DecodeEscapedParams(benchmark::State& state)
{
    // The same push with its values escaped, as some back-ends send them.
    runDecode(state, "id=a1%62%32c3&direction=in&caller=%38%30%31&callee=802&state=ring+ing&businessId=42");
}
BENCHMARK(DecodeEscapedParams);

void DecodeUnicodeEscapesInAnIconvSet(benchmark::State& state)
{
    // A value of 60,000 bytes of %u escapes in a set that iconv converts, its name looked up as
    // for every request: the converters are opened once for the whole text, not per escape.
    std::string text = "id=";
    while (text.size() < 60000)
        text += "%u4E2D";
    TIdParams params;
    bench::OpCounts const counts;
    for (auto _ : state) {
        Charset const charset = parameterCharset("application/x-www-form-urlencoded; charset=ISO-2022-JP");
        decodeParams(text, charset, params);
        benchmark::DoNotOptimize(params.entries().data());
    }
    counts.report(state);
}
BENCHMARK(DecodeUnicodeEscapesInAnIconvSet);

void SixLookups(benchmark::State& state)
{
    TIdParams params;
    decodeParams(Query, Charset::latin1(), params);
    bench::OpCounts const counts;
    for (auto _ : state) {
        for (std::u16string_view name : { u"id", u"direction", u"caller", u"callee", u"state", u"businessId" }) {
            auto value = params.Values(name);
            benchmark::DoNotOptimize(value.data());
        }
    }
    counts.report(state);
}
BENCHMARK(SixLookups);

void ReplyBytes(benchmark::State& state)
{
    // What the handler sets and what the writer makes of it: the header block and the body.
    bench::OpCounts const counts;
    for (auto _ : state) {
        TIdHTTPResponseInfo reply;
        reply.setResponseNo(200);
        reply.setContentType("text/html;Charset=UTF-8");
        reply.setContentText(u"200");
        std::string body = reply.prepareBody();
        std::string head = reply.headerBlock(body);
        benchmark::DoNotOptimize(head.data());
        benchmark::DoNotOptimize(body.data());
    }
    counts.report(state);
}
BENCHMARK(ReplyBytes);

TIdHTTPCommandEvent const answering = [](TIdContext&, TIdHTTPRequestInfo& info, TIdHTTPResponseInfo& reply) {
    benchmark::DoNotOptimize(info.Params);
    reply.setResponseNo(200);
    reply.setContentType("text/html;Charset=UTF-8");
    reply.setContentText(u"200");
};

// A whole exchange over memory with a handler that only sets the reply: reading, parameters, reply.
void runExchange(benchmark::State& state, std::string_view request)
{
    TIdHTTPCommandEvent const& handler = answering;
    bench::OpCounts const counts;
    for (auto _ : state) {
        support::PushStream stream { request };
        Connection connection { stream };
        serveExchange(connection, handler);
        if (stream.written() != 100)
            state.SkipWithError("the reply is not the 100 bytes");
    }
    counts.report(state);
}

void ExchangeInMemory(benchmark::State& state) { runExchange(state, Push); }
BENCHMARK(ExchangeInMemory);

void FormExchangeInMemory(benchmark::State& state)
{
    // The same push as a form body in UTF-8, the other way back-ends send it: the charset is
    // looked up, and must not cost an iconv conversion.
    runExchange(state,
        "POST /srvlt HTTP/1.1\r\nHost: 127.0.0.1:12120\r\n"
        "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
        "Content-Length: 72\r\n\r\n"
        "id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42");
}
BENCHMARK(FormExchangeInMemory);

// The costliest form bodies a peer can send at the cap: the most heap that one exchange holds at
// once, per byte of its request ("held_per_byte"), besides its time.
void HostileForm(benchmark::State& state, std::string const& request)
{
    std::int64_t peak = 0;
    for (auto _ : state) {
        support::PushStream stream { request };
        counting::resetPeakOnThisThread();
        std::int64_t before = counting::bytesHeldOnThisThread();
        {
            Connection connection { stream };
            serveExchange(connection, answering);
        }
        peak = std::max(peak, counting::peakBytesHeldOnThisThread() - before);
        if (stream.written() != 100)
            state.SkipWithError("the reply is not the 100 bytes");
    }
    state.counters["held_per_byte"] = static_cast<double>(peak) / static_cast<double>(request.size());
}

[[maybe_unused]] bool const hostileFormsRegistered = [] {
    auto requests = support::hostileFormRequests(MaxFormBytes);
    // A set decoded through iconv, whose conversion buffers are the charset's own.
    requests.push_back({ "GBK blanks",
        "POST /srvlt HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded; charset=GBK\r\n"
        "Content-Length: 65536\r\n\r\n"
            + std::string(65536, '+') });
    for (auto const& [name, request] : requests) {
        std::string title = "HostileForm/" + std::string(name);
        std::replace(title.begin(), title.end(), ' ', '-');
        benchmark::RegisterBenchmark(title.c_str(), HostileForm, request);
    }
    return true;
}();

} // namespace
