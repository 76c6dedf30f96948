# shellcheck shell=bash
# Sourced by the scripts that run the Windows programs under Wine.
#
# start_wine_run WINDOWS-BUILD: makes a Wine prefix for this run in a temporary folder, with the
# fonts that the window is laid out with and the build's CrashReporter.exe as the postmortem
# debugger (scripts/wine-prefix.sh), exports WINEPREFIX and the settings that keep Wine quiet, and
# starts a virtual display of its own. At the script's exit the Wine server and the display are
# stopped and the folder is removed. Leaves the folder's path in wine_run.
start_wine_run() {
    local build=${1:?start_wine_run WINDOWS-BUILD}
    wine_run=$(mktemp -d "${TMPDIR:-/tmp}/statereceive-wine.XXXXXX")
    xvfb_pid=
    trap stop_wine_run EXIT
    export WINEPREFIX="$wine_run/prefix" WINEDEBUG=-all WINEARCH=win64
    # No Mono or Gecko installer prompts: nothing here needs either.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    bash "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" "$WINEPREFIX" "$build"
    # shellcheck source=scripts/xvfb.sh
    source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
    start_xvfb "$wine_run" 1280x1024x24
}

stop_wine_run() {
    wineserver -k 2>/dev/null || true
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$wine_run"
}
