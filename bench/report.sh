#!/usr/bin/env bash
# Turns the raw figures of one bench/run.sh run (lines of name=value pairs) into the results
# table in Markdown: the targets first, then the runs behind them.
#
#   bash bench/report.sh bench/results/latest.log [CORES]
set -euo pipefail

raw=$1
cores=${2:-?}

awk -v cores="$cores" -v date="$(date -u '+%Y-%m-%d %H:%M UTC')" '
function sortList(list, out,    n, i, j, v) {
    n = split(list, out, " ")
    for (i = 2; i <= n; i++) {
        v = out[i] + 0
        for (j = i - 1; j >= 1 && out[j] + 0 > v; j--)
            out[j + 1] = out[j]
        out[j + 1] = v
    }
    return n
}
function median(list,    values, n) {
    n = sortList(list, values)
    if (n == 0)
        return 0
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
function grouped(n,    s, neg) {
    s = sprintf("%.0f", n)
    neg = substr(s, 1, 1) == "-"
    if (neg) s = substr(s, 2)
    while (s ~ /[0-9][0-9][0-9][0-9]/)
        sub(/[0-9][0-9][0-9]($|,)/, ",&", s)
    sub(/,$/, "", s)
    gsub(/,,/, ",", s)
    return (neg ? "-" : "") s
}
# The ratios of server a to server b at one client count, one per round in which both ran.
function pairedRatios(table, a, b, c,    i, list, ka, kb) {
    list = ""
    for (i = 1; i <= lastRound; i++) {
        ka = a SUBSEP c SUBSEP i; kb = b SUBSEP c SUBSEP i
        if ((ka in table) && (kb in table) && table[kb] + 0 > 0)
            list = list " " table[ka] / table[kb]
    }
    return list
}
# Sets spreadLow, spreadHigh and spreadCount for a list of values; returns their median.
function spread(list,    values, n) {
    n = sortList(list, values)
    spreadCount = n
    spreadLow = n ? values[1] : 0
    spreadHigh = n ? values[n] : 0
    return median(list)
}
# "median [lowest, highest]" of the ratios of a to b at c clients; sets ratioMedian.
function ratioText(table, a, b, c,    list) {
    list = pairedRatios(table, a, b, c)
    ratioMedian = spread(list)
    return sprintf("%.3f [%.3f, %.3f]", ratioMedian, spreadLow, spreadHigh)
}
function trimmed(s) { sub(/0+$/, "", s); sub(/\.$/, "", s); return s }
function verdict(ok) { return ok ? "met" : "**missed**" }
{
    delete f
    for (i = 1; i <= NF; i++) {
        eq = index($i, "=")
        if (eq) f[substr($i, 1, eq - 1)] = substr($i, eq + 1)
    }
    kind = f["kind"]
    if (kind == "throughput") {
        key = f["server"] SUBSEP f["clients"]
        if (!(f["server"] in seenServer)) { seenServer[f["server"]] = 1; serverOrder[++servers] = f["server"] }
        rps[key] = rps[key] " " f["rps"]
        roundKey = key SUBSEP f["round"]
        rpsRound[roundKey] = f["rps"]; p50Round[roundKey] = f["p50_ms"]
        if (f["round"] + 0 > lastRound) lastRound = f["round"] + 0
        p50[key] = p50[key] " " f["p50_ms"]
        p99[key] = p99[key] " " f["p99_ms"]
        if (f["max_ms"] + 0 > maxms[key] + 0) maxms[key] = f["max_ms"] + 0
        right[key] += f["right"]; wrong[key] += f["wrong"]; errors[key] += f["errors"]
        runs[key]++
        allWrong += f["wrong"]; allErrors += f["errors"]
        if (f["server"] == "program") {
            linesRight += f["right"]; linesCounted += f["lines"]
            programLines[key] += f["lines"]; programDuplicates += f["duplicates"]
            lost = f["right"] - f["lines"]
            if (lost > 0) { linesLost += lost; programLost += lost }
            programRight += f["right"]
            cpuTotal[key] += f["cpu_total_s"]; cpuUi[key] += f["cpu_ui_s"]; cpuOther[key] += f["cpu_other_s"]
            cpuXvfb[key] += f["cpu_xvfb_s"]; cpuPushes[key] += f["requests"]
        }
        if (f["server"] == "receiver") {
            counted[key] += f["lines"]
            linesRight += f["right"]; linesCounted += f["lines"]
            lost = f["right"] - f["lines"]
            if (lost > 0) linesLost += lost
            if (f["lines"] + 0 < 0) linesLost += f["right"]
        }
    } else if (kind == "burst") {
        b = (f["backlog"] == 15) ? "15" : "default"
        burstBacklog[b] = f["backlog"]; burstWorst[b] = f["max_ms"]; burstP99[b] = f["p99_ms"]; burstP50[b] = f["p50_ms"]
        burstStalls[b] = f["stalls_1s"]; burstRequests[b] = f["requests"]; burstBad[b] = f["wrong"] + f["errors"]
        burstRounds[b] = f["rounds"]
        if (f["lines"] + 0 < f["right"] + 0) linesLost += f["right"] - f["lines"]
        linesRight += f["right"]; linesCounted += f["lines"]
        allWrong += f["wrong"]; allErrors += f["errors"]
    } else if (kind == "idle") {
        idleKiB[f["server"]] = f["kib_per_connection"]; idleHeld[f["server"]] = f["held"]
        idleP50[f["server"]] = f["p50_ms"]; idleMax[f["server"]] = f["max_ms"]
        allWrong += f["wrong"]; allErrors += f["errors"]
    } else if (kind == "window") {
        for (k in f) window[k] = f[k]
        haveWindow = ("lines_per_s" in f)
    } else if (kind == "long_line") {
        if (f["longest_turn_ms"] + 0 > longWorst[f["lines"]] + 0) { longWorst[f["lines"]] = f["longest_turn_ms"]; longCase[f["lines"]] = f["case"] }
        longLines[f["lines"]] = 1
    } else if (kind == "long_lines") {
        longAll = f["worst_turn_ms"]; longShown = f["all_shown"]; haveLong = 1
    } else if (kind == "machine") {
        loadStart = f["load_start"]; loadEnd = f["load_end"]; runSeconds = f["seconds"]
    } else if (kind == "micro" && "held_per_byte" in f) {
        name = f["name"]; sub(/^HostileForm\//, "", name); gsub(/-/, " ", name)
        hostile[++hostiles] = sprintf("| %s | %.2f | %s | %s |", name, f["held_per_byte"], grouped(f["ns"] / 1000), name ~ /GBK/ ? "(charset conversion)" : verdict(f["held_per_byte"] + 0 <= 4))
    } else if (kind == "log" && "bytes_per_line" in f) {
        split(f["name"], part, "/")
        logMemory[++logMemories] = sprintf("| %s | %.1f | %s | %s | %s |", grouped(part[2]), f["bytes_per_line"], f["text_bytes_per_line"], grouped(f["bytes_after_clear"]), verdict(f["bytes_per_line"] + 0 < 600))
    } else if (kind == "log") {
        split(f["name"], part, "/")
        logRow[++logRows] = sprintf("| %s | %s | %s | %s |", part[1], grouped(part[2]), f["ns"] + 0 < 100 ? sprintf("%.1f", f["ns"]) : grouped(f["ns"]), trimmed(sprintf("%.2f", f["allocs"])))
    } else if (kind == "micro") {
        micro[++micros] = sprintf("| %s | %s | %s | %s |", f["name"], grouped(f["ns"]), trimmed(sprintf("%.2f", f["allocs"])), f["iconv"] + 0)
    }
}
END {
    split("1 16 64", levels, " ")
    r = "receiver"
    printf "## StateReceive benchmarks\n\n"
    printf "%s, %s cores, load average %s at the start and %s at the end, %s s; loopback only, one new connection per push; figures are medians of %d rounds, and each ratio is taken within a round, the servers one after another, and given as the median [lowest, highest] of the rounds. Only ratios within one run mean anything: the load generator shares the cores with the server.\n\n", date, cores, loadStart, loadEnd, runSeconds, runs[r SUBSEP 16]
    printf "| figure | this run | target | |\n|---|---|---|---|\n"
    w = "program"
    if ((w SUBSEP 16) in rps) {
        for (c = 16; c <= 64; c += 48) {
            text = ratioText(rpsRound, w, "floor", c)
            printf "| whole program (window on Xvfb) / floor of the design, %d clients | %s (%s / %s req/s) | >= 0.90 | %s |\n", c, text, grouped(median(rps[w SUBSEP c])), grouped(median(rps["floor" SUBSEP c])), verdict(ratioMedian + 0 >= 0.9)
        }
        if (("node" SUBSEP 64) in rps) {
            for (c = 16; c <= 64; c += 48) {
                text = ratioText(rpsRound, w, "node", c)
                printf "| whole program / node http, %d clients | %s | > 1 | %s |\n", c, text, verdict(ratioMedian + 0 > 1)
            }
        }
        lat = median(p50[w SUBSEP 1])
        text = ratioText(p50Round, w, "floor", 1)
        printf "| whole program p50 latency, 1 client (1 ms wait for body bytes included), and its ratio to the floor | %.3f ms (floor %.3f ms); %s | <= 1.300 ms, ratio <= 1.02 | %s |\n", lat, median(p50["floor" SUBSEP 1]), text, verdict(lat + 0 <= 1.3 && ratioMedian + 0 <= 1.02)
        printf "| whole program: pushes missing from the log of the window | %s of %s replies (%s duplicated) | 0 | %s |\n", grouped(programLost), grouped(programRight), grouped(programDuplicates), verdict(programLost == 0 && programDuplicates == 0)
        line = ""
        for (ci = 1; ci <= 3; ci++) {
            c = levels[ci]; k = w SUBSEP c; n = cpuPushes[k]
            if (n > 0)
                line = line sprintf("%s%d: %.0f = %.0f + %.0f + %.0f + %.0f", line == "" ? "" : "; ", c, (cpuTotal[k] + cpuXvfb[k]) * 1e6 / n, cpuUi[k] * 1e6 / n, (cpuTotal[k] - cpuUi[k] - cpuOther[k]) * 1e6 / n, cpuOther[k] * 1e6 / n, cpuXvfb[k] * 1e6 / n)
        }
        printf "| whole program: CPU per push in us, clients: all = UI thread + listener and workers + other Qt threads + Xvfb | %s | | |\n", line
    } else {
        printf "| whole program (window on Xvfb) | not measured | | |\n"
    }
    for (c = 16; c <= 64; c += 48) {
        text = ratioText(rpsRound, r, "floor", c)
        printf "| receiver alone / floor of the design, %d clients | %s (%s / %s req/s) | >= 0.95 | %s |\n", c, text, grouped(median(rps[r SUBSEP c])), grouped(median(rps["floor" SUBSEP c])), verdict(ratioMedian + 0 >= 0.95)
    }
    line = ""
    for (ci = 1; ci <= 3; ci++) {
        c = levels[ci]
        ng = median(rps["nginx" SUBSEP c]); rr = median(rps[r SUBSEP c])
        line = line sprintf("%s%.2f", line == "" ? "" : " / ", ng > 0 ? rr / ng : 0)
    }
    printf "| receiver / nginx (1 worker), 1 / 16 / 64 clients | %s | (yardstick) | |\n", line
    if (("node" SUBSEP 16) in rps) {
        line = ""; ahead = 1
        for (ci = 1; ci <= 3; ci++) {
            c = levels[ci]
            nd = median(rps["node" SUBSEP c]); rr = median(rps[r SUBSEP c])
            line = line sprintf("%s%.2f", line == "" ? "" : " / ", nd > 0 ? rr / nd : 0)
            if (c > 1 && rr + 0 <= nd + 0) ahead = 0
        }
        printf "| receiver / node http, 1 / 16 / 64 clients | %s | > 1 at 16 and 64 | %s |\n", line, verdict(ahead)
    } else {
        printf "| receiver / node http | node is not installed | > 1 | not measured |\n"
    }
    lat = median(p50[r SUBSEP 1])
    text = ratioText(p50Round, r, "floor", 1)
    printf "| receiver p50 latency, 1 client (1 ms wait for body bytes included), and its ratio to the floor | %.3f ms (floor %.3f ms); %s | <= 1.300 ms, ratio <= 1.02 | %s |\n", lat, median(p50["floor" SUBSEP 1]), text, verdict(lat + 0 <= 1.3 && ratioMedian + 0 <= 1.02)
    printf "| lost lines, every receiver and whole-program run | %s of %s replies (%s lines counted) | 0 | %s |\n", grouped(linesLost), grouped(linesRight), grouped(linesCounted), verdict(linesLost == 0)
    printf "| wrong replies / errors, every run | %d / %d | 0 / 0 | %s |\n", allWrong, allErrors, verdict(allWrong == 0 && allErrors == 0)
    if ("default" in burstWorst) {
        printf "| burst of 50 at once, worst latency, backlog %s | %.1f ms (p99 %.1f ms, %d of %d stalled >= 1 s) | < 100 ms | %s |\n", burstBacklog["default"], burstWorst["default"], burstP99["default"], burstStalls["default"], burstRequests["default"], verdict(burstWorst["default"] + 0 < 100 && burstBad["default"] == 0)
    }
    if ("15" in burstWorst) {
        printf "| burst of 50 at once, worst latency, backlog 15 | %.1f ms (p99 %.1f ms, %d of %d stalled >= 1 s) | (the old backlog, for comparison) | |\n", burstWorst["15"], burstP99["15"], burstStalls["15"], burstRequests["15"]
    }
    if (r in idleKiB) {
        printf "| resident memory per idle connection, %d held | %.1f KiB (floor %.1f KiB) | < 16 KiB | %s |\n", idleHeld[r], idleKiB[r], idleKiB["floor"], verdict(idleKiB[r] + 0 < 16)
        printf "| one push while they are held, p50 / max | %.3f / %.3f ms | | |\n", idleP50[r], idleMax[r]
    }
    if (haveWindow) {
        printf "| window: lines appended per second, %d threads pushing as fast as they can | %s (%s turns for %s lines) | >= 50,000 | %s |\n", window["producers"], grouped(window["lines_per_s"]), grouped(window["turns"]), grouped(window["appended"]), verdict(window["lines_per_s"] + 0 >= 50000)
        printf "| window: longest UI-thread block during the flood (one event-loop turn) | %.1f ms (%.1f ms once the producers were done; 1 ms timer ticks at most %.1f ms apart) | <= 100 ms | %s |\n", window["longest_turn_ms"], window["longest_turn_alone_ms"], window["longest_gap_ms"], verdict(window["longest_turn_ms"] + 0 <= 100)
        printf "| window: memory per logged line at %s lines | %s bytes (%s once freed heap is returned) | < 1,024 bytes | %s |\n", grouped(window["appended"]), grouped(window["bytes_per_line"]), grouped(window["bytes_per_line_trimmed"]), verdict(window["bytes_per_line"] + 0 < 1024)
        printf "| window: Clear of the full log | %s ms; resident %.0f MiB -> %.0f MiB as Clear leaves it (%.0f MiB before the flood, %.0f MiB once the benchmark returns freed heap itself) | <= 16 MiB above the start | %s |\n", window["clear_ms"], window["rss_full_kib"] / 1024, window["rss_cleared_kib"] / 1024, window["rss_before_kib"] / 1024, window["rss_cleared_trimmed_kib"] / 1024, verdict(window["rss_cleared_kib"] - window["rss_before_kib"] <= 16 * 1024)
    } else {
        printf "| window | not measured | | |\n"
    }
    if (haveLong) {
        for (n in longLines) {
            printf "| window: longest UI-thread turn appending %s of the longest lines one push carries (64 KiB value, 16 KiB request line) | %.1f ms (worst: %s)%s | <= 100 ms | %s |\n", n == 1 ? "one" : "a burst of " n, longWorst[n], longCase[n], longShown ? "" : "; NOT ALL SHOWN", verdict(longWorst[n] + 0 <= 100 && longShown)
        }
    }

    printf "\n| server | clients | req/s | p50 ms | p99 ms | max ms | right | wrong | errors | lines counted (program: found in its log) |\n"
    printf "|---|---|---|---|---|---|---|---|---|---|\n"
    for (ci = 1; ci <= 3; ci++) {
        c = levels[ci]
        for (s = 1; s <= servers; s++) {
            key = serverOrder[s] SUBSEP c
            if (!(key in rps)) continue
            shown = serverOrder[s] == r ? grouped(counted[key]) : serverOrder[s] == w ? grouped(programLines[key]) : "-"
            printf "| %s | %d | %s | %.3f | %.3f | %.3f | %s | %d | %d | %s |\n", serverOrder[s], c, grouped(median(rps[key])), median(p50[key]), median(p99[key]), maxms[key], grouped(right[key]), wrong[key], errors[key], shown
        }
    }
    if (micros > 0) {
        printf "\n| micro benchmark (one operation) | ns | heap allocations | iconv opens |\n|---|---|---|---|\n"
        for (i = 1; i <= micros; i++) print micro[i]
    }
    if (logRows > 0) {
        printf "\n| Windows log text model, one operation | lines (units for a wrap) | ns | heap allocations |\n|---|---|---|---|\n"
        for (i = 1; i <= logRows; i++) print logRow[i]
    }
    if (logMemories > 0) {
        printf "\n| Windows log text model, typical call-state lines | heap held per line, bytes (target < 600) | of it the text | heap held after Clear, bytes | |\n|---|---|---|---|---|\n"
        for (i = 1; i <= logMemories; i++) print logMemory[i]
    }
    if (hostiles > 0) {
        printf "\n| form body of 64 KiB, one exchange in memory | heap held at its peak, per request byte (target <= 4) | us | |\n|---|---|---|---|\n"
        for (i = 1; i <= hostiles; i++) print hostile[i]
    }
}' "$raw"

if grep -q '^kind=scale platform=linux ' "$raw"; then
    printf '\n### The log at scale\n\n'
    bash "$(dirname "$0")/scale-table.sh" linux "$raw"
fi
