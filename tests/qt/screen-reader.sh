#!/usr/bin/env bash
# Starts the program on a virtual display in a D-Bus session of its own, with Qt's AT-SPI bridge
# on as a screen reader turns it on, and reads its window through AT-SPI with
# screen_reader_tree.py. Needs Xvfb, xdotool, dbus-run-session, at-spi2-core and python3-pyatspi
# (scripts/install-deps.sh test).
#
#   tests/qt/screen-reader.sh build/StateReceive [QT_VERSION]
#
# What is checked depends on the Qt the program was built with (announcements need 6.8): the
# build passes its version; without it, the version of the Qt Core library the program loads.
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
qt_version=${2:-}
if [[ -z $qt_version ]]; then
    core=$(ldd "$program" | awk '/libQt6Core\.so/ { print $3; exit }')
    qt_version=$(basename "$(realpath "$core")" | sed -n 's/^libQt6Core\.so\.//p')
fi
[[ $qt_version =~ ^6\.[0-9]+ ]] || {
    echo "cannot tell which Qt the program was built with ($qt_version)" >&2
    exit 1
}
echo "Qt $qt_version"

for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing: scripts/install-deps.sh test installs it" >&2
        exit 1
    }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || {
    echo "python3-pyatspi is missing: scripts/install-deps.sh test installs it" >&2
    exit 1
}

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"
start_xvfb "$work"

export PROGRAM=$program READER=$here/screen_reader_tree.py WORK=$work QT_VERSION=$qt_version
# The program, the accessibility bus and the registry live and end with this session.
# shellcheck disable=SC2016 # expanded by the session's shell
dbus-run-session -- bash -c '
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$PROGRAM" >"$WORK/program.log" 2>&1 &
    program_pid=$!
    status=0
    # With no window manager on the display, the window gets the keyboard from xdotool, as it
    # would from a desktop when it opens.
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Form1\$" | head -n1) || true
    if [[ -z $window ]] || ! xdotool windowfocus --sync "$window"; then
        echo "FAIL: the window did not show, or did not take the keyboard" >&2
        status=1
    fi
    ((status != 0)) || /usr/bin/python3 "$READER" || status=$?
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    if ((status != 0)); then
        echo "--- the program said:" >&2
        cat "$WORK/program.log" >&2
    fi
    exit "$status"
' 2> >(grep -v "Failed to set fd limit" >&2)
