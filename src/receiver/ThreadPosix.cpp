#include "Thread.h"

#include "ThreadRefusal.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace receiver::threads {

int noThreadError() { return EAGAIN; }

int startJoinable(std::thread& thread, std::function<void()> entry)
{
    if (int error = takeRefusal())
        return error;
    try {
        thread = std::thread(std::move(entry));
    } catch (std::system_error const& error) {
        return error.code().value();
    } catch (std::bad_alloc const&) {
        return ENOMEM;
    }
    return 0;
}

int startDetached(void (*entry)(void*), void* argument, std::size_t stackBytes)
{
    if (int error = takeRefusal())
        return error;
    struct Start {
        void (*entry)(void*);
        void* argument;
    };
    auto* start = new (std::nothrow) Start { entry, argument };
    if (!start)
        return ENOMEM;

    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
        delete start;
        return error;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN));

    pthread_t thread;
    int error = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            auto* start = static_cast<Start*>(raw);
            auto entry = start->entry;
            auto* argument = start->argument;
            delete start;
            entry(argument);
            return nullptr;
        },
        start);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        delete start;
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
