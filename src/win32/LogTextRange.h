#pragma once

// A range of the log's text for UI Automation: two offsets into the text, in UTF-16 code units,
// read against the model at every call. When the text has changed since (Clear, or lines that the
// operator took out), the offsets are clamped to the text as it is now, so no call reads outside
// it. Its characters, words and lines are the keyboard's (app::LogUnits).

#include "ComObject.h"
#include "LogTextProvider.h"
#include "LogUnits.h"
#include "UiAutomation.h"

#include <windows.h>

#include <cstddef>

namespace ui {

// An interface for which only the log's ranges' QueryInterface succeeds, so that a range passed
// back to us is known as one of ours: {9d3c3d3e-6a43-4f0e-9b1e-2f3c7a5e4b10}. It has no methods of
// its own.
struct LogTextRangeIdentity : public IUnknown { };
inline constexpr GUID LogTextRangeIid { 0x9d3c3d3e, 0x6a43, 0x4f0e,
    { 0x9b, 0x1e, 0x2f, 0x3c, 0x7a, 0x5e, 0x4b, 0x10 } };
namespace com {
template<> inline constexpr GUID const* interfaceId<LogTextRangeIdentity> = &LogTextRangeIid;
} // namespace com

class LogTextRange final : public com::ComObject<uia::ITextRangeProvider, LogTextRangeIdentity> {
public:
    // A new range of the provider's log, with a reference the caller owns.
    static LogTextRange* make(LogTextProvider* provider, app::TextSpan span);
    LogTextRange(LogTextRange const&) = delete;
    LogTextRange& operator=(LogTextRange const&) = delete;

    // ITextRangeProvider
    HRESULT WINAPI Clone(uia::ITextRangeProvider** range) override;
    HRESULT WINAPI Compare(uia::ITextRangeProvider* range, BOOL* same) override;
    HRESULT WINAPI CompareEndpoints(uia::TextPatternRangeEndpoint endpoint, uia::ITextRangeProvider* target,
        uia::TextPatternRangeEndpoint targetEndpoint, int* order) override;
    HRESULT WINAPI ExpandToEnclosingUnit(uia::TextUnit unit) override;
    HRESULT WINAPI FindAttribute(
        TEXTATTRIBUTEID attribute, VARIANT value, BOOL backward, uia::ITextRangeProvider** range) override;
    HRESULT WINAPI FindText(BSTR text, BOOL backward, BOOL ignoreCase, uia::ITextRangeProvider** range) override;
    HRESULT WINAPI GetAttributeValue(TEXTATTRIBUTEID attribute, VARIANT* value) override;
    HRESULT WINAPI GetBoundingRectangles(SAFEARRAY** rectangles) override;
    HRESULT WINAPI GetEnclosingElement(IRawElementProviderSimple** element) override;
    HRESULT WINAPI GetText(int maxLength, BSTR* text) override;
    HRESULT WINAPI Move(uia::TextUnit unit, int count, int* moved) override;
    HRESULT WINAPI MoveEndpointByUnit(
        uia::TextPatternRangeEndpoint endpoint, uia::TextUnit unit, int count, int* moved) override;
    HRESULT WINAPI MoveEndpointByRange(uia::TextPatternRangeEndpoint endpoint, uia::ITextRangeProvider* target,
        uia::TextPatternRangeEndpoint targetEndpoint) override;
    HRESULT WINAPI Select() override;
    HRESULT WINAPI AddToSelection() override;
    HRESULT WINAPI RemoveFromSelection() override;
    HRESULT WINAPI ScrollIntoView(BOOL alignToTop) override;
    HRESULT WINAPI GetChildren(SAFEARRAY** children) override;

private:
    LogTextRange(LogTextProvider* provider, app::TextSpan span);
    ~LogTextRange() override;

    // The span clamped to the model's text as it is now. On the log's thread, as every call that
    // reads or changes the span is.
    app::TextSpan heldTo(app::LogModel const& model);
    // The span of another range of the same log, or false for a range that is none of ours.
    bool spanOf(uia::ITextRangeProvider* range, app::LogModel const& model, app::TextSpan& span) const;

    LogTextProvider* const m_provider;
    app::TextSpan m_span;
};

// The units of UI Automation as the log has them: a paragraph is a line, a page the whole text,
// and the text has one format throughout. False for a value that is no unit.
bool logUnitOf(uia::TextUnit unit, app::TextUnit& found);

// A SAFEARRAY of the ranges' interfaces, each AddRef'd for the array; null when out of memory.
SAFEARRAY* rangeArray(uia::ITextRangeProvider* const* ranges, LONG count);

} // namespace ui
