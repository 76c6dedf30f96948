#include "LogView.h"

#include "AutomationCore.h"
#include "Controls.h"
#include "ErrorDisplay.h"
#include "LogTextProvider.h"
#include "UiAutomation.h"

#include <chrono>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ui {

namespace {

ATOM& registeredClass()
{
    static ATOM atom = 0;
    return atom;
}

// From how many UTF-16 code units a cleared or closed log's text is freed on another thread: a
// million lines are thousands of blocks, which would block the UI thread for tens of milliseconds.
constexpr std::size_t FreeElsewhereUnits = std::size_t { 1 } << 18;

// Frees `held` on a thread of its own; the threads are waited for as the program ends, before the
// system ends them. Where no thread can be had, it is freed here.
void freeElsewhere(std::shared_ptr<void> held)
{
    static std::mutex lock;
    static std::vector<std::future<void>> freeing;
    std::scoped_lock const guard(lock);
    std::erase_if(freeing, [](std::future<void> const& done) {
        return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    try {
        freeing.push_back(std::async(std::launch::async, [held = std::move(held)]() mutable { held.reset(); }));
    } catch (std::exception const&) {
        // std::async threw: the lambda and the text it captured were destroyed here, on this
        // thread.
    }
}

// What the log held, freed where it keeps the UI thread waiting least.
void release(std::shared_ptr<void> held, std::size_t units)
{
    if (units >= FreeElsewhereUnits)
        freeElsewhere(std::move(held));
}

} // namespace

HWND LogView::create(HWND parent, int id, std::u16string_view text)
{
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    if (!registeredClass()) {
        WNDCLASSEXW type {};
        type.cbSize = sizeof type;
        // Double-clicks select a word. No background brush: the view paints every pixel itself.
        type.style = CS_DBLCLKS;
        type.lpfnWndProc = windowProc;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        type.lpszClassName = ClassName;
        registeredClass() = RegisterClassExW(&type);
        if (!registeredClass())
            return nullptr;
    }
    // The text goes to the view rather than to the window's own caption, which another program's
    // GetWindowText would read without asking the view.
    return CreateWindowExW(WS_EX_CLIENTEDGE, ClassName, nullptr, Style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, &text);
}

LogView* LogView::from(HWND window)
{
    if (!window || !registeredClass() || GetClassLongPtrW(window, GCW_ATOM) != registeredClass())
        return nullptr;
    return reinterpret_cast<LogView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LogView::LogView(HWND window)
    : m_window(window)
    , m_measureDc(CreateCompatibleDC(nullptr))
{
    if (!m_measureDc)
        throw std::runtime_error("Cannot create the log's device context");
    m_measureDcFont = SelectObject(m_measureDc, GetStockObject(SYSTEM_FONT));
    m_layout = std::make_unique<app::LogLayout>(
        m_model, [this](std::u16string_view run, std::span<int> extents) { measure(run, extents); }, metrics());
    m_editor = std::make_unique<app::LogEditor>(m_model, *m_layout);
    setFont(nullptr, false);
}

LogView::~LogView()
{
    std::size_t const units = m_model.size();
    release(m_model.release(), units);
    SelectObject(m_measureDc, m_measureDcFont);
    DeleteDC(m_measureDc);
    for (HGDIOBJ made : { static_cast<HGDIOBJ>(m_signFont), static_cast<HGDIOBJ>(m_buffer) }) {
        if (made)
            DeleteObject(made);
    }
}

LRESULT CALLBACK LogView::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        LogView* made = nullptr;
        try {
            made = new LogView(window);
        } catch (...) {
            return FALSE;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* view = reinterpret_cast<LogView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!view)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        view->releaseProvider();
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete view;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return guardedResult([&] {
        Batch const batch(*view);
        return view->handle(message, wParam, lParam);
    });
}

LRESULT LogView::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto const* created = reinterpret_cast<CREATESTRUCTW const*>(lParam);
        if (created->lpCreateParams)
            m_editor->setText(*static_cast<std::u16string_view const*>(created->lpCreateParams));
        return 0;
    }
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: resized(); return 0;
    case WM_SETFONT: setFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_SETFOCUS: focused(true); return 0;
    case WM_KILLFOCUS: focused(false); return 0;
    case WM_GETDLGCODE: {
        // As a multi-line edit control with ES_WANTRETURN: characters, arrows and Enter.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        auto const* asked = reinterpret_cast<MSG const*>(lParam);
        if (asked && asked->message == WM_KEYDOWN && asked->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (key(wParam))
            return 0;
        break;
    case WM_SYSKEYDOWN:
        // Alt+Backspace undoes, as in the edit control.
        if (wParam == VK_BACK && held(VK_MENU)) {
            m_editor->undo();
            return 0;
        }
        break;
    case WM_CHAR: character(static_cast<wchar_t>(wParam)); return 0;
    case WM_SYSCHAR:
        // The character of Alt+Backspace, which would otherwise look for a menu's mnemonic.
        if (wParam == VK_BACK)
            return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: mouseDown(lParam, wParam, message == WM_LBUTTONDBLCLK); return 0;
    case WM_MOUSEMOVE: mouseMove(lParam); return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == m_window)
            ReleaseCapture();
        endDrag();
        return 0;
    case WM_CAPTURECHANGED: endDrag(); return 0;
    case WM_TIMER:
        if (wParam == DragTimer) {
            dragStep();
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        // With Shift or Ctrl the wheel means something else: the parent's to decide.
        if (GET_KEYSTATE_WPARAM(wParam) & (MK_SHIFT | MK_CONTROL))
            break;
        wheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_CONTEXTMENU: contextMenu(lParam); return 0;
    case WM_IME_STARTCOMPOSITION:
        m_composing = true;
        placeComposition(true);
        break;
    case WM_IME_ENDCOMPOSITION: m_composing = false; break;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETCARETWIDTH && GetFocus() == m_window) {
            focused(false);
            focused(true);
        }
        break;
    case WM_GETOBJECT: return answerObject(wParam, lParam);
    case RunWaitingCallsMessage:
        if (m_provider)
            m_provider->runWaitingCalls();
        return 0;
    default: {
        LRESULT result = 0;
        if (editMessage(message, wParam, lParam, result))
            return result;
        break;
    }
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LogView::Batch::Batch(LogView& view)
    : m_view(view)
{
    ++m_view.m_depth;
}

LogView::Batch::~Batch()
{
    if (--m_view.m_depth == 0)
        guarded([this] { m_view.flush(); });
}

void LogView::flush()
{
    app::LogEditor::Changes const changes = m_editor->takeChanges();
    if (changes.view)
        invalidate(changes.appended);
    // The caret's position changes with the text, the selection, the view, the size and the font.
    bool const caretMoved = std::exchange(m_caretMoved, false);
    if (changes.view || caretMoved) {
        placeCaret();
        if (m_composing)
            placeComposition(false);
    }
    if (m_provider) {
        if (changes.text)
            m_provider->raise(uia::TextChangedEventId);
        if (changes.selection)
            m_provider->raise(uia::TextSelectionChangedEventId);
    }
}

void LogView::invalidate(std::optional<app::LogEditor::Appended> const& appended)
{
    // After appends alone, what the screen shows already moves up by the rows they scrolled, and
    // only the rows from the text's old end on are drawn again: appended lines cost the rows they
    // add, not the whole view. Whatever else is waiting to be painted, or a new size or font, is
    // painted whole.
    bool const whole = std::exchange(m_paintWhole, false);
    if (appended && !whole && !GetUpdateRect(m_window, nullptr, FALSE)) {
        std::size_t const page = m_layout->pageRows();
        app::LogLayout::RowPlace const top = m_layout->top();
        std::optional<long long> const scrolled = m_layout->rowsBetween(appended->top, top, page);
        std::optional<long long> const from = m_layout->rowsBetween(top, appended->from, page + 1);
        if (scrolled && *scrolled >= 0 && from && *from >= 0) {
            if (*scrolled > 0) {
                ScrollWindowEx(m_window, 0, -static_cast<int>(*scrolled) * m_rowHeight, nullptr, nullptr, nullptr,
                    nullptr, SW_INVALIDATE);
            }
            RECT const rows { 0, static_cast<LONG>(*from) * m_rowHeight, m_client.cx, m_client.cy };
            InvalidateRect(m_window, &rows, FALSE);
            return;
        }
    }
    InvalidateRect(m_window, nullptr, FALSE);
}

// The feed and screen readers.

bool LogView::endsLine() const { return m_model.paragraph(m_model.paragraphCount() - 1).empty(); }

void LogView::append(std::u16string_view text)
{
    Batch const batch(*this);
    m_editor->append(text);
}

void LogView::clear()
{
    Batch const batch(*this);
    std::size_t const units = m_model.size();
    release(m_editor->clear(), units);
}

void LogView::select(std::size_t anchor, std::size_t caret)
{
    Batch const batch(*this);
    m_editor->select(anchor, caret);
}

void LogView::scrollToTop(app::LogLayout::RowPlace row)
{
    Batch const batch(*this);
    m_layout->setTop(row);
}

void LogView::scrollToBottom(app::LogLayout::RowPlace row)
{
    Batch const batch(*this);
    m_layout->setTop(m_layout->topShowing(row));
}

// UI Automation.

LRESULT LogView::answerObject(WPARAM wParam, LPARAM lParam)
{
    uia::CoreFunctions const core = m_provider ? m_provider->core() : uia::coreFunctions();
    if (!core.returnRawElementProvider)
        return DefWindowProcW(m_window, WM_GETOBJECT, wParam, lParam);
    if (!m_provider) {
        m_provider = new (std::nothrow) LogTextProvider(m_window, core);
        if (!m_provider)
            return DefWindowProcW(m_window, WM_GETOBJECT, wParam, lParam);
    }
    // Every request goes to UI Automation as it came, so that Active Accessibility's clients get
    // the log through the system's UIA-to-MSAA bridge, which knows which objects it has returned.
    return core.returnRawElementProvider(m_window, wParam, lParam, m_provider);
}

void LogView::releaseProvider()
{
    if (!m_provider)
        return;
    LogTextProvider* const provider = std::exchange(m_provider, nullptr);
    // Every call from now on returns UIA_E_ELEMENTNOTAVAILABLE; UI Automation releases the
    // window's providers, and this one where the system can disconnect it.
    provider->disconnect();
    uia::CoreFunctions const& core = provider->core();
    core.returnRawElementProvider(m_window, 0, 0, nullptr);
    if (core.disconnectProvider)
        core.disconnectProvider(provider);
    provider->Release();
}

} // namespace ui
