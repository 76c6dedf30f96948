// The Windows window's log at scale (bench/support/ScaleRun.h): the real TForm1, shown in front on
// the virtual display, run by its message loop in this process. Keys come as the system delivers
// them (SendInput, to the focused log), resizes through SetWindowPos, Clear as a click of its
// button (BM_CLICK). Of the log only what any edit control returns is read: its length and its
// selection. The close is timed with the window hidden first, untimed (Wine's wait for the X
// server).
//
//   window_scale.exe [--lines 1000,100000,1000000] [--bound S] [--fill-bound S]
//
// "Until shown": the step's condition holds, and no input, posted or sent message and no painting
// waits in the UI thread's queue, nor an update region in the log. The UI thread's time is that of
// the messages it dispatched, each timed with the steady clock; its CPU over the pushes comes from
// its thread times and the whole process's from the process times (at the system's tick).

#include "ScaleRun.h"

#include "ErrorDisplay.h"
#include "UnitStateReceive.h"
#include "WinStrings.h"

#include <Loopback.h>

#include <windows.h>

#include <psapi.h>

#include <string>

using namespace std::chrono;
using scale::Clock;
using scale::Millis;

namespace {

// Each line the log holds after the first: its break and the typical line's 154 UTF-16 code units.
std::size_t const LineUnits = scale::typicalLine().size() + 2;

double millisOf(FILETIME const& kernel, FILETIME const& user)
{
    auto ticks = [](FILETIME const& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10'000.0;
}

double threadCpuNow()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return millisOf(kernel, user);
}

double processCpuNow()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return millisOf(kernel, user);
}

void sendKeys(std::initializer_list<std::pair<WORD, bool>> keys)
{
    std::vector<INPUT> inputs;
    for (auto [key, down] : keys) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (key == VK_HOME || key == VK_END ? KEYEVENTF_EXTENDEDKEY : 0);
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

class Win32Window final : public scale::Window {
public:
    Win32Window()
    {
        m_form.show(SW_SHOWNORMAL);
        SetForegroundWindow(m_form.handle());
        until(
            Clock::now(), [this] { return GetActiveWindow() == m_form.handle(); }, 10s);
        SetFocus(m_form.memoState);
        settle(10s);
    }

    void appendTypical(long lines) override
    {
        if (m_block.empty()) {
            std::wstring line = ui::toWide(scale::typicalLine());
            for (int i = 0; i < 1000; ++i)
                m_block += L"\r\n" + line;
        }
        std::wstring const& text = lines == 1000 ? m_block : m_block.substr(0, lines * LineUnits);
        auto end = static_cast<WPARAM>(length());
        SendMessageW(m_form.memoState, EM_SETSEL, end, static_cast<LPARAM>(end));
        SendMessageW(m_form.memoState, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
        dispatchPending();
    }

    Millis settle(seconds bound) override { return settledSince(Clock::now(), bound); }

    Millis handOff(int lines, seconds bound, double& uiMillis) override
    {
        // After a quiet spell, the window's next takeAll() takes everything queued at once.
        waitFor(milliseconds(250));
        std::size_t expected = length() + lines * LineUnits;
        std::vector<std::u16string> const entries = loopback::typicalEntries();
        for (int i = 0; i < lines; ++i)
            loopback::push(m_form, entries);
        double busy = m_busy;
        Millis shown = until(
            Clock::now(), [&] { return length() >= expected; }, bound);
        uiMillis = m_busy - busy;
        return shown;
    }

    Millis stream(long lines, seconds bound) override
    {
        waitFor(milliseconds(250));
        std::size_t expected = length() + static_cast<std::size_t>(lines) * LineUnits;
        auto started = Clock::now();
        return scale::handOffFromThread(m_form, lines, [&] {
            return until(
                started, [&] { return length() >= expected; }, bound);
        });
    }

    std::uint16_t listen() override
    {
        std::uint16_t port = loopback::freePort();
        SetWindowTextW(m_form.Edit1, std::to_wstring(port).c_str());
        SendMessageW(m_form.Button1, BM_CLICK, 0, 0);
        SetFocus(m_form.memoState);
        settle(10s);
        return port;
    }

    Millis whilePushed(int lines, seconds bound, double& uiCpuMillis, double& processCpuMillis) override
    {
        std::size_t expected = length() + lines * LineUnits;
        double ui = threadCpuNow();
        double process = processCpuNow();
        auto started = Clock::now();
        auto deadline = started + bound;
        // The message loop as the program runs it, waiting for its messages; the log's length is
        // checked once a message has come, and every 100 ms besides.
        while (length() < expected) {
            if (Clock::now() >= deadline)
                return std::nullopt;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            dispatchPending();
        }
        Millis shown = settledSince(started, bound);
        uiCpuMillis = threadCpuNow() - ui;
        processCpuMillis = processCpuNow() - process;
        return shown;
    }

    Millis typeKey(seconds bound) override
    {
        focusLog();
        std::size_t before = length();
        auto started = Clock::now();
        sendKeys({ { 'X', true }, { 'X', false } });
        Millis shown = until(
            started, [&] { return length() == before + 1; }, bound);
        sendKeys({ { VK_BACK, true }, { VK_BACK, false } });
        until(
            Clock::now(), [&] { return length() == before; }, bound);
        return shown;
    }

    Millis resize(bool narrower, seconds bound) override
    {
        RECT frame;
        GetWindowRect(m_form.handle(), &frame);
        if (narrower)
            m_width = frame.right - frame.left;
        int width = narrower ? m_width * 3 / 4 : m_width;
        auto started = Clock::now();
        SetWindowPos(m_form.handle(), nullptr, 0, 0, width, frame.bottom - frame.top,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return settledSince(started, bound);
    }

    Millis jump(Jump to, seconds bound) override
    {
        focusLog();
        WORD key = to == Jump::Home ? VK_HOME : VK_END;
        auto started = Clock::now();
        sendKeys({ { VK_CONTROL, true }, { key, true }, { key, false }, { VK_CONTROL, false } });
        return until(
            started,
            [&] {
                auto caret = to == Jump::Home ? 0 : static_cast<DWORD>(length());
                return selection() == std::pair<DWORD, DWORD> { caret, caret };
            },
            bound);
    }

    Millis clear(seconds bound) override
    {
        auto started = Clock::now();
        SendMessageW(m_form.clean, BM_CLICK, 0, 0);
        return until(
            started, [this] { return length() == 0; }, bound);
    }

    std::int64_t residentBytes() override
    {
        PROCESS_MEMORY_COUNTERS counters {};
        counters.cb = sizeof counters;
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
        return static_cast<std::int64_t>(counters.WorkingSetSize);
    }

    Millis close(seconds bound) override
    {
        // Hidden first, untimed: under Wine without a window manager, hiding the active window
        // waits two seconds for the X server, whatever the window holds.
        ShowWindow(m_form.handle(), SW_HIDE);
        settle(bound);
        auto started = Clock::now();
        PostMessageW(m_form.handle(), WM_CLOSE, 0, 0);
        int exitCode = 0;
        while (ui::processMessage(exitCode)) { }
        return scale::millisSince(started);
    }

private:
    std::size_t length() { return static_cast<std::size_t>(GetWindowTextLengthW(m_form.memoState)); }

    std::pair<DWORD, DWORD> selection()
    {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(m_form.memoState, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return { start, end };
    }

    void focusLog()
    {
        if (GetFocus() != m_form.memoState)
            SetFocus(m_form.memoState);
    }

    // Dispatches what waits in the queue, timing each message.
    void dispatchPending()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            auto before = Clock::now();
            TranslateMessage(&message);
            DispatchMessageW(&message);
            m_busy += scale::millisSince(before);
        }
    }

    // Nothing left for the window to do for now: no input, no message, no painting.
    bool settled()
    {
        DWORD waiting = HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_PAINT));
        return waiting == 0 && !GetUpdateRect(m_form.memoState, nullptr, FALSE);
    }

    // Runs the message loop until the condition holds and the window is settled; the time since
    // `started`, or nothing when the bound passed first.
    template<typename Condition> Millis until(Clock::time_point started, Condition condition, Clock::duration bound)
    {
        auto deadline = Clock::now() + bound;
        for (;;) {
            dispatchPending();
            if (condition() && settled())
                return scale::millisSince(started);
            if (Clock::now() >= deadline)
                return std::nullopt;
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }

    Millis settledSince(Clock::time_point started, Clock::duration bound)
    {
        return until(
            started, [] { return true; }, bound);
    }

    void waitFor(Clock::duration time)
    {
        auto deadline = Clock::now() + time;
        while (Clock::now() < deadline) {
            dispatchPending();
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }

    TForm1 m_form { true };
    // The lines of an append, made once.
    std::wstring m_block;
    double m_busy { 0 };
    int m_width { 0 };
};

} // namespace

int main(int argc, char** argv)
{
    scale::Options options = scale::parseOptions(argc, argv, { 1'000, 100'000, 1'000'000 });
    std::optional<long> lines = scale::windowSize(argc, argv);
    if (!lines)
        return scale::runDriver("win32", options);
    Win32Window window;
    return scale::runWindow(window, *lines, options);
}
