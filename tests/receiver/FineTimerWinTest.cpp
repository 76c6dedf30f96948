// The 1 ms timer that the listener asks Windows for: held while the listener runs, released at
// every Stop and when the listener goes, and kept honoured while the window is hidden. The system's
// calls are replaced with stand-ins that count them.

#include "FineTimerWin.h"
#include "Listener.h"
#include "Loopback.h"
#include "SocketErrors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

using namespace receiver;

namespace {

struct Counts {
    int begun { 0 };
    int ended { 0 };
    int held() const { return begun - ended; }
    // What the last SetProcessInformation was given.
    PROCESS_INFORMATION_CLASS informationClass { ProcessInformationClassMax };
    PROCESS_POWER_THROTTLING_STATE throttling {};
    DWORD size { 0 };
};
Counts counts;

UINT WINAPI beginPeriod(UINT period)
{
    EXPECT_EQ(period, 1u);
    ++counts.begun;
    return 0;
}

UINT WINAPI endPeriod(UINT period)
{
    EXPECT_EQ(period, 1u);
    ++counts.ended;
    return 0;
}

BOOL WINAPI setProcessInformation(HANDLE, PROCESS_INFORMATION_CLASS informationClass, LPVOID information, DWORD size)
{
    counts.informationClass = informationClass;
    counts.size = size;
    if (informationClass == ProcessPowerThrottling && size == sizeof(PROCESS_POWER_THROTTLING_STATE))
        counts.throttling = *static_cast<PROCESS_POWER_THROTTLING_STATE const*>(information);
    return TRUE;
}

class FineTimer : public testing::Test {
protected:
    void SetUp() override
    {
        counts = {};
        m_system = threads::replaceTimerCalls({ beginPeriod, endPeriod, setProcessInformation });
    }
    void TearDown() override { threads::replaceTimerCalls(m_system); }

    threads::TimerCalls m_system {};
};

TEST_F(FineTimer, FindsTheSystemsCalls)
{
    // winmm.dll from the system folder, and SetProcessInformation where the system has it
    // (Windows 8 and later; Wine has it too).
    EXPECT_NE(m_system.beginPeriod, nullptr);
    EXPECT_NE(m_system.endPeriod, nullptr);
    EXPECT_NE(m_system.setProcessInformation, nullptr);
}

TEST_F(FineTimer, IsHeldWhileTheListenerRuns)
{
    auto server = std::make_unique<TIdHTTPServer>();
    server->setDefaultPort(loopback::freePort());
    EXPECT_EQ(counts.held(), 0);
    server->setActive(true);
    EXPECT_EQ(counts.held(), 1);
    server->setActive(false);
    EXPECT_EQ(counts.held(), 0);
    server->setActive(true);
    EXPECT_EQ(counts.held(), 1);
    // The listener goes while it runs, as it does when the window closes.
    server.reset();
    EXPECT_EQ(counts.held(), 0);
    EXPECT_EQ(counts.begun, 2);
}

TEST_F(FineTimer, IsReleasedWhenStartFails)
{
    TIdHTTPServer first;
    first.setDefaultPort(loopback::freePort());
    first.setActive(true);
    ASSERT_FALSE(first.boundPorts().empty());
    TIdHTTPServer second;
    second.setDefaultPort(first.boundPorts().front());
    EXPECT_THROW(second.setActive(true), ListenerError);
    EXPECT_EQ(counts.held(), 1);
    first.setActive(false);
    EXPECT_EQ(counts.held(), 0);
}

TEST_F(FineTimer, AsksWindowsToHonourItWhileTheWindowIsHidden)
{
    TIdHTTPServer server;
    server.setDefaultPort(loopback::freePort());
    server.setActive(true);
    EXPECT_EQ(counts.informationClass, ProcessPowerThrottling);
    EXPECT_EQ(counts.size, sizeof(PROCESS_POWER_THROTTLING_STATE));
    EXPECT_EQ(counts.throttling.Version, ULONG { PROCESS_POWER_THROTTLING_CURRENT_VERSION });
    // Taking control of the timer-resolution throttling, and turning it off.
    EXPECT_EQ(counts.throttling.ControlMask, ULONG { PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION });
    EXPECT_EQ(counts.throttling.StateMask, 0u);
}

} // namespace
