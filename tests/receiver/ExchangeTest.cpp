/*
 * Runs whole HTTP exchanges over memory and compares the replies byte for byte. A request goes
 * into a MemoryStream, a Connection is built on that, serveExchange answers through the given
 * handler, and run() gathers what was written and what its own handler saw into an Outcome. One
 * table of requests serves two tests, read once in large pieces and once byte by byte. Further
 * tests cover failing handlers, the interim reply and draining before the close, and the last ones
 * turn to the parsers for request lines, lengths and chunk sizes.
 */
#include "Exchange.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace receiver;

namespace {

std::string const Ok
    = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n200";
// A HEAD reply keeps the Content-Length of the body it leaves out, so this is Ok without its last
// three bytes.
std::string const OkHead
    = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n";
std::string const Default = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
std::string const BadRequest = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
std::string const LengthRequired = "HTTP/1.1 411 Length Required\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
std::string const TooLarge = "HTTP/1.1 413 Request Entity Too Long\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
std::string const ExpectationFailed
    = "HTTP/1.1 417 Expectation Failed\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
// An interim reply has no header lines, and the final reply follows it on the same connection, so
// expected texts put it in front of Ok.
std::string const Continue = "HTTP/1.1 100 Continue\r\n\r\n";
std::string const Nothing;

// Narrows each UTF-16 unit to one char, which is right for ASCII only; the parameters in these
// tests stay within it.
std::string ascii(std::u16string const& text) { return { text.begin(), text.end() }; }

// What one exchange did: the bytes written, and what the handler saw if it ran.
struct Outcome {
    std::string reply;
    std::vector<std::string> writes;
    // Set by run()'s own handler. With a handler passed in, this and the fields below stay at
    // their defaults.
    bool handled { false };
    std::string method;
    std::vector<std::string> params;
};

// Runs one exchange over memory with a handler that answers as the product does.
Outcome run(std::string request, std::size_t chunk = 0, TIdHTTPCommandEvent handler = {})
{
    Outcome outcome;
    if (!handler) {
        handler = [&](TIdContext&, TIdHTTPRequestInfo& info, TIdHTTPResponseInfo& reply) {
            outcome.handled = true;
            outcome.method = info.EffectiveCommand;
            for (auto const& entry : info.Params.entries())
                outcome.params.push_back(ascii(entry));
            reply.setResponseNo(200);
            reply.setContentType("text/html;Charset=UTF-8");
            reply.setContentText(u"200");
        };
    }
    MemoryStream stream { std::move(request), chunk };
    Connection connection { stream };
    serveExchange(connection, handler);
    outcome.reply = stream.output();
    outcome.writes = stream.writes();
    return outcome;
}

// The empty line that ends the header is left to the caller. A default line takes 13 bytes with
// its CRLF, so 1,026 of them come to 13,338 bytes, small enough for the byte-by-byte test to run
// them too.
std::string headers(int count, std::string_view line = "X-Filler: 1")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text.append(line).append("\r\n");
    return text;
}

struct Case {
    std::string name;
    std::string request;
    std::string reply;
    bool handled;
    // Left empty where a case makes no claim about parameters; the test then does not compare
    // them.
    std::vector<std::string> params {};
};

std::vector<Case> cases()
{
    // Sent alone it is a plain GET. Sent twice in a row, the second copy counts as a body that
    // came without a length, so the reply is 411 and the handler does not run even for the first.
    std::string const push = "GET /srvlt?id=a1&state=ringing HTTP/1.1\r\nHost: pc\r\n\r\n";
    // Some sizes here sit right at a limit. The CR counts toward a line's length and the LF does
    // not: "X: " with 16,380 letters and the CR makes 16,384 bytes and is answered, and one letter
    // more ends the exchange without a reply. A form is refused by its announced size, before the
    // data arrives: Content-Length 16777217 is one above 16 MiB, and the chunk sizes 2 and FFFFFF
    // add up to the same number.
    return {
        { "GET with parameters", push, Ok, true, { "id=a1", "state=ringing" } },
        { "HTTP/1.0 needs no Host", "GET /srvlt?id=7 HTTP/1.0\r\n\r\n", Ok, true, { "id=7" } },
        { "HTTP/1.1 without Host", "GET /srvlt?id=7 HTTP/1.1\r\n\r\n", BadRequest, false },
        { "HTTP/1.1 with an empty Host", "GET / HTTP/1.1\r\nHost:   \r\n\r\n", BadRequest, false },
        { "the first Host counts", "GET / HTTP/1.1\r\nHost:\r\nHost: pc\r\n\r\n", BadRequest, false },
        { "HTTP/2.0 without Host", "GET / HTTP/2.0\r\n\r\n", BadRequest, false },
        { "HTTP/1.2 without Host", "GET / HTTP/1.2\r\n\r\n", BadRequest, false },
        { "unreadable version is older than 1.1", "GET / SMTP\r\n\r\n", Ok, true },
        { "keep-alive asked for, close given", "GET / HTTP/1.1\r\nHost: pc\r\nConnection: keep-alive\r\n\r\n", Ok,
            true },
        { "header names without regard to case", "GET / HTTP/1.1\r\nhOsT: pc\r\n\r\n", Ok, true },
        { "HEAD: the GET's header block, no body", "HEAD /srvlt?id=1 HTTP/1.1\r\nHost: pc\r\n\r\n", OkHead, true,
            { "id=1" } },
        { "lower-case method", "get /?id=1 HTTP/1.0\r\n\r\n", Ok, true, { "id=1" } },
        { "POST without a body", "POST /?id=1 HTTP/1.0\r\n\r\n", Ok, true, { "id=1" } },
        { "DELETE reaches no handler", "DELETE /srvlt?id=1 HTTP/1.1\r\nHost: pc\r\n\r\n", Default, false },
        { "PUT reaches no handler", "PUT /srvlt?id=1 HTTP/1.0\r\n\r\n", Default, false },
        { "unknown method", "BREW /pot HTTP/1.0\r\n\r\n", Default, false },
        { "PUT overridden to GET", "PUT /?id=1 HTTP/1.0\r\nX-HTTP-Method-Override: get\r\n\r\n", Ok, true, { "id=1" } },
        { "GET overridden to DELETE", "GET /?id=1 HTTP/1.0\r\nX-HTTP-Method-Override: DELETE\r\n\r\n", Default, false },
        { "empty override is no override", "GET /?id=1 HTTP/1.0\r\nX-HTTP-Method-Override:  \r\n\r\n", Ok, true,
            { "id=1" } },
        { "form body comes before the query",
            "POST /srvlt?id=9 HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 13\r\n\r\nid=1&state=2\n",
            Ok, true, { "id=1", "state=2\n", "id=9" } },
        { "form media type without regard to case, parameters ignored",
            "POST / HTTP/1.0\r\nContent-Type:  Application/X-WWW-Form-Urlencoded ; charset=UTF-8\r\n"
            "Content-Length: 3\r\n\r\na=b",
            Ok, true, { "a=b" } },
        { "chunked form body, extensions and trailers",
            "POST /?q=1 HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Transfer-Encoding: chunked\r\nContent-Length: 999\r\n\r\n"
            "4;ext=1\r\nid=5\r\n7\r\n&state=\r\n0\r\nTrailer: x\r\n\r\n",
            Ok, true, { "id=5", "state=", "q=1" } },
        { "JSON body is read and ignored",
            "POST /srvlt?id=3 HTTP/1.1\r\nHost: pc\r\nContent-Type: application/json\r\nContent-Length: "
            "9\r\n\r\n{\"id\":4}\n",
            Ok, true, { "id=3" } },
        { "GET with a form body is treated like POST",
            "GET / HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 4\r\n\r\nid=8", Ok,
            true, { "id=8" } },
        { "Transfer-Encoding gzip", "POST / HTTP/1.1\r\nHost: pc\r\nTransfer-Encoding: gzip\r\n\r\n", BadRequest,
            false },
        { "Transfer-Encoding identity without a body",
            "POST / HTTP/1.1\r\nHost: pc\r\nTransfer-Encoding: Identity\r\n\r\n", Ok, true },
        { "body without length", "POST / HTTP/1.1\r\nHost: pc\r\n\r\nid=1", LengthRequired, false },
        { "pipelined second request", push + push, LengthRequired, false },
        { "Content-Length that is no number counts as absent", "POST / HTTP/1.0\r\nContent-Length: 3x\r\n\r\nabc",
            LengthRequired, false },
        { "Content-Length beyond 63 bits counts as absent",
            "POST / HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\nabc", LengthRequired, false },
        { "negative Content-Length counts as absent", "POST / HTTP/1.0\r\nContent-Length: -3\r\n\r\n", Ok, true },
        { "Expect 100-continue without a waiting body", "GET / HTTP/1.1\r\nHost: pc\r\nExpect: 100-Continue\r\n\r\n",
            std::string(Continue) + std::string(Ok), true },
        { "other expectation",
            "POST / HTTP/1.1\r\nHost: pc\r\nExpect: 100-continue, x-more\r\nContent-Length: 0\r\n\r\n",
            ExpectationFailed, false },
        { "Expect on HTTP/1.0 is disregarded", "GET / HTTP/1.0\r\nExpect: teapot\r\n\r\n", Ok, true },
        { "Basic authorization is accepted", "GET / HTTP/1.0\r\nAuthorization: basic dXNlcjpwYXNz\r\n\r\n", Ok, true },
        { "other authorization scheme", "GET / HTTP/1.0\r\nAuthorization: Bearer abc\r\n\r\n", Nothing, false },
        { "request line without blank", "GET\r\n\r\n", Nothing, false },
        { "empty first line", "\r\nGET / HTTP/1.0\r\n\r\n", Nothing, false },
        { "connection ends in the header", "GET / HTTP/1.0\r\nHost: pc\r\n", Nothing, false },
        { "connection ends in the body", "POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabc", Nothing, false },
        { "malformed chunk size", "POST / HTTP/1.1\r\nHost: pc\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Nothing,
            false },
        { "chunk data running past its declared size",
            "POST / HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Transfer-Encoding: chunked\r\n\r\n4\r\nid=5XX\r\n0\r\n\r\n",
            Nothing, false },
        { "chunk size beyond 63 bits",
            "POST / HTTP/1.1\r\nHost: pc\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", Nothing, false },
        { "form beyond the cap by Content-Length",
            "POST / HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
            "16777217\r\n\r\nid=1",
            TooLarge, false },
        { "form beyond the cap by chunks",
            "POST / HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\nFFFFFF\r\n",
            TooLarge, false },
        { "form of exactly the cap by chunks",
            "POST / HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Transfer-Encoding: chunked\r\n\r\n8000\r\nid=5&x="
                + std::string(0x8000 - 7, 'a') + "\r\n8000\r\n" + std::string(0x8000, 'a') + "\r\n0\r\n\r\n",
            Ok, true, { "id=5", "x=" + std::string(0x10000 - 7, 'a') } },
        { "1,025 header lines", "GET / HTTP/1.0\r\n" + headers(1025) + "\r\n", Ok, true },
        { "1,026 header lines", "GET / HTTP/1.0\r\n" + headers(1026) + "\r\n", Nothing, false },
        { "header line of 16,384 bytes", "GET / HTTP/1.0\r\nX: " + std::string(16384 - 4, 'a') + "\r\n\r\n", Ok, true },
        { "header line of 16,385 bytes", "GET / HTTP/1.0\r\nX: " + std::string(16384 - 3, 'a') + "\r\n\r\n", Nothing,
            false },
        { "request line of 16,384 bytes", "GET /" + std::string(16384 - 15, 'a') + " HTTP/1.0\r\n\r\n", Ok, true },
        { "request line of 16,385 bytes", "GET /" + std::string(16384 - 14, 'a') + " HTTP/1.0\r\n\r\n", Nothing,
            false },
        { "request line without line feed beyond the limit", "GET /" + std::string(20000, 'a'), Nothing, false },
    };
}

} // namespace

TEST(Exchange, AnswersEachKindOfRequest)
{
    for (auto const& c : cases()) {
        SCOPED_TRACE(c.name);
        Outcome outcome = run(c.request);
        EXPECT_EQ(outcome.reply, c.reply);
        EXPECT_EQ(outcome.handled, c.handled);
        if (!c.params.empty()) {
            EXPECT_EQ(outcome.params, c.params);
        }
    }
}

// A request may reach the socket in pieces of any size, so no outcome may depend on which bytes
// arrive together. The yardstick is the undivided run and not the table, so a wrong row fails in
// the test above and not here as well.
TEST(Exchange, SameOutcomeWhenTheRequestArrivesByteByByte)
{
    for (auto const& c : cases()) {
        // Leaves out the largest requests, which would take one read per byte: the form of two
        // 0x8000-byte chunks and the request line of 20,005 bytes. The cases at the 16,384-byte
        // limit still run.
        if (c.request.size() > 20000)
            continue;
        SCOPED_TRACE(c.name);
        Outcome whole = run(c.request);
        Outcome split = run(c.request, 1);
        EXPECT_EQ(split.reply, whole.reply);
        EXPECT_EQ(split.handled, whole.handled);
        EXPECT_EQ(split.params, whole.params);
    }
}

// Here the three body bytes come in the same read as the header, so the client is not waiting for
// leave to send them and no 100 Continue goes out. With one byte per read the body would not have
// arrived with the header, so this case does not belong in the table that both tests above share.
TEST(Exchange, ExpectIsDisregardedWhenTheBodyCameWithTheHeader)
{
    Outcome outcome = run("POST /?id=1 HTTP/1.1\r\nHost: pc\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(outcome.reply, Ok);
}

// 001 is read as the number 1, so the request counts as 1.1 and its Expect is heeded. The interim
// line repeats the version as the client wrote it, while the final reply says HTTP/1.1.
TEST(Exchange, InterimLineUsesTheRequestsOwnVersionText)
{
    Outcome outcome = run("GET / HTTP/001.1\r\nHost: pc\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(outcome.reply, "HTTP/001.1 100 Continue\r\n\r\n" + std::string(Ok));
}

TEST(Exchange, HeaderBlockAndBodyAreTwoWrites)
{
    Outcome outcome = run("GET /?id=1 HTTP/1.0\r\n\r\n");
    ASSERT_EQ(outcome.writes.size(), 2u);
    // 17 bytes of status line, 19 of Connection, 40 of Content-Type, 19 of Content-Length and 2
    // for the empty line, CRLFs included.
    EXPECT_EQ(outcome.writes[0].size(), 97u);
    EXPECT_EQ(outcome.writes[1], "200");
}

// A handler's failure becomes a reply: the exception's text is the body, in the charset that holds
// at the time of the throw. An empty text, or an exception that has none, gives neither a body nor
// a Content-Type.
TEST(Exchange, HandlerFailureGivesFiveHundredWithTheMessage)
{
    struct Case {
        char const* name;
        TIdHTTPCommandEvent handler;
        std::string_view reply;
    };
    Case const cases[] = {
        { "before a content type: Latin-1",
            [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) {
                // The text is read as UTF-8. C3 A9 is U+00E9 and fits Latin-1 as the byte E9; the
                // next three bytes are U+5931, which does not fit and becomes a question mark.
                // With the 14 characters before them that makes 16 bytes.
                throw std::runtime_error("Out of memory \xc3\xa9\xe5\xa4\xb1");
            },
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"
            "Content-Length: 16\r\n\r\nOut of memory \xe9?" },
        { "after the content type: UTF-8",
            [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& reply) {
                reply.setContentType("text/html;Charset=UTF-8");
                throw std::runtime_error("\xe5\xa4\xb1");
            },
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\n"
            "Content-Length: 3\r\n\r\n\xe5\xa4\xb1" },
        { "empty message", [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { throw std::runtime_error(""); },
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n" },
        { "not a std::exception", [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { throw 42; },
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run("GET / HTTP/1.0\r\n\r\n", 0, c.handler).reply, c.reply);
    }
}

// After the exchange the socket is closed at once only when nothing can follow the request;
// otherwise it is ended for sending and drained, so that unread bytes cause no reset.
TEST(Exchange, DrainsBeforeTheCloseOnlyWhenBytesMayFollow)
{
    std::string const form = "POST /srvlt HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: 4\r\n\r\nid=1";
    struct Case {
        char const* name;
        std::string request;
        // Bytes per read; 0 hands out as much as fits.
        std::size_t chunk;
        bool drain;
    };
    // Two rows use the form's size as the read size and so can take in the whole form at once, yet
    // they expect opposite answers, because in one of them three more bytes are still to come. The
    // refused request announces 99999999 bytes, far above the form limit, so its body is left
    // unread.
    Case const cases[] = {
        { "push whose unframed look found the end", "GET /srvlt?id=1 HTTP/1.1\r\nHost: pc\r\n\r\n", 0, false },
        { "form read whole as framed", form, form.size(), false },
        { "bytes read beyond the request", form + "GET", 0, true },
        { "bytes beyond the request still on their way", form + "GET", form.size(), true },
        { "request refused before its body",
            "POST / HTTP/1.1\r\nHost: pc\r\nContent-Length: 99999999\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n\r\nid=1",
            0, true },
        { "peer that ended mid-request", "GET / HTTP/1.1\r\nHost", 0, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream { c.request, c.chunk };
        // Built here and not through run(), which keeps its connection to itself: needsDrain() has
        // to be asked of the connection after the exchange.
        Connection connection { stream };
        auto const defaultReply = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { /* as it is */ };
        serveExchange(connection, defaultReply);
        EXPECT_EQ(connection.needsDrain(), c.drain);
    }
}

// The method ends at the first blank and the version starts after the last one, so blanks in
// between stay in the target, as in "/a b". With a single blank the text after it is the version
// and the target is empty. The method is turned to upper case.
TEST(RequestLine, SplitsMethodTargetAndVersion)
{
    struct Case {
        std::string_view line;
        std::string_view method, target, version;
        // -1 stands for a part that cannot be read as a number.
        int major, minor;
        // The expected result of atLeast11(). A major number above 1 is enough, so HTTP/2 passes
        // with a minor of -1, while HTTP/1.x does not.
        bool modern;
    };
    for (Case c : {
             Case { "GET /srvlt?id=1 HTTP/1.1", "GET", "/srvlt?id=1", "HTTP/1.1", 1, 1, true },
             Case { "get /a b HTTP/1.0", "GET", "/a b", "HTTP/1.0", 1, 0, false },
             Case { "GET HTTP/1.1", "GET", "", "HTTP/1.1", 1, 1, true },
             Case { "GET  HTTP/1.1", "GET", "", "HTTP/1.1", 1, 1, true },
             Case { "GET / HTTP/2", "GET", "/", "HTTP/2", 2, -1, true },
             Case { "GET / HTTP/1.x", "GET", "/", "HTTP/1.x", 1, -1, false },
             Case { "GET / HTTP", "GET", "/", "HTTP", -1, -1, false },
             Case { "GET / ", "GET", "/", "", -1, -1, false },
         }) {
        SCOPED_TRACE(c.line);
        auto parsed = parseRequestLine(c.line);
        // Has to end the test on failure, as the lines below dereference the result.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->method, c.method);
        EXPECT_EQ(parsed->target, c.target);
        EXPECT_EQ(parsed->version, c.version);
        EXPECT_EQ(parsed->major, c.major);
        EXPECT_EQ(parsed->minor, c.minor);
        EXPECT_EQ(parsed->atLeast11(), c.modern);
    }
    EXPECT_FALSE(parseRequestLine("GET"));
    EXPECT_FALSE(parseRequestLine(""));
}

// Each byte above 7F becomes one question mark, in place, so a character of three UTF-8 bytes
// gives three of them and the line keeps its length.
TEST(RequestLine, HighBytesBecomeQuestionMarks)
{
    std::string line = "GET /?id=\xe4\xb8\xad HTTP/1.0";
    toSevenBit(line);
    EXPECT_EQ(line, "GET /?id=??? HTTP/1.0");

    // Through a whole exchange: the target and the version as the handler gets them, and the
    // parameters decoded from the target.
    std::string target;
    std::string version;
    std::vector<std::string> params;
    // The request has no Host and is still handled: the last byte of the version becomes a
    // question mark, the minor number is unreadable, and such a version counts as older than 1.1.
    run("GET /?id=\xe4\xb8\xad HTTP/1.\xb1\r\n\r\n", 0,
        [&](TIdContext&, TIdHTTPRequestInfo& info, TIdHTTPResponseInfo&) {
            target = info.Target;
            version = info.Version;
            for (auto const& entry : info.Params.entries())
                params.push_back(ascii(entry));
        });
    EXPECT_EQ(target, "/?id=???");
    EXPECT_EQ(version, "HTTP/1.?");
    EXPECT_EQ(params, std::vector<std::string> { "id=???" });
    // The query starts after the first question mark and runs to the end; a later question mark or
    // # stays part of it.
    EXPECT_EQ(queryOf("/srvlt?id=1?x#y"), "id=1?x#y");
    EXPECT_EQ(queryOf("/srvlt"), "");
}

// Both parsers stop at 2^63 - 1, so a size still fits a signed 64-bit number, and both allow
// blanks around the digits. An exchange treats an unusable Content-Length as absent, but ends
// without a reply on an unusable chunk size.
TEST(BodyFraming, LengthsAndChunkSizes)
{
    EXPECT_EQ(parseContentLength(" 42 "), 42u);
    EXPECT_EQ(parseContentLength("0"), 0u);
    EXPECT_EQ(parseContentLength("9223372036854775807"), 9223372036854775807u);
    EXPECT_FALSE(parseContentLength("9223372036854775808"));
    EXPECT_FALSE(parseContentLength("+1"));
    EXPECT_FALSE(parseContentLength(""));
    // 1a is 1 * 16 + 10 = 26; the extension from the semicolon on is dropped.
    EXPECT_EQ(parseChunkSize("1a;name=value"), 26u);
    EXPECT_EQ(parseChunkSize(" FF "), 255u);
    EXPECT_EQ(parseChunkSize("7fffffffffffffff"), 0x7fffffffffffffffu);
    EXPECT_FALSE(parseChunkSize("8000000000000000"));
    // Here no digit stands before the extension, and below x is no hexadecimal digit, so neither
    // text gives a size.
    EXPECT_FALSE(parseChunkSize(";x"));
    EXPECT_FALSE(parseChunkSize("0x10"));
}
