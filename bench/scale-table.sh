#!/usr/bin/env bash
# Turns the kind=scale lines of window_scale (bench/support/ScaleRun.h) for one platform into the
# table of the log at scale, in Markdown: one column per size, the targets beside the largest.
#
#   bash bench/scale-table.sh linux|win32 RAW_FILE
set -euo pipefail

platform=$1
raw=$2

awk -v platform="$platform" '
function grouped(n,    s) {
    s = sprintf("%.0f", n)
    while (s ~ /[0-9][0-9][0-9][0-9]/)
        sub(/[0-9][0-9][0-9]($|,)/, ",&", s)
    sub(/,$/, "", s)
    gsub(/,,/, ",", s)
    return s
}
function number(v) { return v + 0 < 100 ? sprintf("%.1f", v) : grouped(v) }
# The figure of a size as the table shows it: its value, "not reached" when its step ran past its
# bound, a dash when the step did not run.
function shown(size, name,    v) {
    if (!((size, name) in value) || value[size, "unreached"] == "fill") return "-"
    v = value[size, name]
    if (v == "none") return "not reached within " bound[size] " s"
    return number(v)
}
# A size whose log could not be filled has no figures.
function has(size, name) { return ((size, name) in value) && value[size, name] != "none" && value[size, "unreached"] != "fill" }
function row(title, name, extra, target, limit,    i, size, cells, text, last, verdict, ratio, first) {
    cells = ""
    for (i = 1; i <= sizes; i++) {
        size = order[i]
        text = shown(size, name)
        if (extra != "" && has(size, extra)) text = text " (" number(value[size, extra]) ")"
        cells = cells " " text " |"
    }
    last = order[sizes]; first = order[1]
    verdict = ""
    if (limit != "" && has(last, name))
        verdict = value[last, name] + 0 <= limit + 0 ? "met" : "**missed**"
    else if (limit != "")
        verdict = value[last, "unreached"] == "fill" ? "not reached" : "not measured"
    # The Windows log must hold each figure within twice its value at the smallest size.
    if (platform == "win32" && sizes > 1 && has(last, name) && has(first, name) && value[first, name] + 0 > 0) {
        ratio = value[last, name] / value[first, name]
        verdict = verdict (verdict == "" ? "" : "; ") sprintf("%.1fx the %s-line figure: %s", ratio, grouped(first), ratio <= 2 ? "met" : "**missed**")
    }
    printf "| %s |%s %s | %s |\n", title, cells, target, verdict
}
$1 == "kind=scale" {
    delete f
    for (i = 2; i <= NF; i++) {
        eq = index($i, "=")
        if (eq) f[substr($i, 1, eq - 1)] = substr($i, eq + 1)
    }
    if (f["platform"] != platform) next
    size = f["lines"]
    if (!(size in seen)) { seen[size] = 1; order[++sizes] = size }
    for (k in f) value[size, k] = f[k]
    bound[size] = f["bound_s"]
}
END {
    if (sizes == 0) { print "No window_scale figures for " platform "."; exit }
    for (i = 2; i <= sizes; i++) {
        v = order[i]
        for (j = i - 1; j >= 1 && order[j] + 0 > v + 0; j--) order[j + 1] = order[j]
        order[j + 1] = v
    }
    if (platform == "win32") {
        printf "The Windows window (TForm1 of the program, shown in front on a virtual display under Wine, run by its own message loop), one process for each size. "
        printf "The log is filled by appends of 1,000 typical lines (154 units) at its end (EM_SETSEL, EM_REPLACESEL); then keys come through SendInput to the focused log, resizes through SetWindowPos, Clear as BM_CLICK; "
        printf "of the log only its length and selection are read. \"Until shown\": the input handled and nothing waiting in the UI thread'"'"'s queue, no painting and no update region in the log. "
        printf "Lines handed off go through the listener'"'"'s handler on the benchmark'"'"'s threads, as workers hand them over. The UI thread'"'"'s time is that of the messages it dispatched; CPU at 100 pushes a second is from the thread'"'"'s and the process'"'"'s times over the pushes (loopback, one connection each, from another process). Wine'"'"'s controls are not Windows'"'"' own: the figures are Wine'"'"'s.\n\n"
    } else {
        printf "The Linux window (TForm1 of the Release build, on Xvfb with the xcb platform, run by its own event loop), one process for each size. "
        printf "The log is filled by appends of 1,000 typical lines (154 units) at its end, as the window'"'"'s own slices go in; then keys come through the X server (XTEST), resizes as the window'"'"'s own, Clear as a click of its button. "
        printf "\"Until shown\": the input handled and a pass of the event loop with nothing left to do, the paint among it. "
        printf "Lines handed off go through the listener'"'"'s handler on the benchmark'"'"'s threads, as workers hand them over. The UI thread'"'"'s time is its CPU clock; CPU at 100 pushes a second is the UI thread'"'"'s and the process'"'"'s CPU clocks over the pushes (loopback, one connection each, from another process).\n\n"
    }
    header = "| figure |"; rule = "|---|"
    for (i = 1; i <= sizes; i++) { header = header " " grouped(order[i]) " lines |"; rule = rule "---|" }
    printf "%s target at %s lines | |\n%s---|---|\n", header, grouped(order[sizes]), rule
    cells = ""
    for (i = 1; i <= sizes; i++) {
        size = order[i]
        if (value[size, "fill_lines"] + 0 < size + 0)
            text = sprintf("not reached within %s s (%s lines in)", value[size, "fill_bound_s"], grouped(value[size, "fill_lines"]))
        else
            text = sprintf("%.1f s", value[size, "fill_s"])
        cells = cells " " text " |"
    }
    printf "| the log filled to the size, in |%s | |\n", cells
    win = platform == "win32"
    row("UI thread per 1,000 lines appended through the hand-off, ms (until shown, ms)", "append_ui_ms", "append_ms", win ? "" : "<= 8 ms (today: 0.8 s per 100,000)", win ? "" : 8)
    row("50,000 lines handed off from a thread as fast as the handler runs, into the log at its size, until shown, ms (lines a second)", "stream_ms", "stream_rate", "", "")
    # The target is the log'"'"'s: the UI thread'"'"'s share. The process adds the listener and a worker
    # thread per connection, which under Wine cost far more than on Windows.
    row("100 pushes a second: the UI thread, % of a core (the whole process)", "cpu_ui_pct", "cpu_process_pct", win ? "< 5 % (the UI thread)" : "", win ? 5 : "")
    row("a burst of 20 lines, from the hand-off until shown, ms", "burst_ms", "", win ? "< 20 ms" : "", win ? 20 : "")
    row("a burst of 20 lines: the UI thread'"'"'s time until shown, ms", "burst_ui_ms", "", "", "")
    row("a key typed into the log until shown, ms", "key_ms", "", win ? "< 100 ms" : "<= 90 ms (today, at 100,000)", win ? 100 : 90)
    row("the window a quarter narrower, until shown, ms", "narrower_ms", "", win ? "< 100 ms" : "<= 900 ms (today: 400-900)", win ? 100 : 900)
    row("and its width back, until shown, ms", "wider_ms", "", win ? "< 100 ms" : "<= 900 ms (today: 400-900)", win ? 100 : 900)
    row("Ctrl+Home until shown, ms", "home_ms", "", win ? "< 100 ms" : "", win ? 100 : "")
    row("Ctrl+End until shown, ms", "end_ms", "", win ? "< 100 ms" : "", win ? 100 : "")
    row("Clear until shown, ms", "clear_ms", "", win ? "< 200 ms" : "", win ? 200 : "")
    row("closing with the log full, until the process ends, ms", "close_ms", "", "", "")
    row(win ? "of it, the window hidden first (untimed), until its message loop ends, ms" : "of it, until the event loop ends, ms", "close_window_ms", "", "", "")
    row("resident memory per line, bytes", "bytes_per_line", "", win ? "< 600 bytes" : "<= 608 bytes (today: 1.7 GiB at 3,000,000)", win ? 600 : 608)
    cells = ""
    for (i = 1; i <= sizes; i++) {
        size = order[i]
        text = has(size, "rss_full_kib") ? sprintf("%s / %s / %s", grouped(value[size, "rss_before_kib"] / 1024), grouped(value[size, "rss_full_kib"] / 1024), grouped(value[size, "rss_cleared_kib"] / 1024)) : "-"
        cells = cells " " text " |"
    }
    printf "| resident memory, MiB: empty / full / after Clear |%s | |\n", cells
    for (i = 1; i <= sizes; i++) {
        size = order[i]
        if ((size, "hung_in") in value) printf "\nAt %s lines the window hung in the step \"%s\" and was ended.\n", grouped(size), value[size, "hung_in"]
        if ((size, "ended_in") in value) printf "\nAt %s lines the window ended in the step \"%s\".\n", grouped(size), value[size, "ended_in"]
        if (value[size, "push_failures"] + 0 > 0) printf "\nAt %s lines %d of the pushes failed.\n", grouped(size), value[size, "push_failures"]
    }
}' "$raw"
