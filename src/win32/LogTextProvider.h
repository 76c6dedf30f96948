#pragma once

// The log's UI Automation provider, with the text pattern, so that a reader takes a line of the log
// to be a whole call, from line break to line break, however many screen rows it wraps into. The
// view (LogView.h) makes it when UI Automation or Active Accessibility first asks for the log's
// object, returns it for every WM_GETOBJECT, raises the text pattern's events through it, and
// releases it when the log window is destroyed.
//
// The provider and its ranges read the view's model and layout directly, on the log's thread.
// UI Automation brings a client's calls there; a call that comes on another thread all the same is
// queued for the log's thread and waited for: the calling thread sends the log window a private
// message, whose handler runs the call (LogView::RunWaitingCallsMessage). Only the list of such
// waiting calls is shared between threads, under a lock; the reference count is atomic.

#include "AutomationCore.h"
#include "ComObject.h"
#include "UiAutomation.h"

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

namespace ui {

class LogView;

class LogTextProvider final : public com::ComObject<IRawElementProviderSimple, uia::ITextProvider> {
public:
    // The provider of the log `log`, calling the functions of UI Automation's core in `core`.
    LogTextProvider(HWND log, uia::CoreFunctions const& core);
    LogTextProvider(LogTextProvider const&) = delete;
    LogTextProvider& operator=(LogTextProvider const&) = delete;

    HWND log() const { return m_log; }
    uia::CoreFunctions const& core() const { return m_core; }

    // The start of a call that returns its result through the out-parameter `out`, for the
    // provider and its ranges alike: a null `out` is refused with E_INVALIDARG; otherwise `*out` is
    // set to `empty` first, so that a failed call leaves it empty and the caller never reads or
    // releases what was there before.
    template<typename Answer> static HRESULT startCall(Answer* out, Answer empty)
    {
        if (!out)
            return E_INVALIDARG;
        *out = empty;
        return S_OK;
    }
    // Runs `call` with the log's view on the log's thread and returns its HRESULT:
    // UIA_E_ELEMENTNOTAVAILABLE once the log window is destroyed, E_OUTOFMEMORY or E_FAIL for an
    // exception it threw.
    HRESULT withView(std::function<HRESULT(LogView&)> const& call);
    // On the log's thread: runs the calls that other threads wait for.
    void runWaitingCalls();

    // From now on every call returns UIA_E_ELEMENTNOTAVAILABLE. On the log's thread.
    void disconnect() { m_connected = false; }
    // Raises the event of UI Automation from the log's element, where the system can.
    void raise(EVENTID event);

    // IRawElementProviderSimple
    HRESULT WINAPI get_ProviderOptions(ProviderOptions* options) override;
    HRESULT WINAPI GetPatternProvider(PATTERNID patternId, IUnknown** provider) override;
    HRESULT WINAPI GetPropertyValue(PROPERTYID propertyId, VARIANT* value) override;
    HRESULT WINAPI get_HostRawElementProvider(IRawElementProviderSimple** provider) override;

    // ITextProvider
    HRESULT WINAPI GetSelection(SAFEARRAY** ranges) override;
    HRESULT WINAPI GetVisibleRanges(SAFEARRAY** ranges) override;
    HRESULT WINAPI RangeFromChild(IRawElementProviderSimple* child, uia::ITextRangeProvider** range) override;
    HRESULT WINAPI RangeFromPoint(uia::UiaPoint point, uia::ITextRangeProvider** range) override;
    HRESULT WINAPI get_DocumentRange(uia::ITextRangeProvider** range) override;
    HRESULT WINAPI get_SupportedTextSelection(uia::SupportedTextSelection* selection) override;

private:
    ~LogTextProvider() override = default;
    // On the log's thread.
    HRESULT run(std::function<HRESULT(LogView&)> const& call) const;
    // A range of the log for `ranges`, in a safe array of one.
    HRESULT answerRange(std::size_t start, std::size_t end, SAFEARRAY** ranges);

    struct WaitingCall {
        std::function<HRESULT(LogView&)> const* call;
        HRESULT result;
        bool ran;
    };

    HWND const m_log;
    DWORD const m_thread;
    uia::CoreFunctions const m_core;
    // Read and written on the log's thread only.
    bool m_connected { true };
    std::mutex m_waitingLock;
    std::vector<WaitingCall*> m_waiting;
};

} // namespace ui
