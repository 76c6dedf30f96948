#!/usr/bin/env bash
# Runs the Windows tests of a build folder (make windows) under Wine: ctest starts every test
# program through Wine's loader, CMake's cross-compiling emulator. The Wine prefix is made for
# this run in a temporary folder and removed after it, and the window tests get a virtual display.
#
#   scripts/test-windows.sh build-windows
set -euo pipefail
build=$(realpath "${1:-build-windows}")

started=$(date +%s)
# shellcheck source=scripts/wine-run.sh
source "$(dirname "$0")/wine-run.sh"
start_wine_run
(cd "$build" && ctest --output-on-failure --timeout 300 -j2)
echo "Windows tests under Wine: $(( $(date +%s) - started )) s, the prefix included"
