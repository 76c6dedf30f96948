#pragma once

// The load generator's client side: its options, one push on a new connection read up to the
// server's close, and the tally of the outcomes and latencies that it prints.

#include <chrono>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

namespace loadgen {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// No read waits longer than this: a server that neither replies nor closes counts as an error.
constexpr auto ReadLimit = 15s;

enum class Expect { Exact, Ok200 };

struct Options {
    std::string mode;
    std::string host { "127.0.0.1" };
    std::uint16_t port { 0 };
    int clients { 1 };
    long count { 1000 };
    double seconds { 5 };
    int rounds { 10 };
    int pushes { 20 };
    int pid { 0 };
    Expect expect { Expect::Exact };
};

// Prints the usage with why it was refused, and ends the program with exit code 2.
[[noreturn]] void usage(char const* why);

// The options of the command line: the mode first, then --name value pairs.
Options parseOptions(int argc, char** argv);

// The typical push; the id differs from push to push, as it does for real calls.
std::string pushRequest(Options const& options, unsigned long serial);

// Whether the reply is right for the expectation.
bool rightReply(std::string_view reply, Expect expect);

struct Address {
    sockaddr_storage storage {};
    socklen_t length { 0 };
    int family { AF_INET };
};

// The server's address from the options; only loopback addresses are taken.
Address resolve(Options const& options);

// A connected socket with a read limit, or -1.
int connectTo(Address const& address);

enum class Outcome { Right, Wrong, Error };

// One push on a new connection, read up to the server's close.
Outcome pushOnce(Address const& address, std::string_view request, Expect expect, double& milliseconds);

struct Tally {
    std::vector<double> latencies;
    long right { 0 };
    long wrong { 0 };
    long errors { 0 };

    void add(Outcome outcome, double milliseconds)
    {
        latencies.push_back(milliseconds);
        if (outcome == Outcome::Right)
            ++right;
        else if (outcome == Outcome::Wrong)
            ++wrong;
        else
            ++errors;
    }
    void merge(Tally const& other)
    {
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
        right += other.right;
        wrong += other.wrong;
        errors += other.errors;
    }
};

// The latency below which the fraction of the sorted latencies lies.
double percentile(std::vector<double>& sorted, double fraction);

// One line of name=value figures for the mode, with `extra` figures at its end.
void printFigures(
    std::string_view mode, Options const& options, Tally& tally, double seconds, std::string_view extra = {});

} // namespace loadgen
