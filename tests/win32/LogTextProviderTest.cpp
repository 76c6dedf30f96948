// What a UI Automation client reads in the log through the log's own text provider: a line is a
// whole call however many screen rows it wraps into. The provider is taken as a client takes it,
// from the log's answer to WM_GETOBJECT, through a stand-in for UI Automation's core that behaves
// as Windows documents it (with or without UiaDisconnectProvider, which Windows 7 lacks, or
// without UiaReturnRawElementProvider at all). Most tests read a log alone with its text set
// directly; one reads the window's log from a push to the reader.

#include "AutomationCore.h"
#include "AutomationCoreStandIn.h"
#include "ControlNames.h"
#include "ErrorDisplay.h"
#include "LogViewFixture.h"
#include "Loopback.h"
#include "MessagePump.h"
#include "PropertyServicesStandIn.h"
#include "Push.h"
#include "ScopedSeam.h"
#include "StateLine.h"
#include "UiAutomation.h"
#include "UnitStateReceive.h"
#include "WinStrings.h"

#include <windows.h>

#include <oleauto.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace app;
using namespace ui;
using pumping::pump;
using pumping::pumpUntil;
using standin::AutomationCore;
using standin::Held;
using standin::HostProvider;
using standin::notSupportedValue;
using standin::PropertyServices;

namespace {

// Asks for the text without a limit (-1) and takes its length from SysStringLen, so a break or a
// null character inside the text doesn't cut it short. A null BSTR reads as an empty string, and
// SysFreeString accepts null, so a call that failed leaves nothing behind but its failed
// expectation.
std::wstring textOf(uia::ITextRangeProvider* range)
{
    BSTR text = nullptr;
    EXPECT_EQ(range->GetText(-1, &text), S_OK);
    std::wstring found(text ? text : L"", text ? SysStringLen(text) : 0);
    SysFreeString(text);
    return found;
}

// The ranges of a safe array of them, which goes.
std::vector<Held<uia::ITextRangeProvider>> rangesOf(SAFEARRAY* array)
{
    std::vector<Held<uia::ITextRangeProvider>> ranges;
    LONG lower = 0;
    // The bounds start as those of an empty array, 0 to -1. When the array is null, the two bound
    // calls fail and leave them as they are, so the loop doesn't run and the caller gets no
    // ranges.
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG index = lower; index <= upper; ++index) {
        // SafeArrayGetElement adds a reference to the interface that it copies out. QueryInterface
        // then takes a second one for the Held, and the Release below gives back the first, so
        // each range ends with the one reference that its Held owns.
        IUnknown* element = nullptr;
        SafeArrayGetElement(array, &index, &element);
        Held<uia::ITextRangeProvider> range;
        element->QueryInterface(uia::TextRangeProviderIid, reinterpret_cast<void**>(range.out()));
        element->Release();
        ranges.push_back(std::move(range));
    }
    // Destroying the array releases the references that the array itself holds. The ranges outlive
    // it because each Held has its own.
    SafeArrayDestroy(array);
    return ranges;
}

// The rectangles of a range, each as left, top, width and height.
std::vector<RECT> rectanglesOf(uia::ITextRangeProvider* range)
{
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(range->GetBoundingRectangles(&array), S_OK);
    std::vector<RECT> found;
    double* values = nullptr;
    // With -1 as the upper bound an empty array gives no rectangle, for the loop asks whether a
    // whole group of four is left: 0 + 3 <= -1 is false. Two rectangles are eight values with
    // upper bound 7, so the loop runs at 0 and at 4 and stops at 8.
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    SafeArrayAccessData(array, reinterpret_cast<void**>(&values));
    for (LONG at = 0; at + 3 <= upper; at += 4) {
        auto left = static_cast<LONG>(values[at]);
        auto top = static_cast<LONG>(values[at + 1]);
        // UI Automation gives a width and a height, while a RECT holds its right and bottom edges,
        // so the left and the top are added here. Tests can then compare with EqualRect and work
        // out the middle of a row.
        found.push_back(
            { left, top, left + static_cast<LONG>(values[at + 2]), top + static_cast<LONG>(values[at + 3]) });
    }
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
    return found;
}

// The references that an object holds now, counted as a client can count them.
ULONG referencesOf(IUnknown* object)
{
    // Release answers with the count left after it, so the pair gives the count as it was before
    // the call. The number holds only as long as no other thread takes or drops a reference in
    // between.
    object->AddRef();
    return object->Release();
}

// What an out-parameter holds before a call, as a client's variable may: every call sets it, to its
// answer or to nothing, before it returns, even when it fails.
template<typename T> T* leftOver()
{
    // The address is not null and is aligned for any ordinary type, but no object lives there and
    // nobody owns it. It may be compared with nullptr and no more: a test must not release or free
    // it, so a test that wraps such an answer in a Held relies on the call having replaced it.
    alignas(std::max_align_t) static unsigned char place[64] {};
    return reinterpret_cast<T*>(place);
}

// A text range that is none of the log's, as one of another provider may reach it. It answers
// nothing, and the test holds it.
class ForeignRange final : public com::ComObject<uia::ITextRangeProvider> {
public:
    // E_NOTIMPL differs from the E_INVALIDARG that the log's ranges are expected to give for a
    // foreign range. A provider that asked this object for its place and passed the answer on
    // would therefore fail the test, and so would one that left its own out-parameter unset.
    HRESULT WINAPI Clone(uia::ITextRangeProvider**) override { return E_NOTIMPL; }
    HRESULT WINAPI Compare(uia::ITextRangeProvider*, BOOL*) override { return E_NOTIMPL; }
    HRESULT WINAPI CompareEndpoints(
        uia::TextPatternRangeEndpoint, uia::ITextRangeProvider*, uia::TextPatternRangeEndpoint, int*) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ExpandToEnclosingUnit(uia::TextUnit) override { return E_NOTIMPL; }
    HRESULT WINAPI FindAttribute(TEXTATTRIBUTEID, VARIANT, BOOL, uia::ITextRangeProvider**) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI FindText(BSTR, BOOL, BOOL, uia::ITextRangeProvider**) override { return E_NOTIMPL; }
    HRESULT WINAPI GetAttributeValue(TEXTATTRIBUTEID, VARIANT*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetBoundingRectangles(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT WINAPI GetEnclosingElement(IRawElementProviderSimple**) override { return E_NOTIMPL; }
    HRESULT WINAPI GetText(int, BSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI Move(uia::TextUnit, int, int*) override { return E_NOTIMPL; }
    HRESULT WINAPI MoveEndpointByUnit(uia::TextPatternRangeEndpoint, uia::TextUnit, int, int*) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI MoveEndpointByRange(
        uia::TextPatternRangeEndpoint, uia::ITextRangeProvider*, uia::TextPatternRangeEndpoint) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI Select() override { return E_NOTIMPL; }
    HRESULT WINAPI AddToSelection() override { return E_NOTIMPL; }
    HRESULT WINAPI RemoveFromSelection() override { return E_NOTIMPL; }
    HRESULT WINAPI ScrollIntoView(BOOL) override { return E_NOTIMPL; }
    HRESULT WINAPI GetChildren(SAFEARRAY**) override { return E_NOTIMPL; }

private:
    // The object is a local variable of its test, so nothing is deleted when a last reference
    // goes.
    void lastReleased() override { }
};

// A call whose line wraps into two rows of the log at its default width.
std::u16string wrappingId(char16_t mark) { return std::u16string(100, mark); }

// The log's line for a call with the id, as pushCall pushes it.
std::wstring lineOf(std::u16string const& id)
{
    // The caller, callee and state are the same as the ones that pushCall sends. If one side
    // changes without the other, pushCall waits for a line that never comes.
    return toWide(formatStateLine({ .id = id, .caller = u"801", .callee = u"802", .state = u"ringing" }));
}

// The hint lines and then a line for each id, as the window's log shows them.
std::u16string logOf(std::initializer_list<std::u16string> ids)
{
    // The break goes before each call and not after it, so the text ends with the last call
    // itself. A caret at the end is then on that call's line, and not on an empty line below it.
    // With no ids the log holds the hint lines alone.
    std::u16string text = app::design::hintText(u"\r\n");
    for (std::u16string const& id : ids)
        text += u"\r\n" + toU16(lineOf(id));
    return text;
}

class ReadingTheLog : public testing::Test {
protected:
    // automationCoreFunctions takes no argument, so its functions reach this test's core through
    // this pointer. It is set before a window exists that could call them.
    void SetUp() override { standin::automationCore = &m_core; }

    // The order matters: the windows go first, while the core they report to can still be reached,
    // then waiting messages run, then the core lets go of whatever it still holds, and the pointer
    // to it is cleared last.
    void TearDown() override
    {
        m_form.reset();
        m_window.reset();
        pump();
        m_core.drop([](auto const&) { return true; });
        standin::automationCore = nullptr;
        // The hook below collects each error box instead of showing it, so a box that the program
        // put up at any time in the test, its closing included, fails the test here with its
        // caption and text.
        EXPECT_EQ(m_errors, std::vector<std::wstring> {});
    }

    // The window, with its log.
    void open()
    {
        m_automationCore.set(standin::automationCoreFunctions());
        m_form = std::make_unique<TForm1>();
        m_form->show(SW_SHOWNORMAL);
        SetForegroundWindow(m_form->handle());
        // Becoming the active window takes messages, so the test waits for it. Focus set later
        // then belongs to an active window, which the check that reading moves no focus needs.
        ASSERT_TRUE(pumpUntil([this] { return GetActiveWindow() == m_form->handle(); }));
        pump();
    }

    // A log alone, of `columns` characters and `rows` rows, holding `text`.
    void openLog(std::u16string_view text, int columns = 40, int rows = 10)
    {
        m_automationCore.set(standin::automationCoreFunctions());
        // The columns decide where lines wrap. Tests that aren't about wrapping pass 200, so that
        // a call stays on one row.
        m_window = std::make_unique<logtest::LogWindow>(text, columns, rows);
    }

    // One of the two windows must be open: without a form this goes straight through m_window. A
    // test that still needs the handle after closeLog, to compare it with what the core was told,
    // copies it first.
    HWND log() const { return m_form ? m_form->memoState : m_window->log(); }
    LogView& view() const { return *LogView::from(log()); }
    void closeLog()
    {
        // Closes whichever window is open while the client's references stay alive, which is the
        // state that the tests of a vanished log need. The pump lets messages posted during the
        // closing run before the test looks at the core.
        m_form.reset();
        m_window.reset();
        pump();
    }

    // The provider of the log `window` as a client gets it, with the client's reference.
    Held<IRawElementProviderSimple> providerOf(HWND window)
    {
        // Cleared first, so that a provider returned for an earlier request can't pass for the
        // answer to this one.
        m_core.returned = nullptr;
        LRESULT const key = SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(uia::RootObjectId));
        EXPECT_NE(key, 0);
        if (!m_core.returned)
            return {};
        // The pointer in the core is borrowed, and a Held gives back one reference when it goes.
        // The reference added here is the client's own, and with it tests can find out whether the
        // client's references are the last.
        m_core.returned->AddRef();
        return Held<IRawElementProviderSimple>(m_core.returned);
    }
    Held<IRawElementProviderSimple> provider() { return providerOf(log()); }

    // Goes the way a client goes: the pattern comes as a bare IUnknown and is then asked for the
    // text interface. The first reference goes with `pattern` and the second goes to the caller.
    // If there is no pattern the result is empty, so a caller that wants to go on must check it.
    Held<uia::ITextProvider> textPattern(IRawElementProviderSimple* element)
    {
        Held<IUnknown> pattern;
        EXPECT_EQ(element->GetPatternProvider(uia::TextPatternId, pattern.out()), S_OK);
        Held<uia::ITextProvider> text;
        if (pattern.get())
            pattern->QueryInterface(uia::TextProviderIid, reinterpret_cast<void**>(text.out()));
        return text;
    }

    // The range at the log's caret or selection.
    Held<uia::ITextRangeProvider> selection(uia::ITextProvider* text)
    {
        // The log must give exactly one range, a caret included, which is an empty range at its
        // place. If the array were empty the caller gets an empty Held beside the failed
        // expectation.
        SAFEARRAY* array = nullptr;
        EXPECT_EQ(text->GetSelection(&array), S_OK);
        std::vector<Held<uia::ITextRangeProvider>> ranges = rangesOf(array);
        EXPECT_EQ(ranges.size(), 1U);
        return ranges.empty() ? Held<uia::ITextRangeProvider>() : std::move(ranges[0]);
    }

    // Callers take a range from here whenever they mean to move it, as spanOf does, and so leave
    // the ranges under test alone.
    Held<uia::ITextRangeProvider> documentOf(uia::ITextProvider* text)
    {
        Held<uia::ITextRangeProvider> document;
        EXPECT_EQ(text->get_DocumentRange(document.out()), S_OK);
        return document;
    }

    // A range of the log from `start` to `end`, made as a reader makes one: the log's selection
    // set there, and read back.
    Held<uia::ITextRangeProvider> rangeAt(uia::ITextProvider* text, std::size_t start, std::size_t end)
    {
        // This changes the log's own selection as a side effect. A range made earlier keeps its
        // place all the same, so tests can make several in a row, but one that checks the
        // selection itself must not call this in between.
        view().select(start, end);
        return selection(text);
    }

    // Where a range of the log begins and ends, as a client finds it: the length of the text before
    // each end.
    std::pair<std::size_t, std::size_t> spanOf(uia::ITextProvider* text, uia::ITextRangeProvider* range)
    {
        // Measures with a range of its own that begins at 0, and moves only that range's end, so
        // neither the range asked about nor the log's selection changes. For a range from 9 to 15
        // the end goes first to 9, where the text before it is 9 units long, and then to 15.
        // Offsets are UTF-16 units, with two for a line break.
        Held<uia::ITextRangeProvider> before = documentOf(text);
        EXPECT_EQ(
            before->MoveEndpointByRange(uia::TextPatternRangeEndpoint_End, range, uia::TextPatternRangeEndpoint_Start),
            S_OK);
        std::size_t const start = textOf(before.get()).size();
        EXPECT_EQ(
            before->MoveEndpointByRange(uia::TextPatternRangeEndpoint_End, range, uia::TextPatternRangeEndpoint_End),
            S_OK);
        return { start, textOf(before.get()).size() };
    }

    // Pushes a call and waits for its line in the window's log; the line.
    std::wstring pushCall(std::u16string const& id)
    {
        loopback::push(*m_form, { u"id=" + id, u"caller=801", u"callee=802", u"state=ringing" });
        std::wstring line = lineOf(id);
        // The wait ends as soon as the log ends with this line. If the same id were pushed twice
        // in a row, the second wait would end at once on the first call's line, so each push in a
        // test needs an id of its own.
        EXPECT_TRUE(pumpUntil([&] { return windowText(log()).ends_with(line); }));
        pump();
        return line;
    }

    // How many screen rows a stretch of the log's text is drawn on.
    int rowsOf(std::size_t start, std::size_t length) const
    {
        app::LogLayout& layout = view().layout();
        app::LogLayout::RowPlace const first = layout.placeOf({ start, false });
        // The last character's place is used, not the one after it, which could already belong to
        // the next row. The length must therefore be at least 1.
        app::LogLayout::RowPlace const last = layout.placeOf({ start + length - 1, false });
        // Counts the steps from the first row to the last and adds one: the same row gives 0 + 1 =
        // 1, and a line that wraps once gives 1 + 1 = 2. When rowsBetween gives no value the
        // answer is 0, which can't be mistaken for a count of rows.
        return static_cast<int>(layout.rowsBetween(first, last, 1000).value_or(-1)) + 1;
    }

    AutomationCore m_core;
    PropertyServices m_services;
    std::vector<std::wstring> m_errors;
    support::ScopedSeam<&setErrorBoxHook> m_errorBoxes { [this](std::wstring const& caption, std::wstring const& text) {
        m_errors.push_back(caption + L" | " + text);
    } };
    // The services are a member of the fixture, so the caller is given a reference of its own to
    // release. Without the AddRef the count would sink below what the fixture itself holds.
    support::ScopedSeam<&setPropertyServicesSource> m_servicesSource { [this] {
        m_services.AddRef();
        return static_cast<IAccPropServices*>(&m_services);
    } };
    support::ScopedSeam<&uia::setCoreFunctions> m_automationCore { std::nullopt };
    // A test uses one of these two windows. log() prefers the form when there is one.
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<logtest::LogWindow> m_window;
};

// Pushes two calls that each wrap into two rows, then expands the range at the caret. A provider
// that took a screen row for a line would give the second half of the newest call, so the whole
// text is compared, and the same range is then walked over the lines above it.
TEST_F(ReadingTheLog, TheLineAtTheCaretIsTheWholeNewestCallHoweverManyRowsItWraps)
{
    open();
    TForm1& form = *m_form;
    // The focus is put in another control on purpose: the log must answer for its caret without
    // having the focus, and the check further down shows that reading did not take it.
    SetFocus(form.Edit1);
    pump();
    std::wstring const older = pushCall(wrappingId(u'a'));
    std::wstring const newest = pushCall(wrappingId(u'b'));
    std::wstring const whole = windowText(log());
    // Fixes what the later steps rest on: the older call, a break, then the newest with nothing
    // behind it.
    ASSERT_TRUE(whole.ends_with(L"\r\n" + older + L"\r\n" + newest));
    EXPECT_EQ(rowsOf(whole.rfind(older), older.size()), 2) << "the log wraps the older call into two rows";
    EXPECT_EQ(rowsOf(whole.rfind(newest), newest.size()), 2) << "the log wraps the newest call into two rows";

    Held<IRawElementProviderSimple> element = provider();
    ASSERT_NE(element.get(), nullptr);
    Held<uia::ITextProvider> text = textPattern(element.get());
    ASSERT_NE(text.get(), nullptr);
    Held<uia::ITextRangeProvider> caret = selection(text.get());
    ASSERT_NE(caret.get(), nullptr);
    EXPECT_EQ(textOf(caret.get()), L"") << "the caret, at the end of the log";
    // The second unit is expanded from a range that already covers the line, so this also shows
    // that expanding a range that is already one whole unit leaves it as it is.
    for (uia::TextUnit unit : { uia::TextUnit_Line, uia::TextUnit_Paragraph }) {
        ASSERT_EQ(caret->ExpandToEnclosingUnit(unit), S_OK);
        EXPECT_EQ(textOf(caret.get()), newest);
    }
    EXPECT_EQ(GetFocus(), form.Edit1) << "reading moves no focus";

    // Each row of the call has its rectangle, and a point in its second row is in the call.
    std::vector<RECT> const rows = rectanglesOf(caret.get());
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_GT(rows[1].top, rows[0].top);
    EXPECT_GT(rows[0].right, rows[0].left);
    EXPECT_GT(rows[1].right, rows[1].left);
    Held<uia::ITextRangeProvider> pointed;
    // The middle of the row's rectangle, in screen coordinates as UI Automation gives and takes
    // them. A point well inside the row doesn't depend on how its edges are rounded.
    uia::UiaPoint const inSecondRow { (rows[1].left + rows[1].right) / 2.0, (rows[1].top + rows[1].bottom) / 2.0 };
    ASSERT_EQ(text->RangeFromPoint(inSecondRow, pointed.out()), S_OK);
    ASSERT_EQ(pointed->ExpandToEnclosingUnit(uia::TextUnit_Line), S_OK);
    EXPECT_EQ(textOf(pointed.get()), newest);

    // Line by line over the calls to the hint lines, and back.
    struct Step {
        int count;
        int moved;
        std::wstring text;
    };
    // The range starts on the newest call, the last of four lines, and each step goes on from
    // where the one before left it. Numbering the lines from 0, it goes 3 to 2, then 1, then 0
    // (five asked for, one possible), then 1, then 3 (nine asked for, two possible), and then
    // stays. A line's text includes its break, which the last line doesn't have.
    Step const steps[] {
        { -1, -1, older + L"\r\n" },
        { -1, -1, L"x.x.x.x 为本机IP地址\r\n" },
        { -5, -1, L"http://x.x.x.x:12120/srvlt \r\n" },
        { 1, 1, L"x.x.x.x 为本机IP地址\r\n" },
        { 9, 2, newest },
        { 1, 0, newest },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.count);
        int moved = 0;
        ASSERT_EQ(caret->Move(uia::TextUnit_Line, step.count, &moved), S_OK);
        EXPECT_EQ(moved, step.moved);
        EXPECT_EQ(textOf(caret.get()), step.text);
    }
}

// Each case starts at the beginning of the last call, steps to an offset counted in characters and
// expands there, so it checks both how characters are counted and where words begin and end.
TEST_F(ReadingTheLog, WordsAndCharactersWithinACall)
{
    // Two characters of one unit each, then one that takes two UTF-16 units, then a plain letter.
    // Counting units and counting characters give different places from the letter on.
    std::u16string const id = u"呼叫\U0001F600b";
    openLog(logOf({ u"x", id }), 200);
    std::wstring const older = lineOf(u"x");
    std::wstring const call = lineOf(id);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    Held<uia::ITextRangeProvider> document;
    ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
    std::wstring const log = textOf(document.get());
    std::size_t const start = log.rfind(call);
    // An offset in UTF-16 units from the start of the call. Nothing before the pair takes two
    // units, so up to here the number of characters is the same.
    std::size_t const pair = call.find(L"\U0001F600");
    std::size_t const direction = call.find(L"direction:");

    struct Case {
        char const* name;
        // From the call's start, where negative is before it.
        int offset;
        uia::TextUnit unit;
        std::wstring expected;
    };
    // The call begins with a blank at 0, its first name is at 1 to 5 with its blank, and the value
    // begins at 5. The pair is then at 7, after two characters. Moving 8 characters lands on the
    // letter at unit 9, since the pair counts once; a provider that counted units would stop
    // inside the pair. An offset of -1 lands on the break before the call, which is one character
    // of two units.
    Case const cases[] {
        { "the blank that starts a call", 0, uia::TextUnit_Word, L" " },
        { "a name with its blank", 2, uia::TextUnit_Word, L"id: " },
        { "a value with the blanks that pad it", 6, uia::TextUnit_Word, call.substr(5, direction - 5) },
        { "a surrogate pair is one character", static_cast<int>(pair), uia::TextUnit_Character, L"\U0001F600" },
        { "the character after it, one character on", static_cast<int>(pair) + 1, uia::TextUnit_Character, L"b" },
        { "the line break before the call is one character", -1, uia::TextUnit_Character, L"\r\n" },
        { "and one word", -1, uia::TextUnit_Word, L"\r\n" },
        { "a format is the whole text, which has one", 3, uia::TextUnit_Format, log },
        { "a page is the whole text", 3, uia::TextUnit_Page, log },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Held<uia::ITextRangeProvider> range;
        ASSERT_EQ(document->Clone(range.out()), S_OK);
        int moved = 0;
        // An insertion point at the call's start, then moved by characters.
        ASSERT_EQ(range->MoveEndpointByRange(
                      uia::TextPatternRangeEndpoint_Start, range.get(), uia::TextPatternRangeEndpoint_End),
            S_OK);
        ASSERT_EQ(range->Move(uia::TextUnit_Line, -1, &moved), S_OK);
        ASSERT_EQ(moved, -1);
        ASSERT_EQ(range->Move(uia::TextUnit_Character, c.offset, &moved), S_OK);
        ASSERT_EQ(range->ExpandToEnclosingUnit(c.unit), S_OK);
        EXPECT_EQ(textOf(range.get()), c.expected);
    }

    // Word by word from the call's start, and its end moved over the pair as one character.
    Held<uia::ITextRangeProvider> words;
    ASSERT_EQ(document->Clone(words.out()), S_OK);
    int moved = 0;
    // Only the start moves, so the range now reaches from the call to the end of the log.
    // Expanding it to a word next keeps the word at its start, the single blank, and two words on
    // comes the value.
    ASSERT_EQ(words->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_Start, uia::TextUnit_Line, 3, &moved), S_OK);
    EXPECT_EQ(moved, 3) << "past the two hint lines and the older call";
    ASSERT_EQ(words->ExpandToEnclosingUnit(uia::TextUnit_Word), S_OK);
    ASSERT_EQ(words->Move(uia::TextUnit_Word, 2, &moved), S_OK);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(textOf(words.get()), call.substr(5, direction - 5));
    // The end stands where the next name begins and must go back to just before the pair. That
    // stretch is direction - pair units but one character fewer, as the pair is one character, so
    // the count is -(direction - pair - 1), written here as pair - direction + 1. Counted in
    // units, the end would stop in the middle of the pair.
    ASSERT_EQ(words->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_End, uia::TextUnit_Character,
                  static_cast<int>(pair) - static_cast<int>(direction) + 1, &moved),
        S_OK);
    EXPECT_EQ(textOf(words.get()), call.substr(5, pair - 5)) << "the end passes the pair as one character";
    EXPECT_EQ(start + call.size(), log.size());
    EXPECT_FALSE(older.empty());
}

// Finds a character by its point near the end of a text longer than 65,536 units. An offset kept
// in 16 bits would wrap: 80,007 would come back as 14,471, a place near the beginning.
TEST_F(ReadingTheLog, APointIsFoundPastTheUnitsThatSixteenBitsCount)
{
    // A log of more units than 16 bits count, as a long day's calls make it, read at its newest
    // row.
    openLog(u"", 100, 20);
    HWND const log = this->log();
    std::wstring text;
    for (int line = 0; text.size() < 80'000; ++line)
        text += L"row " + std::to_wstring(line) + std::wstring(70, L'.') + L"\r\n";
    text += L"the newest";
    SetWindowTextW(log, text.c_str());
    auto const end = static_cast<WPARAM>(text.size());
    // Puts the caret at the end and scrolls to it, so that the last row is in view and the
    // character looked for has a place in the window.
    SendMessageW(log, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
    pump();

    // The third character from the end, the "e" of the closing "est". Two characters stay behind
    // it, so a point that was simply taken for the end of the text would not pass.
    std::size_t const wanted = text.size() - 3;
    auto const place = static_cast<DWORD>(SendMessageW(log, EM_POSFROMCHAR, wanted, 0));
    // The position comes as two signed 16-bit halves of one number. The small steps right and down
    // take the point off the corner of the character's cell and into the cell.
    POINT at { static_cast<short>(LOWORD(place)) + 1, static_cast<short>(HIWORD(place)) + 2 };
    ClientToScreen(log, &at);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> pattern = textPattern(element.get());
    Held<uia::ITextRangeProvider> pointed;
    ASSERT_EQ(pattern->RangeFromPoint({ static_cast<double>(at.x), static_cast<double>(at.y) }, pointed.out()), S_OK);
    ASSERT_EQ(pointed->ExpandToEnclosingUnit(uia::TextUnit_Character), S_OK);
    Held<uia::ITextRangeProvider> document;
    ASSERT_EQ(pattern->get_DocumentRange(document.out()), S_OK);
    int order = 0;
    // A range can't be asked for its offset, so its start is moved back to the start of the
    // document, and the length of its text shows where its end is. That must be one past the
    // wanted character.
    ASSERT_EQ(pointed->MoveEndpointByRange(
                  uia::TextPatternRangeEndpoint_Start, document.get(), uia::TextPatternRangeEndpoint_Start),
        S_OK);
    EXPECT_EQ(textOf(pointed.get()), text.substr(0, wanted + 1)) << "the character under the point";
    ASSERT_EQ(pointed->CompareEndpoints(
                  uia::TextPatternRangeEndpoint_End, document.get(), uia::TextPatternRangeEndpoint_End, &order),
        S_OK);
    EXPECT_LT(order, 0);
}

// Goes through what a client asks of a log that is open, in the order in which a reader would: the
// element's properties, its pattern, the document, a search, the selection, and last the same
// reading from another thread.
TEST_F(ReadingTheLog, TheDocumentTheSelectionAndWhatTheLogElementSays)
{
    openLog(logOf({ u"Findable" }), 200);
    std::wstring const call = lineOf(u"Findable");
    Held<IRawElementProviderSimple> element = provider();
    ASSERT_NE(element.get(), nullptr);

    // The log's name, which readers of both kinds get through the element (Active Accessibility's
    // through the system's bridge), and its control type.
    VARIANT value;
    ASSERT_EQ(element->GetPropertyValue(uia::NamePropertyId, &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(value.bstrVal), toWide(LogName));
    VariantClear(&value);
    ASSERT_EQ(element->GetPropertyValue(uia::ControlTypePropertyId, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, uia::EditControlTypeId);
    constexpr PROPERTYID HelpTextPropertyId = 30013;
    ASSERT_EQ(element->GetPropertyValue(HelpTextPropertyId, &value), S_OK);
    // A property that the provider doesn't set itself is answered with S_OK and an empty value. An
    // error would tell the client that the question failed, not that the answer is to come from
    // the window's host provider.
    EXPECT_EQ(value.vt, VT_EMPTY) << "the host provider fills in the rest";
    ProviderOptions options {};
    ASSERT_EQ(element->get_ProviderOptions(&options), S_OK);
    EXPECT_EQ(options, ProviderOptions_ServerSideProvider);
    Held<IRawElementProviderSimple> host;
    ASSERT_EQ(element->get_HostRawElementProvider(host.out()), S_OK);
    ASSERT_NE(host.get(), nullptr);
    EXPECT_EQ(static_cast<HostProvider*>(host.get())->window, log());
    constexpr PATTERNID ValuePatternId = 10002;
    Held<IUnknown> none;
    ASSERT_EQ(element->GetPatternProvider(ValuePatternId, none.out()), S_OK);
    // A pattern that the log doesn't have is a null answer with S_OK, not an error.
    EXPECT_EQ(none.get(), nullptr);

    Held<uia::ITextProvider> text = textPattern(element.get());
    uia::SupportedTextSelection supported {};
    ASSERT_EQ(text->get_SupportedTextSelection(&supported), S_OK);
    EXPECT_EQ(supported, uia::SupportedTextSelection_Single);
    Held<uia::ITextRangeProvider> document;
    ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
    std::wstring const whole = windowText(log());
    EXPECT_EQ(textOf(document.get()), whole);
    BSTR first = nullptr;
    ASSERT_EQ(document->GetText(4, &first), S_OK);
    EXPECT_EQ(std::wstring(first, SysStringLen(first)), whole.substr(0, 4));
    SysFreeString(first);
    EXPECT_EQ(document->GetText(-2, &first), E_INVALIDARG);

    // Found with and without case, and selected in the log as a reader selects it.
    Held<uia::ITextRangeProvider> found;
    BSTR const wanted = SysAllocString(L"FINDABLE");
    // The two flags are backward and ignore case. The text has "Findable", so the upper-case word
    // isn't found when case counts, and a search that finds nothing succeeds with a null range.
    ASSERT_EQ(document->FindText(wanted, FALSE, FALSE, found.out()), S_OK);
    EXPECT_EQ(found.get(), nullptr);
    ASSERT_EQ(document->FindText(wanted, TRUE, TRUE, found.out()), S_OK);
    SysFreeString(wanted);
    ASSERT_NE(found.get(), nullptr);
    EXPECT_EQ(textOf(found.get()), L"Findable");
    ASSERT_EQ(found->Select(), S_OK);
    DWORD selectedFrom = 0;
    DWORD selectedTo = 0;
    // EM_GETSEL is given places for both ends because its return value has only 16 bits for each.
    // Reading the control directly shows that Select changed the log itself and not just the
    // provider's idea of it.
    SendMessageW(log(), EM_GETSEL, reinterpret_cast<WPARAM>(&selectedFrom), reinterpret_cast<LPARAM>(&selectedTo));
    EXPECT_EQ(std::wstring_view(whole).substr(selectedFrom, selectedTo - selectedFrom), L"Findable");
    Held<uia::ITextRangeProvider> selected = selection(text.get());
    BOOL same = FALSE;
    ASSERT_EQ(selected->Compare(found.get(), &same), S_OK);
    EXPECT_TRUE(same);
    int order = 0;
    ASSERT_EQ(document->CompareEndpoints(
                  uia::TextPatternRangeEndpoint_Start, found.get(), uia::TextPatternRangeEndpoint_Start, &order),
        S_OK);
    EXPECT_LT(order, 0);
    EXPECT_EQ(found->AddToSelection(), uia::InvalidOperation) << "the log has one selection";

    // What the range tells of itself: no attribute, no children, the log as its element.
    ASSERT_EQ(found->GetAttributeValue(40015, &value), S_OK);
    EXPECT_EQ(value.vt, VT_UNKNOWN);
    // An attribute that the log doesn't support is answered with UI Automation's reserved object
    // for that, compared by its address. VariantClear then gives back the reference that came with
    // it.
    EXPECT_EQ(value.punkVal, &notSupportedValue);
    VariantClear(&value);
    Held<IRawElementProviderSimple> enclosing;
    ASSERT_EQ(found->GetEnclosingElement(enclosing.out()), S_OK);
    // The same pointer that WM_GETOBJECT gave, so a client sees one element however it comes to
    // it.
    EXPECT_EQ(enclosing.get(), element.get());
    SAFEARRAY* children = nullptr;
    ASSERT_EQ(found->GetChildren(&children), S_OK);
    EXPECT_TRUE(rangesOf(children).empty());

    // A client on a thread of its own reads the same text, through the log's thread, where the
    // provider also calls UI Automation's core.
    std::atomic<bool> done { false };
    std::wstring fromThread;
    // Cleared so that a call recorded before, on this thread, can't satisfy the check after the
    // reader has run.
    m_core.calledOn = 0;
    std::thread reader([&] {
        fromThread = textOf(document.get());
        VARIANT attribute;
        EXPECT_EQ(document->GetAttributeValue(40015, &attribute), S_OK);
        VariantClear(&attribute);
        // Set last, when the reader has made all its calls. The reader needs the log's thread to
        // answer them, so from then on this thread can stop pumping and join.
        done = true;
    });
    // This thread owns the log and has to run its messages while the reader waits for answers.
    // Joining first would leave each thread waiting for the other.
    bool const answered = pumpUntil([&] { return done.load(); });
    reader.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(fromThread, whole);
    // GetAttributeValue needs the core, and the call came from the reader, so this shows that the
    // provider had moved to the log's thread before it called the core.
    EXPECT_EQ(m_core.calledOn, GetCurrentThreadId());
    EXPECT_TRUE(whole.ends_with(call));
}

// A range keeps its offsets while the text under it can vanish. Each method is called on a range
// whose old offsets lie past the end, to show that they are brought back within the text before
// they are used.
TEST_F(ReadingTheLog, ARangeHeldAcrossClearIsHeldToTheTextAsItIsThen)
{
    openLog(logOf({ wrappingId(u'c') }), 120);
    // The caret goes to the end, on the wrapped call, so the range made below covers offsets that
    // no longer exist once the log is cleared.
    view().select(view().model().size(), view().model().size());
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    Held<uia::ITextRangeProvider> line = selection(text.get());
    ASSERT_EQ(line->ExpandToEnclosingUnit(uia::TextUnit_Line), S_OK);
    ASSERT_FALSE(textOf(line.get()).empty());

    view().clear();
    pump();
    ASSERT_EQ(GetWindowTextLengthW(log()), 0);
    EXPECT_EQ(textOf(line.get()), L"");
    // Starts at 1 so that the 0 expected after the call must have been written by it.
    int moved = 1;
    EXPECT_EQ(line->Move(uia::TextUnit_Line, 1, &moved), S_OK);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(line->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_End, uia::TextUnit_Character, 5, &moved), S_OK);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(line->ExpandToEnclosingUnit(uia::TextUnit_Word), S_OK);
    EXPECT_TRUE(rectanglesOf(line.get()).empty());
    EXPECT_EQ(line->ScrollIntoView(TRUE), S_OK);
    EXPECT_EQ(line->Select(), S_OK);

    // The same range reads the next call once it is there.
    std::wstring const next = lineOf(u"after");
    view().append(toU16(next));
    // The range lies at 0 by now, so expanding it there takes in the line that was just added. A
    // client can go on using a range that it held across Clear.
    ASSERT_EQ(line->ExpandToEnclosingUnit(uia::TextUnit_Line), S_OK);
    EXPECT_EQ(textOf(line.get()), next);
}

// Every call on the provider or on a range of a log that is gone answers that the element is not
// available, with nothing in its out-parameter, on the log's thread or another; the client's
// references are then the last, and the provider goes with them.
TEST_F(ReadingTheLog, EveryCallOnALogThatIsGoneAnswersThatItIsNotAvailable)
{
    BSTR const wanted = SysAllocString(L"state");
    for (bool disconnects : { true, false }) {
        SCOPED_TRACE(disconnects ? "Windows 8 and later" : "Windows 7");
        // Clears what the last round recorded, so that the counts below belong to this round. This
        // also resets `disconnects`, which is why that is set after it, and both come before
        // openLog, which takes the core's functions.
        m_core = {};
        m_core.disconnects = disconnects;
        openLog(logOf({}));
        HWND const log = this->log();
        Held<IRawElementProviderSimple> element = provider();
        ASSERT_NE(element.get(), nullptr);
        Held<uia::ITextProvider> text = textPattern(element.get());
        Held<uia::ITextRangeProvider> range = documentOf(text.get());
        Held<uia::ITextRangeProvider> other;
        ASSERT_EQ(range->Clone(other.out()), S_OK);
        // The core holds the one provider once, though the client has by now a pattern and two
        // ranges from it.
        EXPECT_EQ(m_core.held.size(), 1U);

        // The log goes while the client still holds the element, the pattern and two ranges, so
        // all of them outlive the window that they read.
        closeLog();
        EXPECT_EQ(m_core.released, std::vector<HWND> { log }) << "UI Automation is told the providers are gone";
        EXPECT_EQ(m_core.disconnected.size(), disconnects ? 1U : 0U);
        EXPECT_TRUE(m_core.held.empty());

        struct Call {
            char const* name;
            std::function<HRESULT()> call;
        };
        // Each call's out-parameter holds what was there before, and must be emptied.
        Call const calls[] {
            { "GetPatternProvider",
                [&] {
                    IUnknown* pattern = leftOver<IUnknown>();
                    HRESULT const answer = element->GetPatternProvider(uia::TextPatternId, &pattern);
                    EXPECT_EQ(pattern, nullptr);
                    return answer;
                } },
            { "GetPropertyValue",
                [&] {
                    VARIANT value;
                    value.vt = VT_I4;
                    HRESULT const answer = element->GetPropertyValue(uia::NamePropertyId, &value);
                    EXPECT_EQ(value.vt, VT_EMPTY);
                    return answer;
                } },
            { "get_HostRawElementProvider",
                [&] {
                    IRawElementProviderSimple* host = leftOver<IRawElementProviderSimple>();
                    HRESULT const answer = element->get_HostRawElementProvider(&host);
                    EXPECT_EQ(host, nullptr);
                    return answer;
                } },
            { "GetSelection",
                [&] {
                    SAFEARRAY* ranges = leftOver<SAFEARRAY>();
                    HRESULT const answer = text->GetSelection(&ranges);
                    EXPECT_EQ(ranges, nullptr);
                    return answer;
                } },
            { "GetVisibleRanges",
                [&] {
                    SAFEARRAY* ranges = leftOver<SAFEARRAY>();
                    HRESULT const answer = text->GetVisibleRanges(&ranges);
                    EXPECT_EQ(ranges, nullptr);
                    return answer;
                } },
            { "RangeFromChild",
                [&] {
                    uia::ITextRangeProvider* found = leftOver<uia::ITextRangeProvider>();
                    HRESULT const answer = text->RangeFromChild(element.get(), &found);
                    EXPECT_EQ(found, nullptr);
                    return answer;
                } },
            { "RangeFromPoint",
                [&] {
                    uia::ITextRangeProvider* found = leftOver<uia::ITextRangeProvider>();
                    HRESULT const answer = text->RangeFromPoint({ 10, 10 }, &found);
                    EXPECT_EQ(found, nullptr);
                    return answer;
                } },
            { "get_DocumentRange",
                [&] {
                    uia::ITextRangeProvider* found = leftOver<uia::ITextRangeProvider>();
                    HRESULT const answer = text->get_DocumentRange(&found);
                    EXPECT_EQ(found, nullptr);
                    return answer;
                } },
            { "get_SupportedTextSelection",
                [&] {
                    // Starts with a value that is neither the right answer for a log that is open,
                    // Single, nor the None that must be written for one that is gone.
                    auto supported = uia::SupportedTextSelection_Multiple;
                    HRESULT const answer = text->get_SupportedTextSelection(&supported);
                    EXPECT_EQ(supported, uia::SupportedTextSelection_None);
                    return answer;
                } },
            { "Clone",
                [&] {
                    uia::ITextRangeProvider* clone = leftOver<uia::ITextRangeProvider>();
                    HRESULT const answer = range->Clone(&clone);
                    EXPECT_EQ(clone, nullptr);
                    return answer;
                } },
            { "Compare",
                [&] {
                    BOOL same = TRUE;
                    HRESULT const answer = range->Compare(other.get(), &same);
                    EXPECT_FALSE(same);
                    return answer;
                } },
            { "CompareEndpoints",
                [&] {
                    // 7 stands for whatever was in the client's variable. It must be overwritten
                    // with 0 even though the call fails.
                    int order = 7;
                    HRESULT const answer = range->CompareEndpoints(
                        uia::TextPatternRangeEndpoint_Start, other.get(), uia::TextPatternRangeEndpoint_End, &order);
                    EXPECT_EQ(order, 0);
                    return answer;
                } },
            { "ExpandToEnclosingUnit", [&] { return range->ExpandToEnclosingUnit(uia::TextUnit_Line); } },
            { "FindAttribute",
                [&] {
                    uia::ITextRangeProvider* found = leftOver<uia::ITextRangeProvider>();
                    VARIANT value;
                    VariantInit(&value);
                    constexpr TEXTATTRIBUTEID IsReadOnlyAttributeId = 40015;
                    HRESULT const answer = range->FindAttribute(IsReadOnlyAttributeId, value, FALSE, &found);
                    EXPECT_EQ(found, nullptr);
                    return answer;
                } },
            { "FindText",
                [&] {
                    uia::ITextRangeProvider* found = leftOver<uia::ITextRangeProvider>();
                    HRESULT const answer = range->FindText(wanted, FALSE, FALSE, &found);
                    EXPECT_EQ(found, nullptr);
                    return answer;
                } },
            { "GetAttributeValue",
                [&] {
                    VARIANT value;
                    value.vt = VT_I4;
                    HRESULT const answer = range->GetAttributeValue(40015, &value);
                    EXPECT_EQ(value.vt, VT_EMPTY);
                    return answer;
                } },
            { "GetBoundingRectangles",
                [&] {
                    SAFEARRAY* rectangles = leftOver<SAFEARRAY>();
                    HRESULT const answer = range->GetBoundingRectangles(&rectangles);
                    EXPECT_EQ(rectangles, nullptr);
                    return answer;
                } },
            { "GetEnclosingElement",
                [&] {
                    IRawElementProviderSimple* enclosing = leftOver<IRawElementProviderSimple>();
                    HRESULT const answer = range->GetEnclosingElement(&enclosing);
                    EXPECT_EQ(enclosing, nullptr);
                    return answer;
                } },
            { "GetText",
                [&] {
                    // A BSTR is a pointer to wchar_t, so the same left-over address serves. It
                    // must not be freed: it was never allocated as a string.
                    BSTR gone = leftOver<wchar_t>();
                    HRESULT const answer = range->GetText(-1, &gone);
                    EXPECT_EQ(gone, nullptr);
                    return answer;
                } },
            { "Move",
                [&] {
                    int moved = 7;
                    HRESULT const answer = range->Move(uia::TextUnit_Line, 1, &moved);
                    EXPECT_EQ(moved, 0);
                    return answer;
                } },
            { "MoveEndpointByUnit",
                [&] {
                    int moved = 7;
                    HRESULT const answer = range->MoveEndpointByUnit(
                        uia::TextPatternRangeEndpoint_End, uia::TextUnit_Character, -1, &moved);
                    EXPECT_EQ(moved, 0);
                    return answer;
                } },
            { "MoveEndpointByRange",
                [&] {
                    return range->MoveEndpointByRange(
                        uia::TextPatternRangeEndpoint_End, other.get(), uia::TextPatternRangeEndpoint_Start);
                } },
            { "Select", [&] { return range->Select(); } },
            { "AddToSelection", [&] { return range->AddToSelection(); } },
            { "RemoveFromSelection", [&] { return range->RemoveFromSelection(); } },
            { "ScrollIntoView", [&] { return range->ScrollIntoView(TRUE); } },
            { "GetChildren",
                [&] {
                    SAFEARRAY* children = leftOver<SAFEARRAY>();
                    HRESULT const answer = range->GetChildren(&children);
                    EXPECT_EQ(children, nullptr);
                    return answer;
                } },
        };
        for (Call const& c : calls) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(), uia::ElementNotAvailable);
        }
        // The options are what the object is, not what its log holds: they stay.
        ProviderOptions options {};
        EXPECT_EQ(element->get_ProviderOptions(&options), S_OK);

        // A client on a thread of its own is told the same at once.
        HRESULT fromThread = S_OK;
        // This thread runs no messages while it waits in join. A call that still tried to reach
        // the log's thread would get no answer, so coming back at all shows that the provider
        // answers on the caller's own thread once the log is gone.
        std::thread reader([&] {
            BSTR gone = nullptr;
            fromThread = range->GetText(-1, &gone);
            SysFreeString(gone);
        });
        reader.join();
        EXPECT_EQ(fromThread, uia::ElementNotAvailable);

        // The client's references are the last ones: the provider goes with them.
        range.reset();
        other.reset();
        text.reset();
        EXPECT_EQ(element.release(), 0U);
    }
    SysFreeString(wanted);
}

// A client that gives no place for an answer gets E_INVALIDARG from every call, and the log goes
// on answering the next one.
TEST_F(ReadingTheLog, ACallWithNoPlaceForItsAnswerIsRefused)
{
    // The log stays open here, so the refusals come from the missing out-parameter alone and not
    // from a log that is gone.
    openLog(logOf({}));
    Held<IRawElementProviderSimple> element = provider();
    ASSERT_NE(element.get(), nullptr);
    Held<uia::ITextProvider> text = textPattern(element.get());
    Held<uia::ITextRangeProvider> range;
    ASSERT_EQ(text->get_DocumentRange(range.out()), S_OK);
    BSTR const wanted = SysAllocString(L"state");
    struct Case {
        char const* call;
        HRESULT answer;
    };
    // All the calls run while this list is being built, one after the other, before the loop
    // checks the first answer. The loop only compares, with the name of the call in each message.
    for (Case const& c : {
             Case { "get_ProviderOptions", element->get_ProviderOptions(nullptr) },
             Case { "GetPatternProvider", element->GetPatternProvider(uia::TextPatternId, nullptr) },
             Case { "GetPropertyValue", element->GetPropertyValue(uia::NamePropertyId, nullptr) },
             Case { "get_HostRawElementProvider", element->get_HostRawElementProvider(nullptr) },
             Case { "GetSelection", text->GetSelection(nullptr) },
             Case { "GetVisibleRanges", text->GetVisibleRanges(nullptr) },
             Case { "RangeFromChild", text->RangeFromChild(element.get(), nullptr) },
             Case { "RangeFromPoint", text->RangeFromPoint({ 0, 0 }, nullptr) },
             Case { "get_DocumentRange", text->get_DocumentRange(nullptr) },
             Case { "get_SupportedTextSelection", text->get_SupportedTextSelection(nullptr) },
             Case { "Clone", range->Clone(nullptr) },
             Case { "Compare", range->Compare(range.get(), nullptr) },
             Case { "CompareEndpoints",
                 range->CompareEndpoints(
                     uia::TextPatternRangeEndpoint_Start, range.get(), uia::TextPatternRangeEndpoint_End, nullptr) },
             Case { "FindAttribute", range->FindAttribute(40015, VARIANT {}, FALSE, nullptr) },
             Case { "FindText", range->FindText(wanted, FALSE, FALSE, nullptr) },
             Case { "FindText of nothing", range->FindText(nullptr, FALSE, FALSE, nullptr) },
             Case { "GetAttributeValue", range->GetAttributeValue(40015, nullptr) },
             Case { "GetText", range->GetText(-1, nullptr) },
             Case { "Move", range->Move(uia::TextUnit_Line, 1, nullptr) },
             Case { "MoveEndpointByUnit",
                 range->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_End, uia::TextUnit_Line, 1, nullptr) },
             Case { "GetEnclosingElement", range->GetEnclosingElement(nullptr) },
             Case { "GetBoundingRectangles", range->GetBoundingRectangles(nullptr) },
             Case { "GetChildren", range->GetChildren(nullptr) },
         }) {
        EXPECT_EQ(c.answer, E_INVALIDARG) << c.call;
    }
    SysFreeString(wanted);
    // The range still covers the whole text, so the refused Move didn't shift it before it noticed
    // that it had no place for the count.
    EXPECT_EQ(textOf(range.get()), windowText(log()));
}

// Works on a small log whose rows are known by offset, so what is in view, which rectangles a
// range has and where scrolling leads can be worked out by hand.
TEST_F(ReadingTheLog, TheRowsInViewTheirRectanglesAndARangeScrolledIntoView)
{
    // Ten columns and five and a half rows of these (tests/app/LayoutMeasure.h):
    //   row 0 [0, 10)  row 1 [10, 14)  row 2 empty  row 3 [18, 19)  row 4 [21, 31)  row 5 [31, 41)
    //   row 6 [41, 46)  row 7 [48, 51)
    openLog(u"aaaa bbbb cccc\r\n\r\nx\r\n" + std::u16string(25, u'd') + u"\r\nend", 10, 5);
    // Half a row more than five, so that the sixth row, row 5, shows in part. A row that shows in
    // part counts as in view, both for the visible text and for the rectangles.
    m_window->resize(10, 5, m_window->row() / 2);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    auto const visible = [&] {
        SAFEARRAY* array = nullptr;
        EXPECT_EQ(text->GetVisibleRanges(&array), S_OK);
        std::vector<Held<uia::ITextRangeProvider>> ranges = rangesOf(array);
        EXPECT_EQ(ranges.size(), 1U);
        return ranges.empty() ? std::wstring() : textOf(ranges[0].get());
    };
    std::wstring const whole = windowText(log());
    // Rows 0 to 5 are in view and row 5 ends at 41, in the middle of the long line of d's. The
    // visible range ends with the row and doesn't run on to the end of the line.
    EXPECT_EQ(visible(), whole.substr(0, 41)) << "to the end of the partly shown row";

    // One rectangle for each row in view that holds some of the range, on the screen.
    Held<uia::ITextRangeProvider> document;
    ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
    // The text's left edge in the log, turned into screen coordinates, because the rectangles are
    // given on the screen. Column and row sizes come from the window, so the expected values don't
    // depend on a font.
    POINT origin { view().textLeft(), 0 };
    ClientToScreen(log(), &origin);
    int const column = m_window->column();
    int const row = m_window->row();
    auto const rowAt = [&](int index, int characters) {
        return RECT { origin.x, origin.y + index * row, origin.x + characters * column, origin.y + (index + 1) * row };
    };
    // Row 2 is an empty line with nothing to enclose and has no rectangle, and rows 6 and 7 are
    // below the view. Row 1 is 4 characters wide: a break takes up no width. Row 5 has its full
    // height though only half of it shows.
    std::vector<RECT> const expected { rowAt(0, 10), rowAt(1, 4), rowAt(3, 1), rowAt(4, 10), rowAt(5, 10) };
    std::vector<RECT> const rectangles = rectanglesOf(document.get());
    ASSERT_EQ(rectangles.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(EqualRect(&rectangles[index], &expected[index]));
    }

    // The last line scrolled into view at the bottom, then at the top, then the first at the bottom.
    Held<uia::ITextRangeProvider> last;
    ASSERT_EQ(document->Clone(last.out()), S_OK);
    int moved = 0;
    // There are five lines, the empty one counted, so four on from the first is the last, "end" at
    // 48 to 51.
    ASSERT_EQ(last->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_Start, uia::TextUnit_Line, 4, &moved), S_OK);
    ASSERT_EQ(textOf(last.get()), L"end");
    ASSERT_EQ(last->ScrollIntoView(FALSE), S_OK);
    // With the last row at the bottom five whole rows fit, 3 to 7, and row 3 begins at 18. The
    // half row left over doesn't bring in row 2.
    EXPECT_EQ(visible(), whole.substr(18));
    ASSERT_EQ(last->ScrollIntoView(TRUE), S_OK);
    // At the top, the last row stands alone with empty space below it, so the log scrolls further
    // than it needs to for showing its end.
    EXPECT_EQ(visible(), L"end");
    Held<uia::ITextRangeProvider> first;
    ASSERT_EQ(document->Clone(first.out()), S_OK);
    ASSERT_EQ(first->ExpandToEnclosingUnit(uia::TextUnit_Character), S_OK);
    ASSERT_EQ(first->ScrollIntoView(FALSE), S_OK);
    // Nothing comes before the first row, so it can't be put at the bottom. The view stops at the
    // start of the text and shows what it showed at first.
    EXPECT_EQ(visible(), whole.substr(0, 41));
}

TEST_F(ReadingTheLog, TheProviderRaisesTheTextPatternsEventsOnceForEachBatchOfChanges)
{
    openLog(logOf({ u"first" }), 200);
    HWND const log = this->log();
    Held<IRawElementProviderSimple> element = provider();
    ASSERT_NE(element.get(), nullptr);
    using Raised = std::vector<std::pair<IRawElementProviderSimple*, EVENTID>>;
    // The order counts, as the lists are compared whole: the change of the text comes first, then
    // that of the selection. Both must name the provider that the client holds.
    Raised const both { { element.get(), uia::TextChangedEventId },
        { element.get(), uia::TextSelectionChangedEventId } };
    Raised const selected { { element.get(), uia::TextSelectionChangedEventId } };
    struct Case {
        char const* name;
        std::function<void()> change;
        Raised raised;
    };
    // The cases run in this order on one log and build on each other: "the same selection again"
    // is the same only because the case before it selected 0 to 5. A new case belongs where it
    // doesn't disturb the next.
    Case const cases[] {
        { "a character typed", [&] { SendMessageW(log, WM_CHAR, L'x', 1); }, both },
        { "the caret moved", [&] { SendMessageW(log, EM_SETSEL, 0, 0); }, selected },
        { "a selection", [&] { SendMessageW(log, EM_SETSEL, 0, 5); }, selected },
        { "the same selection again", [&] { SendMessageW(log, EM_SETSEL, 0, 5); }, {} },
        { "a scroll", [&] { SendMessageW(log, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0); }, {} },
        { "three lines in one batch",
            [&] {
                // The batch ends with the lambda, when the object goes out of scope. Three lines
                // added inside it must raise one pair of events and not three.
                LogView::Batch const batch(view());
                for (int line = 0; line < 3; ++line)
                    view().append(u"\r\nline");
            },
            both },
        { "batches within a batch, once at the end of the outermost",
            [&] {
                LogView::Batch const outer(view());
                for (int line = 0; line < 2; ++line) {
                    // Each inner batch ends within the loop while the outer one is still open, so
                    // neither of those endings may raise anything. The case after this one shows
                    // that the nesting count came back to where a single change raises its events
                    // again.
                    LogView::Batch const inner(view());
                    view().append(u"\r\nline");
                }
            },
            both },
        { "the next batch after them", [&] { view().append(u"\r\nline"); }, both },
        { "Clear", [&] { view().clear(); }, both },
        { "another control's text", [&] { SetWindowTextW(m_window->other(), L"x"); }, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        m_core.events.clear();
        c.change();
        // Events that come only when messages run are raised before the comparison, so one too
        // many is seen as well as one missing.
        pump();
        EXPECT_EQ(m_core.events, c.raised);
    }
    closeLog();
    // Whatever closing the log raised is dropped here. The check is for events that come
    // afterwards from messages still waiting.
    m_core.events.clear();
    pump();
    EXPECT_TRUE(m_core.events.empty()) << "once the log is gone its provider raises nothing";
}

// The log hands every WM_GETOBJECT to UiaReturnRawElementProvider as it came, which answers the
// objects it knows with the log's own provider: UI Automation's root object, in either form that
// its identifier has in a 64-bit lParam, and Active Accessibility's client object, for the system's
// bridge. The others are the system's.
TEST_F(ReadingTheLog, EveryRequestForAnObjectGoesToUiAutomationAsItCame)
{
    openLog(logOf({}));
    Held<IRawElementProviderSimple> element = provider();
    ASSERT_NE(element.get(), nullptr);
    struct Case {
        char const* name;
        WPARAM flags;
        LPARAM object;
        bool answered;
    };
    // Object identifiers are negative 32-bit numbers. OBJID_CLIENT is -4: extended to 64 bits it
    // stays -4, while through DWORD it becomes 4294967292, a different lParam for the same object.
    // Both forms must be answered, and both must reach the core exactly as they were sent.
    Case const cases[] {
        { "UI Automation's root object", 0, static_cast<LPARAM>(uia::RootObjectId), true },
        { "the same in 32 bits not extended, as a 64-bit sender may pass it", 0,
            static_cast<LPARAM>(static_cast<DWORD>(uia::RootObjectId)), true },
        { "Active Accessibility's client object, for the bridge", 0x10, OBJID_CLIENT, true },
        { "the same not extended", 0x10, static_cast<LPARAM>(static_cast<DWORD>(OBJID_CLIENT)), true },
        { "the window's object", 0, OBJID_WINDOW, false },
        { "the caret's object", 0, OBJID_CARET, false },
        { "an object of the window's own numbering", 0, 1, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        m_core.asked.clear();
        m_core.returned = nullptr;
        EXPECT_EQ(SendMessageW(log(), WM_GETOBJECT, c.flags, c.object) != 0, c.answered);
        // One request with these very values, also for the objects that the core doesn't answer:
        // the log passes them all on and leaves the choice to the core.
        EXPECT_EQ(m_core.asked, (std::vector<std::pair<WPARAM, LPARAM>> { { c.flags, c.object } }));
        EXPECT_EQ(m_core.returned, c.answered ? element.get() : nullptr) << "the log's own provider";
    }
}

TEST_F(ReadingTheLog, WithoutUiaReturnRawElementProviderTheSystemAnswersAlone)
{
    m_core.returnsProviders = false;
    openLog(logOf({}));
    // What the log answers is compared with the default window procedure's own answer to the same
    // message, so the test doesn't need to know what the system gives.
    for (LPARAM object : { static_cast<LPARAM>(uia::RootObjectId), static_cast<LPARAM>(OBJID_CLIENT) })
        EXPECT_EQ(SendMessageW(log(), WM_GETOBJECT, 0, object), DefWindowProcW(log(), WM_GETOBJECT, 0, object));
    EXPECT_TRUE(m_core.asked.empty());
    EXPECT_TRUE(m_core.held.empty());
    closeLog();
    EXPECT_TRUE(m_core.released.empty()) << "no provider was made, so none is let go of";
}

// Two calls and a line the operator typed: "one two" at 0 to 7, its break, "Three four five" at 9
// to 24, its break, "six" at 26 to 29. Words begin at 0, 4, 7 (the break), 9, 15, 20, 24 and 26.
constexpr std::u16string_view Lines = u"one two\r\nThree four five\r\nsix";

// Checks the limit of GetText by cases, then a length that isn't allowed, then a range whose text
// has become shorter since it was made.
TEST_F(ReadingTheLog, TheTextOfARangeAsLongAsAsked)
{
    openLog(Lines);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    struct Case {
        char const* name;
        std::size_t start;
        std::size_t end;
        int maxLength;
        std::wstring expected;
    };
    Case const cases[] {
        { "no limit", 0, 29, -1, toWide(Lines) },
        { "no characters", 0, 29, 0, L"" },
        { "fewer than the range holds", 0, 29, 3, L"one" },
        { "more than the range holds", 9, 24, 1000, L"Three four five" },
        { "to the end of the text", 26, 29, INT_MAX, L"six" },
        { "a line with its break", 0, 9, -1, L"one two\r\n" },
        { "an empty range", 9, 9, -1, L"" },
        { "an empty range at the end", 29, 29, 5, L"" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Held<uia::ITextRangeProvider> range = rangeAt(text.get(), c.start, c.end);
        BSTR found = leftOver<wchar_t>();
        ASSERT_EQ(range->GetText(c.maxLength, &found), S_OK);
        // An empty text is still a string, with length 0, and not a null pointer. This also
        // catches a call that left the old address in place, when its text is compared next.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::wstring(found, SysStringLen(found)), c.expected);
        SysFreeString(found);
    }

    // Below -1 is no length: refused, with nothing given.
    Held<uia::ITextRangeProvider> range = rangeAt(text.get(), 0, 29);
    BSTR refused = leftOver<wchar_t>();
    EXPECT_EQ(range->GetText(-2, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);

    // A range that reached past what the text now holds reads the rest of it.
    Held<uia::ITextRangeProvider> last = rangeAt(text.get(), 26, 29);
    // The new text ends at 27, with one character on its last line. The range still says 26 to 29
    // and is cut to 26 to 27, with a limit as without one.
    SetWindowTextW(log(), L"one two\r\nThree four five\r\ns");
    EXPECT_EQ(textOf(last.get()), L"s");
    BSTR rest = nullptr;
    ASSERT_EQ(last->GetText(100, &rest), S_OK);
    EXPECT_EQ(std::wstring(rest, SysStringLen(rest)), L"s");
    SysFreeString(rest);
}

// The words repeat in different cases and on different lines, so the span that is found shows
// which one was taken: the first or the last, with case or without, and never one that reaches
// outside the range.
TEST_F(ReadingTheLog, TextIsFoundOnlyWithinTheRange)
{
    // "Alpha beta ALPHA" at 0 to 16, "beta alpha Beta" at 18 to 33, "gamma" at 35 to 40.
    openLog(u"Alpha beta ALPHA\r\nbeta alpha Beta\r\ngamma");
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    using Span = std::pair<std::size_t, std::size_t>;
    struct Case {
        char const* name;
        Span range;
        std::wstring_view wanted;
        bool backward;
        bool ignoreCase;
        std::optional<Span> found;
    };
    // "Alpha" is at 0, "ALPHA" at 11, "alpha" at 23 and "Beta" at 29. From 1 on, the first match
    // without case is at 11, since the one at 0 begins before the range. A range that ends at 15
    // cuts "ALPHA" one character short, so it isn't found. With a break in the wanted text, "a"
    // and the break are at 32 with case and at 15 without.
    Case const cases[] {
        { "the first, in a range that begins inside a line", { 6, 40 }, L"alpha", false, false, Span { 23, 28 } },
        { "the last, the same", { 6, 40 }, L"alpha", true, false, Span { 23, 28 } },
        { "a word in lower case, without case", { 1, 40 }, L"alpha", false, true, Span { 11, 16 } },
        { "the last without case", { 1, 33 }, L"alpha", true, true, Span { 23, 28 } },
        { "the last without case, in the last line it is in", { 0, 40 }, L"BETA", true, true, Span { 29, 33 } },
        { "the last with case, in a range that ends inside a line", { 0, 28 }, L"ALPHA", true, false, Span { 11, 16 } },
        { "over a line break", { 3, 40 }, L"ALPHA\r\nbeta", false, false, Span { 11, 22 } },
        { "over a line break, the last", { 3, 40 }, L"a\r\n", true, false, Span { 32, 35 } },
        { "over a line break without case", { 3, 40 }, L"a\r\n", false, true, Span { 15, 18 } },
        { "not past the range's end", { 0, 15 }, L"ALPHA", false, false, std::nullopt },
        { "not before the range's start", { 12, 16 }, L"ALPHA", true, false, std::nullopt },
        { "not outside the range", { 18, 33 }, L"gamma", false, true, std::nullopt },
        { "nothing in an empty range", { 5, 5 }, L"a", false, true, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Held<uia::ITextRangeProvider> range = rangeAt(text.get(), c.range.first, c.range.second);
        BSTR const wanted = SysAllocStringLen(c.wanted.data(), static_cast<UINT>(c.wanted.size()));
        uia::ITextRangeProvider* answer = leftOver<uia::ITextRangeProvider>();
        ASSERT_EQ(range->FindText(wanted, c.backward, c.ignoreCase, &answer), S_OK);
        SysFreeString(wanted);
        // The Held takes over the reference that came with the answer, so a range that was found
        // goes at the end of the round.
        Held<uia::ITextRangeProvider> found(answer);
        ASSERT_EQ(found.get() != nullptr, c.found.has_value());
        if (c.found) {
            EXPECT_EQ(spanOf(text.get(), found.get()), *c.found);
        }
        EXPECT_EQ(spanOf(text.get(), range.get()), c.range) << "the range searched stays as it was";
    }

    // No text, or none at all, is nothing to look for.
    Held<uia::ITextRangeProvider> document = documentOf(text.get());
    BSTR const empty = SysAllocString(L"");
    // The second is a null BSTR, which by convention is an empty string, so the two must be
    // answered alike.
    for (BSTR const wanted : { empty, BSTR {} }) {
        uia::ITextRangeProvider* found = leftOver<uia::ITextRangeProvider>();
        EXPECT_EQ(document->FindText(wanted, FALSE, FALSE, &found), E_INVALIDARG);
        EXPECT_EQ(found, nullptr);
    }
    SysFreeString(empty);
}

// Each case makes a range by its offsets, does one thing to it and compares the answer, the count
// of units moved and the span that results. The operations are made as functions first and run in
// the loop, so the table can be read as data.
TEST_F(ReadingTheLog, RangesMoveAndExpandAsFarAsTheTextGoes)
{
    openLog(Lines);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    using Span = std::pair<std::size_t, std::size_t>;
    using Operation = std::function<HRESULT(uia::ITextRangeProvider*, int&)>;
    auto const move = [](uia::TextUnit unit, int count) -> Operation {
        return [=](uia::ITextRangeProvider* range, int& moved) { return range->Move(unit, count, &moved); };
    };
    auto const moveEnd = [](uia::TextPatternRangeEndpoint end, uia::TextUnit unit, int count) -> Operation {
        return [=](uia::ITextRangeProvider* range, int& moved) {
            return range->MoveEndpointByUnit(end, unit, count, &moved);
        };
    };
    // Expanding reports no count, so 0 is written here for the loop, which compares a count in
    // each case. toRange does the same.
    auto const expand = [](uia::TextUnit unit) -> Operation {
        return [=](uia::ITextRangeProvider* range, int& moved) {
            moved = 0;
            return range->ExpandToEnclosingUnit(unit);
        };
    };
    auto const toRange
        = [&](uia::TextPatternRangeEndpoint end, Span target, uia::TextPatternRangeEndpoint targetEnd) -> Operation {
        return [=, this, &text](uia::ITextRangeProvider* range, int& moved) {
            moved = 0;
            // Made when the operation runs, after the range under test. It moves the log's
            // selection to the target, which also shows that the first range doesn't follow the
            // selection that it was read from.
            Held<uia::ITextRangeProvider> other = rangeAt(text.get(), target.first, target.second);
            return range->MoveEndpointByRange(end, other.get(), targetEnd);
        };
    };
    auto const start = uia::TextPatternRangeEndpoint_Start;
    auto const end = uia::TextPatternRangeEndpoint_End;
    // One past the last value of each enumeration: units end at 6 and endpoints at 1. A client can
    // send such a number across processes, and it must be refused without moving anything.
    auto const noUnit = static_cast<uia::TextUnit>(7);
    auto const noEndpoint = static_cast<uia::TextPatternRangeEndpoint>(2);
    struct Case {
        char const* name;
        Span range;
        Operation operation;
        HRESULT answer;
        int moved;
        Span expected;
    };
    // The range 5 to 6 is inside "two", which begins at 4; counted from there, the next word is
    // the break at 7 to 9. Three lines begin at 0, 9 and 26, so five back from the last is two
    // moved. An insertion point at 10 goes by lines to 26 and then to the end at 29. Moving the
    // start of 0 to 4 by two words gives 7, past the end, so the end comes along to 7.
    Case const cases[] {
        { "no units move nothing", { 2, 12 }, move(uia::TextUnit_Word, 0), S_OK, 0, { 2, 12 } },
        { "a word to the next", { 0, 4 }, move(uia::TextUnit_Word, 1), S_OK, 1, { 4, 7 } },
        { "from inside a word, from that word's start", { 5, 6 }, move(uia::TextUnit_Word, 1), S_OK, 1, { 7, 9 } },
        { "no word after the last", { 26, 29 }, move(uia::TextUnit_Word, 1), S_OK, 0, { 26, 29 } },
        { "characters as far as there are", { 26, 27 }, move(uia::TextUnit_Character, 10), S_OK, 2, { 28, 29 } },
        { "back over a line break, one character", { 9, 10 }, move(uia::TextUnit_Character, -1), S_OK, -1, { 7, 9 } },
        { "lines back as far as there are", { 26, 29 }, move(uia::TextUnit_Line, -5), S_OK, -2, { 0, 9 } },
        { "a range cannot move past the document", { 0, 29 }, move(uia::TextUnit_Page, 1), S_OK, 0, { 0, 29 } },
        { "an insertion point at the end goes no further", { 29, 29 }, move(uia::TextUnit_Character, 1), S_OK, 0,
            { 29, 29 } },
        { "an insertion point at the end goes back", { 29, 29 }, move(uia::TextUnit_Character, -1), S_OK, -1,
            { 28, 28 } },
        { "an insertion point by lines to the end", { 10, 10 }, move(uia::TextUnit_Line, 5), S_OK, 2, { 29, 29 } },
        { "an insertion point at the start goes no further back", { 0, 0 }, move(uia::TextUnit_Word, -3), S_OK, 0,
            { 0, 0 } },
        { "no unit", { 0, 4 }, move(noUnit, 1), E_INVALIDARG, 0, { 0, 4 } },
        { "the start past the end takes it along", { 0, 4 }, moveEnd(start, uia::TextUnit_Word, 2), S_OK, 2, { 7, 7 } },
        { "the end before the start takes it along", { 9, 15 }, moveEnd(end, uia::TextUnit_Line, -2), S_OK, -2,
            { 0, 0 } },
        { "the end no further than the text", { 26, 27 }, moveEnd(end, uia::TextUnit_Character, 99), S_OK, 2,
            { 26, 29 } },
        { "the start no further back than the text", { 4, 7 }, moveEnd(start, uia::TextUnit_Word, -9), S_OK, -1,
            { 0, 7 } },
        { "the end of a paragraph is the end of its line", { 9, 9 }, moveEnd(end, uia::TextUnit_Paragraph, 1), S_OK, 1,
            { 9, 26 } },
        { "no endpoint", { 0, 4 }, moveEnd(noEndpoint, uia::TextUnit_Character, 1), E_INVALIDARG, 0, { 0, 4 } },
        { "no unit to move an end by", { 0, 4 }, moveEnd(end, noUnit, 1), E_INVALIDARG, 0, { 0, 4 } },
        { "an insertion point at the end: the last line", { 29, 29 }, expand(uia::TextUnit_Line), S_OK, 0, { 26, 29 } },
        { "an insertion point at the end: the last word", { 29, 29 }, expand(uia::TextUnit_Word), S_OK, 0, { 26, 29 } },
        { "an insertion point at the end: the last character", { 29, 29 }, expand(uia::TextUnit_Character), S_OK, 0,
            { 28, 29 } },
        { "an insertion point at the start: the first word", { 0, 0 }, expand(uia::TextUnit_Word), S_OK, 0, { 0, 4 } },
        { "a range of two words: the first", { 4, 20 }, expand(uia::TextUnit_Word), S_OK, 0, { 4, 7 } },
        { "a paragraph is a line", { 12, 12 }, expand(uia::TextUnit_Paragraph), S_OK, 0, { 9, 26 } },
        { "no unit to expand to", { 0, 4 }, expand(noUnit), E_INVALIDARG, 0, { 0, 4 } },
        { "the start to another's end, past its own end", { 0, 4 }, toRange(start, { 9, 15 }, end), S_OK, 0,
            { 15, 15 } },
        { "the end to another's start, before its own start", { 9, 15 }, toRange(end, { 0, 4 }, start), S_OK, 0,
            { 0, 0 } },
        { "the end to another's end", { 0, 4 }, toRange(end, { 9, 15 }, end), S_OK, 0, { 0, 15 } },
        { "no endpoint to move", { 0, 4 }, toRange(noEndpoint, { 9, 15 }, end), E_INVALIDARG, 0, { 0, 4 } },
        { "no endpoint to move to", { 0, 4 }, toRange(end, { 9, 15 }, noEndpoint), E_INVALIDARG, 0, { 0, 4 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Held<uia::ITextRangeProvider> range = rangeAt(text.get(), c.range.first, c.range.second);
        // Starts at a number that no case expects, so an operation that didn't set its count
        // fails.
        int moved = 7;
        EXPECT_EQ(c.operation(range.get(), moved), c.answer);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(spanOf(text.get(), range.get()), c.expected);
    }
}

// One range, 9 to 15, is compared with others that touch it, hold it or lie before or after it,
// each time end against end as the case says.
TEST_F(ReadingTheLog, EndpointsCompareByWhereTheyAre)
{
    openLog(Lines);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    Held<uia::ITextRangeProvider> own = rangeAt(text.get(), 9, 15);
    auto const start = uia::TextPatternRangeEndpoint_Start;
    auto const end = uia::TextPatternRangeEndpoint_End;
    struct Case {
        uia::TextPatternRangeEndpoint endpoint;
        std::pair<std::size_t, std::size_t> target;
        uia::TextPatternRangeEndpoint targetEndpoint;
        int order;
    };
    // The own range starts at 9 and ends at 15. Its end and the start of 15 to 26 are the same
    // place, so the order is 0 though the ranges differ; its start against that same place is 9
    // against 15, so before it.
    Case const cases[] {
        { end, { 15, 26 }, start, 0 },
        { start, { 15, 26 }, start, -1 },
        { start, { 15, 26 }, end, -1 },
        { end, { 15, 26 }, end, -1 },
        { start, { 0, 9 }, end, 0 },
        { start, { 0, 9 }, start, 1 },
        { end, { 0, 9 }, start, 1 },
        { end, { 9, 15 }, end, 0 },
        { start, { 9, 26 }, start, 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.endpoint == start ? "start" : "end") << " against the "
                                        << (c.targetEndpoint == start ? "start" : "end") << " of " << c.target.first
                                        << " to " << c.target.second);
        Held<uia::ITextRangeProvider> target = rangeAt(text.get(), c.target.first, c.target.second);
        int order = 7;
        ASSERT_EQ(own->CompareEndpoints(c.endpoint, target.get(), c.targetEndpoint, &order), S_OK);
        // Only the sign of the order has a meaning for a client, so it is reduced to -1, 0 or 1
        // and the size of the number stays free.
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
        // Starts as TRUE wherever the order isn't 0, and as FALSE for the one target that is the
        // same range, so in those cases the expected answer must have been written by Compare.
        BOOL same = c.order != 0;
        ASSERT_EQ(own->Compare(target.get(), &same), S_OK);
        EXPECT_EQ(same != FALSE, (c.target == std::pair<std::size_t, std::size_t> { 9, 15 }));
    }
    int order = 7;
    // An endpoint that doesn't exist is refused, and the order is set to 0 rather than left at 7.
    EXPECT_EQ(
        own->CompareEndpoints(static_cast<uia::TextPatternRangeEndpoint>(-1), own.get(), start, &order), E_INVALIDARG);
    EXPECT_EQ(order, 0);
}

// Comparing ranges, and moving one's end to another's, take no reference for good: the ranges and
// the providers, this log's and another's, hold as many as before each call; and a range of
// another log, of a log that is gone, or of no log at all is refused.
TEST_F(ReadingTheLog, ComparingRangesLeavesEveryReferenceAsItWas)
{
    openLog(Lines);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    Held<uia::ITextRangeProvider> first = rangeAt(text.get(), 0, 4);
    Held<uia::ITextRangeProvider> second = rangeAt(text.get(), 9, 15);

    auto another = std::make_unique<logtest::LogWindow>(u"another log");
    Held<IRawElementProviderSimple> anotherElement = providerOf(another->log());
    Held<uia::ITextProvider> anotherText = textPattern(anotherElement.get());
    Held<uia::ITextRangeProvider> ofAnother = documentOf(anotherText.get());
    auto gone = std::make_unique<logtest::LogWindow>(u"a log that goes");
    Held<IRawElementProviderSimple> goneElement = providerOf(gone->log());
    Held<uia::ITextProvider> goneText = textPattern(goneElement.get());
    Held<uia::ITextRangeProvider> ofGone = documentOf(goneText.get());
    // Closed before the counts are taken, while the client still holds its element, pattern and
    // range. What the closing itself releases is then not mistaken for a change made by a
    // comparison.
    gone.reset();
    pump();
    ForeignRange foreign;

    // Both sides of each comparison are counted, and the providers behind them, as a provider that
    // looks into the other range may take a reference to either. Each of these must be alive until
    // the loop ends.
    std::vector<IUnknown*> const counted { element.get(), first.get(), second.get(), anotherElement.get(),
        ofAnother.get(), goneElement.get(), ofGone.get(), &foreign };
    std::vector<ULONG> references;
    for (IUnknown* object : counted)
        references.push_back(referencesOf(object));

    auto const start = uia::TextPatternRangeEndpoint_Start;
    auto const end = uia::TextPatternRangeEndpoint_End;
    struct Case {
        char const* name;
        uia::ITextRangeProvider* other;
        HRESULT answer;
        // Where the range's end is once moved to the other's.
        std::size_t end;
    };
    Case const cases[] {
        { "another range of the log", second.get(), S_OK, 15 },
        { "the range itself", first.get(), S_OK, 4 },
        { "a range of another log", ofAnother.get(), E_INVALIDARG, 4 },
        { "a range of a log that is gone", ofGone.get(), E_INVALIDARG, 4 },
        { "a range of no log", &foreign, E_INVALIDARG, 4 },
        { "no range", nullptr, E_INVALIDARG, 4 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BOOL same = TRUE;
        EXPECT_EQ(first->Compare(c.other, &same), c.answer);
        EXPECT_EQ(same != FALSE, c.other == first.get());
        int order = 7;
        // The start is at 0 and the other's end at 15 or at 4, so the order is before in both
        // cases that are answered. A refused comparison sets it to 0.
        EXPECT_EQ(first->CompareEndpoints(start, c.other, end, &order), c.answer);
        EXPECT_EQ(order, c.answer == S_OK ? -1 : 0);
        EXPECT_EQ(first->MoveEndpointByRange(end, c.other, end), c.answer);
        EXPECT_EQ(spanOf(text.get(), first.get()), (std::pair<std::size_t, std::size_t> { 0, c.end }));
        // Puts the range back to 0 to 4 for the next case, since a case that succeeds may have
        // moved its end to 15. The end goes to the start at 0, and one word on from there is 4.
        ASSERT_EQ(first->MoveEndpointByRange(end, first.get(), start), S_OK);
        ASSERT_EQ(first->MoveEndpointByUnit(end, uia::TextUnit_Word, 1, &order), S_OK);
        for (std::size_t index = 0; index < counted.size(); ++index)
            EXPECT_EQ(referencesOf(counted[index]), references[index]) << "object " << index;
    }

    // Once the log is gone and UI Automation has let go, the client's references are the last.
    closeLog();
    first.reset();
    second.reset();
    text.reset();
    EXPECT_EQ(element.release(), 0U);
    ofGone.reset();
    goneText.reset();
    EXPECT_EQ(goneElement.release(), 0U);
    // This log stayed open through the cases, so its range was refused for belonging to another
    // log and not because its log was gone.
    another.reset();
    pump();
    ofAnother.reset();
    anotherText.reset();
    EXPECT_EQ(anotherElement.release(), 0U);
    EXPECT_TRUE(m_core.held.empty());
    // The one left is the object's own, so nothing that was handed this range has kept it.
    EXPECT_EQ(foreign.references(), 1U);
}

// A point in the log's window is taken at the nearest place of its text, one on its frame too; a
// point outside the window is no point of the log.
TEST_F(ReadingTheLog, APointOutsideTheLogIsRefused)
{
    openLog(Lines, 20, 5);
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    RECT window {};
    GetWindowRect(log(), &window);
    // Column 4 of row 0 is the beginning of "two", at offset 4.
    POINT inText = m_window->at(4, 0);
    ClientToScreen(log(), &inText);
    // The text has three rows and this is the fifth, so the point lies below it. The nearest place
    // is in the last line, and at column 0 that is its start, 26.
    POINT belowText = m_window->at(0, 4);
    ClientToScreen(log(), &belowText);
    // Turns a coordinate into the double that UiaPoint takes, for both directions despite its
    // name.
    auto const x = [](LONG at) { return static_cast<double>(at); };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const infinity = std::numeric_limits<double>::infinity();
    struct Case {
        char const* name;
        uia::UiaPoint point;
        std::optional<std::size_t> offset;
    };
    // The right and bottom edges of a window rectangle are just outside it, so window.right and
    // window.bottom are refused, while half a pixel above the bottom is still on the frame. The
    // last three points have no value as a LONG, and converting them is undefined in C++, so they
    // have to be refused as doubles first. A comparison with a NaN is false, so a check must be
    // written to let in what is inside, not to keep out what is outside.
    Case const cases[] {
        { "in the text", { x(inText.x), x(inText.y) }, 4 },
        { "below the last line", { x(belowText.x), x(belowText.y) }, 26 },
        { "on the frame at the top left", { x(window.left), x(window.top) }, 0 },
        { "on the frame at the bottom", { x(belowText.x), x(window.bottom) - 0.5 }, 26 },
        { "just right of the window", { x(window.right), x(inText.y) }, std::nullopt },
        { "just below it", { x(inText.x), x(window.bottom) }, std::nullopt },
        { "far above it", { x(inText.x), x(window.top) - 1e6 }, std::nullopt },
        { "beyond what a screen holds", { 1e300, x(inText.y) }, std::nullopt },
        { "infinitely far", { -infinity, x(inText.y) }, std::nullopt },
        { "no number", { nan, nan }, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        uia::ITextRangeProvider* answer = leftOver<uia::ITextRangeProvider>();
        HRESULT const result = text->RangeFromPoint(c.point, &answer);
        EXPECT_EQ(result, c.offset ? S_OK : E_INVALIDARG);
        Held<uia::ITextRangeProvider> range(answer);
        // A point that is refused gives no range, and one that is taken gives an empty range at
        // its offset, not the character there.
        ASSERT_EQ(range.get() != nullptr, c.offset.has_value());
        if (c.offset) {
            EXPECT_EQ(spanOf(text.get(), range.get()), (std::pair<std::size_t, std::size_t> { *c.offset, *c.offset }));
        }
    }
}

// An empty log is one empty range, whatever is asked of it.
TEST_F(ReadingTheLog, AnEmptyLogIsOneEmptyRange)
{
    openLog(u"");
    Held<IRawElementProviderSimple> element = provider();
    Held<uia::ITextProvider> text = textPattern(element.get());
    Held<uia::ITextRangeProvider> document = documentOf(text.get());
    EXPECT_EQ(textOf(document.get()), L"");
    BSTR none = nullptr;
    ASSERT_EQ(document->GetText(0, &none), S_OK);
    EXPECT_EQ(SysStringLen(none), 0U);
    SysFreeString(none);
    EXPECT_TRUE(rectanglesOf(document.get()).empty());

    Held<uia::ITextRangeProvider> found;
    BSTR const wanted = SysAllocString(L"a");
    ASSERT_EQ(document->FindText(wanted, TRUE, TRUE, found.out()), S_OK);
    SysFreeString(wanted);
    EXPECT_EQ(found.get(), nullptr);

    for (uia::TextUnit unit : { uia::TextUnit_Character, uia::TextUnit_Word, uia::TextUnit_Line,
             uia::TextUnit_Paragraph, uia::TextUnit_Page, uia::TextUnit_Document }) {
        SCOPED_TRACE(unit);
        Held<uia::ITextRangeProvider> range = documentOf(text.get());
        ASSERT_EQ(range->ExpandToEnclosingUnit(unit), S_OK);
        // Both directions are tried for each unit, with the count set to 7 before each call, so
        // that a 0 left over from the call before can't pass.
        for (int count : { 1, -1 }) {
            int moved = 7;
            ASSERT_EQ(range->Move(unit, count, &moved), S_OK);
            EXPECT_EQ(moved, 0);
            moved = 7;
            ASSERT_EQ(range->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_End, unit, count, &moved), S_OK);
            EXPECT_EQ(moved, 0);
        }
        BOOL same = FALSE;
        ASSERT_EQ(range->Compare(document.get(), &same), S_OK);
        EXPECT_TRUE(same);
    }

    int order = 7;
    ASSERT_EQ(document->CompareEndpoints(
                  uia::TextPatternRangeEndpoint_Start, document.get(), uia::TextPatternRangeEndpoint_End, &order),
        S_OK);
    EXPECT_EQ(order, 0);
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(text->GetVisibleRanges(&array), S_OK);
    std::vector<Held<uia::ITextRangeProvider>> const visible = rangesOf(array);
    // Even with nothing to show there is one visible range, empty, rather than no range at all.
    ASSERT_EQ(visible.size(), 1U);
    EXPECT_EQ(textOf(visible[0].get()), L"");
    Held<uia::ITextRangeProvider> caret = selection(text.get());
    EXPECT_EQ(spanOf(text.get(), caret.get()), (std::pair<std::size_t, std::size_t> { 0, 0 }));
    // A point well inside the window but where there is no text. The nearest place is the only one
    // there is, 0.
    POINT middle = m_window->at(3, 2);
    ClientToScreen(log(), &middle);
    Held<uia::ITextRangeProvider> pointed;
    ASSERT_EQ(
        text->RangeFromPoint({ static_cast<double>(middle.x), static_cast<double>(middle.y) }, pointed.out()), S_OK);
    EXPECT_EQ(spanOf(text.get(), pointed.get()), (std::pair<std::size_t, std::size_t> { 0, 0 }));
}

// A log that closes gives back every handle, GDI object and USER object (an event hook among them)
// that it took, however a reader read it. Wine counts none of these (GetProcessHandleCount and
// GetGuiResources answer 0 there): there the test shows only that the provider goes.
TEST_F(ReadingTheLog, ALogThatClosesLeavesNoHandleNorObjectBehind)
{
    // Taken together as one list, so that a single comparison at the end covers all three. Values
    // from a system that doesn't count them are 0.
    auto const counts = [] {
        DWORD handles = 0;
        GetProcessHandleCount(GetCurrentProcess(), &handles);
        return std::vector<DWORD> { handles, GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
            GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) };
    };
    // Does what makes a log take resources: it gets the focus, is read through each kind of
    // object, has its selection changed and is typed into, so that events are raised. It is then
    // closed before the client lets go, which is the harder order for giving everything back.
    auto const readAndClose = [&] {
        openLog(Lines);
        SetFocus(log());
        Held<IRawElementProviderSimple> element = provider();
        Held<uia::ITextProvider> text = textPattern(element.get());
        Held<uia::ITextRangeProvider> line = selection(text.get());
        ASSERT_EQ(line->ExpandToEnclosingUnit(uia::TextUnit_Line), S_OK);
        EXPECT_FALSE(textOf(line.get()).empty());
        EXPECT_FALSE(rectanglesOf(line.get()).empty());
        Held<uia::ITextRangeProvider> document = documentOf(text.get());
        BOOL same = TRUE;
        ASSERT_EQ(line->Compare(document.get(), &same), S_OK);
        ASSERT_EQ(line->Select(), S_OK);
        SendMessageW(log(), WM_CHAR, L'x', 1);
        pump();
        closeLog();
        // The element goes last, so that its release can show that nothing else held the provider.
        // The core and the host providers are then checked for leftovers of their own.
        line.reset();
        document.reset();
        text.reset();
        EXPECT_EQ(element.release(), 0U);
        EXPECT_TRUE(m_core.held.empty());
        EXPECT_EQ(standin::hostProvidersHeld, 0);
    };
    // The first log makes what the process keeps for every log after it, its window class among it.
    readAndClose();
    std::vector<DWORD> const before = counts();
    // More than one round, so that something left behind by each log adds up and can't be taken
    // for a thing that is made once.
    for (int round = 0; round < 3; ++round)
        readAndClose();
    // The process has windows, so a count of 0 USER objects means that the system doesn't count
    // them. The skip comes after the rounds, whose own checks of the references have then already
    // run.
    if (before[2] == 0)
        GTEST_SKIP() << "the system counts no handles nor GDI and USER objects of a process";
    EXPECT_EQ(counts(), before) << "handles, GDI objects, USER objects";
}

} // namespace

TEST_F(ReadingTheLog, TheSystemsOwnCoreTakesTheProviderAndLetsItGoWithTheLog)
{
    // No stand-ins: UI Automation's core and the property services of the system, as the program
    // has them (Wine's core has every function the provider calls).
    m_servicesSource.set({});
    m_form = std::make_unique<TForm1>();
    m_form->show(SW_SHOWNORMAL);
    pump();
    // GetModuleHandleW finds a module that is loaded and doesn't load one, so this shows that the
    // program itself has brought in the core by the time its window is up.
    HMODULE const system = GetModuleHandleW(L"UIAutomationCore.dll");
    ASSERT_NE(system, nullptr);
    HWND const log = m_form->memoState;
    LRESULT const answered = SendMessageW(log, WM_GETOBJECT, 0, static_cast<LPARAM>(uia::RootObjectId));
    // Without this function the log leaves the request to the system, and then 0 is a right
    // answer, so the answer is checked only where the function exists.
    if (GetProcAddress(system, "UiaReturnRawElementProvider")) {
        EXPECT_NE(answered, 0) << "the core keeps the provider for a client";
    }
    // Adds a line after the provider was handed to the real core, so the changes that follow run
    // through the system's own functions.
    std::wstring const call = pushCall(u"system");
    EXPECT_TRUE(windowText(log).ends_with(call));
    // The test took no reference of its own, so what is left is between the log and the system's
    // core. The window must go, and the messages after it must run, with the provider in the
    // core's hands until then.
    m_form.reset();
    pump();
    EXPECT_FALSE(IsWindow(log));
}
