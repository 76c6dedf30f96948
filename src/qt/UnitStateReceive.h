#pragma once

#include "Controls.h"
#include "LineQueue.h"
#include "LogFeed.h"
#include "LongLines.h"

#include <Listener.h>

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The main window: the call-state log above a bottom panel with the port field, the
// Start/Stop toggle and the Clear button, and the HTTP listener whose pushes fill the log.
class TForm1 : public QWidget, private app::LogFeed::Window {
    Q_OBJECT

    // Declared first so that it outlives the listener that fills it.
    app::LineQueue m_lines;

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Owned by the window; created stopped on the design's port.
    std::unique_ptr<receiver::TIdHTTPServer> IdHTTPServer1;
    ui::LogEdit* memoState { nullptr };
    ui::CommandButton* clean { nullptr };
    ui::Panel* Panel1 { nullptr };
    ui::CommandButton* Button1 { nullptr };
    ui::SelectingLineEdit* Edit1 { nullptr };

    // The listener's OnCommandGet: runs on the connection's worker thread. It queues the line
    // for the log and never touches a widget or waits for the UI thread.
    void IdHTTPServer1CommandGet(receiver::TIdContext& AContext, receiver::TIdHTTPRequestInfo& ARequestInfo,
        receiver::TIdHTTPResponseInfo& AResponseInfo);
    // Clear: empties the log at once.
    void cleanClick();
    // Start/Stop, decided by the toggle's caption alone.
    void Button1Click();

    // Most UTF-16 code units of text (one line at least) appended to the log in one edit (a
    // slice), beside app::SliceLines: they bound a burst of the longest lines that pushes can
    // carry to one line of 64 KiB per pass of the event loop.
    static constexpr std::size_t SliceUnits = std::size_t { 64 } << 10;
    // A line longer than this turns the log from breaking its rows at word boundaries to breaking
    // them anywhere, until it is cleared (app::LongLineUnits says why).
    static constexpr std::size_t LongLineUnits = app::LongLineUnits;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layOut();
    void drainLines();
    void shutDown();

    // The log and the timer for the next takeAll() from the queue, as the feed asks for them.
    bool logEndsLine() override;
    void appendSlice(app::LogFeed::Slice const& slice) override;
    void announceTaken(std::u16string const& text) override;
    void takeLater(std::chrono::milliseconds wait) override;

    // What ends a line in the log's plain text.
    static constexpr std::u16string_view LineBreak = u"\n";

    // Whole lines, up to app::SliceLines of them or until the slice holds SliceUnits code units.
    app::LogFeed m_feed { { .sliceLines = app::SliceLines,
        .pace = { .fewest = SliceUnits, .most = SliceUnits, .turn = {} },
        .firstSliceUnits = SliceUnits,
        .bound = app::LogFeed::UnitBound::Reached,
        .pieceUnits = 0,
        .lineBreak = LineBreak } };
    bool m_drainPosted { false };
    QTimer m_takeTimer;
};
