#pragma once

// One base for the COM objects of the window and of its tests: an atomic reference count, and
// QueryInterface, which returns a pointer for each interface in the list that the object
// implements. Without WRL at hand (mingw-w64 has none), this is the little of
// WRL::RuntimeClass that our objects need.
//
//     class Provider final : public com::ComObject<IRawElementProviderSimple, uia::ITextProvider> {
//         // the interfaces' own methods
//     };
//
// An object starts with one reference, its maker's: `new Provider` is handed out as it is, and
// the last Release deletes it.

#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <tuple>

namespace ui::com {

// The interface id of each interface that a ComObject implements, given beside the interface's
// declaration (UiAutomation.h for UI Automation's), or where it is implemented for the system's
// interfaces that have none there:
//
//     template<> inline constexpr GUID const* com::interfaceId<IAccPropServices> = &IID_IAccPropServices;
template<typename Interface> inline constexpr GUID const* interfaceId = nullptr;

template<typename... Interfaces> class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");
    static_assert(((interfaceId<Interfaces> != nullptr) && ...),
        "each interface of a ComObject needs its com::interfaceId, given beside its declaration");

    // The interface that stands for the object's identity: QueryInterface for IUnknown always
    // returns the same pointer, that of the first interface.
    using Identity = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
    ComObject(ComObject const&) = delete;
    ComObject& operator=(ComObject const&) = delete;

    // IUnknown, for every interface of the list at once.
    HRESULT WINAPI QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown))
            *object = static_cast<IUnknown*>(static_cast<Identity*>(this));
        else
            // The first interface of the list whose id is asked for.
            (void)((IsEqualGUID(riid, *interfaceId<Interfaces>) && (*object = static_cast<Interfaces*>(this))) || ...);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return ++m_references; }
    ULONG WINAPI Release() override
    {
        ULONG const left = --m_references;
        if (left == 0)
            lastReleased();
        return left;
    }

    // The references held now.
    ULONG references() const { return m_references.load(); }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    // The reference count reached zero: the object deletes itself. An object whose lifetime is
    // not governed by its reference count (a test's stand-in that the test owns) is kept instead.
    virtual void lastReleased() { delete this; }

private:
    std::atomic<ULONG> m_references { 1 };
};

} // namespace ui::com
