# shellcheck shell=bash
# Sourced by the scripts that need a virtual display.
#
# start_xvfb WORK [SCREEN]: starts Xvfb on a free display with a screen of SCREEN (1280x800x24
# unless given), waits until it accepts clients and exports DISPLAY; its log and display number go
# to the folder WORK. Leaves its process id in xvfb_pid,
# for the caller's clean-up to stop. Ends the script when Xvfb does not start.
start_xvfb() {
    local work=$1 screen=${2:-1280x800x24}
    # Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    # shellcheck disable=SC2034 # the caller stops it
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    DISPLAY=:$(head -n1 "$work/display")
    export DISPLAY
}
