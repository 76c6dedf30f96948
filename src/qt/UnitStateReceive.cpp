#include "UnitStateReceive.h"

#include "Accessibility.h"
#include "Announcement.h"
#include "CommandRules.h"
#include "ControlNames.h"
#include "ErrorDisplay.h"
#include "FormDesign.h"
#include "PortText.h"
#include "QtStrings.h"
#include "StateLine.h"

#include <QCloseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace app;
using namespace ui;

namespace {

// The design's positions and sizes are taken as device-independent pixels, as laid out for 96 dpi;
// Qt's own high-DPI scaling carries the window to screens of other densities.
QRect geometryOf(design::Bounds const& bounds) { return { bounds.left, bounds.top, bounds.width, bounds.height }; }

QFont windowFont()
{
    // Tahoma where it exists; the fallbacks carry the Latin and the Chinese texts elsewhere.
    QFont font;
    font.setFamilies({ toQString(design::FormFont.face), "DejaVu Sans", "Noto Sans CJK SC" });
    font.setPixelSize(design::FormFont.height);
    return font;
}

QFont logFont()
{
    // SimSun's Latin glyphs are fixed-width, which lines up the columns of the call-state
    // lines; the fallbacks keep that: a monospaced CJK font first, then any monospace.
    QFont font;
    font.setFamilies(
        { toQString(design::LogFont.face), "SimSun", "Noto Sans Mono CJK SC", "Noto Serif CJK SC", "monospace" });
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(design::LogFont.height);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , IdHTTPServer1(std::make_unique<receiver::TIdHTTPServer>("IdHTTPServer1"))
{
    // Before anything asks about the window: Qt keeps the interface it first gives an object.
    exposeAsWindow(staticMetaObject);
    exposeAsLog(LogEdit::staticMetaObject);
    setWindowTitle(toQString(design::Caption));
    setFont(windowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    IdHTTPServer1->setDefaultPort(design::DefaultPort);
    IdHTTPServer1->OnCommandGet
        = [this](receiver::TIdContext& context, receiver::TIdHTTPRequestInfo& request,
              receiver::TIdHTTPResponseInfo& response) { IdHTTPServer1CommandGet(context, request, response); };
    m_takeTimer.setSingleShot(true);
    connect(&m_takeTimer, &QTimer::timeout, this, [this] { drainLines(); });
    m_lines.setWake([this] { QMetaObject::invokeMethod(this, &TForm1::drainLines, Qt::QueuedConnection); });

    memoState = new LogEdit(this);
    memoState->setFont(logFont());
    memoState->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoState->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memoState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoState->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoState->setTabChangesFocus(true);
    // Appended lines are not the operator's edits to undo, and an undo history would keep
    // every burst ever appended.
    memoState->setUndoRedoEnabled(false);
    memoState->setPlainText(toQString(design::hintText(LineBreak)));

    Panel1 = new Panel(this);
    Panel1->setCaption(toQString(design::PanelCaption));

    clean = new CommandButton(toQString(design::CleanCaption), Panel1);
    clean->setGeometry(geometryOf(design::CleanBounds));
    Button1 = new CommandButton(toQString(design::StartCaption), Panel1);
    Button1->setGeometry(geometryOf(design::Button1Bounds));
    Edit1 = new SelectingLineEdit(toQString(design::PortText), Panel1);
    Edit1->setGeometry(geometryOf(design::Edit1Bounds));
    // Any text, of any length: the port is read from it only when Start is pressed.
    Edit1->setMaxLength(std::numeric_limits<int>::max());

    // What a screen reader says of the controls without a caption; the panel's caption, painted
    // and so unseen by assistive technology, describes the panel and the port field in it.
    memoState->setAccessibleName(toQString(LogName));
    Edit1->setAccessibleName(toQString(PortName));
    for (QWidget* described : { static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Edit1) })
        described->setAccessibleDescription(Panel1->caption());

    for (QPushButton* button : { clean, Button1 }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(clean, &QPushButton::clicked, this, [this] { guarded([this] { cleanClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });

    setTabOrder(memoState, clean);
    setTabOrder(clean, Button1);
    setTabOrder(Button1, Edit1);
    memoState->setFocus();

    resize(design::ClientWidth, design::ClientHeight);
    layOut();
}

TForm1::~TForm1()
{
    shutDown();
    // The listener goes before the log and the queue, so no line can arrive after them.
    IdHTTPServer1.reset();
}

void TForm1::IdHTTPServer1CommandGet(
    receiver::TIdContext&, receiver::TIdHTTPRequestInfo& ARequestInfo, receiver::TIdHTTPResponseInfo& AResponseInfo)
{
    handleCallState(ARequestInfo, AResponseInfo, m_lines);
}

void TForm1::cleanClick()
{
    memoState->clear();
    memoState->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_feed.dropPartialLine();
#if defined(__GLIBC__)
    // glibc keeps the heap that the log's text and blocks freed for later allocations, most of it
    // scattered between chunks still in use, so a cleared log of millions of lines stayed
    // resident; the free pages go back to the system.
    malloc_trim(0);
#endif
    // The log is cleared without announcing its text; the operator hears that it was cleared.
    announce(memoState, toQString(LogClearedText), Speech::Reply);
}

void TForm1::Button1Click()
{
    if (sameText(toU16(Button1->text()), design::StartCaption)) {
        std::int32_t port = strToInt(toU16(Edit1->text()));
        IdHTTPServer1->setDefaultPort(port);
        IdHTTPServer1->setActive(true);
        Button1->setText(toQString(design::StopCaption));
    } else {
        IdHTTPServer1->setActive(false);
        Button1->setText(toQString(design::StartCaption));
    }
    // The new caption is what happened.
    announce(Button1, Button1->text(), Speech::NewName);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // No line reaches the log once the window is closing.
    shutDown();
    QWidget::closeEvent(event);
}

void TForm1::layOut()
{
    // The panel keeps its height along the bottom edge; the log takes what is left above it,
    // down to nothing.
    int panelTop = height() - design::PanelHeight;
    Panel1->setGeometry(0, panelTop, width(), design::PanelHeight);
    memoState->setGeometry(0, 0, width(), std::max(0, panelTop));
}

void TForm1::drainLines()
{
    // Lines are taken from the queue only once those taken before are all in the log; until then
    // the rest wait there, in order, and post no further wake-ups. So each pass of the event loop
    // in a long flood costs one slice, never the moving of everything that waits.
    if (!m_feed.ready(std::chrono::steady_clock::now(), m_lines, *this))
        return;
    // While workers keep pushing, a wake-up arrives with every pass of the event loop. When the
    // next slice is already posted as a queued call, the lines wait for it: one slice per pass,
    // however many wake-ups come.
    if (m_drainPosted)
        return;

    m_feed.feed(*this);

    // Lines queued meanwhile may have posted their wake-up to a pass that left them queued.
    if (m_feed.ready(std::chrono::steady_clock::now(), m_lines, *this)) {
        // The rest goes in with a queued call on the next pass of the event loop, after input
        // and painting.
        m_drainPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_drainPosted = false;
                drainLines();
            },
            Qt::QueuedConnection);
    }
}

void TForm1::takeLater(std::chrono::milliseconds wait)
{
    if (!m_takeTimer.isActive())
        m_takeTimer.start(wait);
}

void TForm1::announceTaken(std::u16string const& text)
{
    // One announcement per take (one takeAll() from the queue), once all of it is in the log, so
    // that a reader who goes there finds what was announced.
    announce(memoState, toQString(text), Speech::Polite);
}

bool TForm1::logEndsLine()
{
    // An empty log, or one that ends with a line break, takes a new line without a break in front.
    return memoState->document()->lastBlock().length() <= 1;
}

void TForm1::appendSlice(LogFeed::Slice const& slice)
{
    // Rows break at word boundaries, as long as the lines are of a length that people read; a
    // longer one turns the log to breaking rows wherever the width falls, until it is cleared
    // (app::LongLineUnits says why). The font is fixed-width, so the rows of every wrapped line
    // keep their columns either way.
    if (memoState->wordWrapMode() != QTextOption::WrapAnywhere && slice.longestLine > LongLineUnits)
        memoState->setWordWrapMode(QTextOption::WrapAnywhere);

    QTextCursor cursor(memoState->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(toQString(slice.text));

    // The caret goes to the end, dropping any selection, and the newest line comes into view.
    memoState->setTextCursor(cursor);
    memoState->ensureCursorVisible();
}

void TForm1::shutDown()
{
    m_lines.close();
    m_takeTimer.stop();
    m_feed.clear();
    if (IdHTTPServer1)
        IdHTTPServer1->setActive(false);
}
