#pragma once

#include "Accessibility.h"
#include "LineQueue.h"

#include <Listener.h>

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The main window: the call-state log above a bottom panel with the port field, the
// Start/Stop toggle and the Clear button, and the HTTP listener whose pushes fill the log.
//
// One object per window, on the UI thread. The window procedure finds the object through the
// window's user data, set when the window is created; the controls are created with the window
// and go with it.
class TForm1 {
    // Declared first so that it outlives the listener that fills it.
    app::LineQueue m_lines;

public:
    // Creates the window, hidden; the listener is created stopped on port 12120. The main
    // window of the program ends the message loop when it is destroyed. Throws when the window
    // or the listener cannot be created.
    explicit TForm1(bool mainWindow = false);
    ~TForm1();
    TForm1(TForm1 const&) = delete;
    TForm1& operator=(TForm1 const&) = delete;

    HWND handle() const { return m_window; }
    // Shows the window as the program was asked to (normal, maximised, or minimised without
    // activation); the keyboard focus goes to the log.
    void show(int showCommand);

    // Owned by the window; created stopped on port 12120.
    std::unique_ptr<receiver::TIdHTTPServer> IdHTTPServer1;
    HWND memoState { nullptr };
    HWND clean { nullptr };
    HWND Panel1 { nullptr };
    HWND Button1 { nullptr };
    HWND Edit1 { nullptr };

    // The listener's OnCommandGet: runs on the connection's worker thread. It queues the line
    // for the log and never touches a control or waits for the UI thread.
    void IdHTTPServer1CommandGet(receiver::TIdContext& AContext, receiver::TIdHTTPRequestInfo& ARequestInfo,
        receiver::TIdHTTPResponseInfo& AResponseInfo);
    // Clear: empties the log at once.
    void cleanClick();
    // Start/Stop, decided by the toggle's caption alone.
    void Button1Click();

    // Most lines, and most UTF-16 units, appended to the log in one edit; a larger burst goes
    // in slices, with input and painting between them. The edit control lays out what it is
    // given in time that grows with the text, so the units bound the time of one slice: 8 Ki
    // units take about 25 ms under Wine.
    static constexpr std::size_t SliceLines = 2000;
    static constexpr std::size_t SliceUnits = 8 * 1024;
    // A line longer than LongLineUnits goes into the log as rows of RowUnits each. The edit
    // control wraps one paragraph in time that grows much faster than its length (a 16 KiB
    // paragraph takes seconds), while rows of this size wrap at the speed of ordinary lines.
    static constexpr std::size_t LongLineUnits = 1024;
    static constexpr std::size_t RowUnits = 256;

    // The private messages of the window: lines are waiting in the queue; the next slice of a
    // burst is due.
    static constexpr UINT WM_LINES_QUEUED = WM_APP + 1;
    static constexpr UINT WM_NEXT_SLICE = WM_APP + 2;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void applyScale(int dpi);
    void layOut();
    void drainLines();
    bool takeLines();
    void appendToLog(std::span<std::u16string const> lines);
    void shutDown();

    HWND m_window { nullptr };
    bool m_mainWindow { false };
    // What stopped the controls from being created, for the constructor to throw.
    std::exception_ptr m_createError;
    // The control that had the keyboard focus when the window was last deactivated.
    HWND m_focus { nullptr };
    // What screen readers are told of the controls, from their creation until the window goes.
    app::ScreenReaderNames m_readerNames;

    // The form is laid out for 96 dpi with a text height of 13; on other screens every size is
    // multiplied by m_textHeight / 13.
    int m_textHeight { 13 };
    HFONT m_windowFont { nullptr };
    HFONT m_logFont { nullptr };

    // Rows of the lines taken from the queue but not yet appended, from m_backlogNext on.
    std::vector<std::u16string> m_backlog;
    std::size_t m_backlogNext { 0 };
    bool m_slicePosted { false };
    bool m_timerRunning { false };
    std::chrono::steady_clock::time_point m_lastTake {};
};
