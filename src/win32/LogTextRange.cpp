#include "LogTextRange.h"

#include "LogView.h"

#include <oleauto.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace ui {

namespace {

using app::TextSpan;

// Upper case, one UTF-16 code unit for each, so that offsets stay those of the text.
std::wstring folded(std::u16string_view text)
{
    std::wstring units(text.begin(), text.end());
    CharUpperBuffW(units.data(), static_cast<DWORD>(units.size()));
    return units;
}

// The text sought and, where case is ignored, its upper case, made once for every line searched.
struct Sought {
    std::u16string_view text;
    bool ignoreCase;
    std::wstring upper;
};

// Where the text sought is found in `text`, first or last.
std::optional<std::size_t> findIn(std::u16string_view text, Sought const& sought, bool backward)
{
    std::size_t at = std::u16string_view::npos;
    if (sought.ignoreCase) {
        std::wstring const within = folded(text);
        at = backward ? within.rfind(sought.upper) : within.find(sought.upper);
    } else {
        at = backward ? text.rfind(sought.text) : text.find(sought.text);
    }
    if (at == std::u16string_view::npos)
        return std::nullopt;
    return at;
}

// The first or last position of `wanted` in `span`. Text without a line break is sought line by
// line in the model's own text; one with a break in the copy of the span that it may span.
std::optional<TextSpan> find(
    app::LogModel const& model, TextSpan span, std::u16string_view wanted, bool backward, bool ignoreCase)
{
    Sought const sought { wanted, ignoreCase, ignoreCase ? folded(wanted) : std::wstring() };
    if (wanted.find_first_of(u"\r\n") != std::u16string_view::npos) {
        std::optional<std::size_t> const at = findIn(model.text(span.start, span.end), sought, backward);
        if (!at)
            return std::nullopt;
        return TextSpan { span.start + *at, span.start + *at + wanted.size() };
    }
    std::size_t const first = model.paragraphOf(span.start);
    std::size_t const last = model.paragraphOf(span.end);
    for (std::size_t step = 0; step <= last - first; ++step) {
        app::LogModel::Paragraph const paragraph = model.paragraphAt(backward ? last - step : first + step);
        std::size_t const from = std::clamp(span.start, paragraph.start, paragraph.end());
        std::size_t const to = std::clamp(span.end, paragraph.start, paragraph.end());
        std::u16string_view const within = paragraph.text.substr(from - paragraph.start, to - from);
        if (std::optional<std::size_t> const at = findIn(within, sought, backward))
            return TextSpan { from + *at, from + *at + wanted.size() };
    }
    return std::nullopt;
}

// True for the two ends that a range has.
bool isEndpoint(uia::TextPatternRangeEndpoint endpoint)
{
    return endpoint == uia::TextPatternRangeEndpoint_Start || endpoint == uia::TextPatternRangeEndpoint_End;
}

} // namespace

bool logUnitOf(uia::TextUnit unit, app::TextUnit& found)
{
    switch (unit) {
    case uia::TextUnit_Character: found = app::TextUnit::Character; return true;
    case uia::TextUnit_Word: found = app::TextUnit::Word; return true;
    case uia::TextUnit_Line:
    case uia::TextUnit_Paragraph: found = app::TextUnit::Line; return true;
    case uia::TextUnit_Format:
    case uia::TextUnit_Page:
    case uia::TextUnit_Document: found = app::TextUnit::Document; return true;
    }
    return false;
}

SAFEARRAY* rangeArray(uia::ITextRangeProvider* const* ranges, LONG count)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(count));
    if (!array)
        return nullptr;
    for (LONG index = 0; index < count; ++index) {
        // SafeArrayPutElement AddRefs the interface: the array holds a reference of its own.
        if (FAILED(SafeArrayPutElement(array, &index, static_cast<IUnknown*>(ranges[index])))) {
            SafeArrayDestroy(array);
            return nullptr;
        }
    }
    return array;
}

LogTextRange* LogTextRange::make(LogTextProvider* provider, TextSpan span)
{
    return new (std::nothrow) LogTextRange(provider, span);
}

LogTextRange::LogTextRange(LogTextProvider* provider, TextSpan span)
    : m_provider(provider)
    , m_span(span)
{
    m_provider->AddRef();
}

LogTextRange::~LogTextRange() { m_provider->Release(); }

TextSpan LogTextRange::heldTo(app::LogModel const& model)
{
    std::size_t const start = app::characterStart(model, m_span.start);
    m_span = { start, std::max(start, app::characterStart(model, m_span.end)) };
    return m_span;
}

bool LogTextRange::spanOf(uia::ITextRangeProvider* range, app::LogModel const& model, TextSpan& span) const
{
    if (!range)
        return false;
    void* found = nullptr;
    if (FAILED(range->QueryInterface(LogTextRangeIid, &found)) || !found)
        return false;
    auto* other = static_cast<LogTextRange*>(static_cast<LogTextRangeIdentity*>(found));
    bool const ours = other->m_provider == m_provider;
    if (ours)
        span = other->heldTo(model);
    other->Release();
    return ours;
}

HRESULT LogTextRange::Clone(uia::ITextRangeProvider** range)
{
    if (HRESULT const started = LogTextProvider::startCall(range, {}); started != S_OK)
        return started;
    return m_provider->withView([&](LogView&) {
        *range = make(m_provider, m_span);
        return *range ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT LogTextRange::Compare(uia::ITextRangeProvider* range, BOOL* same)
{
    if (HRESULT const started = LogTextProvider::startCall(same, FALSE); started != S_OK)
        return started;
    return m_provider->withView([&](LogView& view) {
        TextSpan other;
        if (!spanOf(range, view.model(), other))
            return E_INVALIDARG;
        *same = heldTo(view.model()) == other ? TRUE : FALSE;
        return S_OK;
    });
}

HRESULT LogTextRange::CompareEndpoints(uia::TextPatternRangeEndpoint endpoint, uia::ITextRangeProvider* target,
    uia::TextPatternRangeEndpoint targetEndpoint, int* order)
{
    if (HRESULT const started = LogTextProvider::startCall(order, 0); started != S_OK)
        return started;
    if (!isEndpoint(endpoint) || !isEndpoint(targetEndpoint))
        return E_INVALIDARG;
    return m_provider->withView([&](LogView& view) {
        TextSpan other;
        if (!spanOf(target, view.model(), other))
            return E_INVALIDARG;
        TextSpan const own = heldTo(view.model());
        std::size_t const mine = endpoint == uia::TextPatternRangeEndpoint_Start ? own.start : own.end;
        std::size_t const theirs = targetEndpoint == uia::TextPatternRangeEndpoint_Start ? other.start : other.end;
        *order = mine < theirs ? -1 : mine > theirs ? 1 : 0;
        return S_OK;
    });
}

HRESULT LogTextRange::ExpandToEnclosingUnit(uia::TextUnit unit)
{
    app::TextUnit logUnit {};
    if (!logUnitOf(unit, logUnit))
        return E_INVALIDARG;
    return m_provider->withView([&](LogView& view) {
        m_span = app::enclosingUnit(view.model(), heldTo(view.model()).start, logUnit);
        return S_OK;
    });
}

HRESULT LogTextRange::FindAttribute(TEXTATTRIBUTEID, VARIANT, BOOL, uia::ITextRangeProvider** range)
{
    if (HRESULT const started = LogTextProvider::startCall(range, {}); started != S_OK)
        return started;
    // No text attribute is supported, so no stretch of the text has the value asked for.
    return m_provider->withView([](LogView&) { return S_OK; });
}

HRESULT LogTextRange::FindText(BSTR text, BOOL backward, BOOL ignoreCase, uia::ITextRangeProvider** range)
{
    if (HRESULT const started = LogTextProvider::startCall(range, {}); started != S_OK)
        return started;
    // An empty range contains nothing to find.
    if (!text || SysStringLen(text) == 0)
        return E_INVALIDARG;
    return m_provider->withView([&](LogView& view) {
        std::u16string_view const wanted(reinterpret_cast<char16_t const*>(text), SysStringLen(text));
        std::optional<TextSpan> const found = find(view.model(), heldTo(view.model()), wanted, backward, ignoreCase);
        if (!found)
            return S_OK;
        *range = make(m_provider, *found);
        return *range ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT LogTextRange::GetAttributeValue(TEXTATTRIBUTEID, VARIANT* value)
{
    if (HRESULT const started = LogTextProvider::startCall(value, {}); started != S_OK)
        return started;
    return m_provider->withView([&](LogView&) {
        // No text attribute is supported: each returns UiaGetReservedNotSupportedValue's value.
        IUnknown* notSupported = nullptr;
        auto const reserved = m_provider->core().getReservedNotSupportedValue;
        if (reserved && SUCCEEDED(reserved(&notSupported)) && notSupported) {
            value->vt = VT_UNKNOWN;
            value->punkVal = notSupported;
        }
        return S_OK;
    });
}

HRESULT LogTextRange::GetBoundingRectangles(SAFEARRAY** rectangles)
{
    if (HRESULT const started = LogTextProvider::startCall(rectangles, {}); started != S_OK)
        return started;
    return m_provider->withView([&](LogView& view) {
        TextSpan const own = heldTo(view.model());
        // Left, top, width and height on the screen of each row in view that holds some of the
        // range, without its line break; none for an empty range.
        std::vector<double> bounds;
        int top = 0;
        for (app::LogLayout::Row const& row : view.layout().rowsInView()) {
            std::size_t const from = std::max(own.start, row.start);
            std::size_t const to = std::min(own.end, row.end);
            if (from < to) {
                std::vector<int> const x = view.layout().positions(row);
                POINT corners[2] { { view.textLeft() + x[from - row.start], top },
                    { view.textLeft() + x[to - row.start], top + view.rowHeight() } };
                MapWindowPoints(view.window(), nullptr, corners, 2);
                bounds.insert(bounds.end(),
                    { static_cast<double>(corners[0].x), static_cast<double>(corners[0].y),
                        static_cast<double>(corners[1].x - corners[0].x),
                        static_cast<double>(corners[1].y - corners[0].y) });
            }
            top += view.rowHeight();
        }
        SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(bounds.size()));
        if (!array)
            return E_OUTOFMEMORY;
        void* data = nullptr;
        if (!bounds.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
            std::ranges::copy(bounds, static_cast<double*>(data));
            SafeArrayUnaccessData(array);
        }
        *rectangles = array;
        return S_OK;
    });
}

HRESULT LogTextRange::GetEnclosingElement(IRawElementProviderSimple** element)
{
    if (HRESULT const started = LogTextProvider::startCall(element, {}); started != S_OK)
        return started;
    return m_provider->withView([&](LogView&) {
        *element = m_provider;
        m_provider->AddRef();
        return S_OK;
    });
}

HRESULT LogTextRange::GetText(int maxLength, BSTR* text)
{
    if (HRESULT const started = LogTextProvider::startCall(text, {}); started != S_OK)
        return started;
    // -1 is no limit; no other length is below 0.
    if (maxLength < -1)
        return E_INVALIDARG;
    return m_provider->withView([&](LogView& view) {
        TextSpan const own = heldTo(view.model());
        std::size_t length = own.end - own.start;
        if (maxLength >= 0)
            length = std::min(length, static_cast<std::size_t>(maxLength));
        *text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
        if (!*text)
            return E_OUTOFMEMORY;
        view.model().copy(own.start, own.start + length, reinterpret_cast<char16_t*>(*text));
        return S_OK;
    });
}

HRESULT LogTextRange::Move(uia::TextUnit unit, int count, int* moved)
{
    if (HRESULT const started = LogTextProvider::startCall(moved, 0); started != S_OK)
        return started;
    app::TextUnit logUnit {};
    if (!logUnitOf(unit, logUnit))
        return E_INVALIDARG;
    return m_provider->withView([&](LogView& view) {
        app::MovedSpan const result = app::moveSpan(view.model(), heldTo(view.model()), logUnit, count);
        m_span = result.span;
        *moved = result.units;
        return S_OK;
    });
}

HRESULT LogTextRange::MoveEndpointByUnit(
    uia::TextPatternRangeEndpoint endpoint, uia::TextUnit unit, int count, int* moved)
{
    if (HRESULT const started = LogTextProvider::startCall(moved, 0); started != S_OK)
        return started;
    app::TextUnit logUnit {};
    if (!logUnitOf(unit, logUnit) || !isEndpoint(endpoint))
        return E_INVALIDARG;
    return m_provider->withView([&](LogView& view) {
        app::MovedSpan const result = app::moveSpanEnd(
            view.model(), heldTo(view.model()), endpoint == uia::TextPatternRangeEndpoint_Start, logUnit, count);
        m_span = result.span;
        *moved = result.units;
        return S_OK;
    });
}

HRESULT LogTextRange::MoveEndpointByRange(uia::TextPatternRangeEndpoint endpoint, uia::ITextRangeProvider* target,
    uia::TextPatternRangeEndpoint targetEndpoint)
{
    if (!isEndpoint(endpoint) || !isEndpoint(targetEndpoint))
        return E_INVALIDARG;
    return m_provider->withView([&](LogView& view) {
        TextSpan other;
        if (!spanOf(target, view.model(), other))
            return E_INVALIDARG;
        TextSpan own = heldTo(view.model());
        std::size_t const at = targetEndpoint == uia::TextPatternRangeEndpoint_Start ? other.start : other.end;
        // An end moved past the other takes it along.
        if (endpoint == uia::TextPatternRangeEndpoint_Start)
            own = { at, std::max(at, own.end) };
        else
            own = { std::min(at, own.start), at };
        m_span = own;
        return S_OK;
    });
}

HRESULT LogTextRange::Select()
{
    return m_provider->withView([&](LogView& view) {
        TextSpan const own = heldTo(view.model());
        view.select(own.start, own.end);
        return S_OK;
    });
}

// The log has one selection: a range cannot be added to it or taken out of it.
HRESULT LogTextRange::AddToSelection()
{
    return m_provider->withView([](LogView&) { return uia::InvalidOperation; });
}

HRESULT LogTextRange::RemoveFromSelection()
{
    return m_provider->withView([](LogView&) { return uia::InvalidOperation; });
}

HRESULT LogTextRange::ScrollIntoView(BOOL alignToTop)
{
    return m_provider->withView([&](LogView& view) {
        TextSpan const own = heldTo(view.model());
        // The range's first row at the top of the log, or at the bottom the row that its last
        // character is drawn in (a line break at the end of its line's last row).
        if (alignToTop) {
            view.scrollToTop(view.layout().placeOf({ own.start, false }));
        } else {
            std::size_t const last = own.end > own.start ? app::previousCharacter(view.model(), own.end) : own.end;
            view.scrollToBottom(view.layout().placeOf({ last, false }));
        }
        return S_OK;
    });
}

HRESULT LogTextRange::GetChildren(SAFEARRAY** children)
{
    if (HRESULT const started = LogTextProvider::startCall(children, {}); started != S_OK)
        return started;
    return m_provider->withView([&](LogView&) {
        // The log embeds no objects.
        *children = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
        return *children ? S_OK : E_OUTOFMEMORY;
    });
}

} // namespace ui
