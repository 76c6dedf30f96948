#pragma once

// The parts of UI Automation and Active Accessibility that the window uses and that the mingw-w64
// headers lack, declared as Microsoft documents them in uiautomationcore.h, uiautomationclient.h,
// uiautomationcoreapi.h and winuser.h. The headers of Debian 12 (mingw-w64 10) have none of these
// (their uiautomationcoreapi.h cannot even be read by a C++ compiler: a parameter is named `new`).
// Later ones (mingw-w64 12, in Debian 13) declare the text pattern's interfaces, TextUnit, UiaPoint,
// LiveSetting and NotificationKind in uiautomationcore.h, in the global namespace; winuser.h has
// EVENT_OBJECT_LIVEREGIONCHANGED for _WIN32_WINNT 0x0602 and later, while the program is built for
// Windows 7 (0x0601).
//
// So that none of these clashes with a header that declares the same thing, every name here lives
// in ui::uia and none is spelt as one of the headers' macros (RootObjectId for UiaRootObjectId,
// TextPatternId for UIA_TextPatternId). Where a header at hand has the value as a macro, the value
// here is checked against it at the end.
//
// Each part says which Windows brought it. The program runs on Windows 7 and later, so whatever a
// later Windows brought is used only where the system has it: the functions through the table of
// AutomationCore.h, the live setting where the property services keep it.

#include "ComObject.h"

#include <windows.h>

#include <oaidl.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace ui::uia {

// ---- Windows 7 (and XP and Vista with UI Automation installed) ---------------------------------

// The object identifier of WM_GETOBJECT for UI Automation (UiaRootObjectId), and the HRESULTs of
// an element that no longer exists and of a call that the element does not support
// (UIA_E_ELEMENTNOTAVAILABLE, UIA_E_INVALIDOPERATION), as uiautomationcoreapi.h has them.
inline constexpr long RootObjectId = -25;
inline constexpr HRESULT ElementNotAvailable = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT InvalidOperation = static_cast<HRESULT>(0x80131509);

// The text pattern (UIA_TextPatternId), the properties of the control type and the name
// (UIA_ControlTypePropertyId, UIA_NamePropertyId), the edit control type (UIA_EditControlTypeId)
// and the events of a changed selection or caret and of a changed text
// (UIA_Text_TextSelectionChangedEventId, UIA_Text_TextChangedEventId), as uiautomationclient.h
// has them.
inline constexpr PATTERNID TextPatternId = 10014;
inline constexpr PROPERTYID ControlTypePropertyId = 30003;
inline constexpr PROPERTYID NamePropertyId = 30005;
inline constexpr int EditControlTypeId = 50004;
inline constexpr EVENTID TextSelectionChangedEventId = 20014;
inline constexpr EVENTID TextChangedEventId = 20015;

// TextUnit (uiautomationcore.h).
enum TextUnit : int {
    TextUnit_Character = 0,
    TextUnit_Format = 1,
    TextUnit_Word = 2,
    TextUnit_Line = 3,
    TextUnit_Paragraph = 4,
    TextUnit_Page = 5,
    TextUnit_Document = 6,
};

// TextPatternRangeEndpoint (uiautomationcore.h).
enum TextPatternRangeEndpoint : int {
    TextPatternRangeEndpoint_Start = 0,
    TextPatternRangeEndpoint_End = 1,
};

// SupportedTextSelection (uiautomationcore.h).
enum SupportedTextSelection : int {
    SupportedTextSelection_None = 0,
    SupportedTextSelection_Single = 1,
    SupportedTextSelection_Multiple = 2,
};

// UiaPoint (uiautomationcore.h): a point on the screen, in physical pixels.
struct UiaPoint {
    double x;
    double y;
};

// IID_ITextRangeProvider: {5347ad7b-c355-46f8-aff5-909033582f63}.
inline constexpr GUID TextRangeProviderIid { 0x5347ad7b, 0xc355, 0x46f8,
    { 0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63 } };
// IID_ITextProvider: {3589c92c-63f3-4367-99bb-ada653b77cf2}.
inline constexpr GUID TextProviderIid { 0x3589c92c, 0x63f3, 0x4367,
    { 0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2 } };

// ITextRangeProvider, its methods in the order of its vtable.
struct ITextRangeProvider : public IUnknown {
    virtual HRESULT WINAPI Clone(ITextRangeProvider** pRetVal) = 0;
    virtual HRESULT WINAPI Compare(ITextRangeProvider* range, BOOL* pRetVal) = 0;
    virtual HRESULT WINAPI CompareEndpoints(TextPatternRangeEndpoint endpoint, ITextRangeProvider* targetRange,
        TextPatternRangeEndpoint targetEndpoint, int* pRetVal)
        = 0;
    virtual HRESULT WINAPI ExpandToEnclosingUnit(TextUnit unit) = 0;
    virtual HRESULT WINAPI FindAttribute(
        TEXTATTRIBUTEID attributeId, VARIANT val, BOOL backward, ITextRangeProvider** pRetVal)
        = 0;
    virtual HRESULT WINAPI FindText(BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProvider** pRetVal) = 0;
    virtual HRESULT WINAPI GetAttributeValue(TEXTATTRIBUTEID attributeId, VARIANT* pRetVal) = 0;
    virtual HRESULT WINAPI GetBoundingRectangles(SAFEARRAY** pRetVal) = 0;
    virtual HRESULT WINAPI GetEnclosingElement(IRawElementProviderSimple** pRetVal) = 0;
    virtual HRESULT WINAPI GetText(int maxLength, BSTR* pRetVal) = 0;
    virtual HRESULT WINAPI Move(TextUnit unit, int count, int* pRetVal) = 0;
    virtual HRESULT WINAPI MoveEndpointByUnit(TextPatternRangeEndpoint endpoint, TextUnit unit, int count, int* pRetVal)
        = 0;
    virtual HRESULT WINAPI MoveEndpointByRange(
        TextPatternRangeEndpoint endpoint, ITextRangeProvider* targetRange, TextPatternRangeEndpoint targetEndpoint)
        = 0;
    virtual HRESULT WINAPI Select() = 0;
    virtual HRESULT WINAPI AddToSelection() = 0;
    virtual HRESULT WINAPI RemoveFromSelection() = 0;
    virtual HRESULT WINAPI ScrollIntoView(BOOL alignToTop) = 0;
    virtual HRESULT WINAPI GetChildren(SAFEARRAY** pRetVal) = 0;
};

// ITextProvider, its methods in the order of its vtable.
struct ITextProvider : public IUnknown {
    virtual HRESULT WINAPI GetSelection(SAFEARRAY** pRetVal) = 0;
    virtual HRESULT WINAPI GetVisibleRanges(SAFEARRAY** pRetVal) = 0;
    virtual HRESULT WINAPI RangeFromChild(IRawElementProviderSimple* childElement, ITextRangeProvider** pRetVal) = 0;
    virtual HRESULT WINAPI RangeFromPoint(UiaPoint point, ITextRangeProvider** pRetVal) = 0;
    virtual HRESULT WINAPI get_DocumentRange(ITextRangeProvider** pRetVal) = 0;
    virtual HRESULT WINAPI get_SupportedTextSelection(SupportedTextSelection* pRetVal) = 0;
};

// ---- Windows 8 ---------------------------------------------------------------------------------

// LiveSetting (uiautomationcore.h), the value of LiveSetting_Property_GUID.
enum LiveSetting : int { Off = 0, Polite = 1, Assertive = 2 };

// The live setting as a property of dynamic annotation (uiautomationcoreapi.h).
inline constexpr GUID LiveSetting_Property_GUID { 0xc12bcd8e, 0x2a8e, 0x4950,
    { 0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb } };

// A live region's content changed: EVENT_OBJECT_LIVEREGIONCHANGED (winuser.h).
inline constexpr DWORD LiveRegionChangedEvent = 0x8019;

// ---- Windows 10 1709 ---------------------------------------------------------------------------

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

// ---- The values checked against the headers' macros, where the headers at hand have them --------

#ifdef UiaRootObjectId
static_assert(RootObjectId == UiaRootObjectId);
#endif
#ifdef UIA_E_ELEMENTNOTAVAILABLE
static_assert(ElementNotAvailable == static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE));
#endif
#ifdef UIA_E_INVALIDOPERATION
static_assert(InvalidOperation == static_cast<HRESULT>(UIA_E_INVALIDOPERATION));
#endif
#ifdef UIA_TextPatternId
static_assert(TextPatternId == UIA_TextPatternId);
#endif
#ifdef UIA_ControlTypePropertyId
static_assert(ControlTypePropertyId == UIA_ControlTypePropertyId);
#endif
#ifdef UIA_NamePropertyId
static_assert(NamePropertyId == UIA_NamePropertyId);
#endif
#ifdef UIA_EditControlTypeId
static_assert(EditControlTypeId == UIA_EditControlTypeId);
#endif
#ifdef UIA_Text_TextSelectionChangedEventId
static_assert(TextSelectionChangedEventId == UIA_Text_TextSelectionChangedEventId);
#endif
#ifdef UIA_Text_TextChangedEventId
static_assert(TextChangedEventId == UIA_Text_TextChangedEventId);
#endif
#ifdef EVENT_OBJECT_LIVEREGIONCHANGED
static_assert(LiveRegionChangedEvent == EVENT_OBJECT_LIVEREGIONCHANGED);
#endif

} // namespace ui::uia

namespace ui::com {

// The interface ids for which a ComObject's QueryInterface succeeds.
template<> inline constexpr GUID const* interfaceId<IRawElementProviderSimple> = &IID_IRawElementProviderSimple;
template<> inline constexpr GUID const* interfaceId<uia::ITextProvider> = &uia::TextProviderIid;
template<> inline constexpr GUID const* interfaceId<uia::ITextRangeProvider> = &uia::TextRangeProviderIid;

} // namespace ui::com
