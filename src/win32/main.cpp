// The program's entry on Windows: builds the main window, shows it and runs the message loop
// until the window is closed. When the window cannot be built, the last-resort box tells why
// and the program ends with exit code 1.

#include "ErrorDisplay.h"
#include "ErrorRules.h"
#include "UnitStateReceive.h"
#include "WinStrings.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

using namespace app;

namespace {

std::wstring className(std::type_info const& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string text = status == 0 && name ? name.get() : type.name();
    return std::wstring(text.begin(), text.end());
}

std::unique_ptr<TForm1> createMainWindow() { return std::make_unique<TForm1>(true); }

std::wstring moduleName()
{
    wchar_t path[MAX_PATH] {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    if (auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos)
        name.erase(0, slash + 1);
    return name;
}

// The last resort when the main window cannot be built: a task-modal box, as no window of the
// program exists. The address is that of the start-up step that failed: standard C++ does not
// say where an exception was thrown.
void showStartupFailure(std::wstring const& type, std::u16string const& message)
{
    char address[2 * sizeof(void*) + 1] {};
    std::snprintf(address, sizeof address, "%0*llX", static_cast<int>(2 * sizeof(void*)),
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&createMainWindow)));
    std::wstring addressText(address, address + std::char_traits<char>::length(address));
    std::wstring text = toWide(startupFailureText(toU16(type), toU16(moduleName()), toU16(addressText), message));
    MessageBoxW(nullptr, text.c_str(), L"Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

std::u16string fromUtf8(char const* text)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return toU16(wide);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // The themed buttons and fields of the common controls the manifest asks for.
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);

    std::unique_ptr<TForm1> form;
    try {
        form = createMainWindow();
    } catch (std::exception const& error) {
        showStartupFailure(className(typeid(error)), fromUtf8(error.what()));
        return 1;
    } catch (...) {
        showStartupFailure(L"unknown", {});
        return 1;
    }

    form->show(showCommand);
    int exitCode = 0;
    while (processMessage(exitCode)) { }
    // The window is gone with its controls; the listener and the queue go with the object.
    form.reset();
    return exitCode;
}
