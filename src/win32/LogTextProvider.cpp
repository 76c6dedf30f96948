#include "LogTextProvider.h"

#include "ControlNames.h"
#include "LogTextRange.h"
#include "LogView.h"
#include "WinStrings.h"

#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace ui {

LogTextProvider::LogTextProvider(HWND log, uia::CoreFunctions const& core)
    : m_log(log)
    , m_thread(GetWindowThreadProcessId(log, nullptr))
    , m_core(core)
{
}

HRESULT LogTextProvider::run(std::function<HRESULT(LogView&)> const& call) const
{
    LogView* const view = m_connected ? LogView::from(m_log) : nullptr;
    if (!view)
        return uia::ElementNotAvailable;
    // No exception may leave a COM call.
    try {
        return call(*view);
    } catch (std::bad_alloc const&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT LogTextProvider::withView(std::function<HRESULT(LogView&)> const& call)
{
    if (GetCurrentThreadId() == m_thread)
        return run(call);
    // The call waits in the list until the log's thread runs it; SendMessage returns once that
    // thread has run it, or at once when the log window is destroyed, and the call is then removed
    // from the list unrun.
    WaitingCall waiting { &call, uia::ElementNotAvailable, false };
    {
        std::scoped_lock const lock(m_waitingLock);
        m_waiting.push_back(&waiting);
    }
    SendMessageW(m_log, LogView::RunWaitingCallsMessage, 0, 0);
    std::scoped_lock const lock(m_waitingLock);
    std::erase(m_waiting, &waiting);
    return waiting.ran ? waiting.result : uia::ElementNotAvailable;
}

void LogTextProvider::runWaitingCalls()
{
    for (;;) {
        WaitingCall* next = nullptr;
        {
            std::scoped_lock const lock(m_waitingLock);
            if (m_waiting.empty())
                return;
            next = m_waiting.front();
            m_waiting.erase(m_waiting.begin());
        }
        // Its thread waits in SendMessage until this returns.
        next->result = run(*next->call);
        next->ran = true;
    }
}

void LogTextProvider::raise(EVENTID event)
{
    if (m_core.raiseAutomationEvent && m_connected)
        m_core.raiseAutomationEvent(this, event);
}

HRESULT LogTextProvider::get_ProviderOptions(ProviderOptions* options)
{
    if (!options)
        return E_INVALIDARG;
    *options = ProviderOptions_ServerSideProvider;
    return S_OK;
}

HRESULT LogTextProvider::GetPatternProvider(PATTERNID patternId, IUnknown** provider)
{
    if (HRESULT const started = startCall(provider, {}); started != S_OK)
        return started;
    return withView([&](LogView&) {
        if (patternId == uia::TextPatternId) {
            *provider = static_cast<uia::ITextProvider*>(this);
            AddRef();
        }
        return S_OK;
    });
}

HRESULT LogTextProvider::GetPropertyValue(PROPERTYID propertyId, VARIANT* value)
{
    if (HRESULT const started = startCall(value, {}); started != S_OK)
        return started;
    return withView([&](LogView&) {
        switch (propertyId) {
        case uia::ControlTypePropertyId:
            value->vt = VT_I4;
            value->lVal = uia::EditControlTypeId;
            break;
        case uia::NamePropertyId: {
            std::wstring const name = toWide(app::LogName);
            value->bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
            if (!value->bstrVal)
                return E_OUTOFMEMORY;
            value->vt = VT_BSTR;
            break;
        }
        // Everything else comes from the window's host provider: VT_EMPTY.
        default: break;
        }
        return S_OK;
    });
}

HRESULT LogTextProvider::get_HostRawElementProvider(IRawElementProviderSimple** provider)
{
    if (HRESULT const started = startCall(provider, {}); started != S_OK)
        return started;
    return withView(
        [&](LogView&) { return m_core.hostProviderFromHwnd ? m_core.hostProviderFromHwnd(m_log, provider) : S_OK; });
}

HRESULT LogTextProvider::answerRange(std::size_t start, std::size_t end, SAFEARRAY** ranges)
{
    uia::ITextRangeProvider* range = LogTextRange::make(this, { start, end });
    if (!range)
        return E_OUTOFMEMORY;
    *ranges = rangeArray(&range, 1);
    range->Release();
    return *ranges ? S_OK : E_OUTOFMEMORY;
}

HRESULT LogTextProvider::GetSelection(SAFEARRAY** ranges)
{
    if (HRESULT const started = startCall(ranges, {}); started != S_OK)
        return started;
    return withView([&](LogView& view) {
        app::LogModel::Selection const selection = view.model().selection();
        return answerRange(selection.start(), selection.end(), ranges);
    });
}

HRESULT LogTextProvider::GetVisibleRanges(SAFEARRAY** ranges)
{
    if (HRESULT const started = startCall(ranges, {}); started != S_OK)
        return started;
    return withView([&](LogView& view) {
        // From the first row in view to the end of the last, a partly shown one too.
        std::vector<app::LogLayout::Row> const rows = view.layout().rowsInView();
        if (rows.empty()) {
            std::size_t const top = view.layout().row(view.layout().top()).start;
            return answerRange(top, top, ranges);
        }
        return answerRange(rows.front().start, rows.back().end, ranges);
    });
}

HRESULT LogTextProvider::RangeFromChild(IRawElementProviderSimple*, uia::ITextRangeProvider** range)
{
    if (HRESULT const started = startCall(range, {}); started != S_OK)
        return started;
    // The log has no embedded objects: no element is a child of it.
    return withView([](LogView&) { return E_INVALIDARG; });
}

HRESULT LogTextProvider::RangeFromPoint(uia::UiaPoint point, uia::ITextRangeProvider** range)
{
    if (HRESULT const started = startCall(range, {}); started != S_OK)
        return started;
    return withView([&](LogView& view) {
        // A point outside the log's element, its window with the frame, is no point of the log (a
        // coordinate that is no number never is inside).
        RECT window {};
        GetWindowRect(m_log, &window);
        bool const inside
            = point.x >= window.left && point.x < window.right && point.y >= window.top && point.y < window.bottom;
        if (!inside)
            return E_INVALIDARG;
        POINT at { static_cast<LONG>(std::floor(point.x)), static_cast<LONG>(std::floor(point.y)) };
        ScreenToClient(m_log, &at);
        RECT client {};
        GetClientRect(m_log, &client);
        // A point on the frame is moved to the nearest point inside the client area.
        at.x = std::clamp(at.x, client.left, std::max(client.left, client.right - 1));
        at.y = std::clamp(at.y, client.top, std::max(client.top, client.bottom - 1));
        std::size_t const offset = view.layout().caretAtPoint(at.x - view.textLeft(), at.y).offset;
        *range = LogTextRange::make(this, { offset, offset });
        return *range ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT LogTextProvider::get_DocumentRange(uia::ITextRangeProvider** range)
{
    if (HRESULT const started = startCall(range, {}); started != S_OK)
        return started;
    return withView([&](LogView& view) {
        *range = LogTextRange::make(this, { 0, view.model().size() });
        return *range ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT LogTextProvider::get_SupportedTextSelection(uia::SupportedTextSelection* selection)
{
    if (HRESULT const started = startCall(selection, uia::SupportedTextSelection_None); started != S_OK)
        return started;
    return withView([&](LogView&) {
        *selection = uia::SupportedTextSelection_Single;
        return S_OK;
    });
}

} // namespace ui
