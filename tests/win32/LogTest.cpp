// The log: where lines go, the signs for control characters, how rows break, and how the longest
// lines and their backlogs share the message loop with the operator.

#include "WindowFixture.h"

#include "Controls.h"
#include "LogText.h"
#include "LogView.h"

#include <Connection.h>
#include <Reply.h>
#include <RequestInfo.h>
#include <Utf16.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

using namespace app;
using namespace ui;
using namespace windowtest;
using namespace std::chrono_literals;
using pumping::pump;
using pumping::pumpUntil;
using namespace std::string_literals;

namespace {

// The pixels of the log's cell for the unit at `at`, as they are on the screen: from its place to
// the next unit's, one row high.
std::vector<COLORREF> cellPixels(HWND log, int at)
{
    UpdateWindow(log);
    auto place = SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(at), 0);
    auto next = SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(at + 1), 0);
    int x = static_cast<short>(LOWORD(place));
    int y = static_cast<short>(HIWORD(place));
    int width = static_cast<short>(LOWORD(next)) - x;
    HDC screen = GetDC(log);
    TEXTMETRICW metrics {};
    HGDIOBJ font = SelectObject(screen, reinterpret_cast<HFONT>(SendMessageW(log, WM_GETFONT, 0, 0)));
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, font);
    ReleaseDC(log, screen);
    return screenPixels(log, { x, y, x + width, y + static_cast<int>(metrics.tmHeight) });
}

TEST_F(Window, LinesAppendAtTheEndAndTheCaretFollows)
{
    TForm1& f = form();
    // The operator has selected part of the first line.
    SendMessageW(f.memoState, EM_SETSEL, 2, 6);
    for (int i = 0; i < 60; ++i)
        push(f, { u"id=" + toU16(std::to_wstring(i)) });
    ASSERT_TRUE(pumpUntil([&] { return logLines().size() == 62; }));

    auto lines = logLines();
    EXPECT_EQ(lines[0] + L"\r\n" + lines[1], HintText);
    EXPECT_EQ(lines[2], line({ .id = u"0" }));
    EXPECT_EQ(lines.back(), line({ .id = u"59" }));
    // The caret is at the very end, nothing is selected, and the newest line is in view.
    auto length = static_cast<DWORD>(logText().size());
    EXPECT_EQ(selection(f.memoState), std::make_pair(length, length));
    RECT client;
    GetClientRect(f.memoState, &client);
    auto caret = SendMessageW(f.memoState, EM_POSFROMCHAR, length - 1, 0);
    int caretTop = static_cast<short>(HIWORD(caret));
    EXPECT_GT(LogView::from(f.memoState)->layout().top().paragraph, 0U) << "the log scrolled";
    EXPECT_GE(caretTop, 0);
    EXPECT_LT(caretTop, client.bottom);
}

TEST_F(Window, ALineGoesOnALineOfItsOwn)
{
    struct Case {
        char const* name;
        std::wstring before;
        std::wstring after;
    };
    std::wstring pushed = line({ .id = u"x" });
    for (Case const& c : {
             Case { "empty log", L"", pushed },
             Case { "log ending with a line break", L"typed\r\n", L"typed\r\n" + pushed },
             Case { "log ending with text", L"typed", L"typed\r\n" + pushed },
         }) {
        SCOPED_TRACE(c.name);
        SetWindowTextW(form().memoState, c.before.c_str());
        push(form(), { u"id=x" });
        ASSERT_TRUE(pumpUntil([&] { return logText() != c.before; }));
        EXPECT_EQ(logText(), c.after);
    }
}

TEST_F(Window, LinesFromThreadsAppendWholeAndInOrder)
{
    TForm1& f = form();
    f.cleanClick();
    constexpr int Threads = 4;
    constexpr int PerThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&f, t] {
            for (int i = 0; i < PerThread; ++i)
                push(f, { u"id=" + toU16(std::to_wstring(t)), u"state=" + toU16(std::to_wstring(i)) });
        });
    }
    bool complete = pumpUntil([&] { return logLines().size() == Threads * PerThread; }, 60s);
    for (auto& worker : workers)
        worker.join();
    ASSERT_TRUE(complete) << logLines().size() << " lines";

    std::vector<int> next(Threads, 0);
    for (std::wstring const& shown : logLines()) {
        int t = shown[5] - L'0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, Threads);
        std::u16string id = toU16(std::to_wstring(t));
        std::u16string state = toU16(std::to_wstring(next[t]++));
        ASSERT_EQ(shown, line({ .id = id, .state = state }));
    }
}

TEST_F(Window, AForgedLineStaysOneLine)
{
    TForm1& f = form();
    std::u16string forged = u"1\r\n id: forged\u2028x\u2029y\u0085z\uFDD0w\uFDD1\u0000\u007F"s;
    push(f, { u"id=" + forged, u"state=\n" });
    ASSERT_TRUE(pumpUntil([&] { return logLines().size() == 3; }));
    std::u16string expected = displayText(formatStateLine({ .id = forged, .state = u"\n" }));
    EXPECT_EQ(logLines().back(), toWide(expected));
    EXPECT_EQ(logLines().size(), 3u);
}

TEST_F(Window, ControlCharactersShowAsSignsOfTheirOwn)
{
    // The log's font has no glyphs for the signs: unlike a character that no font has, each shows
    // as itself, in the colours of the text around it.
    TForm1& f = form();
    push(f, { u"id=\t\n\u0378" });
    ASSERT_TRUE(pumpUntil([&] { return logLines().size() == 3; }));
    auto at = static_cast<int>(logText().find(L"\u2409\u240A\u0378"));
    ASSERT_GE(at, 0);
    auto tab = cellPixels(f.memoState, at);
    auto lineFeed = cellPixels(f.memoState, at + 1);
    auto none = cellPixels(f.memoState, at + 2);
    ASSERT_FALSE(tab.empty());
    EXPECT_TRUE(tab != none) << "the sign for a tab shows as an empty box";
    EXPECT_TRUE(lineFeed != none) << "the sign for a line feed shows as an empty box";
    EXPECT_TRUE(tab != lineFeed) << "two signs look alike";
    EXPECT_EQ(tab.front(), GetSysColor(COLOR_WINDOW));

    // In a row with a pasted tab, laid out by the control's tab stops, and above a row without.
    std::wstring pasted = L"\r\n\tx\u240A\r\nplain\u2409";
    auto end = static_cast<WPARAM>(GetWindowTextLengthW(f.memoState));
    SendMessageW(f.memoState, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(f.memoState, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pasted.c_str()));
    pump();
    auto afterTab = static_cast<int>(logText().find(L"x\u240A"));
    ASSERT_GE(afterTab, 0);
    EXPECT_TRUE(cellPixels(f.memoState, afterTab + 1) != none) << "the sign after a tab shows as an empty box";

    SetFocus(f.memoState);
    SendMessageW(f.memoState, EM_SETSEL, static_cast<WPARAM>(at), at + 2);
    pump();
    auto selected = cellPixels(f.memoState, at);
    // Its ground is the highlight's, and the sign is drawn on it.
    EXPECT_EQ(selected.front(), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(selected.back(), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_NE(static_cast<std::size_t>(std::count(selected.begin(), selected.end(), GetSysColor(COLOR_HIGHLIGHT))),
        selected.size());
}

TEST_F(Window, SignsAreHighlightedOnlyWhereTheLogShowsItsSelection)
{
    // The log hides its selection while another control has the focus; the signs drawn again
    // over the control's drawing follow it there, and just outside the selection.
    TForm1& f = form();
    push(f, { u"id=\t\n\r" });
    ASSERT_TRUE(pumpUntil([&] { return logLines().size() == 3; }));
    auto at = static_cast<int>(logText().find(L"\u2409\u240A\u240D"));
    ASSERT_GE(at, 0);
    struct Case {
        char const* name;
        int from;
        int to;
        bool logFocused;
        int cell;
        bool highlighted;
    };
    for (Case const& c : {
             Case { "the one sign selected", 1, 2, true, 1, true },
             Case { "the sign just after it", 1, 2, true, 2, false },
             Case { "the sign just before it", 1, 2, true, 0, false },
             Case { "a selected sign once the focus is in the port field", 0, 3, false, 1, false },
         }) {
        SCOPED_TRACE(c.name);
        SetFocus(f.memoState);
        SendMessageW(f.memoState, EM_SETSEL, static_cast<WPARAM>(at + c.from), at + c.to);
        if (!c.logFocused)
            SetFocus(f.Edit1);
        pump();
        // The ground is read at the cell's bottom right: the caret, at the selection's end, may
        // stand at its left.
        auto pixels = cellPixels(f.memoState, at + c.cell);
        ASSERT_FALSE(pixels.empty());
        auto highlight = std::count(pixels.begin(), pixels.end(), GetSysColor(COLOR_HIGHLIGHT));
        if (c.highlighted) {
            EXPECT_EQ(pixels.back(), GetSysColor(COLOR_HIGHLIGHT));
            EXPECT_NE(static_cast<std::size_t>(highlight), pixels.size()) << "no sign on the highlight";
        } else {
            EXPECT_EQ(pixels.back(), GetSysColor(COLOR_WINDOW));
            EXPECT_EQ(highlight, 0) << "highlighted where the log shows no selection";
        }
    }
}

TEST_F(Window, EachPushIsOneLineOfTheLogHoweverLong)
{
    // Pushes of lengths from none to the longest a form push may carry, with blanks, CJK
    // characters, pairs of surrogates and controls in them: each is exactly its line.
    TForm1& f = form();
    f.cleanClick();
    unsigned seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::u16string const alphabet = u"7abc  \u547c\u53eb\U0001F600\t\n%";
    auto value = [&](std::size_t units) {
        std::u16string text;
        while (text.size() < units) {
            std::size_t at = std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random);
            if (receiver::utf16::isLowSurrogate(alphabet[at]))
                --at;
            text += alphabet[at];
            if (receiver::utf16::isHighSurrogate(alphabet[at]))
                text += alphabet[at + 1];
        }
        return text;
    };
    std::vector<std::size_t> const lengths { 0, 1, 40, 500, TForm1::PieceUnits - 1, TForm1::PieceUnits,
        TForm1::PieceUnits + 1, 3000, 16 * 1024, 64 * 1024 };
    std::vector<std::wstring> expected;
    std::size_t total = 0;
    for (int i = 0; i < 40; ++i) {
        std::size_t units = lengths[std::uniform_int_distribution<std::size_t>(0, lengths.size() - 1)(random)];
        if (units > 16 * 1024 && std::uniform_int_distribution<int>(0, 3)(random) != 0)
            units = std::uniform_int_distribution<std::size_t>(1, 8 * 1024)(random);
        std::u16string id = value(units);
        push(f, { u"id=" + id });
        expected.push_back(toWide(displayText(formatStateLine({ .id = id }))));
        total += expected.back().size() + (i > 0 ? 2 : 0);
    }
    ASSERT_TRUE(pumpUntil([&] { return static_cast<std::size_t>(GetWindowTextLengthW(f.memoState)) >= total; }, 120s));
    EXPECT_TRUE(logLines() == expected);
}

TEST_F(Window, TheLogWrapsAtItsWidthAfterBlanksAndAVeryLongWordAnywhere)
{
    HWND const log = form().memoState;
    std::wstring words;
    for (int word = 0; word < 60; ++word)
        words += L"word" + std::to_wstring(word) + L" ";
    std::wstring const longWord(600, L'7');
    std::wstring const text = words + L"\r\n" + longWord;
    SetWindowTextW(log, text.c_str());
    pump();
    RECT client {};
    GetClientRect(log, &client);
    // Where the rows begin, found from where each character is drawn: every character of a row but
    // its hanging blanks within the log's width.
    auto const rowStarts = [&](std::size_t from, std::size_t to) {
        std::vector<std::size_t> starts;
        int lastTop = -1;
        for (std::size_t at = from; at < to; ++at) {
            auto const place = static_cast<DWORD>(SendMessageW(log, EM_POSFROMCHAR, at, 0));
            int const x = static_cast<short>(LOWORD(place));
            int const y = static_cast<short>(HIWORD(place));
            if (y != lastTop) {
                starts.push_back(at);
                lastTop = y;
            }
            if (text[at] != L' ') {
                EXPECT_LT(x, client.right) << "offset " << at;
            }
        }
        return starts;
    };
    std::vector<std::size_t> const wordRows = rowStarts(0, words.size());
    ASSERT_GT(wordRows.size(), 2U) << "the line wraps";
    for (std::size_t row = 1; row < wordRows.size(); ++row)
        EXPECT_EQ(text[wordRows[row] - 1], L' ') << "row " << row << " begins inside a word";
    std::vector<std::size_t> const longRows = rowStarts(words.size() + 2, text.size());
    EXPECT_GT(longRows.size(), 2U) << "the long word breaks where the width falls";
}

// Dispatches the UI thread's messages one at a time, and checks the condition after each, until
// it holds or the time is up; true when it holds.
bool pumpEachUntil(std::function<bool()> const& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    return true;
}

// A backlog of the longest lines a form push may carry, each of its own digit, then a short
// last line; the lines as the log shows them.
std::vector<std::wstring> pushLongBacklog(TForm1& form, int count)
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string id(64 * 1024, static_cast<char16_t>(u'0' + i % 10));
        push(form, { u"id=" + id });
        lines.push_back(line({ .id = id }));
    }
    push(form, { u"id=last" });
    lines.push_back(line({ .id = u"last" }));
    return lines;
}

std::size_t logLength(TForm1& form) { return static_cast<std::size_t>(GetWindowTextLengthW(form.memoState)); }

// A key pressed and released on the keyboard, as the system delivers it: input for the focused
// control, which waits in the queue behind the messages posted before it.
void pressKey(WORD key)
{
    INPUT keys[2] {};
    for (INPUT& input : keys) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
}

TEST_F(Window, ClearBetweenThePiecesOfALineLeavesNoPartOfIt)
{
    TForm1& f = form();
    f.cleanClick();
    std::vector<std::wstring> pushed = pushLongBacklog(f, 4);
    // A key waits as the backlog starts to go in (Shift, which the log ignores), so that the first
    // turn ends after its first slice: part of the first line is in the log, not all of it.
    pressKey(VK_SHIFT);
    ASSERT_TRUE(pumpEachUntil([&] { return logLength(f) > 0 && logLength(f) < pushed[0].size(); }, 60s));
    SendMessageW(f.clean, BM_CLICK, 0, 0);
    EXPECT_EQ(logText(), L"");

    ASSERT_TRUE(pumpUntil([&] { return logText().ends_with(pushed.back()); }, 120s));
    // Only whole lines, in order, the last one last.
    std::vector<std::wstring> shown = logLines();
    ASSERT_LE(shown.size(), pushed.size() - 1);
    std::vector<std::wstring> tail(pushed.end() - static_cast<std::ptrdiff_t>(shown.size()), pushed.end());
    EXPECT_TRUE(shown == tail) << shown.front().substr(0, 40);
}

TEST_F(Window, AKeyTypedWhileABacklogGoesInIsHandledBeforeTheBacklogEnds)
{
    TForm1& f = form();
    f.cleanClick();
    SetWindowTextW(f.Edit1, L"");
    SetFocus(f.Edit1);
    std::vector<std::wstring> pushed = pushLongBacklog(f, 8);
    std::size_t total = 0;
    for (std::wstring const& shown : pushed)
        total += shown.size() + 2;
    total -= 2;

    // The key comes as the backlog starts to go in, as an operator types on through a flood: the
    // backlog goes in first, but the key is not left waiting until it is all in.
    pressKey('5');
    ASSERT_TRUE(pumpEachUntil([&] { return windowText(f.Edit1) == L"5" || logLength(f) >= total; }, 120s));
    EXPECT_EQ(windowText(f.Edit1), L"5");
    EXPECT_GT(logLength(f), 0U) << "the backlog had not begun";
    EXPECT_LT(logLength(f), total) << "the key came only after the backlog";

    ASSERT_TRUE(pumpUntil([&] { return logLength(f) >= total; }, 120s));
    EXPECT_TRUE(logLines() == pushed);
}

TEST_F(Window, AnHttpPushReachesTheLogAsItsLine)
{
    std::uint16_t port = loopback::freePort();
    startOn(port);
    std::string reply = loopback::exchange(port, loopback::TypicalRequest);
    EXPECT_EQ(reply.size(), 100u) << reply;
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n200")) << reply;

    ASSERT_TRUE(pumpUntil([&] { return logLines().size() == 3; }));
    std::wstring shown = logLines().back();
    EXPECT_EQ(shown.size(), 154u);
    EXPECT_EQ(shown, line(loopback::TypicalCall));
}

} // namespace
