#include "SystemLibrary.h"

#include <atomic>
#include <string>

namespace receiver::system {

namespace {

std::atomic<LoadLibraryExCall> loadLibraryEx { &::LoadLibraryExW };

} // namespace

HMODULE loadSystemLibrary(wchar_t const* name)
{
    LoadLibraryExCall const load = loadLibraryEx.load(std::memory_order_relaxed);
    HMODULE module = load(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER)
        return module;
    // Windows 7 without the update that brought LOAD_LIBRARY_SEARCH_SYSTEM32 refuses the flag:
    // the DLL's full path in the system folder, whose dependencies are then searched from there.
    wchar_t folder[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += name;
    return load(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

LoadLibraryExCall replaceLoadLibraryEx(LoadLibraryExCall load)
{
    return loadLibraryEx.exchange(load, std::memory_order_relaxed);
}

void searchSystemFolderOnly()
{
    // Looked up, so that the program still starts where kernel32 lacks it.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    if (auto function = systemFunction<SetDefaultDllDirectoriesFunction>(
            ::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))
        function(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace receiver::system
