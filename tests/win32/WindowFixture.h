#pragma once

// What the window tests share: the texts the window shows, the operator's keys and clicks as the
// message loop gets them, the log read back as lines, and the Window fixture, which makes and
// shows one window for each test with its error boxes recorded.

#include "ErrorDisplay.h"
#include "FormDesign.h"
#include "Loopback.h"
#include "MessagePump.h"
#include "Push.h"
#include "ScopedSeam.h"
#include "StateLine.h"
#include "TypicalPush.h"
#include "UnitStateReceive.h"
#include "WinStrings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace windowtest {

// The error boxes of this test program carry its file name, its first letter kept, the rest
// lowered.
extern std::wstring const TestTitle;
// The log's text as the window opens.
extern std::wstring const HintText;
// The design's place of a control as Win32 gives it: its left, top, right and bottom.
RECT designed(app::design::Bounds const& bounds);
// Button1's captions.
extern std::wstring const Start;
extern std::wstring const Stop;

// An error box as the tests record it: its caption and its text.
std::wstring shownError(std::wstring const& caption, std::wstring const& text);

// Presses and releases a key on the control that has the focus, with the modifier keys held,
// the way a keyboard does: the messages go through TranslateMessage, which makes the characters.
void key(UINT virtualKey, std::initializer_list<int> modifiers = {});
void key(UINT virtualKey, std::vector<int> const& modifiers);

// One key message as the keyboard gives it for a key that goes down, is held down (the system
// repeats its WM_KEYDOWN, each with the bit that says the key was already down) or goes up, to
// the control that has the focus, through the message loop.
enum class Stroke { Press, Repeat, Release };
void keyStroke(UINT virtualKey, Stroke stroke);

// True while the button is drawn pushed in.
bool pushed(HWND button);

// Types the text into the control that has the focus.
void type(std::wstring const& text);

// Clicks the left mouse button at a point of the control's client area.
void click(HWND control, POINT at);

// The edit control's selection: its start and its end.
std::pair<DWORD, DWORD> selection(HWND edit);

// The pixels of `area` of the window's client area as the screen shows them, row after row.
std::vector<COLORREF> screenPixels(HWND window, RECT area);

// The text split at its line breaks.
std::vector<std::wstring> split(std::wstring const& text);

// The log's line for the values.
std::wstring line(app::CallState const& values);

using loopback::push;

// Shows the window in front and runs the message loop until it is the active window.
void showInFront(TForm1& form);

// A window made and shown in front for each test, with the error boxes recorded until the test's
// end.
class Window : public testing::Test {
protected:
    void SetUp() override
    {
        m_form = std::make_unique<TForm1>();
        showInFront(*m_form);
    }

    void TearDown() override
    {
        m_form.reset();
        pumping::pump();
    }

    TForm1& form() { return *m_form; }
    std::wstring logText() { return ui::windowText(m_form->memoState); }
    std::vector<std::wstring> logLines() { return split(logText()); }

    void pressButton1()
    {
        SendMessageW(m_form->Button1, BM_CLICK, 0, 0);
        pumping::pump();
    }

    void startOn(std::uint16_t port)
    {
        SetWindowTextW(m_form->Edit1, std::to_wstring(port).c_str());
        pressButton1();
        ASSERT_EQ(m_errors, std::vector<std::wstring> {});
        ASSERT_EQ(ui::windowText(m_form->Button1), Stop);
    }

    std::vector<std::wstring> m_errors;
    support::ScopedSeam<&ui::setErrorBoxHook> m_errorBoxes {
        [this](std::wstring const& caption, std::wstring const& text) { m_errors.push_back(shownError(caption, text)); }
    };
    std::unique_ptr<TForm1> m_form;
};

} // namespace windowtest
