#!/usr/bin/env bash
# Runs the Windows tests of a build folder (make windows) under Wine: ctest starts every test
# program through Wine's loader, CMake's cross-compiling emulator. The Wine prefix is made for
# this run in a temporary folder and removed after it, and the window tests get a virtual display.
#
#   scripts/test-windows.sh build-windows
set -euo pipefail
build=$(realpath "${1:-build-windows}")

prefix=$(mktemp -d "${TMPDIR:-/tmp}/statereceive-wine.XXXXXX")
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer prompts: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

started=$(date +%s)
# The prefix gets the fonts that the window is laid out with (scripts/wine-prefix.sh).
bash "$(dirname "$0")/wine-prefix.sh" "$prefix"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    cd "$1"
    ctest --output-on-failure --timeout 300 -j2
' test-windows "$build"
echo "Windows tests under Wine: $(( $(date +%s) - started )) s, the prefix included"
