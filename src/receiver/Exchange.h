#pragma once

#include "Connection.h"
#include "RequestInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace receiver {

// Limits of the request head: bytes before a line feed (a carriage return counts), and header
// lines. A request that breaks one is closed without a reply.
inline constexpr std::size_t MaxLineBytes = 16384;
inline constexpr int MaxHeaderLines = 1025;
// A form body is held in memory up to this size; a larger one is refused with 413. A push is
// well under a kilobyte, so this leaves room for any real back-end while bounding what one peer
// can make a worker hold and the window show. Bodies of other types are read and thrown away
// piece by piece, whatever their size.
inline constexpr std::uint64_t MaxFormBytes = 64 << 10;

struct RequestLine {
    std::string method;
    std::string target;
    std::string version;
    int major { -1 };
    int minor { -1 };

    bool atLeast11() const { return major > 1 || (major == 1 && minor >= 1); }
};

// Replaces every byte of 0x80 or above by "?": the request line is read as 7-bit text.
void toSevenBit(std::string& line);

// Splits a request line: the method (upper-cased) before the first blank, the version after the
// last, the target in between, each as 7-bit text (toSevenBit). Empty when the line holds no
// blank.
std::optional<RequestLine> parseRequestLine(std::string_view line);

// A Content-Length value holding a non-negative integer that fits in 63 bits; empty otherwise.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

// The size of a chunk from its size line (extensions after ";" ignored); empty when it is not
// a hexadecimal number that fits in 63 bits.
std::optional<std::uint64_t> parseChunkSize(std::string_view line);

// The query text of a request target: everything after its first "?".
std::string_view queryOf(std::string_view target);

// Serves one HTTP exchange: reads the request, replies early or closes without a reply where
// the request calls for it, runs the handler for GET, POST and HEAD, and writes the reply.
// The caller closes the connection afterwards.
void serveExchange(Connection& connection, TIdHTTPCommandEvent const& onCommandGet);

} // namespace receiver
