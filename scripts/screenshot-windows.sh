#!/usr/bin/env bash
# Starts the Windows program under Wine on a virtual display, starts its listener from the
# keyboard, sends the pushes of an inbound and an outbound call going through their states with
# curl, and saves a picture of the window to docs/screenshot-windows.png. Then closes the window
# as an operator would and checks that the program ended with exit code 0. Stops everything it
# started. `make demo` runs it.
#
#   scripts/screenshot-windows.sh            # uses build-windows/StateReceive.exe
#   BUILD=build-win PORT=12121 scripts/screenshot-windows.sh
#   CLOSE_WAIT=120 scripts/screenshot-windows.sh   # how long to wait for the program after Alt+F4 (60 s)
#
# Needs Wine, Xvfb, xdotool, curl and ImageMagick's import (scripts/install-deps.sh windows demo).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.sh
source scripts/demo-calls.sh

build=${BUILD:-build-windows}
program=$build/StateReceive.exe
port=${PORT:-12120}
out=${OUT:-docs/screenshot-windows.png}

[[ -f $program ]] || { echo "No $program: build first (make windows)" >&2; exit 1; }
for tool in wine Xvfb xdotool curl import; do
    command -v "$tool" >/dev/null || { echo "Missing $tool: run scripts/install-deps.sh windows demo" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    # Each step may fail (the process may be gone already); none may stop the rest.
    local pid
    for pid in $app_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "Making a Wine prefix (about 10 s)..."
bash scripts/wine-prefix.sh "$work/prefix" "$build"
export WINEPREFIX=$work/prefix WINEDEBUG=-all

start_xvfb "$work"

wine "$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1)
[[ -n $window ]] || { echo "The window did not appear:" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1

# Without a window manager, keys reach a Wine window only after it was clicked: click the log,
# then Tab, Tab to Start and press Space. Another port is typed first: Tab, Tab, Tab to the port
# field (which selects its text), the port, then Shift+Tab back to Start.
# (xdotool's complaints about the focus without a window manager are left out.)
xdotool mousemove --window "$window" 400 200 click 1
sleep 0.3
if [[ $port == 12120 ]]; then
    xdotool key --window "$window" --delay 150 Tab Tab space 2>/dev/null
else
    xdotool key --window "$window" --delay 150 Tab Tab Tab 2>/dev/null
    xdotool type --window "$window" --delay 50 "$port" 2>/dev/null
    xdotool key --window "$window" --delay 150 shift+Tab space 2>/dev/null
fi

send_demo_calls "$port"
# Park the pointer where it hides nothing, and let the log repaint.
xdotool mousemove 1270 790
sleep 0.5

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "Saved $out"

# Closing the window ends the program with exit code 0. When Alt+F4 does not reach the window,
# the program is not waited for longer than a generous bound; the cleanup stops it.
close_wait=${CLOSE_WAIT:-60}
xdotool key --window "$window" alt+F4 2>/dev/null
status=0
if ! timeout "$close_wait" tail --pid="$app_pid" -f /dev/null; then
    echo "The program did not end within $close_wait s of Alt+F4 (the key may not have reached the window); stopping it" >&2
    exit 1
fi
wait "$app_pid" || status=$?
app_pid=
[[ $status -eq 0 ]] || { echo "The program ended with exit code $status" >&2; cat "$work/app.log" >&2; exit 1; }
echo "Closed; exit code 0"
