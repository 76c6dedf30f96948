#include "Thread.h"

#include "FineTimerWin.h"
#include "SystemLibrary.h"
#include "ThreadSystem.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace receiver::threads {

namespace {

// SetThreadDescription came with Windows 10 version 1607; older systems have no thread names.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction setThreadDescription()
{
    static SetThreadDescriptionFunction const function = system::systemFunction<SetThreadDescriptionFunction>(
        ::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
    return function;
}

// A thread name of the usual length is converted on the stack: naming a new worker takes no heap.
constexpr int NameUnits = 64;

std::mutex timerLock;
bool timerCallsLookedUp = false;
TimerCalls timerCalls {};

// The system's calls, looked up at the first use, under timerLock. winmm.dll is no KnownDLL, so it
// is loaded at run time from the system folder rather than imported, and it stays loaded.
void lookUpTimerCalls()
{
    if (timerCallsLookedUp)
        return;
    HMODULE winmm = system::loadSystemLibrary(L"winmm.dll");
    timerCalls.beginPeriod = system::systemFunction<decltype(timerCalls.beginPeriod)>(winmm, "timeBeginPeriod");
    timerCalls.endPeriod = system::systemFunction<decltype(timerCalls.endPeriod)>(winmm, "timeEndPeriod");
    timerCalls.setProcessInformation = system::systemFunction<decltype(timerCalls.setProcessInformation)>(
        ::GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation");
    timerCallsLookedUp = true;
}

TimerCalls currentTimerCalls()
{
    std::lock_guard guard(timerLock);
    lookUpTimerCalls();
    return timerCalls;
}

constexpr UINT TimerPeriod = 1;
constexpr UINT TimerNoError = 0;

} // namespace

TimerCalls replaceTimerCalls(TimerCalls const& calls)
{
    std::lock_guard guard(timerLock);
    lookUpTimerCalls();
    return std::exchange(timerCalls, calls);
}

FineTimer::FineTimer()
{
    TimerCalls calls = currentTimerCalls();
    if (calls.setProcessInformation) {
        // Windows 11 ignores the timer requests of a process whose windows are all minimised or
        // hidden, unless the process takes that control and turns it off: the bit set in the
        // control mask, clear in the state mask. Older systems refuse the class; nothing lost.
        PROCESS_POWER_THROTTLING_STATE state {};
        state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
        state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
        state.StateMask = 0;
        calls.setProcessInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
    }
    m_held = calls.beginPeriod && calls.beginPeriod(TimerPeriod) == TimerNoError;
}

FineTimer::~FineTimer()
{
    if (!m_held)
        return;
    TimerCalls calls = currentTimerCalls();
    if (calls.endPeriod)
        calls.endPeriod(TimerPeriod);
}

int noThreadError() { return ERROR_NOT_ENOUGH_MEMORY; }

int outOfMemoryError() { return ERROR_NOT_ENOUGH_MEMORY; }

// The thread library reports C library codes; the system's own is what has a text here.
int threadLibraryError(std::system_error const&) { return noThreadError(); }

int createDetached(void* start, std::size_t stackBytes)
{
    // The size reserves the stack's address space; only what the thread touches is committed.
    HANDLE thread = ::CreateThread(
        nullptr, stackBytes,
        [](void* raw) -> DWORD {
            runDetached(raw);
            return 0;
        },
        start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        DWORD error = ::GetLastError();
        return error != 0 ? static_cast<int>(error) : ERROR_NOT_ENOUGH_MEMORY;
    }
    // Detached: the thread ends on its own; its handle is not needed.
    ::CloseHandle(thread);
    return 0;
}

void nameCurrent(std::string_view name)
{
    auto function = setThreadDescription();
    if (!function)
        return;
    wchar_t own[NameUnits];
    int length = static_cast<int>(std::min<std::size_t>(name.size(), INT_MAX));
    int size = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), length, own, NameUnits - 1);
    if (size > 0 || name.empty()) {
        own[size] = L'\0';
        function(::GetCurrentThread(), own);
        return;
    }
    // A longer name: the conversion sized first, on the heap.
    size = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), length, nullptr, 0);
    if (size <= 0)
        return;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name.data(), length, wide.data(), size);
    function(::GetCurrentThread(), wide.c_str());
}

void raiseCurrentPriority() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST); }

// The timer is the whole process's on Windows: FineTimer holds it.
void wakeOnTime() { }

} // namespace receiver::threads
