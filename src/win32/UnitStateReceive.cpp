#include "UnitStateReceive.h"

#include "Announcement.h"
#include "CommandRules.h"
#include "ControlNames.h"
#include "Controls.h"
#include "ErrorDisplay.h"
#include "FormDesign.h"
#include "LogView.h"
#include "PortText.h"
#include "Scaling.h"
#include "StateLine.h"
#include "WinStrings.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

using namespace app;
using namespace ui;

namespace {

constexpr wchar_t WindowClass[] = L"TForm1";

// Control identifiers, in creation order, which is also the tab order.
enum ControlId : int { LogId = 1, PanelId, CleanId, Button1Id, Edit1Id };

constexpr UINT_PTR TakeTimer = 1;
constexpr UINT_PTR SliceTimer = 2;

HINSTANCE programInstance() { return GetModuleHandleW(nullptr); }

[[noreturn]] void throwLastError(char const* what)
{
    DWORD code = GetLastError();
    throw std::runtime_error(std::string(what) + " (system error " + std::to_string(code) + ")");
}

// True while keys or mouse input wait in the UI thread's queue.
bool inputWaiting() { return HIWORD(GetQueueStatus(QS_INPUT)) != 0; }

BYTE charsetOf(design::Font const& font)
{
    return font.charset == design::FontCharset::Gb2312 ? GB2312_CHARSET : DEFAULT_CHARSET;
}

} // namespace

TForm1::TForm1(bool mainWindow)
    : IdHTTPServer1(std::make_unique<receiver::TIdHTTPServer>("IdHTTPServer1"))
    , m_mainWindow(mainWindow)
{
    IdHTTPServer1->setDefaultPort(design::DefaultPort);
    IdHTTPServer1->OnCommandGet
        = [this](receiver::TIdContext& context, receiver::TIdHTTPRequestInfo& request,
              receiver::TIdHTTPResponseInfo& response) { IdHTTPServer1CommandGet(context, request, response); };

    static ATOM const registered = [] {
        WNDCLASSEXW type {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = windowProc;
        type.hInstance = programInstance();
        type.hIcon = LoadIconW(programInstance(), L"MAINICON");
        type.hIconSm = static_cast<HICON>(LoadImageW(programInstance(), L"MAINICON", IMAGE_ICON,
            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = WindowClass;
        return RegisterClassExW(&type);
    }();
    if (!registered)
        throwLastError("Cannot register the window class");

    // The design position is not used: the system places the window.
    m_window = CreateWindowExW(0, WindowClass, toWide(design::Caption).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        CW_USEDEFAULT, CW_USEDEFAULT, design::ClientWidth, design::ClientHeight, nullptr, nullptr, programInstance(),
        this);
    if (!m_window) {
        if (m_createError)
            std::rethrow_exception(m_createError);
        throwLastError("Cannot create the main window");
    }
    m_made = true;
    if (m_mainWindow)
        setMainWindow(m_window);

    // Wakes the UI thread once per burst; called on a worker thread, it only posts.
    HWND window = m_window;
    m_lines.setWake([window] {
        if (!PostMessageW(window, WM_LINES_QUEUED, 0, 0))
            throw std::runtime_error("The window's message queue is full");
    });
}

TForm1::~TForm1()
{
    if (m_window)
        DestroyWindow(m_window);
    shutDown();
    // The listener goes before the queue, so no line can arrive after it.
    IdHTTPServer1.reset();
    for (HFONT font : { m_windowFont, m_logFont }) {
        if (font)
            DeleteObject(font);
    }
}

void TForm1::show(int showCommand)
{
    // Normal, unless the program was started maximised, or minimised without activation.
    int shown = showCommand == SW_SHOWMAXIMIZED || showCommand == SW_SHOWMINNOACTIVE ? showCommand : SW_SHOWNORMAL;
    ShowWindow(m_window, shown);
    UpdateWindow(m_window);
}

LRESULT CALLBACK TForm1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->m_window = nullptr;
        form->memoState = form->clean = form->Panel1 = form->Button1 = form->Edit1 = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return guardedResult([&] { return form->handleMessage(message, wParam, lParam); });
}

LRESULT TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // A window that cannot have its controls is not created at all.
        try {
            createControls();
            m_readerNames.name(memoState, Panel1, Edit1);
            m_announcer.start(m_window, m_readerNames);
        } catch (...) {
            m_createError = std::current_exception();
            return -1;
        }
        return 0;

    case WM_SIZE: layOut(); return 0;

    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            auto control = reinterpret_cast<HWND>(lParam);
            if (control && control == Button1)
                Button1Click();
            else if (control && control == clean)
                cleanClick();
            return 0;
        }
        break;

    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Keep the control that had the keyboard, to give it back on the next activation.
            if (HWND focus = GetFocus(); focus && IsChild(m_window, focus))
                m_focus = focus;
            return 0;
        }
        if (!HIWORD(wParam)) {
            SetFocus(m_focus && IsWindow(m_focus) ? m_focus : memoState);
            return 0;
        }
        break;

    case WM_SETFOCUS:
        // The window itself takes no keys: the focus goes on to its control.
        SetFocus(m_focus && IsWindow(m_focus) ? m_focus : memoState);
        return 0;

    case WM_DPICHANGED: {
        applyScale(HIWORD(wParam));
        auto const* suggested = reinterpret_cast<RECT const*>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_LINES_QUEUED:
        // While a backlog goes in, the slice timer feeds it on; the new lines wait in the queue
        // until the backlog is in the log, behind the input and painting that are due.
        if (!m_sliceTimerRunning)
            drainLines();
        return 0;
    case WM_TIMER:
        if (wParam == TakeTimer) {
            KillTimer(m_window, TakeTimer);
            m_timerRunning = false;
            drainLines();
            return 0;
        }
        if (wParam == SliceTimer) {
            drainLines();
            return 0;
        }
        break;

    case WM_DESTROY:
        // No line reaches the log once the window is closing; the listener stops before the
        // controls are destroyed.
        shutDown();
        m_readerNames.clear();
        m_announcer.stop();
        // A window whose creation failed was never the program's window: the program goes on to
        // tell why, and no quit message may end that.
        if (m_mainWindow && m_made) {
            setMainWindow(nullptr);
            PostQuitMessage(0);
        }
        return 0;

    default: break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void TForm1::createControls()
{
    HINSTANCE instance = programInstance();
    auto id = [](ControlId value) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(value)); };

    memoState = LogView::create(m_window, LogId, design::hintText(LineBreak));
    if (!memoState)
        throwLastError("Cannot create the log");

    Panel1 = createPanel(m_window, PanelId, toWide(design::PanelCaption).c_str());
    if (!Panel1)
        throwLastError("Cannot create the panel");

    auto button = [&](wchar_t const* caption, ControlId controlId) {
        HWND created = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
            0, 0, Panel1, id(controlId), instance, nullptr);
        if (!created)
            throwLastError("Cannot create a button");
        subclassButton(created);
        return created;
    };
    clean = button(toWide(design::CleanCaption).c_str(), CleanId);
    Button1 = button(toWide(design::StartCaption).c_str(), Button1Id);

    // Any text, of any length: the port is read from it only when Start is pressed.
    Edit1 = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", toWide(design::PortText).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 0, 0, Panel1, id(Edit1Id), instance,
        nullptr);
    if (!Edit1)
        throwLastError("Cannot create the port field");
    SendMessageW(Edit1, EM_SETLIMITTEXT, 0, 0);
    subclassField(Edit1);

    int dpi = dpiOf(m_window);
    applyScale(dpi);
    int scaledWidth = MulDiv(design::ClientWidth, m_textHeight, design::TextHeight);
    int scaledHeight = MulDiv(design::ClientHeight, m_textHeight, design::TextHeight);
    auto style = static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_EXSTYLE));
    SIZE size = windowSizeFor({ scaledWidth, scaledHeight }, style, exStyle, dpi);
    SetWindowPos(m_window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_focus = memoState;
}

void TForm1::applyScale(int dpi)
{
    // The form's font follows the density first; when its text height then differs from the
    // design's, every size follows the text height, the log's font too.
    HFONT windowFont = createFont(MulDiv(design::FormFont.height, dpi, design::Dpi), charsetOf(design::FormFont),
        toWide(design::FormFont.face).c_str());
    int height = windowFont ? textHeight(windowFont) : 0;
    m_textHeight = height > 0 ? height : design::TextHeight;
    HFONT logFont = createFont(MulDiv(design::LogFont.height, m_textHeight, design::TextHeight),
        charsetOf(design::LogFont), toWide(design::LogFont.face).c_str());

    // The log makes its font for the signs from its own, and the caret and the rows follow it.
    auto redraw = static_cast<LPARAM>(TRUE);
    SendMessageW(memoState, WM_SETFONT, reinterpret_cast<WPARAM>(logFont), redraw);
    for (HWND control : { Panel1, clean, Button1, Edit1 })
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont), redraw);
    for (HFONT font : { m_windowFont, m_logFont }) {
        if (font)
            DeleteObject(font);
    }
    m_windowFont = windowFont;
    m_logFont = logFont;

    auto place = [this](HWND control, design::Bounds const& bounds) {
        auto scaled = [this](int value) { return MulDiv(value, m_textHeight, design::TextHeight); };
        MoveWindow(control, scaled(bounds.left), scaled(bounds.top), scaled(bounds.width), scaled(bounds.height), TRUE);
    };
    place(clean, design::CleanBounds);
    place(Button1, design::Button1Bounds);
    place(Edit1, design::Edit1Bounds);
    layOut();
}

void TForm1::layOut()
{
    if (!memoState || !Panel1)
        return;
    // The panel keeps its height along the bottom edge; the log takes what is left above it,
    // down to nothing.
    RECT client;
    GetClientRect(m_window, &client);
    int panelHeight = MulDiv(design::PanelHeight, m_textHeight, design::TextHeight);
    int panelTop = client.bottom - panelHeight;
    MoveWindow(Panel1, 0, panelTop, client.right, panelHeight, TRUE);
    MoveWindow(memoState, 0, 0, client.right, std::max(0, panelTop), TRUE);
}

void TForm1::IdHTTPServer1CommandGet(
    receiver::TIdContext&, receiver::TIdHTTPRequestInfo& ARequestInfo, receiver::TIdHTTPResponseInfo& AResponseInfo)
{
    handleCallState(ARequestInfo, AResponseInfo, m_lines);
}

void TForm1::cleanClick()
{
    if (LogView* log = LogView::from(memoState))
        log->clear();
    // A line partly in the log was cleared with it: the rest of it is dropped.
    m_feed.dropPartialLine();
    m_announcer.announce(clean, uia::NotificationKind_ActionCompleted, std::u16string(app::LogClearedText));
}

void TForm1::Button1Click()
{
    if (sameText(toU16(windowText(Button1)), design::StartCaption)) {
        std::int32_t port = strToInt(toU16(windowText(Edit1)));
        IdHTTPServer1->setDefaultPort(port);
        IdHTTPServer1->setActive(true);
        SetWindowTextW(Button1, toWide(design::StopCaption).c_str());
    } else {
        IdHTTPServer1->setActive(false);
        SetWindowTextW(Button1, toWide(design::StartCaption).c_str());
    }
    // What happened is the button's new caption, which names the next command.
    m_announcer.announce(Button1, uia::NotificationKind_ActionCompleted, toU16(windowText(Button1)));
}

void TForm1::drainLines()
{
    // Slices go in while no input is waiting and the next one, expected to take as long as the
    // one before it, would end within SliceTime of the start. WM_PAINT follows this pass.
    auto started = std::chrono::steady_clock::now();
    // Screen readers are told of this pass's slices once, at its end.
    std::optional<LogView::Batch> batch;
    if (LogView* log = LogView::from(memoState))
        batch.emplace(*log);
    for (;;) {
        // Lines are taken from the queue only once those taken before are all in the log; until
        // then the rest wait there, in order, and post no further wake-ups.
        if (!m_feed.ready(std::chrono::steady_clock::now(), m_lines, *this))
            break;
        auto before = std::chrono::steady_clock::now();
        std::size_t units = m_feed.feed(*this);
        auto after = std::chrono::steady_clock::now();
        m_feed.sliceTook(units, after - before);
        if (m_feed.turnEnds(after - started, after - before) || inputWaiting())
            break;
    }

    // The rest goes in on the slice timer, whose WM_TIMER GetMessage returns only when nothing
    // else is due. Lines queued meanwhile may have posted their wake-up message to a pass that
    // left them queued, so the timer is needed for them too.
    bool more = m_feed.ready(std::chrono::steady_clock::now(), m_lines, *this);
    if (more && !m_sliceTimerRunning)
        m_sliceTimerRunning = SetTimer(m_window, SliceTimer, USER_TIMER_MINIMUM, nullptr) != 0;
    else if (!more && m_sliceTimerRunning) {
        KillTimer(m_window, SliceTimer);
        m_sliceTimerRunning = false;
    }
}

void TForm1::takeLater(std::chrono::milliseconds wait)
{
    if (!m_timerRunning)
        m_timerRunning = SetTimer(m_window, TakeTimer, static_cast<UINT>(wait.count()), nullptr) != 0;
}

void TForm1::announceTaken(std::u16string const& text)
{
    m_announcer.announce(memoState, uia::NotificationKind_ItemAdded, text);
}

bool TForm1::logEndsLine()
{
    LogView const* log = LogView::from(memoState);
    return !log || log->endsLine();
}

void TForm1::appendSlice(LogFeed::Slice const& slice)
{
    if (LogView* log = LogView::from(memoState))
        log->append(slice.text);
}

void TForm1::shutDown()
{
    m_lines.close();
    if (m_window && m_timerRunning)
        KillTimer(m_window, TakeTimer);
    if (m_window && m_sliceTimerRunning)
        KillTimer(m_window, SliceTimer);
    m_timerRunning = false;
    m_sliceTimerRunning = false;
    m_feed.clear();
    if (IdHTTPServer1)
        IdHTTPServer1->setActive(false);
}
