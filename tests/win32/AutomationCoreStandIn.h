#pragma once

// A stand-in for UI Automation's core as Windows documents it for the provider of a window, for
// the window tests: UiaReturnRawElementProvider, UiaDisconnectProvider (which Windows 7 lacks),
// UiaHostProviderFromHwnd, UiaGetReservedNotSupportedValue and UiaRaiseAutomationEvent; and a COM
// reference that a test holds as a client would.

#include "AutomationCore.h"
#include "ComObject.h"
#include "UiAutomation.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace standin {

// A COM reference the test holds, released when it goes.
template<typename T> class Held {
public:
    Held() = default;
    explicit Held(T* held)
        : m_held(held)
    {
    }
    Held(Held&& other) noexcept
        : m_held(std::exchange(other.m_held, nullptr))
    {
    }
    Held& operator=(Held&& other) noexcept
    {
        reset();
        m_held = std::exchange(other.m_held, nullptr);
        return *this;
    }
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;
    ~Held() { reset(); }

    T* operator->() const { return m_held; }
    T* get() const { return m_held; }
    T** out()
    {
        reset();
        return &m_held;
    }
    void reset()
    {
        if (m_held)
            m_held->Release();
        m_held = nullptr;
    }
    // Lets go of the reference; the references left.
    ULONG release() { return std::exchange(m_held, nullptr)->Release(); }

private:
    T* m_held { nullptr };
};

// The reserved value of an attribute that is not supported: one object for the process, whose
// references UI Automation does not count.
class NotSupportedValue final : public IUnknown {
public:
    HRESULT WINAPI QueryInterface(REFIID riid, void** object) override
    {
        *object = IsEqualGUID(riid, IID_IUnknown) ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
};
inline NotSupportedValue notSupportedValue;

// How many host providers are alive: each one given out must be released.
inline int hostProvidersHeld = 0;

// The host provider that UiaHostProviderFromHwnd gives for a window: it names its window and
// nothing else.
class HostProvider final : public ui::com::ComObject<IRawElementProviderSimple> {
public:
    explicit HostProvider(HWND window)
        : window(window)
    {
        ++hostProvidersHeld;
    }
    HWND const window;

    HRESULT WINAPI get_ProviderOptions(ProviderOptions* options) override
    {
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT WINAPI GetPatternProvider(PATTERNID, IUnknown** provider) override
    {
        *provider = nullptr;
        return S_OK;
    }
    HRESULT WINAPI GetPropertyValue(PROPERTYID, VARIANT* value) override
    {
        value->vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT WINAPI get_HostRawElementProvider(IRawElementProviderSimple** provider) override
    {
        *provider = nullptr;
        return S_OK;
    }

private:
    ~HostProvider() override { --hostProvidersHeld; }
};

// UI Automation's core as Windows documents it for a window's provider: UiaReturnRawElementProvider
// hands the provider to the client that asked for the window's root object, or wraps it for Active
// Accessibility's client object through its bridge, and holds a reference to it until the window
// tells that its providers are gone (hwnd, 0, 0, null) or the provider is disconnected; it answers
// 0 for any other object and for a handle that is no window.
struct AutomationCore {
    bool returnsProviders { true };
    // Windows 8 and later; Windows 7 has no UiaDisconnectProvider.
    bool disconnects { true };

    std::vector<std::pair<HWND, IRawElementProviderSimple*>> held;
    IRawElementProviderSimple* returned { nullptr };
    // The parameters of every request, as the window passed them on.
    std::vector<std::pair<WPARAM, LPARAM>> asked;
    std::vector<HWND> released;
    std::vector<IRawElementProviderSimple*> disconnected;
    // The events raised, by the provider they were raised from.
    std::vector<std::pair<IRawElementProviderSimple*, EVENTID>> events;
    // The thread that last asked for the reserved value of an attribute that is not supported.
    DWORD calledOn { 0 };

    void drop(auto const& which)
    {
        std::erase_if(held, [&](auto const& entry) {
            if (!which(entry))
                return false;
            entry.second->Release();
            return true;
        });
    }
};
inline AutomationCore* automationCore = nullptr;

inline LRESULT WINAPI returnRawElementProvider(
    HWND window, WPARAM wParam, LPARAM lParam, IRawElementProviderSimple* provider)
{
    if (!provider) {
        if (wParam == 0 && lParam == 0) {
            automationCore->released.push_back(window);
            automationCore->drop([&](auto const& entry) { return entry.first == window; });
        }
        return 0;
    }
    automationCore->asked.emplace_back(wParam, lParam);
    // The object identifier is the low 32 bits, which a 64-bit sender may not have sign-extended.
    auto const object = static_cast<LONG>(static_cast<DWORD>(lParam));
    if (!IsWindow(window) || (object != ui::uia::RootObjectId && object != OBJID_CLIENT))
        return 0;
    provider->AddRef();
    automationCore->held.emplace_back(window, provider);
    automationCore->returned = provider;
    return static_cast<LRESULT>(automationCore->held.size());
}

inline HRESULT WINAPI disconnectProvider(IRawElementProviderSimple* provider)
{
    if (!provider)
        return E_INVALIDARG;
    automationCore->disconnected.push_back(provider);
    automationCore->drop([&](auto const& entry) { return entry.second == provider; });
    return S_OK;
}

inline HRESULT WINAPI raiseAutomationEvent(IRawElementProviderSimple* provider, EVENTID event)
{
    if (!provider)
        return E_INVALIDARG;
    automationCore->events.emplace_back(provider, event);
    return S_OK;
}

inline HRESULT WINAPI hostProviderFromHwnd(HWND window, IRawElementProviderSimple** provider)
{
    if (!provider)
        return E_INVALIDARG;
    *provider = IsWindow(window) ? new HostProvider(window) : nullptr;
    return *provider ? S_OK : E_INVALIDARG;
}

inline HRESULT WINAPI getReservedNotSupportedValue(IUnknown** value)
{
    if (!value)
        return E_INVALIDARG;
    automationCore->calledOn = GetCurrentThreadId();
    *value = &notSupportedValue;
    return S_OK;
}

// The stand-in's functions as the window takes them, null for those it lacks: the table that a
// test puts in the system's place before it makes the window.
inline ui::uia::CoreFunctions automationCoreFunctions()
{
    ui::uia::CoreFunctions functions;
    if (automationCore->returnsProviders)
        functions.returnRawElementProvider = &returnRawElementProvider;
    if (automationCore->disconnects)
        functions.disconnectProvider = &disconnectProvider;
    functions.hostProviderFromHwnd = &hostProviderFromHwnd;
    functions.raiseAutomationEvent = &raiseAutomationEvent;
    functions.getReservedNotSupportedValue = &getReservedNotSupportedValue;
    return functions;
}

} // namespace standin
