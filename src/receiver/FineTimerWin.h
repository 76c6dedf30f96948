#pragma once

// The system calls behind FineTimer on Windows, replaceable so that tests can count the requests
// and their releases. Windows only.

#include <windows.h>

namespace receiver::threads {

struct TimerCalls {
    // timeBeginPeriod and timeEndPeriod of winmm.dll, loaded from the system folder.
    UINT(WINAPI* beginPeriod)(UINT);
    UINT(WINAPI* endPeriod)(UINT);
    // SetProcessInformation of kernel32.dll, which Windows 8 brought; null where it is missing.
    BOOL(WINAPI* setProcessInformation)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
};

// Puts `calls` in place and returns those that were in place, the system's unless replaced before.
// For tests, while no FineTimer exists.
TimerCalls replaceTimerCalls(TimerCalls const& calls);

} // namespace receiver::threads
