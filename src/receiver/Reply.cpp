#include "Reply.h"

#include "ContentType.h"

#include <array>
#include <utility>

namespace receiver {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 35> ReasonPhrases { {
    { 100, "Continue" },
    { 200, "OK" },
    { 201, "Created" },
    { 202, "Accepted" },
    { 203, "Non-authoritative Information" },
    { 204, "No Content" },
    { 205, "Reset Content" },
    { 206, "Partial Content" },
    { 301, "Moved Permanently" },
    { 302, "Moved Temporarily" },
    { 303, "See Other" },
    { 304, "Not Modified" },
    { 305, "Use Proxy" },
    { 400, "Bad Request" },
    { 401, "Unauthorized" },
    { 403, "Forbidden" },
    { 404, "Not Found" },
    { 405, "Method not allowed" },
    { 406, "Not Acceptable" },
    { 407, "Proxy Authentication Required" },
    { 408, "Request Timeout" },
    { 409, "Conflict" },
    { 410, "Gone" },
    { 411, "Length Required" },
    { 412, "Precondition Failed" },
    { 413, "Request Entity Too Long" },
    { 414, "Request-URI Too Long. 256 Chars max" },
    { 415, "Unsupported Media Type" },
    { 417, "Expectation Failed" },
    { 500, "Internal Server Error" },
    { 501, "Not Implemented" },
    { 502, "Bad Gateway" },
    { 503, "Service Unavailable" },
    { 504, "Gateway timeout" },
    { 505, "HTTP version not supported" },
} };

void appendHeader(std::string& block, std::string_view name, std::string_view value)
{
    block.append(name).append(": ").append(value).append("\r\n");
}

} // namespace

std::string_view reasonPhrase(int code)
{
    for (auto const& [number, phrase] : ReasonPhrases) {
        if (number == code)
            return phrase;
    }
    return "Unknown Response Code";
}

void TIdHTTPResponseInfo::setResponseNo(int code)
{
    m_responseNo = code;
    m_responseText = reasonPhrase(code);
    if (code == 404)
        CloseConnection = true;
}

void TIdHTTPResponseInfo::setContentType(std::string_view value)
{
    auto parsed = parseContentType(value, m_charset);
    m_contentType = std::move(parsed.contentType);
    m_charset = std::move(parsed.charset);
}

Charset TIdHTTPResponseInfo::bodyCharset() const
{
    // An empty or unknown name writes each UTF-16 code unit below 256 as its byte and any other as
    // "?", which is what Latin-1 encoding does.
    return Charset::byName(m_charset).value_or(Charset::latin1());
}

std::string TIdHTTPResponseInfo::bodyBytes() const
{
    return m_contentText.empty() ? std::string {} : bodyCharset().encode(m_contentText);
}

std::string TIdHTTPResponseInfo::headerBlock(std::string_view body)
{
    if (ContentLength < 0)
        ContentLength = static_cast<std::int64_t>(body.size());

    std::string block;
    block.reserve(128);
    block.append("HTTP/1.1 ").append(std::to_string(m_responseNo)).append(" ").append(m_responseText).append("\r\n");
    if (!Connection.empty())
        appendHeader(block, "Connection", Connection);
    if (!m_contentType.empty()) {
        block.append("Content-Type: ").append(m_contentType);
        if (!m_charset.empty())
            block.append("; charset=").append(quoteParameter(m_charset));
        block.append("\r\n");
    }
    appendHeader(block, "Content-Length", std::to_string(ContentLength));
    if (!Server.empty())
        appendHeader(block, "Server", Server);
    block.append("\r\n");
    return block;
}

std::string TIdHTTPResponseInfo::prepareBody()
{
    if (m_contentType.empty() && !m_contentText.empty())
        setContentType("text/html; charset=ISO-8859-1");
    return bodyBytes();
}

} // namespace receiver
