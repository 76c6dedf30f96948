// The Windows window, driven in-process with window messages: keys and clicks are posted to
// the control that has the focus and go through the same message loop as in the program, and
// what the operator sees is read back with WM_GETTEXT and the controls' own messages.

#include "UnitStateReceive.h"
#include "Controls.h"
#include "ErrorDisplay.h"
#include "ErrorRules.h"
#include "LogText.h"
#include "Loopback.h"
#include "MessagePump.h"
#include "Program.h"
#include "Push.h"
#include "StateLine.h"
#include "TypicalPush.h"
#include "WinStrings.h"

#include <Connection.h>
#include <Reply.h>
#include <RequestInfo.h>
#include <Socket.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace app;
using namespace ui;
using namespace std::chrono_literals;
using pumping::pump;
using pumping::pumpUntil;
using namespace std::string_literals;

namespace {

// The error boxes of this test program carry its file name, its first letter kept, the rest
// lowered.
std::wstring const TestTitle = L"Unitstatereceivetest";
std::wstring const HintText = L"http://x.x.x.x:12120/srvlt \r\nx.x.x.x 为本机IP地址";
std::wstring const Start = L"开始";
std::wstring const Stop = L"停止";

std::wstring shownError(std::wstring const& caption, std::wstring const& text) { return caption + L" | " + text; }

// Presses and releases a key on the control that has the focus, with the modifier keys held,
// the way a keyboard does: the messages go through TranslateMessage, which makes the characters.
void key(UINT virtualKey, std::initializer_list<int> modifiers = {})
{
    HWND target = GetFocus();
    ASSERT_NE(target, nullptr);
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(held));
    for (int modifier : modifiers)
        held[modifier] = 0x80;
    SetKeyboardState(held);
    auto scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    UINT down = held[VK_MENU] & 0x80 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    UINT up = held[VK_MENU] & 0x80 ? WM_SYSKEYUP : WM_KEYUP;
    PostMessageW(target, down, virtualKey, 1 | scan);
    pump();
    PostMessageW(target, up, virtualKey, static_cast<LPARAM>(0xC0000001) | scan);
    pump();
    SetKeyboardState(saved);
}

// Types the text into the control that has the focus.
void type(std::wstring const& text)
{
    for (wchar_t c : text)
        PostMessageW(GetFocus(), WM_CHAR, c, 1);
    pump();
}

// Clicks the left mouse button at a point of the control's client area.
void click(HWND control, POINT at)
{
    LPARAM position = MAKELPARAM(at.x, at.y);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageW(control, WM_LBUTTONUP, 0, position);
    pump();
}

std::pair<DWORD, DWORD> selection(HWND edit)
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return { start, end };
}

RECT boundsInParent(HWND control)
{
    RECT bounds;
    GetWindowRect(control, &bounds);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

std::vector<std::wstring> split(std::wstring const& text)
{
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find(L"\r\n", from);
        lines.push_back(text.substr(from, at - from));
        if (at == std::wstring::npos)
            return lines;
        from = at + 2;
    }
}

std::wstring line(CallState const& values) { return toWide(formatStateLine(values)); }

using loopback::push;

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
    int height = metrics.tmHeight;
    std::vector<COLORREF> pixels;
    if (width > 0 && height > 0) {
        HDC copy = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ previous = SelectObject(copy, bitmap);
        BitBlt(copy, 0, 0, width, height, screen, x, y, SRCCOPY);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(GetPixel(copy, column, row));
        SelectObject(copy, previous);
        DeleteObject(bitmap);
        DeleteDC(copy);
    }
    ReleaseDC(log, screen);
    return pixels;
}

// A socket of another program, listening on 0.0.0.0 at the port.
class Squatter {
public:
    explicit Squatter(std::uint16_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        int size = sizeof address;
        m_listening = ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_socket, 4) == 0 && getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        m_port = ntohs(address.sin_port);
    }
    ~Squatter() { release(); }
    Squatter(Squatter const&) = delete;
    Squatter& operator=(Squatter const&) = delete;

    bool listening() const { return m_listening; }
    std::uint16_t port() const { return m_port; }
    void release()
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }

private:
    SOCKET m_socket { INVALID_SOCKET };
    std::uint16_t m_port { 0 };
    bool m_listening { false };
};

class Window : public testing::Test {
protected:
    void SetUp() override
    {
        m_errors.clear();
        setErrorBoxHook([this](std::wstring const& caption, std::wstring const& text) {
            m_errors.push_back(shownError(caption, text));
        });
        m_form = std::make_unique<TForm1>();
        m_form->show(SW_SHOWNORMAL);
        SetForegroundWindow(m_form->handle());
        ASSERT_TRUE(pumpUntil([this] { return GetActiveWindow() == m_form->handle(); }));
        pump();
    }

    void TearDown() override
    {
        m_form.reset();
        setErrorBoxHook({});
        pump();
    }

    TForm1& form() { return *m_form; }
    std::wstring logText() { return windowText(m_form->memoState); }
    std::vector<std::wstring> logLines() { return split(logText()); }

    void pressButton1()
    {
        SendMessageW(m_form->Button1, BM_CLICK, 0, 0);
        pump();
    }

    void startOn(std::uint16_t port)
    {
        SetWindowTextW(m_form->Edit1, std::to_wstring(port).c_str());
        pressButton1();
        ASSERT_EQ(m_errors, std::vector<std::wstring> {});
        ASSERT_EQ(windowText(m_form->Button1), Stop);
    }

    std::unique_ptr<TForm1> m_form;
    std::vector<std::wstring> m_errors;
};

// ---------------------------------------------------------------------------------------------
// The window.

TEST_F(Window, StartsWithItsControlsAsLaidOut)
{
    TForm1& f = form();
    EXPECT_EQ(windowText(f.handle()), L"Form1");
    EXPECT_EQ(logText(), HintText);
    EXPECT_EQ(windowText(f.Edit1), L"12120");
    EXPECT_EQ(windowText(f.Button1), Start);
    EXPECT_EQ(windowText(f.clean), L"清除");
    EXPECT_EQ(windowText(f.Panel1),
        L"Tavrix呼叫中心后台\u201CHTTP推送设置\u201D添加\uFF1Ahttp://x.x.x.x:8080/srvlt, x.x.x.x: "
        L"当前程序所在电脑的IP地址");

    // Nothing listens until Start.
    EXPECT_FALSE(f.IdHTTPServer1->Active());
    EXPECT_TRUE(f.IdHTTPServer1->boundPorts().empty());
    EXPECT_EQ(f.IdHTTPServer1->DefaultPort(), 12120);

    EXPECT_EQ(GetFocus(), f.memoState);

    RECT client;
    GetClientRect(f.handle(), &client);
    EXPECT_EQ(client.right, 918);
    EXPECT_EQ(client.bottom, 482);
    struct Placed {
        char const* name;
        HWND control;
        HWND parent;
        RECT bounds;
    };
    for (Placed const& c : {
             Placed { "memoState", f.memoState, f.handle(), { 0, 0, 918, 441 } },
             Placed { "Panel1", f.Panel1, f.handle(), { 0, 441, 918, 482 } },
             Placed { "clean", f.clean, f.Panel1, { 310, 8, 385, 33 } },
             Placed { "Button1", f.Button1, f.Panel1, { 174, 6, 249, 31 } },
             Placed { "Edit1", f.Edit1, f.Panel1, { 40, 7, 161, 28 } },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetParent(c.control), c.parent);
        RECT bounds = boundsInParent(c.control);
        EXPECT_EQ(bounds.left, c.bounds.left);
        EXPECT_EQ(bounds.top, c.bounds.top);
        EXPECT_EQ(bounds.right, c.bounds.right);
        EXPECT_EQ(bounds.bottom, c.bounds.bottom);
    }

    struct Font {
        char const* name;
        HWND control;
        LONG height;
        BYTE charset;
        std::wstring face;
    };
    for (Font const& c : {
             Font { "memoState", f.memoState, -16, GB2312_CHARSET, L"宋体" },
             Font { "Panel1", f.Panel1, -11, DEFAULT_CHARSET, L"Tahoma" },
             Font { "clean", f.clean, -11, DEFAULT_CHARSET, L"Tahoma" },
             Font { "Button1", f.Button1, -11, DEFAULT_CHARSET, L"Tahoma" },
             Font { "Edit1", f.Edit1, -11, DEFAULT_CHARSET, L"Tahoma" },
         }) {
        SCOPED_TRACE(c.name);
        auto font = reinterpret_cast<HFONT>(SendMessageW(c.control, WM_GETFONT, 0, 0));
        LOGFONTW described {};
        ASSERT_NE(GetObjectW(font, sizeof described, &described), 0);
        EXPECT_EQ(described.lfHeight, c.height);
        EXPECT_EQ(described.lfCharSet, c.charset);
        EXPECT_EQ(std::wstring(described.lfFaceName), c.face);
    }

    // The log: word wrap (no horizontal scrolling), no scroll bars, Enter types a line break, a
    // sunken border, the selection hidden without the focus, and no length limit to speak of.
    auto style = GetWindowLongPtrW(f.memoState, GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_WANTRETURN);
    EXPECT_FALSE(style & (ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL | ES_NOHIDESEL | ES_READONLY));
    EXPECT_TRUE(GetWindowLongPtrW(f.memoState, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_GE(static_cast<DWORD>(SendMessageW(f.memoState, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
    EXPECT_TRUE(GetWindowLongPtrW(f.Edit1, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_GE(static_cast<DWORD>(SendMessageW(f.Edit1, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);

    // A sizeable window with the system menu and both boxes, in the button-face colour, with the
    // program's icon.
    auto windowStyle = GetWindowLongPtrW(f.handle(), GWL_STYLE);
    EXPECT_EQ(windowStyle & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(GetClassLongPtrW(f.handle(), GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    EXPECT_NE(GetClassLongPtrW(f.handle(), GCLP_HICON), 0u);
    EXPECT_EQ(GetMenu(f.handle()), nullptr);
}

TEST_F(Window, TypingGoesIntoTheLog)
{
    type(L"abc");
    key(VK_RETURN);
    type(L"d");
    // The caret starts at the top of the log.
    EXPECT_EQ(logText(), L"abc\r\nd" + HintText);
}

TEST_F(Window, TabAndShiftTabGoRoundInOrder)
{
    TForm1& f = form();
    std::vector<HWND> order { f.memoState, f.clean, f.Button1, f.Edit1, f.memoState };
    for (std::size_t i = 1; i < order.size(); ++i) {
        key(VK_TAB);
        EXPECT_EQ(GetFocus(), order[i]) << "after Tab number " << i;
    }
    for (std::size_t i = order.size() - 1; i-- > 0;) {
        key(VK_TAB, { VK_SHIFT });
        EXPECT_EQ(GetFocus(), order[i]) << "after Shift+Tab back to " << i;
    }
    // The log keeps its text: Tab moved the focus instead of typing a tab.
    EXPECT_EQ(logText(), HintText);
}

TEST_F(Window, PortFieldSelectsAllUnlessClicked)
{
    TForm1& f = form();
    SetWindowTextW(f.Edit1, L"4711");
    key(VK_TAB, { VK_SHIFT });
    ASSERT_EQ(GetFocus(), f.Edit1);
    EXPECT_EQ(selection(f.Edit1), std::make_pair(DWORD { 0 }, DWORD { 4 }));

    // Focused by the program, as when the window is activated again with the focus there.
    SendMessageW(f.Edit1, EM_SETSEL, 1, 1);
    SetFocus(f.memoState);
    SetFocus(f.Edit1);
    EXPECT_EQ(selection(f.Edit1), std::make_pair(DWORD { 0 }, DWORD { 4 }));

    // A click places the caret where it lands and selects nothing.
    SetFocus(f.memoState);
    RECT inside;
    GetClientRect(f.Edit1, &inside);
    click(f.Edit1, { inside.right - 2, inside.bottom / 2 });
    EXPECT_EQ(GetFocus(), f.Edit1);
    auto [start, end] = selection(f.Edit1);
    EXPECT_EQ(start, end);
}

TEST_F(Window, CtrlASelectsAllInTheLogAndTheField)
{
    TForm1& f = form();
    for (HWND edit : { f.memoState, f.Edit1 }) {
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 2, 2);
        std::wstring before = windowText(edit);
        key('A', { VK_CONTROL });
        EXPECT_EQ(selection(edit), std::make_pair(DWORD { 0 }, static_cast<DWORD>(before.size())));
        // Nothing was typed.
        EXPECT_EQ(windowText(edit), before);
    }
}

TEST_F(Window, PanelStaysAtTheBottomWhenResized)
{
    TForm1& f = form();
    struct Size {
        int width;
        int height;
    };
    for (Size const& c : { Size { 600, 300 }, Size { 1200, 700 }, Size { 918, 41 }, Size { 500, 20 } }) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        RECT outer { 0, 0, c.width, c.height };
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(f.handle(), GWL_STYLE)), FALSE, 0);
        SetWindowPos(
            f.handle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
        pump();
        RECT client;
        GetClientRect(f.handle(), &client);
        RECT panel = boundsInParent(f.Panel1);
        EXPECT_EQ(panel.left, 0);
        EXPECT_EQ(panel.right, client.right);
        EXPECT_EQ(panel.bottom, client.bottom);
        EXPECT_EQ(panel.bottom - panel.top, 41);
        RECT log = boundsInParent(f.memoState);
        EXPECT_EQ(log.right, client.right);
        EXPECT_EQ(log.bottom - log.top, std::max(0L, client.bottom - 41));
        RECT button = boundsInParent(f.Button1);
        EXPECT_EQ(button.left, 174);
        EXPECT_EQ(button.top, 6);
        // The log's text is untouched, whatever its size.
        EXPECT_EQ(logText(), HintText);
    }
}

TEST_F(Window, ScalesToTheTextHeightOnAScreenOfAnotherDensity)
{
    // The window moves to a screen of 144 dpi: the form's font grows to 17 pixels, and every
    // size follows its text height, measured as the height of "0".
    TForm1& f = form();
    HFONT tahoma = CreateFontW(-17, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, tahoma);
    SIZE zero {};
    GetTextExtentPoint32W(screen, L"0", 1, &zero);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    DeleteObject(tahoma);
    auto scaled = [&](int value) { return MulDiv(value, zero.cy, 13); };

    RECT suggested { 0, 0, 1400, 800 };
    SendMessageW(f.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    pump();

    auto fontHeight = [](HWND control) {
        LOGFONTW described {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof described, &described);
        return described.lfHeight;
    };
    EXPECT_EQ(fontHeight(f.Button1), -17);
    EXPECT_EQ(fontHeight(f.memoState), -scaled(16));
    RECT button = boundsInParent(f.Button1);
    EXPECT_EQ(button.left, scaled(174));
    EXPECT_EQ(button.top, scaled(6));
    EXPECT_EQ(button.right - button.left, scaled(75));
    RECT panel = boundsInParent(f.Panel1);
    EXPECT_EQ(panel.bottom - panel.top, scaled(41));
    EXPECT_EQ(logText(), HintText);
}

TEST(Showing, OpensAsTheProgramWasStarted)
{
    struct Case {
        char const* name;
        int asked;
        bool maximised;
        bool minimised;
    };
    for (Case const& c : {
             Case { "normal", SW_SHOWNORMAL, false, false },
             Case { "default", SW_SHOWDEFAULT, false, false },
             Case { "maximised", SW_SHOWMAXIMIZED, true, false },
             Case { "minimised without activation", SW_SHOWMINNOACTIVE, false, true },
             Case { "hidden is not honoured", SW_HIDE, false, false },
         }) {
        SCOPED_TRACE(c.name);
        TForm1 form;
        form.show(c.asked);
        pump();
        EXPECT_TRUE(IsWindowVisible(form.handle()));
        EXPECT_EQ(IsZoomed(form.handle()) != 0, c.maximised);
        EXPECT_EQ(IsIconic(form.handle()) != 0, c.minimised);
    }
}

// ---------------------------------------------------------------------------------------------
// The log.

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
    EXPECT_GT(SendMessageW(f.memoState, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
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
            if (IS_LOW_SURROGATE(static_cast<wchar_t>(alphabet[at])))
                --at;
            text += alphabet[at];
            if (IS_HIGH_SURROGATE(static_cast<wchar_t>(alphabet[at])))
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

TEST_F(Window, TheLogBreaksRowsAtBlanksAndVeryLongWordsAnywhere)
{
    std::wstring const longWord(600, L'7');
    std::wstring paired = longWord;
    paired.replace(299, 2, L"\U0001F600");
    std::wstring lineEnd = std::wstring(300, L'7') + L"\r\n" + std::wstring(300, L'7');
    struct Case {
        char const* name;
        std::wstring text;
        int action;
        int current;
        int expected;
    };
    for (Case const& c : {
             Case { "a blank is a delimiter", L"hello world", WB_ISDELIMITER, 5, TRUE },
             Case { "a letter is not", L"hello world", WB_ISDELIMITER, 4, FALSE },
             Case { "left: the start of the word", L"hello world", WB_LEFT, 8, 6 },
             Case { "left: back over the blank to the word before", L"hello world", WB_LEFT, 6, 0 },
             Case { "right: the start of the next word", L"hello world", WB_RIGHT, 2, 6 },
             Case { "right: at the end", L"hello world", WB_RIGHT, 8, 11 },
             Case { "left inside a very long word: one unit back", longWord, WB_LEFT, 500, 499 },
             Case { "left after a blank far back", L"x " + longWord, WB_LEFT, 400, 399 },
             Case { "right inside a very long word: the next unit", longWord, WB_RIGHT, 10, 11 },
             Case { "left keeps a surrogate pair whole", paired, WB_LEFT, 301, 299 },
             Case { "right keeps a surrogate pair whole", paired, WB_RIGHT, 299, 301 },
             Case { "left keeps CR LF whole", lineEnd, WB_LEFT, 302, 300 },
         }) {
        SCOPED_TRACE(c.name);
        std::wstring text = c.text;
        EXPECT_EQ(logWordBreak(text.data(), c.current, static_cast<int>(text.size()), c.action), c.expected);
    }
    EXPECT_EQ(
        reinterpret_cast<EDITWORDBREAKPROCW>(SendMessageW(form().memoState, EM_GETWORDBREAKPROC, 0, 0)), &logWordBreak);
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

TEST_F(Window, ClearBetweenThePiecesOfALineLeavesNoPartOfIt)
{
    TForm1& f = form();
    f.cleanClick();
    std::vector<std::wstring> pushed = pushLongBacklog(f, 4);
    // Part of the first line is in the log, not all of it.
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
    ASSERT_TRUE(pumpEachUntil([&] { return logLength(f) > 0; }, 60s));

    // A key from the keyboard, as the system delivers it: as input to the focused control.
    INPUT keys[2] {};
    for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = '5';
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
    ASSERT_TRUE(pumpEachUntil([&] { return windowText(f.Edit1) == L"5" || logLength(f) >= total; }, 120s));
    EXPECT_EQ(windowText(f.Edit1), L"5");
    EXPECT_LT(logLength(f), total) << "the key came only after the backlog";

    ASSERT_TRUE(pumpUntil([&] { return logLength(f) >= total; }, 120s));
    EXPECT_TRUE(logLines() == pushed);
}

TEST_F(Window, AnHttpPushReachesTheLogAsItsLine)
{
    std::uint16_t port = loopback::freePort();
    startOn(port);
    std::string reply = loopback::exchange(port,
        "GET /srvlt?id=a1b2c3&direction=in&caller=801&callee=802&state=ringing&businessId=42 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(reply.size(), 100u) << reply;
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n200")) << reply;

    ASSERT_TRUE(pumpUntil([&] { return logLines().size() == 3; }));
    std::wstring shown = logLines().back();
    EXPECT_EQ(shown.size(), 154u);
    EXPECT_EQ(shown, line(loopback::TypicalCall));
}

// ---------------------------------------------------------------------------------------------
// The error display.

TEST_F(Window, ErrorsAreShownWithTheTitleAndThePeriodRule)
{
    struct Case {
        char const* name;
        std::string message;
        bool nested;
        std::wstring shown;
    };
    for (Case const& c : {
             Case { "ends with a letter", "Port refused", false, L"Port refused." },
             Case { "ends with a period", "Done.", false, L"Done." },
             Case { "ends with a blank", "trailing ", false, L"trailing " },
             Case { "empty", "", false, L"" },
             Case { "innermost message", "内部错误", true, L"内部错误." },
         }) {
        SCOPED_TRACE(c.name);
        m_errors.clear();
        guarded([&] {
            if (!c.nested)
                throw std::runtime_error(c.message);
            try {
                throw std::runtime_error(c.message);
            } catch (...) {
                std::throw_with_nested(std::runtime_error("outer"));
            }
        });
        EXPECT_EQ(m_errors, std::vector<std::wstring> { shownError(TestTitle, c.shown) });
    }

    // A silent abort shows nothing.
    m_errors.clear();
    guarded([] { throw EAbort(); });
    EXPECT_EQ(m_errors, std::vector<std::wstring> {});
}

// What the real box showed, read by a timer of the UI thread while the box runs its own loop.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
    HWND owner { nullptr };
    bool hasIcon { false };
    bool ownerDisabled { false };
};
SeenBox seenBox;
HWND boxOwnerExpected = nullptr;

BOOL CALLBACK findBox(HWND window, LPARAM found)
{
    wchar_t className[16] {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK readAndCloseBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&box));
    if (!box)
        return;
    KillTimer(nullptr, timer);
    seenBox.caption = windowText(box);
    // The message box's text and icon are the static controls 0xFFFF and 0x0440.
    seenBox.text = windowText(GetDlgItem(box, 0xFFFF));
    seenBox.hasIcon = GetDlgItem(box, 0x0440) != nullptr;
    seenBox.owner = GetWindow(box, GW_OWNER);
    seenBox.ownerDisabled = boxOwnerExpected && !IsWindowEnabled(boxOwnerExpected);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST_F(Window, TheRealErrorBox)
{
    setErrorBoxHook({});
    TForm1& f = form();
    SetWindowTextW(f.Edit1, L"abc");
    SetFocus(f.Button1);
    seenBox = {};
    boxOwnerExpected = f.handle();
    UINT_PTR timer = SetTimer(nullptr, 0, 20, readAndCloseBox);
    ASSERT_NE(timer, 0u);

    // Space on the focused button: the command fails and the box shows until OK.
    key(VK_SPACE);
    KillTimer(nullptr, timer);

    EXPECT_EQ(seenBox.caption, TestTitle);
    EXPECT_EQ(seenBox.text, L"''abc'' is not a valid integer value.");
    EXPECT_TRUE(seenBox.hasIcon);
    EXPECT_EQ(seenBox.owner, f.handle());
    EXPECT_TRUE(seenBox.ownerDisabled);
    EXPECT_EQ(windowText(f.Button1), Start);
    EXPECT_TRUE(IsWindowEnabled(f.handle()));
    // The keyboard focus is back where it was.
    EXPECT_TRUE(pumpUntil([&] { return GetFocus() == f.Button1; }));
}

TEST(StartUp, TheSocketsLibraryMissingGivesTheApplicationErrorBox)
{
    std::vector<std::wstring> shown;
    setErrorBoxHook(
        [&](std::wstring const& caption, std::wstring const& text) { shown.push_back(shownError(caption, text)); });
    receiver::net::refuseSocketsLibrary(WSASYSNOTREADY);
    std::exception_ptr failure;
    try {
        TForm1 form(true);
    } catch (...) {
        failure = std::current_exception();
    }
    receiver::net::refuseSocketsLibrary(0);
    ASSERT_TRUE(failure);
    // No window was left behind.
    EXPECT_EQ(FindWindowW(L"TForm1", nullptr), nullptr);

    int step = 0;
    showStartupFailure(failure, &step);
    setErrorBoxHook({});
    ASSERT_EQ(shown.size(), 1u);
    wchar_t address[32];
    swprintf(address, 32, L"%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&step)));
    std::wstring head = L"Application Error | Exception receiver::ListenerError in module UnitStateReceiveTest.exe at "s
        + address + L".\r\nError on loading Winsock2 library (WS2_32.DLL)";
    EXPECT_TRUE(shown[0].starts_with(head)) << toU16(shown[0]).size();
    EXPECT_TRUE(shown[0].ends_with(L".\r\n"));
}

// Refuses to create the log of a TForm1 window, so that the window's creation fails. Windows then
// destroys the window, and it gets WM_DESTROY; Wine removes it without that message, so the hook
// sends it there as Windows would, with the refusal that makes the creation fail.
LRESULT CALLBACK refuseTheLog(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        CREATESTRUCTW const* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        // With the common controls of the manifest, the class name carries their version:
        // "6.0.2600.2982!Edit".
        std::wstring name = IS_INTRESOURCE(create->lpszClass) ? L"" : create->lpszClass;
        name.erase(0, name.find_last_of(L'!') + 1);
        wchar_t parentClass[16] {};
        if (create->hwndParent && lstrcmpiW(name.c_str(), L"EDIT") == 0
            && GetClassNameW(create->hwndParent, parentClass, 16) && std::wstring(parentClass) == L"TForm1") {
            SendMessageW(create->hwndParent, WM_DESTROY, 0, 0);
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The start-up failure box as the operator meets it: it must still be there a while after it
// appeared (longer than a box ended by a stray quit message lasts), and then it is answered.
struct StartupBox {
    std::wstring text;
    std::chrono::steady_clock::time_point seen {};
    bool answered { false };
    bool vanished { false };
};
StartupBox startupBox;

BOOL CALLBACK findStartupBox(HWND window, LPARAM found)
{
    wchar_t className[16] {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window) && windowText(window) == L"Application Error") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK answerStartupBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findStartupBox, reinterpret_cast<LPARAM>(&box));
    auto now = std::chrono::steady_clock::now();
    if (!box) {
        if (startupBox.seen != std::chrono::steady_clock::time_point {} && !startupBox.answered)
            startupBox.vanished = true;
        return;
    }
    if (startupBox.seen == std::chrono::steady_clock::time_point {}) {
        startupBox.seen = now;
        startupBox.text = windowText(GetDlgItem(box, 0xFFFF));
    }
    if (!startupBox.answered && now - startupBox.seen >= 3s) {
        startupBox.answered = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

TEST(StartUp, TheFailureBoxStaysUntilItIsAnsweredAndTheExitCodeIs1)
{
    setErrorBoxHook({});
    startupBox = {};
    HHOOK refusal = SetWindowsHookExW(WH_CBT, refuseTheLog, nullptr, GetCurrentThreadId());
    ASSERT_NE(refusal, nullptr);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, answerStartupBox);
    int exitCode = runProgram(SW_SHOWNORMAL);
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(refusal);

    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(startupBox.answered);
    EXPECT_FALSE(startupBox.vanished);
    EXPECT_TRUE(startupBox.text.starts_with(L"Exception std::runtime_error in module UnitStateReceiveTest.exe at "))
        << toU16(startupBox.text).size();
    EXPECT_NE(startupBox.text.find(L"Cannot create the log"), std::wstring::npos);
    EXPECT_EQ(FindWindowW(L"TForm1", nullptr), nullptr);
    // No quit message is left behind either.
    MSG quit;
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// ---------------------------------------------------------------------------------------------
// The commands.

TEST_F(Window, StartThenStop)
{
    TForm1& f = form();
    std::uint16_t port = loopback::freePort();
    startOn(port);
    EXPECT_TRUE(f.IdHTTPServer1->Active());
    EXPECT_EQ(f.IdHTTPServer1->DefaultPort(), port);
    EXPECT_TRUE(loopback::accepts("127.0.0.1", port));

    pressButton1();
    EXPECT_EQ(windowText(f.Button1), Start);
    EXPECT_FALSE(f.IdHTTPServer1->Active());
    EXPECT_FALSE(loopback::accepts("127.0.0.1", port));
    EXPECT_EQ(m_errors, std::vector<std::wstring> {});
}

TEST_F(Window, PortTextForms)
{
    TForm1& f = form();
    struct Case {
        char const* name;
        std::wstring prefix;
        bool hex;
    };
    for (Case const& c : {
             Case { "blanks before", L"   ", false },
             Case { "leading zero", L"0", false },
             Case { "plus", L"+", false },
             Case { "dollar hex", L"$", true },
             Case { "0x hex", L"0x", true },
             Case { "X hex", L"X", true },
         }) {
        SCOPED_TRACE(c.name);
        std::uint16_t port = loopback::freePort();
        wchar_t digits[16];
        swprintf(digits, 16, c.hex ? L"%X" : L"%u", static_cast<unsigned>(port));
        SetWindowTextW(f.Edit1, (c.prefix + digits).c_str());
        pressButton1();
        EXPECT_EQ(m_errors, std::vector<std::wstring> {});
        EXPECT_EQ(windowText(f.Button1), Stop);
        EXPECT_EQ(f.IdHTTPServer1->DefaultPort(), port);
        EXPECT_TRUE(loopback::accepts("127.0.0.1", port));
        pressButton1();
        EXPECT_EQ(windowText(f.Button1), Start);
    }
}

TEST_F(Window, BadPortTextIsShownAndChangesNothing)
{
    TForm1& f = form();
    for (std::wstring field :
        { L"abc", L"12120 ", L"", L"2147483648", L"１２１２０", L"12120.0", L"$100000000", L"\t1" }) {
        SCOPED_TRACE(toU16(field).size());
        m_errors.clear();
        SetWindowTextW(f.Edit1, field.c_str());
        pressButton1();
        EXPECT_EQ(m_errors,
            std::vector<std::wstring> { shownError(TestTitle, L"''" + field + L"'' is not a valid integer value.") });
        EXPECT_EQ(windowText(f.Button1), Start);
        EXPECT_FALSE(f.IdHTTPServer1->Active());
        EXPECT_EQ(f.IdHTTPServer1->DefaultPort(), 12120);
        EXPECT_EQ(windowText(f.Edit1), field);
    }
}

TEST_F(Window, APortInUseIsShownAndTheNextPressStarts)
{
    TForm1& f = form();
    Squatter squatter(loopback::freePort());
    ASSERT_TRUE(squatter.listening());
    std::uint16_t port = squatter.port();

    SetWindowTextW(f.Edit1, std::to_wstring(port).c_str());
    pressButton1();
    EXPECT_EQ(m_errors,
        std::vector<std::wstring> {
            shownError(TestTitle, L"Could not bind socket. Address and port are already in use.") });
    EXPECT_EQ(windowText(f.Button1), Start);
    EXPECT_FALSE(f.IdHTTPServer1->Active());
    EXPECT_EQ(f.IdHTTPServer1->DefaultPort(), port);

    squatter.release();
    m_errors.clear();
    pressButton1();
    EXPECT_EQ(m_errors, std::vector<std::wstring> {});
    EXPECT_EQ(windowText(f.Button1), Stop);
    EXPECT_TRUE(loopback::accepts("127.0.0.1", port));
}

TEST_F(Window, Port70000ListensOn4464)
{
    {
        Squatter probe(4464);
        if (!probe.listening())
            GTEST_SKIP() << "port 4464 is in use on this machine";
    }
    TForm1& f = form();
    SetWindowTextW(f.Edit1, L"70000");
    pressButton1();
    EXPECT_EQ(m_errors, std::vector<std::wstring> {});
    EXPECT_EQ(f.IdHTTPServer1->DefaultPort(), 4464);
    EXPECT_TRUE(loopback::accepts("127.0.0.1", 4464));
}

TEST_F(Window, ClearWhileStarted)
{
    TForm1& f = form();
    std::uint16_t port = loopback::freePort();
    startOn(port);
    push(f, { u"id=before" });
    ASSERT_TRUE(pumpUntil([&] { return logLines().size() == 3; }));
    SetFocus(f.memoState);
    type(L"typed");

    SendMessageW(f.clean, BM_CLICK, 0, 0);
    pump();
    EXPECT_EQ(logText(), L"");
    EXPECT_EQ(windowText(f.Button1), Stop);
    EXPECT_TRUE(f.IdHTTPServer1->Active());

    std::string reply = loopback::exchange(port, "GET /srvlt?id=after HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(reply.ends_with("200")) << reply;
    ASSERT_TRUE(pumpUntil([&] { return !logText().empty(); }));
    EXPECT_EQ(logText(), line({ .id = u"after" }));
}

TEST_F(Window, ButtonsTakeSpaceAndEnterButNotWithModifiers)
{
    TForm1& f = form();
    SetWindowTextW(f.Edit1, std::to_wstring(loopback::freePort()).c_str());
    SetFocus(f.Button1);

    key(VK_SPACE);
    EXPECT_EQ(windowText(f.Button1), Stop);
    key(VK_RETURN);
    EXPECT_EQ(windowText(f.Button1), Start);
    for (int modifier : { VK_SHIFT, VK_CONTROL, VK_MENU }) {
        key(VK_RETURN, { modifier });
        EXPECT_EQ(windowText(f.Button1), Start) << "with key " << modifier;
    }

    SetFocus(f.clean);
    key(VK_RETURN);
    EXPECT_EQ(logText(), L"");
    EXPECT_EQ(m_errors, std::vector<std::wstring> {});
}

TEST_F(Window, EnterInTheFieldOrTheLogRunsNoCommand)
{
    TForm1& f = form();
    SetWindowTextW(f.Edit1, std::to_wstring(loopback::freePort()).c_str());
    SetFocus(f.Edit1);
    key(VK_RETURN);
    EXPECT_EQ(windowText(f.Button1), Start);
    EXPECT_FALSE(f.IdHTTPServer1->Active());
    EXPECT_EQ(windowText(f.Edit1).find(L'\r'), std::wstring::npos);

    SetFocus(f.memoState);
    SendMessageW(f.memoState, EM_SETSEL, 0, 0);
    key(VK_RETURN);
    EXPECT_EQ(windowText(f.Button1), Start);
    EXPECT_EQ(logText(), L"\r\n" + HintText);
}

TEST_F(Window, ClosingStopsTheListenerAndNoLineArrivesAfter)
{
    TForm1& f = form();
    std::uint16_t port = loopback::freePort();
    startOn(port);
    push(f, { u"id=queued" });

    SendMessageW(f.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(f.handle(), nullptr);
    EXPECT_FALSE(f.IdHTTPServer1->Active());
    EXPECT_FALSE(loopback::accepts("127.0.0.1", port));

    // A push once the window is gone goes nowhere, and nothing breaks.
    push(f, { u"id=late" });
    pump();
}

} // namespace
