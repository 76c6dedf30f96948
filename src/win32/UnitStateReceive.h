#pragma once

#include "Accessibility.h"
#include "Announcer.h"
#include "FormDesign.h"
#include "LineQueue.h"
#include "LogFeed.h"
#include "LongLines.h"

#include <Listener.h>

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The main window: the call-state log above a bottom panel with the port field, the
// Start/Stop toggle and the Clear button, and the HTTP listener whose pushes fill the log.
//
// One object per window, on the UI thread. The window procedure finds the object through the
// window's user data (GWLP_USERDATA), set when the window is created; the controls are created
// with the window and destroyed with it.
class TForm1 : private app::LogFeed::Window {
    // Declared first so that it outlives the listener that fills it.
    app::LineQueue m_lines;

public:
    // Creates the window, hidden; the listener is created stopped on the design's port. The main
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

    // Owned by the window; created stopped on the design's port.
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

    // Most UTF-16 code units of whole lines appended to the log in one edit (a slice), beside
    // app::SliceLines. A larger burst goes in slices, as many per pass of drainLines as fit in
    // SliceTime, and the next pass comes from a timer: GetMessage returns WM_TIMER only when no
    // input and no WM_PAINT is due, so keys and painting go on while a backlog goes in. Waiting
    // input ends the pass after the current slice.
    // An append costs the log what it adds, while the GetQueueStatus check for waiting input after
    // each slice is a system call (under Wine a round trip to wineserver, as costly as a slice of
    // several thousand code units): slices are large, so that the check stays cheap in comparison.
    // A slice's size follows the speed of the last one: as many code units as it would have taken
    // in half of SliceTime, from PieceUnits to SliceUnits, so that text that is slow to measure
    // goes in smaller slices and no single slice blocks the window long. The first slice of lines
    // taken from the queue, before any speed is known, holds PieceUnits.
    static constexpr std::size_t SliceUnits = std::size_t { 64 } * 1024;
    static constexpr std::size_t FirstSliceUnits = app::PieceUnits;
    static constexpr std::chrono::milliseconds SliceTime { 40 };
    // A line longer than PieceUnits goes into the log in pieces of at most that many code units,
    // each appended to the end of the same line (app::PieceUnits says why).
    static constexpr std::size_t PieceUnits = app::PieceUnits;

    // The private message of the window: lines are waiting in the queue. It is posted by the
    // listener's workers only, once per burst.
    static constexpr UINT WM_LINES_QUEUED = WM_APP + 1;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void applyScale(int dpi);
    void layOut();
    void drainLines();
    void shutDown();

    // The log and the timer for the next takeAll() from the queue, as the feed asks for them.
    bool logEndsLine() override;
    void appendSlice(app::LogFeed::Slice const& slice) override;
    void announceTaken(std::u16string const& text) override;
    void takeLater(std::chrono::milliseconds wait) override;

    HWND m_window { nullptr };
    bool m_mainWindow { false };
    // Set once the window exists, after its creation has succeeded.
    bool m_made { false };
    // What stopped the controls from being created, for the constructor to throw.
    std::exception_ptr m_createError;
    // The control that had the keyboard focus when the window was last deactivated.
    HWND m_focus { nullptr };
    // What screen readers are told of the controls, from their creation until the window is
    // destroyed.
    ui::ScreenReaderNames m_readerNames;
    // What screen readers are told of new calls and of the commands' outcomes.
    ui::Announcer m_announcer;

    // The form is laid out for 96 dpi with the design's text height; on other screens every size
    // is multiplied by m_textHeight / design::TextHeight.
    int m_textHeight { app::design::TextHeight };
    HFONT m_windowFont { nullptr };
    HFONT m_logFont { nullptr };

    // What ends a line in the log's text, as WM_GETTEXT gives it.
    static constexpr std::u16string_view LineBreak = u"\r\n";

    // Whole lines, up to app::SliceLines of them and the current size in code units, or a piece of
    // a long line after the whole lines before it; a piece that does not end its line ends the
    // slice.
    app::LogFeed m_feed { { .sliceLines = app::SliceLines,
        .pace = { .fewest = PieceUnits, .most = SliceUnits, .turn = SliceTime },
        .firstSliceUnits = FirstSliceUnits,
        .bound = app::LogFeed::UnitBound::Kept,
        .pieceUnits = PieceUnits,
        .lineBreak = LineBreak } };
    bool m_sliceTimerRunning { false };
    bool m_timerRunning { false };
};
