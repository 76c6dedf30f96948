# The whole program under the benchmark: the real StateReceive window on a virtual display (Xvfb,
# the xcb platform), driven from the keyboard as an operator would, its log read back through the
# clipboard at the end of each run. Sourced by bench/run.sh, which sets `work` and `note`.
#
# The program has no command line and no settings besides the port typed into its window, so
# everything goes through the window: the log has the focus at start; a click on it lets the
# keys reach the window (there is no window manager to give it the focus), Tab three times
# reaches the port field, which selects its text, the port is typed over it, Shift+Tab returns
# to Start and Space presses it. After the pushes, Ctrl+A and Ctrl+C in the log put every line
# on the clipboard, which xclip reads.

display=
xvfb_pid=
program_port=
program_window=

# Starts Xvfb once for the whole benchmark run; it picks a free display number.
start_display() {
    [[ -n $display ]] && return 0
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>"$work/xvfb.log" &
    xvfb_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || { note "program.sh: Xvfb did not start"; cat "$work/xvfb.log" >&2; return 1; }
    display=:$(head -n1 "$work/display")
}

stop_display() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

x() { DISPLAY=$display "$@"; }

# start_program PROGRAM: starts the window, types a free port and presses Start. Sets server_pid
# and port.
start_program() {
    local program=$1 i
    start_display
    if [[ -z $program_port ]]; then
        program_port=18280
        while accepting "$program_port"; do
            program_port=$((program_port + 1))
        done
    fi
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" >"$work/program.out" 2>&1 &
    server_pid=$!
    # A search that times out leaves the name empty, which is reported below.
    program_window=$(x timeout 20 xdotool search --sync --onlyvisible --pid "$server_pid" --name '^Form1$' | head -n1) || true
    [[ -n $program_window ]] || { note "program.sh: the window did not appear"; cat "$work/program.out" >&2; return 1; }
    x xdotool mousemove --window "$program_window" 450 200 click 1
    x xdotool key --delay 30 Tab Tab Tab
    x xdotool type --delay 30 "$program_port"
    x xdotool key --delay 30 shift+Tab space
    for ((i = 0; i < 200; i++)); do
        accepting "$program_port" && break
        sleep 0.05
    done
    accepting "$program_port" || { note "program.sh: Start did not start the listener"; return 1; }
    port=$program_port
}

stop_program() {
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

# CPU time in clock ticks, as "total ui others": the whole process (threads that have ended
# included), its main thread (the UI thread), and its other threads that live on (Qt's own, such
# as the X connection's reader); the rest of the total is the listener's and its workers'.
program_cpu() {
    local pid=$1
    awk '
        function ticks(line) { sub(/^.*\) /, "", line); split(line, f, " "); return f[12] + f[13] }
        FNR == 1 && FILENAME ~ /\/stat$/ && FILENAME !~ /task/ { total = ticks($0); next }
        FILENAME ~ /task\/[0-9]+\/stat$/ {
            n = split(FILENAME, path, "/"); tid = path[n - 1]
            name = $0; sub(/^[^(]*\(/, "", name); sub(/\).*$/, "", name)
            if (tid == pid) ui = ticks($0)
            else if (name !~ /^IdHTTPServer1/) others += ticks($0)
        }
        END { printf "%d %d %d\n", total, ui, others }' pid="$pid" "/proc/$pid/stat" /proc/"$pid"/task/*/stat 2>/dev/null
}

process_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# Reads the whole log through the clipboard and prints "lines=N duplicates=D log_lines=L": the
# number of distinct pushes of the load generator found in the log, how many of them appear more
# than once, and every line of the log. Tries again while the log is still catching up with
# EXPECTED lines.
read_program_log() {
    local expected=$1 tries figures
    for ((tries = 0; tries < 20; tries++)); do
        x xdotool mousemove --window "$program_window" 450 200 click 1
        x xdotool key --delay 30 ctrl+a ctrl+c
        x timeout 20 xclip -o -selection clipboard >"$work/program.log" 2>/dev/null || : >"$work/program.log"
        figures=$(awk '
            { ++all }
            /^ id: c[0-9a-f]+ / { if (seen[$2]++) ++twice; else ++distinct }
            END { printf "lines=%d duplicates=%d log_lines=%d\n", distinct, twice, all }' "$work/program.log")
        local found=${figures#lines=}
        found=${found%% *}
        if ((found >= expected)); then
            break
        fi
        sleep 0.5
    done
    echo "$figures"
}
