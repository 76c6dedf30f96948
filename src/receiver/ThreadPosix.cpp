#include "Thread.h"

#include "ThreadSystem.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace receiver::threads {

int noThreadError() { return EAGAIN; }

int outOfMemoryError() { return ENOMEM; }

int threadLibraryError(std::system_error const& error) { return error.code().value(); }

int createDetached(void* start, std::size_t stackBytes)
{
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0)
        return error;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN));

    pthread_t thread;
    int error = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            runDetached(raw);
            return nullptr;
        },
        start);
    pthread_attr_destroy(&attributes);
    return error;
}

void nameCurrent(std::string_view name)
{
    // Linux keeps 15 characters and the terminator.
    std::string cut { name.substr(0, 15) };
    pthread_setname_np(pthread_self(), cut.c_str());
}

void raiseCurrentPriority()
{
    // Threads are scheduled by their own nice value on Linux; a lower value is a higher priority.
    int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), current - 2);
}

void wakeOnTime()
{
    // The timer slack, in nanoseconds; new threads inherit their creator's.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace receiver::threads
