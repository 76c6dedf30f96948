// The soak run: a million pushes from several clients at full speed through the real window
// on the offscreen platform, all on 127.0.0.1.
//
// Every push carries its own number as its id, on a connection of its own. Whenever the log
// holds a good many lines, the UI thread reads every id out of it and clears it, as an
// operator would. At the end the number of lines must equal the number of 200 replies, every
// id must have come exactly once, and the memory left after each clear must stay flat.
//
//   soak_window [pushes] [clients]        (1000000 and 8 unless given)

#include "Loopback.h"
#include "UnitStateReceive.h"

#include <ErrorDisplay.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string const Ok
    = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n200";

// Lines the log may hold before they are read out and cleared.
constexpr int HarvestLines = 100000;
// The run fails rather than hang when it takes longer than this.
constexpr auto TimeLimit = 60min;
// How much the memory left after a clear may grow over the run.
constexpr long AllowedGrowthKb = 64L * 1024;

long residentKb()
{
    std::ifstream status { "/proc/self/status" };
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

std::string request(long id)
{
    std::string number = std::to_string(id);
    return "GET /srvlt?id=" + number + "&direction=in&caller=801&callee=802&state=ringing&businessId=" + number
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

struct Counts {
    std::atomic<long> ok { 0 };
    std::atomic<long> failed { 0 };
    std::atomic<long> refused { 0 };
    std::atomic<int> clientsLeft { 0 };
};

// Pushes ids [from, to), each on a new connection. A connection that is refused is tried
// again (nothing was sent on it); any other outcome is counted as it comes.
void client(std::uint16_t port, long from, long to, Counts& counts)
{
    for (long id = from; id < to; ++id) {
        std::optional<loopback::Client> connection;
        for (int attempt = 0; attempt < 1000 && !connection; ++attempt) {
            connection = loopback::Client::connect("127.0.0.1", port);
            if (!connection) {
                ++counts.refused;
                std::this_thread::sleep_for(1ms);
            }
        }
        if (!connection) {
            ++counts.failed;
            continue;
        }
        bool closed = false;
        if (connection->send(request(id)) && connection->readToClose(30s, &closed) == Ok && closed)
            ++counts.ok;
        else
            ++counts.failed;
    }
    --counts.clientsLeft;
}

} // namespace

int main(int argc, char* argv[])
{
    ui::Application application(argc, argv);
    long const pushes = argc > 1 ? std::atol(argv[1]) : 1000000;
    int const clients = argc > 2 ? std::atoi(argv[2]) : 8;
    if (pushes <= 0 || clients <= 0) {
        std::fprintf(stderr, "usage: soak_window [pushes] [clients]\n");
        return 2;
    }

    TForm1 form;
    form.show();
    std::uint16_t port = loopback::freePort();
    form.Edit1->setText(QString::number(port));
    try {
        form.Button1Click();
    } catch (std::exception const& error) {
        std::fprintf(stderr, "Start failed: %s\n", error.what());
        return 1;
    }
    form.cleanClick();

    std::vector<unsigned char> seen(static_cast<std::size_t>(pushes), 0);
    long lines = 0;
    long duplicates = 0;
    long strangers = 0;
    std::vector<long> residentAfterClear;

    // Reads every id out of the log, then clears it; `measure` notes the memory left after.
    auto harvest = [&](bool measure) {
        QTextDocument* document = form.memoState->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QString text = block.text();
            if (text.isEmpty())
                continue;
            ++lines;
            bool number = false;
            long id = text.mid(5, 59).trimmed().toLong(&number);
            if (!number || id < 0 || id >= pushes || text.size() < 150) {
                ++strangers;
                continue;
            }
            if (seen[static_cast<std::size_t>(id)]++)
                ++duplicates;
        }
        form.cleanClick();
        if (measure)
            residentAfterClear.push_back(residentKb());
    };

    Counts counts;
    counts.clientsLeft = clients;
    auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int k = 0; k < clients; ++k)
        threads.emplace_back(client, port, pushes * k / clients, pushes * (k + 1) / clients, std::ref(counts));

    bool timedOut = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.memoState->document()->blockCount() >= HarvestLines)
            harvest(true);
        // Done once every client is, and every line of a 200 has reached the log.
        if (counts.clientsLeft.load() == 0) {
            harvest(false);
            if (lines >= counts.ok.load())
                QCoreApplication::quit();
        }
        if (std::chrono::steady_clock::now() - began > TimeLimit) {
            timedOut = true;
            QCoreApplication::quit();
        }
    });
    watch.start(100);
    QApplication::exec();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    for (auto& thread : threads)
        thread.join();
    form.Button1Click();
    // Anything still on its way after the stop.
    QCoreApplication::processEvents();
    harvest(true);

    long missing = 0;
    for (long id = 0; id < pushes; ++id)
        missing += seen[static_cast<std::size_t>(id)] == 0;
    // The first clear comes after the warm-up: threads, buffers and the log's own structures.
    std::size_t from = residentAfterClear.size() > 1 ? 1 : 0;
    long first = residentAfterClear[from];
    long highest
        = *std::max_element(residentAfterClear.begin() + static_cast<std::ptrdiff_t>(from), residentAfterClear.end());

    std::printf("pushes %ld from %d clients in %.1f s (%.0f a second)\n", pushes, clients, took,
        static_cast<double>(pushes) / took);
    std::printf("200 replies %ld, other outcomes %ld, refused connects retried %ld\n", counts.ok.load(),
        counts.failed.load(), counts.refused.load());
    std::printf(
        "log lines %ld, ids missing %ld, duplicated %ld, not a push line %ld\n", lines, missing, duplicates, strangers);
    std::printf("resident memory after each clear (MB):");
    for (long kb : residentAfterClear)
        std::printf(" %.0f", static_cast<double>(kb) / 1024.0);
    std::printf("\n");

    bool passed = !timedOut && counts.ok.load() == pushes && counts.failed.load() == 0 && lines == counts.ok.load()
        && missing == 0 && duplicates == 0 && strangers == 0 && highest - first <= AllowedGrowthKb;
    std::printf("%s\n", passed ? "soak passed" : timedOut ? "soak FAILED: out of time" : "soak FAILED");
    return passed ? 0 : 1;
}
