// The log view as the operator and other programs use it, alone in a window of its own: the keys
// with Shift and Ctrl, the mouse, the wheel, the context menu through a stand-in for its tracking,
// the clipboard, undo, the edit control's messages as Microsoft documents them, a resize, the
// selection hidden without the focus, the system caret, and an input method's composition window
// through a stand-in for the IMM calls, as Wine's input method cannot show where it goes.
//
// The log holds the rows of tests/app/LayoutMeasure.h: 10 columns, 5 rows in view.
//
//   row 0  [0, 10)   "aaaa bbbb "      row 4  [21, 31)  "dddddddddd"
//   row 1  [10, 14)  "cccc"            row 5  [31, 41)  "dddddddddd"
//   row 2  [16, 16)  ""                row 6  [41, 46)  "ddddd"
//   row 3  [18, 19)  "x"               row 7  [48, 51)  "end"

#include "LogViewFixture.h"

#include "LogViewSystem.h"
#include "MessagePump.h"
#include "ScopedSeam.h"
#include "WindowFixture.h"

#include <windows.h>

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

using namespace logtest;
using namespace ui;
using namespace std::chrono_literals;
using pumping::pump;
using pumping::pumpUntil;
using windowtest::key;

namespace {

std::u16string const Text = u"aaaa bbbb cccc\r\n\r\nx\r\n" + std::u16string(25, u'd') + u"\r\nend";
std::wstring const WideText = toWide(Text);

using Selection = app::LogModel::Selection;

Selection selectionIn(LogWindow const& window) { return window.view().model().selection(); }

LPARAM pointParameter(POINT at) { return MAKELPARAM(at.x, at.y); }

// A click as the mouse makes it, with the keys held in `keys`.
void clickAt(HWND log, POINT at, WPARAM keys = 0)
{
    PostMessageW(log, WM_LBUTTONDOWN, MK_LBUTTON | keys, pointParameter(at));
    PostMessageW(log, WM_LBUTTONUP, keys, pointParameter(at));
    pump();
}

void setClipboard(std::wstring const& text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (!text.empty()) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        auto* units = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(text.c_str(), text.c_str() + text.size() + 1, units);
        GlobalUnlock(memory);
        SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
}

std::wstring clipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<wchar_t const*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The pixels of the log's client area as the screen shows them, row after row.
std::vector<COLORREF> pixelsOf(HWND log)
{
    RECT client {};
    GetClientRect(log, &client);
    return windowtest::screenPixels(log, client);
}

// How many pixels of the log's client area show the highlight's colour.
std::size_t highlighted(HWND log)
{
    UpdateWindow(log);
    std::vector<COLORREF> const pixels = pixelsOf(log);
    return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), GetSysColor(COLOR_HIGHLIGHT)));
}

POINT placeOf(HWND log, std::size_t offset)
{
    auto const place = static_cast<DWORD>(SendMessageW(log, EM_POSFROMCHAR, offset, 0));
    return { static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place)) };
}

TEST(LogView, KeysMoveTheCaretAndEditAsTheEditControlDoes)
{
    struct Case {
        char const* name;
        Selection before;
        UINT key;
        std::vector<int> modifiers;
        Selection after;
        // The text afterwards; empty: unchanged.
        std::u16string text;
    };
    std::u16string const joined = std::u16string(Text).erase(14, 2);
    Case const cases[] {
        { "Right", { 0, 0 }, VK_RIGHT, {}, { 1, 1 }, {} },
        { "Shift+Right", { 2, 2 }, VK_RIGHT, { VK_SHIFT }, { 2, 3 }, {} },
        { "Ctrl+Right", { 0, 0 }, VK_RIGHT, { VK_CONTROL }, { 5, 5 }, {} },
        { "Shift+Ctrl+Left", { 12, 12 }, VK_LEFT, { VK_SHIFT, VK_CONTROL }, { 12, 10 }, {} },
        { "Left over a line break", { 16, 16 }, VK_LEFT, {}, { 14, 14 }, {} },
        { "Down keeps the column", { 3, 3 }, VK_DOWN, {}, { 13, 13 }, {} },
        { "Up", { 13, 13 }, VK_UP, {}, { 3, 3 }, {} },
        { "Home", { 13, 13 }, VK_HOME, {}, { 10, 10 }, {} },
        { "Shift+End", { 2, 2 }, VK_END, { VK_SHIFT }, { 2, 10 }, {} },
        { "Ctrl+End", { 2, 2 }, VK_END, { VK_CONTROL }, { 51, 51 }, {} },
        { "Shift+Ctrl+Home", { 40, 40 }, VK_HOME, { VK_SHIFT, VK_CONTROL }, { 40, 0 }, {} },
        { "Page Down", { 3, 3 }, VK_NEXT, {}, { 34, 34 }, {} },
        { "Shift+Page Up", { 34, 34 }, VK_PRIOR, { VK_SHIFT }, { 34, 3 }, {} },
        { "Ctrl+A", { 3, 3 }, 'A', { VK_CONTROL }, { 0, 51 }, {} },
        { "Backspace over a line break", { 16, 16 }, VK_BACK, {}, { 14, 14 }, joined },
        { "Delete", { 14, 14 }, VK_DELETE, {}, { 14, 14 }, joined },
        { "Delete the selection", { 2, 5 }, VK_DELETE, {}, { 2, 2 }, std::u16string(Text).erase(2, 3) },
        { "Shift+Delete without a selection: the character before", { 3, 3 }, VK_DELETE, { VK_SHIFT }, { 2, 2 },
            std::u16string(Text).erase(2, 1) },
        { "Ctrl+Delete: the rest of the row", { 2, 2 }, VK_DELETE, { VK_CONTROL }, { 2, 2 },
            std::u16string(Text).erase(2, 8) },
        { "Enter types a line break", { 2, 2 }, VK_RETURN, {}, { 4, 4 }, std::u16string(Text).insert(2, u"\r\n") },
        { "Ctrl+Enter too", { 2, 2 }, VK_RETURN, { VK_CONTROL }, { 4, 4 }, std::u16string(Text).insert(2, u"\r\n") },
        { "Escape types nothing", { 2, 2 }, VK_ESCAPE, {}, { 2, 2 }, {} },
        { "Ctrl+B types nothing", { 2, 2 }, 'B', { VK_CONTROL }, { 2, 2 }, {} },
        { "a letter", { 2, 5 }, 'Q', {}, { 3, 3 }, std::u16string(Text).replace(2, 3, u"q") },
    };
    LogWindow window;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageW(window.log(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideText.c_str()));
        window.view().select(c.before.anchor, c.before.caret);
        key(c.key, c.modifiers);
        EXPECT_EQ(selectionIn(window), c.after);
        EXPECT_EQ(window.text(), toWide(c.text.empty() ? Text : c.text));
        EXPECT_EQ(GetFocus(), window.log());
    }
}

TEST(LogView, TabLeavesTheLogAndTypedTextGoesIn)
{
    LogWindow window(u"");
    windowtest::type(L"ab");
    // A pair of surrogates comes as two characters and goes in as one.
    PostMessageW(window.log(), WM_CHAR, 0xD83D, 1);
    PostMessageW(window.log(), WM_CHAR, 0xDE00, 1);
    pump();
    EXPECT_EQ(window.text(), L"ab\U0001F600");
    EXPECT_EQ(selectionIn(window), (Selection { 4, 4 }));
    // The character of Ctrl+Backspace, as Windows makes it, types nothing.
    PostMessageW(window.log(), WM_CHAR, 0x7F, 1);
    pump();
    EXPECT_EQ(window.text(), L"ab\U0001F600");
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), window.other());
    EXPECT_EQ(window.text(), L"ab\U0001F600");
}

TEST(LogView, UndoAsTheEditControlHasIt)
{
    LogWindow window(Text);
    window.view().select(0, 0);
    windowtest::type(L"xyz");
    EXPECT_TRUE(SendMessageW(window.log(), EM_CANUNDO, 0, 0));
    key('Z', { VK_CONTROL });
    EXPECT_EQ(window.text(), WideText);
    // Undo again redoes, and selects what it put back.
    key(VK_BACK, { VK_MENU });
    EXPECT_EQ(window.text(), L"xyz" + WideText);
    EXPECT_EQ(selectionIn(window), (Selection { 0, 3 }));
    EXPECT_EQ(SendMessageW(window.log(), WM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(window.text(), WideText);
    SendMessageW(window.log(), EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageW(window.log(), EM_CANUNDO, 0, 0));
    EXPECT_EQ(SendMessageW(window.log(), EM_UNDO, 0, 0), FALSE);
    EXPECT_EQ(window.text(), WideText);
}

TEST(LogView, TheMouseClicksDragsAndDoubleClicks)
{
    LogWindow window(Text);
    HWND const log = window.log();
    SetFocus(window.other());
    clickAt(log, window.at(2, 0));
    EXPECT_EQ(GetFocus(), log) << "a click gives the log the focus";
    EXPECT_EQ(selectionIn(window), (Selection { 2, 2 }));
    clickAt(log, window.at(3, 1), MK_SHIFT);
    EXPECT_EQ(selectionIn(window), (Selection { 2, 13 }));

    // A drag from a click, then past the bottom: the view scrolls while the button is held.
    PostMessageW(log, WM_LBUTTONDOWN, MK_LBUTTON, pointParameter(window.at(2, 0)));
    PostMessageW(log, WM_MOUSEMOVE, MK_LBUTTON, pointParameter(window.at(1, 3)));
    pump();
    EXPECT_EQ(selectionIn(window), (Selection { 2, 19 }));
    RECT client {};
    GetClientRect(log, &client);
    PostMessageW(log, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(window.at(0, 0).x, client.bottom + 20));
    EXPECT_TRUE(pumpUntil([&] { return window.view().layout().top().paragraph > 0; }, 5s))
        << "the view scrolls down under the drag";
    EXPECT_TRUE(pumpUntil([&] { return selectionIn(window).caret == 48; }, 5s)) << "as far as the last row";
    PostMessageW(log, WM_LBUTTONUP, 0, MAKELPARAM(0, client.bottom + 20));
    pump();
    EXPECT_EQ(selectionIn(window).anchor, 2U);
    EXPECT_EQ(GetCapture(), nullptr);

    // A double-click takes the word with its blank.
    window.view().scrollToTop({});
    POINT const word = window.at(6, 0);
    PostMessageW(log, WM_LBUTTONDOWN, MK_LBUTTON, pointParameter(word));
    PostMessageW(log, WM_LBUTTONUP, 0, pointParameter(word));
    PostMessageW(log, WM_LBUTTONDBLCLK, MK_LBUTTON, pointParameter(word));
    PostMessageW(log, WM_LBUTTONUP, 0, pointParameter(word));
    pump();
    EXPECT_EQ(selectionIn(window), (Selection { 5, 10 }));
    EXPECT_TRUE(GetClassLongPtrW(log, GCL_STYLE) & CS_DBLCLKS);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(log, GCLP_HCURSOR)), LoadCursorW(nullptr, IDC_IBEAM));
}

TEST(LogView, TheWheelScrollsTheSystemsLinesAndAddsUpFineTurns)
{
    UINT lines = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    std::u16string text = u"0";
    for (int line = 1; line < 40; ++line)
        text += u"\r\n" + toU16(std::to_wstring(line));
    LogWindow window(text);
    HWND const log = window.log();
    auto const top = [&] { return window.view().layout().top().paragraph; };
    auto const turn = [&](int delta) {
        SendMessageW(log, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0);
        pump();
    };
    turn(-WHEEL_DELTA);
    EXPECT_EQ(top(), lines);
    // A fine wheel's thirds of a notch make a notch's rows.
    turn(-40);
    turn(-40);
    EXPECT_EQ(top(), lines + 2 * lines / 3);
    turn(-40);
    EXPECT_EQ(top(), 2 * lines);
    turn(2 * WHEEL_DELTA);
    EXPECT_EQ(top(), 0U);
    EXPECT_EQ(selectionIn(window), (Selection { 0, 0 })) << "the wheel moves no caret";

    // A page a notch where the system says so.
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, WHEEL_PAGESCROLL, nullptr, 0));
    turn(-WHEEL_DELTA);
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    EXPECT_EQ(top(), window.view().layout().pageRows());
}

// The popup menu as a stand-in tracks it: the items it shows, and the command it then chooses.
struct MenuStandIn {
    struct Item {
        std::wstring text;
        bool enabled;
        bool operator==(Item const&) const = default;
    };
    std::vector<Item> items;
    POINT at {};
    UINT choice { 0 };
    int shown { 0 };
    UINT track(HMENU menu, POINT point)
    {
        ++shown;
        at = point;
        items.clear();
        for (int index = 0; index < GetMenuItemCount(menu); ++index) {
            wchar_t text[64] {};
            if (GetMenuStringW(menu, static_cast<UINT>(index), text, 64, MF_BYPOSITION) == 0)
                continue;
            items.push_back({ text, !(GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION) & MF_GRAYED) });
        }
        return choice;
    }
};

TEST(LogView, TheContextMenuIsTheEditControlsInChinese)
{
    MenuStandIn menu;
    support::ScopedSeam<&setPopupMenuTracker> const tracker(
        [&menu](HMENU shown, POINT at, HWND) { return menu.track(shown, at); });
    LogWindow window(Text);
    HWND const log = window.log();
    auto const open = [&](UINT choice) {
        menu.choice = choice;
        SendMessageW(log, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(log), MAKELPARAM(-1, -1));
        pump();
    };
    using Item = MenuStandIn::Item;
    auto const items = [](bool undo, bool selected, bool paste, bool selectAll) {
        return std::vector<Item> { { L"撤消(&U)", undo }, { L"剪切(&T)", selected }, { L"复制(&C)", selected },
            { L"粘贴(&P)", paste }, { L"删除(&D)", selected }, { L"全选(&A)", selectAll } };
    };

    setClipboard(L"");
    window.view().select(2, 2);
    open(0);
    EXPECT_EQ(menu.items, items(false, false, false, true));
    // From the keyboard it opens below the caret.
    POINT caret {};
    GetCaretPos(&caret);
    caret.y += window.row();
    ClientToScreen(log, &caret);
    EXPECT_EQ(menu.at.x, caret.x);
    EXPECT_EQ(menu.at.y, caret.y);

    setClipboard(L"pasted");
    window.view().select(5, 10);
    open(WM_COPY);
    EXPECT_EQ(menu.items, items(false, true, true, true));
    EXPECT_EQ(clipboardText(), L"bbbb ");
    open(WM_CUT);
    EXPECT_EQ(window.text(), toWide(std::u16string(Text).erase(5, 5)));
    open(WM_UNDO);
    EXPECT_EQ(menu.items, items(true, false, true, true));
    EXPECT_EQ(window.text(), WideText);
    setClipboard(L"pasted");
    open(WM_PASTE);
    EXPECT_EQ(window.text(), toWide(std::u16string(Text).replace(5, 5, u"pasted")));
    window.view().select(0, 3);
    open(WM_CLEAR);
    EXPECT_EQ(window.text().substr(0, 3), L"a p");
    open(EM_SETSEL);
    EXPECT_EQ(selectionIn(window), (Selection { 0, window.view().model().size() }));
    open(0);
    EXPECT_FALSE(menu.items.back().enabled) << "everything is selected already";

    // At the point where the mouse opened it.
    menu.shown = 0;
    SendMessageW(log, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(log), MAKELPARAM(300, 200));
    EXPECT_EQ(menu.shown, 1);
    EXPECT_EQ(menu.at.x, 300);
    EXPECT_EQ(menu.at.y, 200);

    // Shift+F10, which DefWindowProc makes a WM_CONTEXTMENU from the keyboard of. (So does the system
    // of the Applications key, which Wine does not for the key's messages posted here; the
    // WM_CONTEXTMENU it gives is the one sent at the start.)
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE shifted[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(shifted));
    shifted[VK_SHIFT] = 0x80;
    SetKeyboardState(shifted);
    PostMessageW(log, WM_SYSKEYDOWN, VK_F10, 1);
    PostMessageW(log, WM_SYSKEYUP, VK_F10, static_cast<LPARAM>(0xC0000001));
    pump();
    SetKeyboardState(saved);
    EXPECT_EQ(menu.shown, 2) << "Shift+F10";
}

TEST(LogView, CopyAndPasteGoThroughTheClipboardWithLineBreaksAsCrLf)
{
    LogWindow window(Text);
    window.view().select(10, 18);
    key('C', { VK_CONTROL });
    EXPECT_EQ(clipboardText(), L"cccc\r\n\r\n");
    window.view().select(0, 4);
    key(VK_INSERT, { VK_CONTROL });
    EXPECT_EQ(clipboardText(), L"aaaa");

    struct Case {
        std::wstring pasted;
        std::wstring shown;
    };
    for (Case const& c : {
             Case { L"1\r2", L"1\r\n2" },
             Case { L"1\n2", L"1\r\n2" },
             Case { L"1\r\n2", L"1\r\n2" },
             Case { L"1\r\r\n2\n\r3", L"1\r\n\r\n2\r\n\r\n3" },
         }) {
        SCOPED_TRACE(testing::Message() << c.pasted.size() << " units");
        window.view().select(0, 0);
        SendMessageW(window.log(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"end"));
        setClipboard(c.pasted);
        key('V', { VK_CONTROL });
        EXPECT_EQ(window.text(), c.shown + L"end");
    }
    SendMessageW(window.log(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abc"));
    setClipboard(L"x");
    key(VK_INSERT, { VK_SHIFT });
    EXPECT_EQ(window.text(), L"xabc");
    window.view().select(1, 3);
    key(VK_DELETE, { VK_SHIFT });
    EXPECT_EQ(window.text(), L"xc");
    EXPECT_EQ(clipboardText(), L"ab");
    window.view().select(0, 1);
    key('X', { VK_CONTROL });
    EXPECT_EQ(window.text(), L"c");
    EXPECT_EQ(clipboardText(), L"x");
}

TEST(LogView, AnswersTheEditControlsMessagesAsDocumented)
{
    LogWindow window(Text);
    HWND const log = window.log();
    auto const send
        = [log](UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageW(log, message, wParam, lParam); };

    EXPECT_EQ(send(WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(Text.size()));
    wchar_t some[6] {};
    EXPECT_EQ(send(WM_GETTEXT, 6, reinterpret_cast<LPARAM>(some)), 5);
    EXPECT_EQ(std::wstring(some), L"aaaa ");

    struct Selected {
        char const* name;
        WPARAM start;
        LPARAM end;
        Selection selection;
    };
    for (Selected const& c : {
             Selected { "a range", 2, 5, { 2, 5 } },
             Selected { "the caret at the end given, whichever way round", 5, 2, { 5, 2 } },
             Selected { "0 to -1: everything", 0, -1, { 0, 51 } },
             Selected { "past the end: held to it", 40, 1000, { 40, 51 } },
             Selected { "-1: no selection, the caret where it was", static_cast<WPARAM>(-1), 3, { 51, 51 } },
             Selected { "-1 as a 32-bit program sends it", 0xFFFFFFFF, 0, { 51, 51 } },
         }) {
        SCOPED_TRACE(c.name);
        send(EM_SETSEL, c.start, c.end);
        EXPECT_EQ(selectionIn(window), c.selection);
    }
    // Both out-parameters are optional, and the result holds the ends in its halves.
    send(EM_SETSEL, 7, 3);
    DWORD start = 0;
    DWORD end = 0;
    EXPECT_EQ(send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)), MAKELONG(3, 7));
    EXPECT_EQ(start, 3U);
    EXPECT_EQ(end, 7U);
    EXPECT_EQ(send(EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end)), MAKELONG(3, 7));
    EXPECT_EQ(send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0), MAKELONG(3, 7));

    // EM_REPLACESEL with and without undo; the caret after the text and in view.
    send(EM_SETSEL, 51, 51);
    send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r\nmore"));
    EXPECT_EQ(window.text(), WideText + L"\r\nmore");
    EXPECT_FALSE(send(EM_CANUNDO, 0, 0));
    EXPECT_GT(window.view().layout().top().paragraph, 0U) << "the caret came into view";
    send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"!"));
    EXPECT_TRUE(send(EM_CANUNDO, 0, 0));
    send(EM_UNDO, 0, 0);
    EXPECT_EQ(window.text(), WideText + L"\r\nmore");

    // WM_SETTEXT: the caret at the start, nothing to undo, the view at the top.
    EXPECT_EQ(send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideText.c_str())), TRUE);
    EXPECT_EQ(selectionIn(window), (Selection { 0, 0 }));
    EXPECT_FALSE(send(EM_CANUNDO, 0, 0));
    EXPECT_EQ(window.view().layout().top(), (app::LogLayout::RowPlace {}));

    // EM_SETSEL does not scroll; EM_SCROLLCARET does, the least.
    send(EM_SETSEL, 51, 51);
    EXPECT_EQ(window.view().layout().top(), (app::LogLayout::RowPlace {}));
    send(EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(window.view().layout().top(), (app::LogLayout::RowPlace { 2, 0 }));

    // No limit to speak of, and none is set.
    EXPECT_EQ(static_cast<DWORD>(send(EM_GETLIMITTEXT, 0, 0)), 0xFFFFFFFFU);
    send(EM_SETLIMITTEXT, 10, 0);
    EXPECT_EQ(static_cast<DWORD>(send(EM_GETLIMITTEXT, 0, 0)), 0xFFFFFFFFU);

    // A character's place, and the character at a place. The view shows rows 3 to 7.
    int const left = window.view().textLeft();
    int const column = window.column();
    int const row = window.row();
    struct Placed {
        char const* name;
        WPARAM offset;
        LRESULT place;
    };
    for (Placed const& c : {
             Placed { "in view", 49, MAKELONG(left + column, 4 * row) },
             Placed { "a line break: just past its line's last character", 19, MAKELONG(left + column, 0) },
             Placed { "above the view", 0, MAKELONG(left, static_cast<WORD>(-3 * row)) },
             Placed { "the end: none", 51, -1 },
             Placed { "past it", 1000, -1 },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(EM_POSFROMCHAR, c.offset, 0), c.place);
    }
    EXPECT_EQ(send(EM_CHARFROMPOS, 0, MAKELPARAM(left + column + 1, 4 * row + 1)), MAKELONG(49, 4));
    EXPECT_EQ(send(EM_CHARFROMPOS, 0, MAKELPARAM(left + column + 1, 100 * row)), -1) << "outside the client area";
    // The messages that count screen rows are left to DefWindowProc.
    EXPECT_EQ(send(EM_GETLINECOUNT, 0, 0), 0);
    EXPECT_EQ(send(EM_LINEINDEX, 1, 0), 0);
}

TEST(LogView, APlaceFarFromTheViewIsHeldToSixteenBits)
{
    std::u16string text = u"first";
    for (int line = 0; line < 5000; ++line)
        text += u"\r\nrow";
    LogWindow window(text);
    HWND const log = window.log();
    auto const yOf = [log](std::size_t offset) {
        return static_cast<short>(HIWORD(SendMessageW(log, EM_POSFROMCHAR, offset, 0)));
    };
    EXPECT_EQ(yOf(text.size() - 1), SHRT_MAX) << "far below";
    SendMessageW(log, EM_SETSEL, text.size(), text.size());
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(yOf(0), SHRT_MIN) << "far above";
    EXPECT_EQ(yOf(text.size() - 1), 4 * window.row());
}

TEST(LogView, AResizeKeepsTheTopLine)
{
    std::u16string text = u"line 0";
    for (int line = 1; line < 100; ++line)
        text += u"\r\nline " + toU16(std::to_wstring(line)) + u" and a long tail";
    LogWindow window(text);
    window.view().scrollToTop({ 50, 1 });
    window.resize(6, 5);
    EXPECT_EQ(window.view().layout().top().paragraph, 50U);
    window.resize(40, 5);
    EXPECT_EQ(window.view().layout().top(), (app::LogLayout::RowPlace { 50, 0 }));
    window.resize(10, 5);
    EXPECT_EQ(window.view().layout().top().paragraph, 50U);
    EXPECT_EQ(window.view().layout().rowsInView().front().text.substr(0, 7), u"line 50");
}

TEST(LogView, AppendsScrollWhatShowsAndDrawOnlyTheRowsTheyChanged)
{
    // Rows of 10 columns, 5 in view; the newest row shows at the bottom.
    LogWindow window(Text);
    HWND const log = window.log();
    window.view().append(u"\r\nnewest");
    SetFocus(window.other());
    pump();
    RECT client {};
    GetClientRect(log, &client);
    struct Case {
        char const* name;
        bool selected;
        std::u16string text;
        // The first row in view that is drawn again; 0 for the whole view.
        int from;
    };
    for (Case const& c : {
             Case { "a line of two rows: two up, from the row that ended the text", false, u"\r\nappended line", 2 },
             Case { "a piece that goes on within the last row", false, u"more", 4 },
             Case { "a piece that wraps into a new row", false, u"moremore", 3 },
             Case { "lines of more than the view", false, u"\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6", 0 },
             Case { "a selection shown, which the append takes away", true, u"\r\nnew", 0 },
         }) {
        SCOPED_TRACE(c.name);
        if (c.selected) {
            SetFocus(log);
            window.view().select(0, 3);
            pump();
        }
        window.view().append(c.text);
        RECT update {};
        ASSERT_TRUE(GetUpdateRect(log, &update, FALSE));
        EXPECT_EQ(update.top, c.from * window.row());
        EXPECT_EQ(update.bottom, client.bottom);
        SetFocus(window.other());
        pump();
        // What the screen shows is what painting the whole view shows.
        std::vector<COLORREF> const shown = pixelsOf(log);
        InvalidateRect(log, nullptr, FALSE);
        UpdateWindow(log);
        EXPECT_TRUE(pixelsOf(log) == shown);
    }
}

TEST(LogView, TheSelectionShowsOnlyWithTheFocus)
{
    LogWindow window(Text);
    window.view().select(0, 4);
    pump();
    EXPECT_GT(highlighted(window.log()), 0U);
    SetFocus(window.other());
    pump();
    EXPECT_EQ(highlighted(window.log()), 0U);
    SetFocus(window.log());
    pump();
    EXPECT_GT(highlighted(window.log()), 0U);
}

TEST(LogView, TheSystemCaretFollowsTheCaret)
{
    LogWindow window(Text);
    HWND const log = window.log();
    UINT width = 1;
    SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &width, 0);
    GUITHREADINFO thread {};
    thread.cbSize = sizeof thread;
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &thread));
    EXPECT_EQ(thread.hwndCaret, log);
    EXPECT_EQ(thread.rcCaret.right - thread.rcCaret.left, static_cast<LONG>(width));
    EXPECT_EQ(thread.rcCaret.bottom - thread.rcCaret.top, window.row());

    struct Case {
        UINT key;
        std::size_t offset;
    };
    for (Case const& c : { Case { VK_RIGHT, 1 }, Case { VK_DOWN, 11 }, Case { VK_END, 14 }, Case { VK_NEXT, 45 } }) {
        SCOPED_TRACE(c.offset);
        key(c.key);
        ASSERT_EQ(selectionIn(window).caret, c.offset);
        POINT caret {};
        GetCaretPos(&caret);
        // After the last character of its row: where that character ends.
        POINT const before = placeOf(log, c.offset - 1);
        EXPECT_EQ(caret.x, before.x + window.column());
        EXPECT_EQ(caret.y, before.y);
    }
    // Out of view, the caret does not show in the log.
    SendMessageW(log, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    POINT hidden {};
    GetCaretPos(&hidden);
    EXPECT_LT(hidden.y, 0);
}

// The input method as a stand-in has it: where each composition window was placed, and in what font.
struct ImeStandIn {
    std::vector<POINT> placed;
    std::vector<std::wstring> fonts;
    int contexts { 0 };
};
ImeStandIn* ime = nullptr;

TEST(LogView, AnInputMethodComposesAtTheCaretInTheLogsFont)
{
    ImeStandIn standIn;
    ime = &standIn;
    ImeFunctions functions;
    functions.getContext = [](HWND) -> HIMC {
        ++ime->contexts;
        return reinterpret_cast<HIMC>(1);
    };
    functions.releaseContext = [](HWND, HIMC) -> BOOL {
        --ime->contexts;
        return TRUE;
    };
    functions.setCompositionWindow = [](HIMC, COMPOSITIONFORM* form) -> BOOL {
        EXPECT_EQ(form->dwStyle, static_cast<DWORD>(CFS_POINT));
        ime->placed.push_back(form->ptCurrentPos);
        return TRUE;
    };
    functions.setCompositionFont = [](HIMC, LOGFONTW* font) -> BOOL {
        ime->fonts.push_back(font->lfFaceName);
        return TRUE;
    };
    support::ScopedSeam<&setImeFunctions> const seam(functions);
    LogWindow window(Text);
    HWND const log = window.log();
    window.view().select(3, 3);
    pump();

    SendMessageW(log, WM_IME_STARTCOMPOSITION, 0, 0);
    POINT caret {};
    GetCaretPos(&caret);
    ASSERT_EQ(standIn.placed.size(), 1U);
    EXPECT_EQ(standIn.placed[0].x, caret.x);
    EXPECT_EQ(standIn.placed[0].y, caret.y);
    EXPECT_EQ(standIn.fonts, std::vector<std::wstring> { toWide(app::design::LogFont.face) });

    // A line appended during the composition moves the caret, and the window with it.
    window.view().append(u"\r\nnew");
    pump();
    GetCaretPos(&caret);
    ASSERT_EQ(standIn.placed.size(), 2U);
    EXPECT_EQ(standIn.placed[1].x, caret.x);
    EXPECT_EQ(standIn.placed[1].y, caret.y);

    // The result comes as characters; once the composition ends, nothing is placed any more.
    SendMessageW(log, WM_IME_ENDCOMPOSITION, 0, 0);
    SendMessageW(log, WM_CHAR, L'字', 1);
    EXPECT_TRUE(window.text().ends_with(L"new字"));
    EXPECT_EQ(standIn.placed.size(), 2U);
    EXPECT_EQ(standIn.contexts, 0) << "every context is released";
    ime = nullptr;
}

} // namespace
