#!/usr/bin/env bash
# Starts the window on a virtual display, presses Start, sends the pushes of an inbound and an
# outbound call going through their states with curl, and saves a picture of the window to
# docs/screenshot.png. Stops everything it started. `make demo` runs it.
#
#   scripts/screenshot.sh            # uses build/StateReceive
#   BUILD=build-app PORT=12121 scripts/screenshot.sh
#
# Needs Xvfb, xdotool, curl and ImageMagick's import (scripts/install-deps.sh demo).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.sh
source scripts/demo-calls.sh

build=${BUILD:-build}
program=$build/StateReceive
port=${PORT:-12120}
out=${OUT:-docs/screenshot.png}

[[ -x $program ]] || { echo "No $program: build first (make build)" >&2; exit 1; }
for tool in Xvfb xdotool curl import; do
    command -v "$tool" >/dev/null || { echo "Missing $tool: run scripts/install-deps.sh demo" >&2; exit 1; }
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
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"

QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1)
[[ -n $window ]] || { echo "The window did not appear:" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 0.5

# The port field sits at (40, 448) in the window, the Start button at (174, 447).
xdotool mousemove --window "$window" 100 458 click 1
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" "$port"
xdotool mousemove --window "$window" 211 459 click 1

send_demo_calls "$port"
# Park the pointer where it hides nothing, and let the log repaint.
xdotool mousemove 1270 790
sleep 0.5

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "Saved $out"
