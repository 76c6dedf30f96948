// How long the Windows window's UI thread is held while pushed lines are appended to its log:
// the longest single message it handles, for the longest lines the receiver lets through and
// for bursts of them. A push should never hold the window for more than 100 ms.
//
//   window_append.exe          (under Wine: bench/win32/run.sh)

#include "ErrorDisplay.h"
#include "UnitStateReceive.h"
#include "WinStrings.h"

#include <Connection.h>
#include <Reply.h>
#include <RequestInfo.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

void push(TForm1& form, std::u16string id)
{
    receiver::MemoryStream stream({});
    receiver::Connection connection(stream);
    receiver::TIdContext context { connection };
    receiver::TIdHTTPRequestInfo request;
    request.Params.Add(u"id=" + std::move(id));
    request.Params.Add(u"state=ringing");
    receiver::TIdHTTPResponseInfo response;
    form.IdHTTPServer1CommandGet(context, request, response);
}

// A value of `units` digits with every tenth one `mark`, when one is given.
std::u16string value(std::size_t units, char16_t mark)
{
    std::u16string text(units, u'7');
    if (mark != 0) {
        for (std::size_t i = 9; i < units; i += 10)
            text[i] = mark;
    }
    return text;
}

struct Result {
    double longestMessageMs { 0 };
    double totalMs { 0 };
    std::size_t messages { 0 };
};

// Pushes `count` lines with the id from a worker thread, then runs the message loop until the
// marker line pushed last is in the log, timing every message that the loop dispatches.
Result run(TForm1& form, std::u16string const& id, int count)
{
    form.cleanClick();
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            push(form, id);
        push(form, u"end");
    });
    Result result;
    auto started = steady_clock::now();
    auto deadline = started + minutes(5);
    auto endsWithMarker = [&] {
        std::wstring text = ui::windowText(form.memoState);
        return text.find(L" id: end") != std::wstring::npos;
    };
    bool done = false;
    while (!done && steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            auto before = steady_clock::now();
            TranslateMessage(&message);
            DispatchMessageW(&message);
            double took = duration<double, std::milli>(steady_clock::now() - before).count();
            result.longestMessageMs = std::max(result.longestMessageMs, took);
            ++result.messages;
        }
        // Reading the whole log is slow for long ones: check only when the queue has run dry.
        done = endsWithMarker();
        if (!done)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    worker.join();
    result.totalMs = duration<double, std::milli>(steady_clock::now() - started).count();
    return result;
}

} // namespace

int main()
{
    TForm1 form;
    form.show(SW_SHOWNORMAL);

    struct Case {
        char const* name;
        std::size_t units;
        char16_t mark;
        int count;
    };
    Case const cases[] = {
        { "1 line, 64 KiB value, no blanks", 64 * 1024, 0, 1 },
        { "1 line, 64 KiB value, a blank every 10", 64 * 1024, u' ', 1 },
        { "1 line, 64 KiB value, a line feed every 10 (shown as a sign)", 64 * 1024, u'\n', 1 },
        { "1 line, 16 KiB value (a full request line), no blanks", 16 * 1024, 0, 1 },
        { "burst of 20 lines, 64 KiB values", 64 * 1024, 0, 20 },
        { "burst of 2,000 ordinary lines", 10, 0, 2000 },
        { "burst of 2,000 lines with a control character each", 10, u'\t', 2000 },
        { "burst of 20,000 ordinary lines", 10, 0, 20000 },
    };
    std::printf("| Windows window, appending | longest message (ms) | until shown (ms) | messages |\n");
    std::printf("|---|---:|---:|---:|\n");
    for (Case const& c : cases) {
        Result result = run(form, value(c.units, c.mark), c.count);
        std::printf("| %s | %.1f | %.0f | %zu |\n", c.name, result.longestMessageMs, result.totalMs, result.messages);
        std::fflush(stdout);
    }
    return 0;
}
