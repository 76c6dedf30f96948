#include "Announcer.h"

#include "Accessibility.h"
#include "WinStrings.h"

#include <oleauto.h>

namespace ui {

namespace {

// A BSTR owned by the caller of the COM method it is passed to, freed when it is destroyed.
class OwnedBstr {
public:
    explicit OwnedBstr(std::wstring_view text)
        : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    ~OwnedBstr() { SysFreeString(m_text); }
    OwnedBstr(OwnedBstr const&) = delete;
    OwnedBstr& operator=(OwnedBstr const&) = delete;

    BSTR get() const { return m_text; }

private:
    BSTR m_text { nullptr };
};

// Readers drop an announcement not yet spoken when a newer one of the same activity comes: new
// calls replace new calls, and a command's outcome replaces a command's outcome.
wchar_t const* activityOf(uia::NotificationKind kind)
{
    return kind == uia::NotificationKind_ItemAdded ? L"StateReceive.CallsAdded" : L"StateReceive.CommandDone";
}

} // namespace

void Announcer::start(HWND window, ScreenReaderNames& names)
{
    stop();
    uia::CoreFunctions const core = uia::coreFunctions();
    m_hostProvider = core.hostProviderFromHwnd;
    m_raiseNotification = core.raiseNotificationEvent;
    if (m_hostProvider && m_raiseNotification)
        return;
    m_hostProvider = nullptr;
    m_raiseNotification = nullptr;

    // Static text, whose name for readers is its text. It has no size, so that nothing shows and
    // no click reaches it, and no tab stop; it stays visible, as readers skip hidden controls.
    m_liveRegion = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, window,
        nullptr, GetModuleHandleW(nullptr), nullptr);
    // Where the system refuses the live setting the region still tells of its changes: a reader
    // that does not ask for the setting speaks them all the same.
    if (m_liveRegion)
        names.setLiveSetting(m_liveRegion, uia::Polite);
}

void Announcer::stop()
{
    // The live region is a child window of the window and is destroyed with it.
    m_liveRegion = nullptr;
    m_hostProvider = nullptr;
    m_raiseNotification = nullptr;
}

void Announcer::announce(HWND control, uia::NotificationKind kind, std::u16string_view text)
{
    if (text.empty())
        return;
    std::wstring const spoken = toWide(text);
    if (m_raiseNotification) {
        IRawElementProviderSimple* provider = nullptr;
        if (FAILED(m_hostProvider(control, &provider)) || !provider)
            return;
        OwnedBstr const display(spoken);
        OwnedBstr const activity(activityOf(kind));
        if (display.get() && activity.get())
            m_raiseNotification(provider, kind, uia::NotificationProcessing_MostRecent, display.get(), activity.get());
        provider->Release();
        return;
    }
    if (m_liveRegion) {
        SetWindowTextW(m_liveRegion, spoken.c_str());
        NotifyWinEvent(uia::LiveRegionChangedEvent, m_liveRegion, OBJID_CLIENT, CHILDID_SELF);
    }
}

} // namespace ui
