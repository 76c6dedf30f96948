# shellcheck shell=bash
# The bookkeeping of the check scripts (test-package.sh, test-installer.sh, test-release.sh),
# sourced by each: every check prints "ok: ..." or "FAIL: ...", and finish_checks ends the
# script with a summary, and exit code 1 when any check failed.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# finish_checks KIND [DETAIL]: "KIND checks: N failed." and exit 1, or "KIND checks: all passed DETAIL."
finish_checks() {
    if ((failures > 0)); then
        echo "$1 checks: $failures failed." >&2
        exit 1
    fi
    echo "$1 checks: all passed${2:+ $2}."
}
