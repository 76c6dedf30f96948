/*
 * Turns the command line into checked options, pushes requests over loopback TCP, judges each
 * reply and prints the summary line. Options come first: the address and the request text are both
 * built from them, and pushOnce takes those two as inputs. It opens its socket through connectTo,
 * reads until the peer closes, then lets rightReply decide between right and wrong. Bad options
 * end the process through usage, while network failures come back as an outcome with a time, to be
 * tallied. No state is shared here, so threads can push at once, each with its own tally.
 */
#include "LoadClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loadgen {

using namespace std::chrono_literals;

// 97 bytes of header and 3 of body, compared byte for byte, so even a reordered header makes a
// reply wrong.
constexpr std::string_view ExactReply
    = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n200";

[[noreturn]] void usage(char const* why)
{
    // Both messages go to stderr, so stdout carries nothing but figures.
    std::fprintf(stderr, "loadgen: %s\n", why);
    std::fprintf(stderr,
        "usage: loadgen run|burst|idle --port P [--host H] [--clients N] [--count C] "
        "[--seconds S] [--rounds R] [--pushes K] [--pid PID] [--expect exact|ok200]\n");
    std::exit(2);
}

Options parseOptions(int argc, char** argv)
{
    if (argc < 2)
        usage("no mode");
    Options options;
    options.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string_view name = argv[i];
        // Checked before the value is read, because the increment below would otherwise step past
        // the last argument.
        if (i + 1 >= argc)
            usage("an option lacks its value");
        std::string value = argv[++i];
        if (name == "--host")
            options.host = value;
        else if (name == "--port")
            options.port = static_cast<std::uint16_t>(std::stoi(value));
        else if (name == "--clients")
            options.clients = std::stoi(value);
        else if (name == "--count")
            options.count = std::stol(value);
        else if (name == "--seconds")
            options.seconds = std::stod(value);
        else if (name == "--rounds")
            options.rounds = std::stoi(value);
        else if (name == "--pushes")
            options.pushes = std::stoi(value);
        else if (name == "--pid")
            options.pid = std::stoi(value);
        else if (name == "--expect")
            options.expect = value == "ok200" ? Expect::Ok200 : Expect::Exact;
        else
            usage("unknown option");
    }
    // Zero is the default and so marks a missing port; an explicit 0 is refused too.
    if (options.port == 0)
        usage("--port is needed");
    // Once this has passed, main can take whatever is neither run nor burst as idle.
    if (options.mode != "run" && options.mode != "burst" && options.mode != "idle")
        usage("unknown mode");
    return options;
}

// The typical push; the id differs from push to push, as it does for real calls.
std::string pushRequest(Options const& options, unsigned long serial)
{
    char id[32];
    // Padded to eight hex digits: serial 900000 gives c000dbba0.
    std::snprintf(id, sizeof id, "c%08lx", serial);
    std::string request = "GET /srvlt?id=";
    request += id;
    request += "&direction=in&caller=801&callee=802&state=ringing&businessId=42 HTTP/1.1\r\nHost: ";
    request += options.host;
    request += ':';
    request += std::to_string(options.port);
    request += "\r\n\r\n";
    return request;
}

bool rightReply(std::string_view reply, Expect expect)
{
    if (expect == Expect::Exact)
        return reply == ExactReply;
    // The npos test must come before substr: npos + 4 would wrap round to 3. The body has to be
    // exactly 200, so 2000 fails.
    auto headEnd = reply.find("\r\n\r\n");
    return reply.starts_with("HTTP/1.1 200 ") && headEnd != std::string_view::npos
        && reply.substr(headEnd + 4) == "200";
}

Address resolve(Options const& options)
{
    Address address;
    // A colon selects IPv6, as in ::1. Both branches take numeric addresses only, so a name such
    // as localhost is refused.
    if (options.host.find(':') != std::string::npos) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(options.port);
        if (::inet_pton(AF_INET6, options.host.c_str(), &v6->sin6_addr) != 1)
            usage("--host is not an address");
        address.length = sizeof(sockaddr_in6);
        address.family = AF_INET6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(options.port);
        if (::inet_pton(AF_INET, options.host.c_str(), &v4->sin_addr) != 1)
            usage("--host is not an address");
        // The family keeps its AF_INET default here.
        address.length = sizeof(sockaddr_in);
    }
    // Only loopback is ever a target.
    bool loopback = address.family == AF_INET
        ? (ntohl(reinterpret_cast<sockaddr_in*>(&address.storage)->sin_addr.s_addr) >> 24) == 127
        : IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_addr);
    if (!loopback)
        usage("--host must be a loopback address");
    return address;
}

// A connected socket with a read limit, or -1.
int connectTo(Address const& address)
{
    int fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Sending the request never waits: it fits any socket's buffer many times over.
    timeval limit { std::chrono::duration_cast<std::chrono::seconds>(ReadLimit).count(), 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address.storage), address.length) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller now owns the descriptor and must close it.
    return fd;
}

// One push on a new connection, read up to the server's close.
Outcome pushOnce(Address const& address, std::string_view request, Expect expect, double& milliseconds)
{
    auto start = Clock::now();
    int fd = connectTo(address);
    if (fd < 0) {
        milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return Outcome::Error;
    }
    // Stays Error unless the peer closes in order: a short send, a failed read or a read timeout
    // all leave it so.
    Outcome outcome = Outcome::Error;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[1024];
        std::size_t used = 0;
        bool tooLong = false;
        for (;;) {
            ssize_t count = ::recv(fd, buffer + used, sizeof buffer - used, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                break;
            // Zero means the peer has closed; only now is the reply complete enough to judge.
            if (count == 0) {
                outcome = !tooLong && rightReply({ buffer, used }, expect) ? Outcome::Right : Outcome::Wrong;
                break;
            }
            used += static_cast<std::size_t>(count);
            if (used == sizeof buffer) {
                // Far more than any right reply: read on to the close, and call it wrong.
                tooLong = true;
                // Makes room again: a recv with no space left would return 0 and look like the
                // close.
                used = 0;
            }
        }
    }
    // Taken before close, so that tearing down the socket is not counted.
    milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(fd);
    return outcome;
}

double percentile(std::vector<double>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    // Nearest rank, on values already in ascending order: of 10 latencies, 0.50 gives index 4 and
    // 0.99 gives ceil(9.9) - 1 = 9, the largest.
    auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

void printFigures(std::string_view mode, Options const& options, Tally& tally, double seconds, std::string_view extra)
{
    // Sorts the caller's tally in place; the percentiles and the maximum, read from the back,
    // depend on it.
    std::sort(tally.latencies.begin(), tally.latencies.end());
    // Tally::add stores a latency for errors too, so the size counts all requests.
    long requests = static_cast<long>(tally.latencies.size());
    long stalls = std::count_if(tally.latencies.begin(), tally.latencies.end(), [](double ms) { return ms >= 1000; });
    std::printf("mode=%.*s clients=%d requests=%ld right=%ld wrong=%ld errors=%ld seconds=%.3f rps=%.1f "
                "p50_ms=%.3f p99_ms=%.3f max_ms=%.3f stalls_1s=%ld%s%.*s\n",
        static_cast<int>(mode.size()), mode.data(), options.clients, requests, tally.right, tally.wrong, tally.errors,
        seconds, seconds > 0 ? static_cast<double>(requests) / seconds : 0.0, percentile(tally.latencies, 0.50),
        percentile(tally.latencies, 0.99), tally.latencies.empty() ? 0.0 : tally.latencies.back(), stalls,
        extra.empty() ? "" : " ", static_cast<int>(extra.size()), extra.data());
    std::fflush(stdout);
}

} // namespace loadgen
