#include "SystemLibrary.h"

#include <string>

namespace receiver {

HMODULE loadSystemLibrary(wchar_t const* name)
{
    HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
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
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void searchSystemFolderOnly()
{
    // Looked up, so that the program still starts where kernel32 lacks it.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    if (auto function = systemFunction<SetDefaultDllDirectoriesFunction>(
            ::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))
        function(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace receiver
