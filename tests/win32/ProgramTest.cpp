// The built program as the system sees it: its icon, manifest and version record, a run that is
// closed by the operator, and a run that answers a push once started. STATERECEIVE_PROGRAM in the
// environment names another copy of the program to check, such as an installed one.

#include "Loopback.h"
#include "ProgramWindow.h"
#include "StartProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;
using program_window::child;
using program_window::textOf;
using program_window::waitFor;

namespace {

// The program under test, as a Windows path: the one the build made, unless the environment names
// another.
std::wstring programPath()
{
    wchar_t const* named = _wgetenv(L"STATERECEIVE_PROGRAM");
    return named && *named ? std::wstring(named) : std::wstring(STATERECEIVE_PROGRAM);
}
std::wstring const Program = programPath();

#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroup {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

class Resources {
public:
    Resources()
        : m_module(LoadLibraryExW(Program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~Resources()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    Resources(Resources const&) = delete;
    Resources& operator=(Resources const&) = delete;

    HMODULE module() const { return m_module; }
    std::string bytes(wchar_t const* name, wchar_t const* type) const
    {
        HRSRC found = FindResourceW(m_module, name, type);
        if (!found)
            return {};
        auto const* data = static_cast<char const*>(LockResource(LoadResource(m_module, found)));
        return std::string(data, SizeofResource(m_module, found));
    }

private:
    HMODULE m_module;
};

// The functions that the program mapped as `module` imports by name from `dll`, read from its
// import table. A module loaded as an image resource is mapped as the loader maps it, its handle
// marked in its low bits.
std::set<std::string> importsFrom(HMODULE module, char const* dll)
{
    auto const* image
        = reinterpret_cast<unsigned char const*>(reinterpret_cast<std::uintptr_t>(module) & ~std::uintptr_t { 3 });
    auto const* dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(image);
    auto const* headers = reinterpret_cast<IMAGE_NT_HEADERS const*>(image + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY const& table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::set<std::string> names;
    if (table.VirtualAddress == 0)
        return names;
    for (auto const* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR const*>(image + table.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (lstrcmpiA(reinterpret_cast<char const*>(image + entry->Name), dll) != 0)
            continue;
        for (auto const* thunk = reinterpret_cast<IMAGE_THUNK_DATA const*>(image + entry->OriginalFirstThunk);
             thunk->u1.AddressOfData != 0; ++thunk) {
            if (!IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal))
                names.emplace(reinterpret_cast<IMAGE_IMPORT_BY_NAME const*>(image + thunk->u1.AddressOfData)->Name);
        }
    }
    return names;
}

TEST(Program, CarriesTheIconInEverySizeAndDepth)
{
    Resources resources;
    ASSERT_NE(resources.module(), nullptr);
    std::string group = resources.bytes(L"MAINICON", RT_GROUP_ICON);
    ASSERT_GE(group.size(), sizeof(IconGroup));
    auto const* header = reinterpret_cast<IconGroup const*>(group.data());
    ASSERT_EQ(group.size(), sizeof(IconGroup) + header->count * sizeof(IconGroupEntry));

    // Width (0 meaning 256) and bits per pixel of every image.
    std::set<std::pair<int, int>> images;
    auto const* entries = reinterpret_cast<IconGroupEntry const*>(group.data() + sizeof(IconGroup));
    for (int i = 0; i < header->count; ++i) {
        int width = entries[i].width == 0 ? 256 : entries[i].width;
        images.emplace(width, entries[i].bitCount);
    }
    std::set<std::pair<int, int>> expected { { 16, 8 }, { 16, 32 }, { 24, 8 }, { 24, 32 }, { 32, 8 }, { 32, 32 },
        { 48, 8 }, { 48, 32 }, { 256, 32 } };
    EXPECT_EQ(images, expected);
}

TEST(Program, AsksForCommonControls6AndTheInvokersRights)
{
    Resources resources;
    std::string manifest = resources.bytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    for (char const* part : { "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
             "level=\"asInvoker\"", "uiAccess=\"false\"", "PerMonitorV2" })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST(Program, CarriesTheProjectsVersionInUsEnglish)
{
    DWORD unused = 0;
    DWORD size = GetFileVersionInfoSizeW(Program.c_str(), &unused);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(Program.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    DWORD const high = (STATERECEIVE_VERSION_MAJOR << 16) | STATERECEIVE_VERSION_MINOR;
    DWORD const low = (STATERECEIVE_VERSION_PATCH << 16) | STATERECEIVE_VERSION_TWEAK;
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);

    // No names.
    for (wchar_t const* name : { L"CompanyName", L"ProductName", L"FileDescription", L"InternalName",
             L"OriginalFilename", L"LegalCopyright" }) {
        void* value = nullptr;
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
        EXPECT_FALSE(VerQueryValueW(block.data(), path.c_str(), &value, &length) && length > 0) << name;
    }
}

// The program started as a user starts it, with its main window found; closed at the end.
class ProgramRun {
public:
    ProgramRun()
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        if (!starting::createProcess(
                Program.c_str(), L"\"" + Program + L"\"", FALSE, 0, nullptr, nullptr, startup, m_process)) {
            m_error = GetLastError();
            return;
        }
        waitFor([&] { return (m_window = program_window::mainWindow(m_process.dwProcessId)) != nullptr; });
    }
    ~ProgramRun()
    {
        if (!m_process.hProcess)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, 30000);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    ProgramRun(ProgramRun const&) = delete;
    ProgramRun& operator=(ProgramRun const&) = delete;

    bool started() const { return m_process.hProcess != nullptr; }
    // Why it did not start: CreateProcessW's error.
    DWORD error() const { return m_error; }
    HWND window() const { return m_window; }

    // Closes the window as the operator does and gives the exit code (99 when it did not end).
    DWORD close()
    {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        DWORD exitCode = 99;
        if (WaitForSingleObject(m_process.hProcess, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_process.hProcess, &exitCode);
        return exitCode;
    }

private:
    PROCESS_INFORMATION m_process {};
    DWORD m_error { 0 };
    HWND m_window { nullptr };
};

// The log raises the text pattern's events from its own changes, and nothing in the program watches
// the system's events: no log that closes can leave an event hook behind.
TEST(Program, SetsNoSystemEventHook)
{
    Resources resources;
    ASSERT_NE(resources.module(), nullptr);
    std::set<std::string> const user32 = importsFrom(resources.module(), "user32.dll");
    EXPECT_TRUE(user32.contains("CreateWindowExW")) << "the import table is read";
    EXPECT_FALSE(user32.contains("SetWinEventHook"));
}

TEST(Program, ShowsItsWindowAndExitsWithZeroWhenClosed)
{
    ProgramRun run;
    ASSERT_TRUE(run.started()) << "CreateProcessW failed with error " << run.error();
    ASSERT_NE(run.window(), nullptr);
    EXPECT_EQ(run.close(), 0u);
}

TEST(Program, AnswersAPushOnceStartedAndLogsIt)
{
    ProgramRun run;
    ASSERT_TRUE(run.started()) << "CreateProcessW failed with error " << run.error();
    ASSERT_NE(run.window(), nullptr);
    // The port field and the Start button, found as the operator finds them: by what they show.
    HWND field = child(run.window(), L"Edit", L"12120");
    HWND start = child(run.window(), L"Button", L"\u5f00\u59cb");
    HWND log = child(run.window(), L"StateReceiveLog", L"");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(start, nullptr);
    std::uint16_t port = loopback::freePort();
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::to_wstring(port).c_str()));
    SendMessageW(start, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return textOf(start) == L"\u505c\u6b62"; })) << "the button does not read Stop";

    std::string reply = loopback::exchange(port,
        "GET /srvlt?id=installed-run&direction=in&caller=801&callee=802&state=ringing&businessId=7 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.substr(reply.size() >= 3 ? reply.size() - 3 : 0), "200");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(waitFor([&] { return textOf(log).find(L"installed-run") != std::wstring::npos; }))
        << "the push has no line in the log";
    EXPECT_EQ(run.close(), 0u);
}

} // namespace
