// Loading a DLL from the system folder where LoadLibraryExW refuses the flag that asks for it, as
// Windows 7 without its update KB2533623 does. Every system at hand knows the flag, so the call
// goes through a stand-in that refuses what that Windows refuses and passes the rest on.

#include "SystemLibrary.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <ostream>
#include <string>
#include <vector>

using namespace receiver::system;

namespace {

struct Call {
    std::wstring name;
    DWORD flags;
    bool operator==(Call const&) const = default;
    friend void PrintTo(Call const& call, std::ostream* out)
    {
        *out << std::string(call.name.begin(), call.name.end()) << " with flags 0x" << std::hex << call.flags;
    }
};
std::vector<Call> calls;

bool absolute(wchar_t const* path)
{
    return (path[0] != L'\0' && path[1] == L':' && path[2] == L'\\') || (path[0] == L'\\' && path[1] == L'\\');
}

HMODULE refuse(DWORD error)
{
    ::SetLastError(error);
    return nullptr;
}

// LoadLibraryExW of Windows 7 without KB2533623:
//   - the LOAD_LIBRARY_SEARCH_ flags are unknown to it: it fails with ERROR_INVALID_PARAMETER;
//   - LOAD_WITH_ALTERED_SEARCH_PATH with a relative path searches in a way that LoadLibraryEx's
//     documentation leaves undefined: refused here with the same error.
HMODULE WINAPI loadWithoutTheUpdate(LPCWSTR name, HANDLE file, DWORD flags)
{
    calls.push_back({ name, flags });
    constexpr DWORD SearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR
        | LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if ((flags & SearchFlags) != 0)
        return refuse(ERROR_INVALID_PARAMETER);
    if ((flags & LOAD_WITH_ALTERED_SEARCH_PATH) != 0 && !absolute(name))
        return refuse(ERROR_INVALID_PARAMETER);
    return ::LoadLibraryExW(name, file, flags);
}

// LoadLibraryExW of a Windows that knows the flags: recorded and passed on.
HMODULE WINAPI loadWithTheUpdate(LPCWSTR name, HANDLE file, DWORD flags)
{
    calls.push_back({ name, flags });
    return ::LoadLibraryExW(name, file, flags);
}

std::wstring lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring systemFolder()
{
    wchar_t folder[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return { folder, length };
}

TEST(SystemLibrary, FallsBackToTheFullPathInTheSystemFolderWhereTheFlagIsRefused)
{
    std::wstring const system = systemFolder();
    ASSERT_FALSE(system.empty());
    struct Case {
        char const* name;
        LoadLibraryExCall load;
        wchar_t const* dll;
        std::vector<Call> calls;
        bool loaded;
    };
    for (Case const& c : {
             Case { "refused: the full path, searched from there", loadWithoutTheUpdate, L"winmm.dll",
                 { { L"winmm.dll", LOAD_LIBRARY_SEARCH_SYSTEM32 },
                     { system + L"\\winmm.dll", LOAD_WITH_ALTERED_SEARCH_PATH } },
                 true },
             Case { "refused, and the system has none", loadWithoutTheUpdate, L"statereceive-none.dll",
                 { { L"statereceive-none.dll", LOAD_LIBRARY_SEARCH_SYSTEM32 },
                     { system + L"\\statereceive-none.dll", LOAD_WITH_ALTERED_SEARCH_PATH } },
                 false },
             Case { "taken: by name from the system folder", loadWithTheUpdate, L"winmm.dll",
                 { { L"winmm.dll", LOAD_LIBRARY_SEARCH_SYSTEM32 } }, true },
             Case { "taken, and the system has none: no second search", loadWithTheUpdate, L"statereceive-none.dll",
                 { { L"statereceive-none.dll", LOAD_LIBRARY_SEARCH_SYSTEM32 } }, false },
         }) {
        SCOPED_TRACE(c.name);
        calls.clear();
        LoadLibraryExCall const previous = replaceLoadLibraryEx(c.load);
        HMODULE module = loadSystemLibrary(c.dll);
        replaceLoadLibraryEx(previous);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(module != nullptr, c.loaded);
        if (module) {
            wchar_t path[MAX_PATH];
            DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
            EXPECT_EQ(lowered({ path, length }), lowered(system + L"\\" + c.dll));
            ::FreeLibrary(module);
        }
    }
}

} // namespace
