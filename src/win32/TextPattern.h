#pragma once

// UI Automation's text pattern for a provider of our own, declared as Microsoft documents it in
// uiautomationcore.h and uiautomationcoreapi.h: the mingw headers of Debian 12 lack it, and later
// ones declare it in the global namespace, so every name here lives in ui::uia and none is spelt
// as one of their macros.

#include "UiAutomation.h"

#include <windows.h>

#include <oaidl.h>

namespace ui::uia {

// The object identifier of WM_GETOBJECT for UI Automation (UiaRootObjectId), and its errors for
// an element that is gone and a call that the element cannot do (UIA_E_ELEMENTNOTAVAILABLE,
// UIA_E_INVALIDOPERATION), as uiautomationcoreapi.h has them; mingw's copy of that header
// cannot be read by a C++ compiler.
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

// The functions of UIAutomationCore.dll that a provider of a window calls, as uiautomationcoreapi.h
// declares them: UiaReturnRawElementProvider, UiaGetReservedNotSupportedValue and
// UiaRaiseAutomationEvent (Windows 7 and later, and XP with UI Automation installed), and
// UiaDisconnectProvider (Windows 8 and later).
using ReturnRawElementProvider = LRESULT(WINAPI*)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
using GetReservedNotSupportedValue = HRESULT(WINAPI*)(IUnknown**);
using RaiseAutomationEvent = HRESULT(WINAPI*)(IRawElementProviderSimple*, EVENTID);
using DisconnectProvider = HRESULT(WINAPI*)(IRawElementProviderSimple*);

} // namespace ui::uia
