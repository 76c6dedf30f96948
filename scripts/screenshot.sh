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

# Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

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

# Wait until the listener takes connections. A connection that sends nothing logs nothing.
for _ in $(seq 100); do
    timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null && break
    sleep 0.1
done

push() {
    curl -sS --fail -o /dev/null "http://127.0.0.1:$port/srvlt?$1"
    sleep 0.2
}
inbound="id=CA-20261215-093015-7f3c9a21&direction=in&caller=13800138000&callee=8001&businessId=42017"
outbound="id=CA-20261215-093102-0b8e52d4&direction=out&caller=8002&callee=02158881234&businessId=42018"
push "$inbound&state=ringing"
push "$inbound&state=answered"
push "$outbound&state=dialing"
push "$outbound&state=ringing"
push "$inbound&state=hangup"
push "$outbound&state=answered"
push "$outbound&state=hangup"
# Park the pointer where it hides nothing, and let the log repaint.
xdotool mousemove 1270 790
sleep 0.5

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "Saved $out"
