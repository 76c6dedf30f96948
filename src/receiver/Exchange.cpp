#include "Exchange.h"

#include "Ascii.h"
#include "ContentType.h"

#include <chrono>
#include <exception>

namespace receiver {

using namespace std::chrono_literals;

namespace {

// How long a request without body framing is watched for body bytes all the same.
constexpr auto UnframedLook = 1ms;

// The first value of each header that the exchange looks at; the rest of the head is read and
// dropped, so a header section costs the same memory whatever its size.
struct RequestHeaders {
    std::optional<std::string> host;
    std::optional<std::string> expect;
    std::optional<std::string> transferEncoding;
    std::optional<std::string> contentLength;
    std::optional<std::string> contentType;
    std::optional<std::string> authorization;
    std::optional<std::string> methodOverride;

    void record(std::string_view line)
    {
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        auto name = trimmed(line.substr(0, colon));
        std::optional<std::string>* slot = nullptr;
        if (equalsIgnoringCase(name, "Host"))
            slot = &host;
        else if (equalsIgnoringCase(name, "Content-Length"))
            slot = &contentLength;
        else if (equalsIgnoringCase(name, "Content-Type"))
            slot = &contentType;
        else if (equalsIgnoringCase(name, "Transfer-Encoding"))
            slot = &transferEncoding;
        else if (equalsIgnoringCase(name, "Expect"))
            slot = &expect;
        else if (equalsIgnoringCase(name, "Authorization"))
            slot = &authorization;
        else if (equalsIgnoringCase(name, "X-HTTP-Method-Override"))
            slot = &methodOverride;
        if (slot && !*slot)
            *slot = std::string(trimmed(line.substr(colon + 1)));
    }

    std::string_view valueOf(std::optional<std::string> const& header) const
    {
        return header ? std::string_view(*header) : std::string_view {};
    }
};

int decimalOrMinusOne(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void toUpperAscii(std::string& text)
{
    for (char& c : text)
        c = asciiUpper(c);
}

std::u16string fromUtf8(std::string_view text) { return Charset::utf8().decode(text); }

// Writes the reply: the header block as one write, then the body as a second one (none for
// HEAD, whose header block still announces the body's length).
void writeReply(Connection& connection, TIdHTTPResponseInfo& reply, bool withBody)
{
    std::string body = reply.prepareBody();
    if (!reply.HeaderHasBeenWritten) {
        if (!connection.write(reply.headerBlock(body)))
            return;
        reply.HeaderHasBeenWritten = true;
    }
    if (withBody && !body.empty())
        connection.write(body);
}

void writeStatus(Connection& connection, TIdHTTPResponseInfo& reply, int code)
{
    reply.setResponseNo(code);
    writeReply(connection, reply, true);
}

enum class Body { Read, Closed, TooLarge };

// Reads a chunked body: the form's bytes into `form` when it is kept, otherwise thrown away.
Body readChunked(Connection& connection, std::string* form)
{
    std::string_view line;
    for (;;) {
        if (connection.readLine(line, MaxLineBytes) != Connection::LineStatus::Ok)
            return Body::Closed;
        auto size = parseChunkSize(line);
        if (!size)
            return Body::Closed;
        if (*size == 0)
            break;
        if (form) {
            if (*size > MaxFormBytes - form->size())
                return Body::TooLarge;
            if (!connection.readExact(*form, *size))
                return Body::Closed;
        } else if (!connection.skip(*size)) {
            return Body::Closed;
        }
        // The line end that closes the chunk's data.
        if (connection.readLine(line, MaxLineBytes) != Connection::LineStatus::Ok || !line.empty())
            return Body::Closed;
    }
    // Trailer lines, up to the empty line, are skipped.
    for (;;) {
        if (connection.readLine(line, MaxLineBytes) != Connection::LineStatus::Ok)
            return Body::Closed;
        if (line.empty())
            break;
    }
    // The form grew by doubling as its chunks came; its capacity is shrunk to its size now.
    if (form)
        form->shrink_to_fit();
    return Body::Read;
}

Body readSized(Connection& connection, std::uint64_t length, std::string* form)
{
    if (!form)
        return connection.skip(length) ? Body::Read : Body::Closed;
    if (length > MaxFormBytes)
        return Body::TooLarge;
    // Within the cap, so the announced length can be taken at its word.
    form->reserve(static_cast<std::size_t>(length));
    return connection.readExact(*form, length) ? Body::Read : Body::Closed;
}

} // namespace

void toSevenBit(std::string& line)
{
    for (char& c : line) {
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
}

std::optional<RequestLine> parseRequestLine(std::string_view line)
{
    auto first = line.find(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto last = line.rfind(' ');
    RequestLine request;
    request.method = line.substr(0, first);
    toUpperAscii(request.method);
    request.version = line.substr(last + 1);
    if (last > first)
        request.target = line.substr(first + 1, last - first - 1);
    // The request line is 7-bit text; the blanks and digits that split it are the same either way.
    toSevenBit(request.method);
    toSevenBit(request.target);
    toSevenBit(request.version);

    std::string_view version = request.version;
    if (auto slash = version.find('/'); slash != std::string_view::npos) {
        auto numbers = version.substr(slash + 1);
        auto dot = numbers.find('.');
        request.major = decimalOrMinusOne(numbers.substr(0, dot));
        request.minor = dot == std::string_view::npos ? -1 : decimalOrMinusOne(numbers.substr(dot + 1));
    }
    return request;
}

std::optional<std::uint64_t> parseContentLength(std::string_view value)
{
    value = trimmed(value);
    if (value.empty())
        return std::nullopt;
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (length > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 10)
            return std::nullopt;
        length = length * 10 + digit;
    }
    return length;
}

std::optional<std::uint64_t> parseChunkSize(std::string_view line)
{
    auto digits = trimmed(line.substr(0, line.find(';')));
    if (digits.empty())
        return std::nullopt;
    std::uint64_t size = 0;
    for (char c : digits) {
        int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        if (size > (static_cast<std::uint64_t>(INT64_MAX) >> 4))
            return std::nullopt;
        size = size * 16 + static_cast<std::uint64_t>(digit);
    }
    return size;
}

std::string_view queryOf(std::string_view target)
{
    auto mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view {} : target.substr(mark + 1);
}

void serveExchange(Connection& connection, TIdHTTPCommandEvent const& onCommandGet)
{
    // The head's lines are looked at where they lie in the input buffer, and only what is kept
    // is copied out of it.
    std::string_view line;
    if (connection.readLine(line, MaxLineBytes) != Connection::LineStatus::Ok)
        return;
    auto requestLine = parseRequestLine(line);
    if (!requestLine)
        return;

    TIdHTTPResponseInfo reply;

    RequestHeaders headers;
    for (int count = 0;; ++count) {
        if (connection.readLine(line, MaxLineBytes) != Connection::LineStatus::Ok)
            return;
        if (line.empty())
            break;
        if (count == MaxHeaderLines)
            return;
        headers.record(line);
    }
    bool modern = requestLine->atLeast11();
    if (modern && headers.valueOf(headers.host).empty())
        return writeStatus(connection, reply, 400);

    auto expect = headers.valueOf(headers.expect);
    if (modern && !connection.hasBuffered() && !expect.empty()) {
        if (!equalsIgnoringCase(expect, "100-continue"))
            return writeStatus(connection, reply, 417);
        if (!connection.write(requestLine->version + " 100 Continue\r\n\r\n"))
            return;
    }

    auto transferEncoding = headers.valueOf(headers.transferEncoding);
    bool chunked = containsIgnoringCase(transferEncoding, "chunked");
    if (!transferEncoding.empty() && !chunked && !equalsIgnoringCase(transferEncoding, "identity"))
        return writeStatus(connection, reply, 400);
    std::uint64_t contentLength = 0;
    bool sized = false;
    if (auto parsed = parseContentLength(headers.valueOf(headers.contentLength)); parsed && !chunked) {
        contentLength = *parsed;
        sized = true;
    }

    auto contentType = headers.valueOf(headers.contentType);
    bool form = equalsIgnoringCase(mediaTypeOf(contentType), "application/x-www-form-urlencoded");

    TIdHTTPRequestInfo request;
    Body body = Body::Read;
    if (chunked)
        body = readChunked(connection, form ? &request.FormParams : nullptr);
    else if (sized)
        body = readSized(connection, contentLength, form ? &request.FormParams : nullptr);
    else if (connection.bytesWithin(UnframedLook))
        return writeStatus(connection, reply, 411);
    if (body == Body::TooLarge)
        return writeStatus(connection, reply, 413);
    if (body == Body::Closed)
        return;
    connection.markRequestRead();

    // Any scheme but Basic is refused without a reply. Basic credentials are not looked at.
    auto authorization = headers.valueOf(headers.authorization);
    if (!authorization.empty() && !equalsIgnoringCase(authorization.substr(0, authorization.find(' ')), "Basic"))
        return;

    request.Command = std::move(requestLine->method);
    request.EffectiveCommand = request.Command;
    if (auto override = headers.valueOf(headers.methodOverride); !override.empty()) {
        request.EffectiveCommand = override;
        toUpperAscii(request.EffectiveCommand);
    }
    bool head = request.EffectiveCommand == "HEAD";
    if ((head || request.EffectiveCommand == "GET" || request.EffectiveCommand == "POST") && onCommandGet) {
        request.Target = std::move(requestLine->target);
        request.Version = std::move(requestLine->version);
        request.VersionMajor = requestLine->major;
        request.VersionMinor = requestLine->minor;
        request.QueryParams = queryOf(request.Target);
        request.Peer = connection.peer();
        // A request without a Content-Type is decoded as ISO-8859-1 without looking further.
        Charset charset = contentType.empty() ? Charset::latin1() : parameterCharset(contentType);
        if (form)
            decodeParams(request.FormParams, request.QueryParams, charset, request.Params);
        else
            decodeParams(request.QueryParams, charset, request.Params);

        TIdContext context { connection };
        try {
            onCommandGet(context, request, reply);
        } catch (std::exception const& failure) {
            reply.setResponseNo(500);
            reply.setContentText(fromUtf8(failure.what()));
        } catch (...) {
            reply.setResponseNo(500);
            reply.setContentText({});
        }
    }
    // Any other method reaches no handler and gets the reply record as it was created.
    writeReply(connection, reply, !head);
}

} // namespace receiver
