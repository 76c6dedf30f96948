#pragma once

// Loading a DLL that Windows does not always take from its own folder, and looking up calls that
// not every supported Windows offers: for the receiver's threads and for the window alike. Windows only.

#include <windows.h>

namespace receiver::system {

// Loads `name` (e.g. L"winmm.dll") from the system folder only, never from the program's folder
// or the current one, where a planted DLL of the same name would run inside the program. The
// DLLs it depends on come from the system folder as well. Null when the system has no such DLL.
HMODULE loadSystemLibrary(wchar_t const* name);

// The system's LoadLibraryExW, which loadSystemLibrary loads with, behind a replaceable pointer, so
// that tests can put a stand-in in its place that refuses what an older Windows refuses. Puts
// `load` in place and returns the call that was in place. For tests, while no library is loaded.
using LoadLibraryExCall = decltype(&::LoadLibraryExW);
LoadLibraryExCall replaceLoadLibraryEx(LoadLibraryExCall load);

// Makes the system folder the only place that later loads search for DLLs, for the whole process.
// Windows 7 without the update that brought SetDefaultDllDirectories keeps its usual search.
void searchSystemFolderOnly();

// The function `name` of a loaded module as a `Function`, or null when the module is null or has
// no such function: for calls that not every supported Windows offers.
template<typename Function> Function systemFunction(HMODULE module, char const* name)
{
    FARPROC found = module ? ::GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

} // namespace receiver::system
