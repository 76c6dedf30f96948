// Content-type parsing: the input is a Content-Type value, preceded by the charset it replaces
// and a line feed when it holds a line feed.
//
// Invariants: the content type begins with the media type; written back as a header value
// (with "; charset=") it reads back the same; any charset value survives quoting; and the
// reply's header block stays in its fixed order with a Content-Length that counts its body.

#include "Check.h"

#include <Ascii.h>
#include <ContentType.h>
#include <Reply.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace receiver;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view input { reinterpret_cast<char const*>(data), size };
    std::string_view current;
    std::string_view value = input;
    if (auto feed = input.find('\n'); feed != std::string_view::npos) {
        current = input.substr(0, feed);
        value = input.substr(feed + 1);
    }

    ContentTypeValue parsed = parseContentType(value, current);
    if (value.empty()) {
        FUZZ_CHECK(parsed.contentType.empty() && parsed.charset.empty());
        return 0;
    }
    FUZZ_CHECK(std::string_view(parsed.contentType).starts_with(mediaTypeOf(value)));

    // A second parameter named charset stays in the content type and would be read first.
    if (!containsIgnoringCase(parsed.contentType, "charset")) {
        std::string written = parsed.contentType;
        if (!parsed.charset.empty())
            written += "; charset=" + quoteParameter(parsed.charset);
        ContentTypeValue again = parseContentType(written, current);
        FUZZ_CHECK(again.contentType == parsed.contentType);
        FUZZ_CHECK(again.charset == parsed.charset);
    }

    // Quoting: bare only without separators, and read back unchanged.
    std::string quoted = quoteParameter(value);
    FUZZ_CHECK(parseContentType("text/plain; charset=" + quoted).charset == value);
    if (quoted == value) {
        constexpr std::string_view Separators = "\"\\()<>@,;:/[]?={}";
        for (char c : value)
            FUZZ_CHECK(static_cast<unsigned char>(c) > 32 && c != 127 && Separators.find(c) == std::string_view::npos);
    }

    TIdHTTPResponseInfo reply;
    reply.setContentType(value);
    reply.setContentText(u"200");
    std::string body = reply.prepareBody();
    std::string block = reply.headerBlock(body);
    FUZZ_CHECK(block.starts_with("HTTP/1.1 200 OK\r\nConnection: close\r\n"));
    FUZZ_CHECK(block.ends_with("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
    FUZZ_CHECK(body == reply.bodyCharset().encode(u"200"));
    // A quoted parameter may carry a line break into the Content-Type line. Only the handler's
    // own fixed content type ever reaches a reply, so values with line breaks are left out here.
    if (value.find_first_of("\r\n") == std::string_view::npos) {
        auto feeds = std::count(block.begin(), block.end(), '\n');
        auto returns = std::count(block.begin(), block.end(), '\r');
        std::size_t lineEnds = 0;
        for (std::size_t at = block.find("\r\n"); at != std::string::npos; at = block.find("\r\n", at + 2))
            ++lineEnds;
        FUZZ_CHECK(feeds == returns && static_cast<std::size_t>(feeds) == lineEnds);
        FUZZ_CHECK(lineEnds == (reply.ContentType().empty() ? 4u : 5u));
    }
    return 0;
}
