#!/usr/bin/env bash
# Runs the Windows window benchmark under Wine on a virtual display, in a Wine prefix made for
# the run (with the window's fonts) and removed after it. `make bench-windows` runs it.
#
#   bench/win32/run.sh build-windows
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-windows}")

prefix=$(mktemp -d "${TMPDIR:-/tmp}/statereceive-wine.XXXXXX")
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash scripts/wine-prefix.sh "$prefix"
xvfb-run -a -s "-screen 0 1280x1024x24" wine "$build/bench/win32/window_append.exe"
