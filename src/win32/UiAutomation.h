#pragma once

// The parts of UI Automation and Active Accessibility that the mingw headers lack, declared as
// Microsoft documents them: what later versions of Windows added.

#include <windows.h>

#include <uiautomationcore.h>

namespace ui::uia {

// NotificationKind (uiautomationcore.h).
enum NotificationKind : int {
    NotificationKind_ItemAdded = 0,
    NotificationKind_ItemRemoved = 1,
    NotificationKind_ActionCompleted = 2,
    NotificationKind_ActionAborted = 3,
    NotificationKind_Other = 4,
};

// NotificationProcessing (uiautomationcore.h).
enum NotificationProcessing : int {
    NotificationProcessing_ImportantAll = 0,
    NotificationProcessing_ImportantMostRecent = 1,
    NotificationProcessing_All = 2,
    NotificationProcessing_MostRecent = 3,
    NotificationProcessing_CurrentThenMostRecent = 4,
};

// LiveSetting (uiautomationcore.h), the value of LiveSetting_Property_GUID.
enum LiveSetting : int { Off = 0, Polite = 1, Assertive = 2 };

// The live setting as a property of dynamic annotation (uiautomationcoreapi.h).
inline constexpr GUID LiveSetting_Property_GUID { 0xc12bcd8e, 0x2a8e, 0x4950,
    { 0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb } };

// A live region's content changed (winuser.h, Windows 8 and later).
inline constexpr DWORD EVENT_OBJECT_LIVEREGIONCHANGED = 0x8019;

// UiaHostProviderFromHwnd (Windows 7 and later) and UiaRaiseNotificationEvent (Windows 10 1709
// and later), both of UIAutomationCore.dll.
using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
using RaiseNotificationEvent
    = HRESULT(WINAPI*)(IRawElementProviderSimple*, NotificationKind, NotificationProcessing, BSTR, BSTR);

} // namespace ui::uia
