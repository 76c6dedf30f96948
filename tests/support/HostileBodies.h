#pragma once

// Form requests whose bodies are as costly to hold as a peer can make them at a given size:
// runs of separators, escapes that shrink or grow, raw bytes that widen, and a chunked body
// just past a power of two. The tests bound what each costs; the benchmarks report it.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace support {

struct HostileRequest {
    std::string_view name;
    std::string request;
};

inline std::string repeatedTo(std::string_view unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

// The requests, each with a form body of at most `bodyBytes` bytes.
inline std::vector<HostileRequest> hostileFormRequests(std::size_t bodyBytes)
{
    auto form = [](std::string_view charset, std::string const& body) {
        std::string request
            = "POST /srvlt?id=query HTTP/1.1\r\nHost: pc\r\nContent-Type: application/x-www-form-urlencoded";
        if (!charset.empty())
            request += "; charset=" + std::string(charset);
        return request + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    std::string rawHigh;
    for (std::size_t i = 0; i < bodyBytes; ++i)
        rawHigh += static_cast<char>(0x80 + i % 0x80);
    // Just past half the size, in chunks of 4 KiB, so that a buffer grown by doubling would be
    // nearly twice what it holds.
    std::string chunked = "POST /srvlt HTTP/1.1\r\nHost: pc\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t left = bodyBytes / 2 + 1; left > 0;) {
        std::size_t chunk = std::min<std::size_t>(left, 4096);
        char size[16];
        std::snprintf(size, sizeof size, "%zX\r\n", chunk);
        chunked += size + std::string(chunk, '&') + "\r\n";
        left -= chunk;
    }
    chunked += "0\r\n\r\n";
    return {
        { "ampersands", form("", repeatedTo("&", bodyBytes)) },
        { "equals signs", form("", repeatedTo("=", bodyBytes)) },
        { "empty pairs", form("", repeatedTo("=&", bodyBytes)) },
        { "blanks", form("", repeatedTo("+", bodyBytes)) },
        { "byte escapes", form("", repeatedTo("%41", bodyBytes)) },
        { "raw bytes above 0x7F", form("", rawHigh) },
        { "one long value", form("", "id=" + repeatedTo("a", bodyBytes - 3)) },
        { "UTF-8 blanks", form("utf-8", repeatedTo("+", bodyBytes)) },
        { "UTF-8 escapes", form("utf-8", repeatedTo("%E4%B8%AD", bodyBytes)) },
        { "UTF-8 malformed escapes", form("utf-8", repeatedTo("%FF", bodyBytes)) },
        { "unit escapes", form("utf-8", repeatedTo("%u4E2D", bodyBytes)) },
        { "chunked ampersands", chunked },
    };
}

} // namespace support
