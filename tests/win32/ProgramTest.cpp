// The built program as the system sees it: its icon, manifest and version record, and a run
// that is closed by the operator.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// The program under test, as a Windows path: given by the build.
std::wstring const Program = STATERECEIVE_PROGRAM;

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

TEST(Program, CarriesVersion1000InUsEnglish)
{
    DWORD unused = 0;
    DWORD size = GetFileVersionInfoSizeW(Program.c_str(), &unused);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(Program.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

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

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findMainWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t caption[16] {};
    GetWindowTextW(window, caption, 16);
    if (process == search->process && std::wstring(caption) == L"Form1" && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

TEST(Program, ShowsItsWindowAndExitsWithZeroWhenClosed)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    std::wstring commandLine = L"\"" + Program + L"\"";
    ASSERT_TRUE(CreateProcessW(
        Program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));

    Search search { process.dwProcessId, nullptr };
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!search.found && std::chrono::steady_clock::now() < deadline) {
        EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(search.found, nullptr);
    if (search.found)
        PostMessageW(search.found, WM_CLOSE, 0, 0);
    else
        TerminateProcess(process.hProcess, 99);

    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace
