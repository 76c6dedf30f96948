#include "Thread.h"

#include "ThreadSystem.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <system_error>

namespace receiver::threads {

namespace {

// SetThreadDescription came with Windows 10 version 1607; older systems have no thread names.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction setThreadDescription()
{
    static SetThreadDescriptionFunction const function = [] {
        HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        FARPROC found = kernel ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void (*)()>(found));
    }();
    return function;
}

// A thread name of the usual length is converted on the stack: naming a new worker takes no heap.
constexpr int NameUnits = 64;

} // namespace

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

void wakeOnTime()
{
    // The system's timer runs at 1 ms for the rest of the process's life; asked for once.
    static std::once_flag once;
    std::call_once(once, [] { ::timeBeginPeriod(1); });
}

} // namespace receiver::threads
