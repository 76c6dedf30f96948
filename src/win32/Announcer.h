#pragma once

// Spoken announcements of what happens in the window, for screen readers, while the focus stays
// where the operator left it. From Windows 10 1709 on they are UI Automation notifications,
// which readers speak from a queue of their own; before that a live region: a control with no
// visible area, marked polite through dynamic annotation, whose text readers speak when it
// tells them that it changed.

#include "AutomationCore.h"
#include "UiAutomation.h"

#include <windows.h>

#include <string_view>

namespace ui {

class ScreenReaderNames;

// The announcements of one window, from its creation until it is destroyed. On the UI thread.
class Announcer {
public:
    Announcer() = default;
    Announcer(Announcer const&) = delete;
    Announcer& operator=(Announcer const&) = delete;

    // Finds how this system announces, from the functions of UI Automation's core in effect now
    // (AutomationCore.h). Where it has no notifications, the live region is made in `window`,
    // after its other controls, and marked polite through `names`.
    void start(HWND window, ScreenReaderNames& names);
    // Forgets the window; its live region is destroyed with it.
    void stop();

    // Announces `text` politely, as happened at `control`: each announcement replaces one of the
    // same kind not yet spoken. Nothing for an empty text. The focus and the caret stay.
    void announce(HWND control, uia::NotificationKind kind, std::u16string_view text);

    // The live region, or null where notifications are announced instead.
    HWND liveRegion() const { return m_liveRegion; }

private:
    uia::HostProviderFromHwnd m_hostProvider { nullptr };
    uia::RaiseNotificationEvent m_raiseNotification { nullptr };
    HWND m_liveRegion { nullptr };
};

} // namespace ui
