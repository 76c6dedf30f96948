// The load generator: pushes as the call-centre back-end sends them, one new connection per
// request, to a server on loopback. Prints one line of name=value figures.
//
//   loadgen run   --port P --clients N --count C --seconds S [--expect exact|ok200]
//   loadgen burst --port P --clients 50 --rounds R [--seconds S] [--expect ...]
//   loadgen idle  --port P --clients 1000 --pid PID [--pushes K] [--expect ...]
//
// run:   N threads push until C requests have been sent or S seconds have passed.
// burst: N connections started at the same moment from one thread, R times over.
// idle:  holds N connections open without sending a byte, reads the server's resident memory
//        before and while they are held, and times K pushes meanwhile.
//
// Latency runs from before connect() to the server's close. A reply is right when it is the
// exact 100 bytes of our servers (exact), or status 200 with the body "200" (ok200, for the
// yardsticks, whose replies carry lines of their own).

#include "LoadClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace loadgen;

int run(Options const& options)
{
    Address address = resolve(options);
    std::atomic<long> issued { 0 };
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    std::vector<Tally> tallies(static_cast<std::size_t>(options.clients));
    std::vector<std::thread> threads;
    for (int t = 0; t < options.clients; ++t) {
        threads.emplace_back([&, t] {
            Tally& tally = tallies[static_cast<std::size_t>(t)];
            tally.latencies.reserve(static_cast<std::size_t>(options.count / options.clients + 16));
            for (;;) {
                long serial = issued.fetch_add(1);
                if (serial >= options.count || Clock::now() >= deadline)
                    break;
                std::string request = pushRequest(options, static_cast<unsigned long>(serial));
                double ms = 0;
                Outcome outcome = pushOnce(address, request, options.expect, ms);
                tally.add(outcome, ms);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Tally total;
    for (auto const& tally : tallies)
        total.merge(tally);
    printFigures("run", options, total, seconds);
    return 0;
}

// One round of a burst: every connection is started back to back from this one thread, so that
// their connection requests reach the server within microseconds of each other, and all of them
// are then served together until each has read its reply to the close.
void burstRound(Address const& address, Options const& options, int round, Tally& tally)
{
    struct Client {
        int fd { -1 };
        Clock::time_point start;
        std::string request;
        std::size_t sent { 0 };
        std::string reply;
        bool done { false };
    };
    std::vector<Client> clients(static_cast<std::size_t>(options.clients));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        clients[i].request = pushRequest(options, static_cast<unsigned long>(round * options.clients) + i);
        clients[i].fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    for (auto& client : clients) {
        client.start = Clock::now();
        if (client.fd < 0
            || (::connect(client.fd, reinterpret_cast<sockaddr const*>(&address.storage), address.length) != 0
                && errno != EINPROGRESS)) {
            client.done = true;
            tally.add(Outcome::Error, 0);
        }
    }
    auto deadline = Clock::now() + ReadLimit;
    std::vector<pollfd> waiting;
    std::vector<Client*> owners;
    for (;;) {
        waiting.clear();
        owners.clear();
        for (auto& client : clients) {
            if (client.done)
                continue;
            short events = client.sent < client.request.size() ? POLLOUT : POLLIN;
            waiting.push_back({ client.fd, events, 0 });
            owners.push_back(&client);
        }
        if (waiting.empty() || Clock::now() >= deadline)
            break;
        if (::poll(waiting.data(), waiting.size(), 100) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Client& client = *owners[i];
            if (waiting[i].revents == 0)
                continue;
            auto finish = [&](Outcome outcome) {
                tally.add(outcome, std::chrono::duration<double, std::milli>(Clock::now() - client.start).count());
                client.done = true;
            };
            if (client.sent < client.request.size()) {
                ssize_t count = ::send(
                    client.fd, client.request.data() + client.sent, client.request.size() - client.sent, MSG_NOSIGNAL);
                if (count < 0 && errno != EAGAIN && errno != EINTR)
                    finish(Outcome::Error);
                else if (count > 0)
                    client.sent += static_cast<std::size_t>(count);
                continue;
            }
            char buffer[1024];
            ssize_t count = ::recv(client.fd, buffer, sizeof buffer, 0);
            if (count > 0 && client.reply.size() < 4096)
                client.reply.append(buffer, static_cast<std::size_t>(count));
            else if (count == 0)
                finish(rightReply(client.reply, options.expect) ? Outcome::Right : Outcome::Wrong);
            else if (count < 0 && errno != EAGAIN && errno != EINTR)
                finish(Outcome::Error);
        }
    }
    for (auto& client : clients) {
        if (!client.done)
            tally.add(Outcome::Error, std::chrono::duration<double, std::milli>(Clock::now() - client.start).count());
        if (client.fd >= 0)
            ::close(client.fd);
    }
}

int burst(Options const& options)
{
    Address address = resolve(options);
    Tally total;
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    int rounds = 0;
    while (rounds < options.rounds && Clock::now() < deadline) {
        // The server's workers of the last round end meanwhile.
        std::this_thread::sleep_for(30ms);
        burstRound(address, options, rounds, total);
        ++rounds;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string extra = "rounds=" + std::to_string(rounds);
    printFigures("burst", options, total, seconds, extra);
    return 0;
}

// A figure from /proc/PID/status, in kiB or as a count; -1 when it cannot be read.
long procStatus(int pid, std::string_view field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            long value = -1;
            std::string_view rest = std::string_view(line).substr(field.size() + 1);
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            std::from_chars(rest.data(), rest.data() + rest.size(), value);
            return value;
        }
    }
    return -1;
}

int idle(Options const& options)
{
    if (options.pid <= 0)
        usage("idle needs --pid");
    Address address = resolve(options);
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < static_cast<rlim_t>(options.clients + 64)) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(options.clients + 64));
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // A few pushes first, so that what a first push brings into memory is not counted as the
    // idle connections' share.
    Tally warm;
    for (int i = 0; i < 20; ++i) {
        double ms = 0;
        warm.add(pushOnce(address, pushRequest(options, 900000u + static_cast<unsigned>(i)), options.expect, ms), ms);
    }
    std::this_thread::sleep_for(300ms);
    long threadsBefore = procStatus(options.pid, "Threads");
    long rssBefore = procStatus(options.pid, "VmRSS");

    std::vector<int> held;
    held.reserve(static_cast<std::size_t>(options.clients));
    long failed = 0;
    for (int i = 0; i < options.clients; ++i) {
        int fd = connectTo(address);
        if (fd < 0)
            ++failed;
        else
            held.push_back(fd);
    }
    // Every held connection has its worker once the server's thread count has grown by as many.
    auto waitUntil = Clock::now() + 20s;
    while (
        procStatus(options.pid, "Threads") < threadsBefore + static_cast<long>(held.size()) && Clock::now() < waitUntil)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(300ms);
    long threadsHeld = procStatus(options.pid, "Threads");
    long rssHeld = procStatus(options.pid, "VmRSS");

    Tally tally;
    for (int i = 0; i < options.pushes; ++i) {
        double ms = 0;
        Outcome outcome
            = pushOnce(address, pushRequest(options, 910000u + static_cast<unsigned>(i)), options.expect, ms);
        tally.add(outcome, ms);
    }
    for (int fd : held)
        ::close(fd);
    waitUntil = Clock::now() + 20s;
    while (procStatus(options.pid, "Threads") > threadsBefore && Clock::now() < waitUntil)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(200ms);
    long rssAfter = procStatus(options.pid, "VmRSS");

    double perConnection
        = held.empty() ? 0.0 : static_cast<double>(rssHeld - rssBefore) / static_cast<double>(held.size());
    char extra[256];
    std::snprintf(extra, sizeof extra,
        "held=%zu connect_failed=%ld threads_before=%ld threads_held=%ld rss_before_kib=%ld rss_held_kib=%ld "
        "rss_after_kib=%ld kib_per_connection=%.2f",
        held.size(), failed, threadsBefore, threadsHeld, rssBefore, rssHeld, rssAfter, perConnection);
    printFigures("idle", options, tally, 0, extra);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options = parseOptions(argc, argv);
    if (options.mode == "run")
        return run(options);
    if (options.mode == "burst")
        return burst(options);
    return idle(options);
}
