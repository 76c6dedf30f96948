#include "Listener.h"
#include "SocketErrors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

// Abuse by the system itself: a POSIX process whose address space is limited leaves no room for
// a thread's stack.

using namespace receiver;

namespace {

// Starts a listener with no address space left for a thread's stack, then with room again, and
// exits with 0 when the first Start failed with the system's text and left the listener stopped
// and the second one succeeded.
[[noreturn]] void startWithoutRoomForAThread()
{
    TIdHTTPServer server;
    server.setDefaultPort(0);
    long usedKb = 0;
    std::ifstream status { "/proc/self/status" };
    for (std::string key; status >> key;) {
        if (key == "VmSize:") {
            status >> usedKb;
            break;
        }
    }
    // Room for a little more heap, none for a thread's stack.
    rlimit limit { static_cast<rlim_t>(usedKb + 1024) * 1024, RLIM_INFINITY };
    ::setrlimit(RLIMIT_AS, &limit);
    std::string message;
    try {
        server.setActive(true);
    } catch (ListenerError const& error) {
        message = error.what();
    }
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_AS, &limit);
    bool stopped = !server.Active() && server.boundPorts().empty();
    server.setActive(true);
    bool restarted = server.Active();
    server.setActive(false);
    std::fprintf(stderr, "message \"%s\", stopped %d, restarted %d\n", message.c_str(), stopped, restarted);
    bool expected = message == "Thread creation error: Resource temporarily unavailable" && stopped && restarted;
    std::_Exit(expected ? 0 : 1);
}

} // namespace

// The same failure as the system gives it: Start reports the system's own text. Runs in a
// process of its own, whose address space it limits.
TEST(AbuseOfTheSystem, StartReportsTheSystemsTextWhenNoThreadCanBeCreated)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#endif
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithoutRoomForAThread(), ::testing::ExitedWithCode(0), "");
}
