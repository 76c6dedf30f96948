#!/usr/bin/env bash
# Checks the Windows installer that make release (or package-windows.sh) built: its tables, and
# under Wine, in a Wine prefix made for the run, a silent install, the installed program (its
# window and an answered push), an upgrade in place by a newer package, the refusal of an older
# one, and a silent uninstall that leaves nothing behind.
#
#   scripts/test-installer.sh MSI WINDOWS-BUILD
#
# WINDOWS-BUILD is a build folder of make windows: its ProgramTest.exe checks the installed
# program, and its CommandRecorder.exe stands in for netsh.exe, so that the firewall commands
# that the installer runs are recorded (Wine has no firewall). The newer package is made by
# package-windows.sh from the installed program with the version's last number raised.

# `test && pass || fail` is meant throughout: pass only prints.
# shellcheck disable=SC2015
set -euo pipefail
cd "$(dirname "$0")/.."

msi=$(realpath "${1:?usage: test-installer.sh MSI WINDOWS-BUILD}")
build=$(realpath "${2:?usage: test-installer.sh MSI WINDOWS-BUILD}")
version=$(sed -n 's/^project(StateReceive VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ $(basename "$msi") == "StateReceive-$version-x64.msi" ]] || { echo "FAIL: $msi is not StateReceive-$version-x64.msi" >&2; exit 1; }

# shellcheck source=scripts/checks.sh
source scripts/checks.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/statereceive-installer.XXXXXX")
prefix=$work/prefix
xvfb_pid=
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
started=$(date +%s)

# --- The tables -------------------------------------------------------------------------------
# msiinfo writes the binary columns of a table into files of a folder where it runs.
table() { (cd "$work" && msiinfo export "$msi" "$1") | tr -d '\r' | tail -n +4; }
# The value of a column (1-based) in the row whose first column is $2.
cell() { table "$1" | awk -F'\t' -v key="$2" -v column="$3" '$1 == key { print $column }'; }
property() { cell Property "$1" 2; }
sequence() { cell InstallExecuteSequence "$1" 3; }
condition() { cell InstallExecuteSequence "$1" 2; }

[[ $(property ProductVersion) == "$version" ]] && pass "ProductVersion $version" || fail "ProductVersion is '$(property ProductVersion)'"
[[ $(property ProductName) == StateReceive ]] && pass "ProductName StateReceive" || fail "ProductName is '$(property ProductName)'"
[[ $(property Manufacturer) == "The StateReceive project" ]] && pass "publisher: the project" || fail "Manufacturer is '$(property Manufacturer)'"
[[ $(property ALLUSERS) == 1 ]] && pass "installs for all users (ALLUSERS=1)" || fail "ALLUSERS is '$(property ALLUSERS)'"
[[ $(property ARPNOMODIFY) == 1 && $(property ARPNOREPAIR) == 1 ]] && pass "no Modify, no Repair" ||
    fail "ARPNOMODIFY '$(property ARPNOMODIFY)', ARPNOREPAIR '$(property ARPNOREPAIR)'"
icon=$(property ARPPRODUCTICON)
[[ -n $icon && -n $(cell Icon "$icon" 1) ]] && pass "uninstall entry icon $icon" || fail "ARPPRODUCTICON '$icon' names no icon"
[[ $(msiinfo suminfo "$msi" | sed -n 's/^Template: //p') == "x64;1033" ]] && pass "a 64-bit package" ||
    fail "the package is not for x64: $(msiinfo suminfo "$msi" | grep Template)"
[[ $(cell Directory INSTALLDIR 2) == ProgramFiles64Folder && $(cell Directory INSTALLDIR 3) == StateReceive ]] &&
    pass "installs into Program Files\\StateReceive" || fail "INSTALLDIR is $(table Directory | grep INSTALLDIR)"
[[ $(cell Shortcut StartMenuShortcut 2) == ProgramMenuFolder && $(cell Shortcut StartMenuShortcut 3) == StateReceive &&
    $(cell Shortcut StartMenuShortcut 5) == "[INSTALLDIR]StateReceive.exe" && $(cell Shortcut StartMenuShortcut 9) == "$icon" ]] &&
    pass "Start-menu shortcut with the icon" || fail "the shortcut is $(table Shortcut)"
upgrade_code=$(property UpgradeCode)
wxs_code=$(sed -n 's/.*UpgradeCode="\([0-9a-fA-F-]\{36\}\)".*/\1/p' data/windows/StateReceive.wxs)
[[ ${upgrade_code,,} == "{${wxs_code,,}}" ]] && pass "UpgradeCode $upgrade_code" || fail "UpgradeCode is $upgrade_code"
rep=$(sequence RemoveExistingProducts)
[[ -n $rep && $rep -gt $(sequence InstallValidate) && $rep -lt $(sequence InstallInitialize) ]] &&
    pass "the older version is removed before the newer one is installed" || fail "RemoveExistingProducts at '$rep'"
table LaunchCondition | grep -q $'^NOT WIX_DOWNGRADE_DETECTED\tA newer version of StateReceive is already installed' &&
    pass "an older version is refused" || fail "no launch condition against downgrades: $(table LaunchCondition)"

# The firewall rule: type 50 (the program's path in a property) + 0x40 (its exit code ignored),
# deferred (0x400) without impersonation (0x800), or the same as a rollback action (0x100) that
# undoes the step after it when the installation fails.
add_rule='advfirewall firewall add rule name="StateReceive" dir=in action=allow program="[INSTALLDIR]StateReceive.exe" enable=yes profile=any'
delete_rule='advfirewall firewall delete rule name="StateReceive" dir=in'
check_action() { # action type command condition: sequenced as its kind needs
    local action=$1 type=$2 command=$3 wanted_condition=$4 at
    at=$(sequence "$action")
    if [[ $(cell CustomAction "$action" 2) != "$type" || $(cell CustomAction "$action" 3) != NETSHPATH ||
        $(cell CustomAction "$action" 4) != "$command" ]]; then
        fail "custom action $action is $(table CustomAction | grep "^$action	")"
    elif [[ -z $at || $at -le $(sequence InstallInitialize) || $at -ge $(sequence InstallFinalize) ]]; then
        fail "$action is not between InstallInitialize and InstallFinalize (at '$at')"
    elif [[ $(condition "$action") != "$wanted_condition" ]]; then
        fail "$action runs on '$(condition "$action")', not '$wanted_condition'"
    else
        pass "$action: netsh $command${wanted_condition:+ when $wanted_condition}"
    fi
}
# Type 51 sets a property, before the script is written.
[[ $(($(cell CustomAction SetNetshPath 2) & 0x3f)) == 51 && $(cell CustomAction SetNetshPath 4) == '[System64Folder]netsh.exe' &&
    $(sequence SetNetshPath) -lt $(sequence InstallInitialize) ]] &&
    pass "NETSHPATH is the 64-bit system's netsh.exe" || fail "SetNetshPath is $(table CustomAction | grep '^SetNetshPath')"
check_action FirewallRuleAdd 3186 "$add_rule" 'NOT REMOVE~="ALL"'
check_action FirewallRuleAddUndo 3442 "$delete_rule" 'NOT REMOVE~="ALL"'
check_action FirewallRuleRemove 3186 "$delete_rule" ''
check_action FirewallRuleRemoveUndo 3442 "$add_rule" 'REMOVE~="ALL"'
(($(sequence FirewallRuleAdd) > $(sequence InstallFiles) && $(sequence FirewallRuleRemove) < $(sequence RemoveFiles) &&
    $(sequence FirewallRuleRemove) < $(sequence FirewallRuleAdd) &&
    $(sequence FirewallRuleAddUndo) < $(sequence FirewallRuleAdd) &&
    $(sequence FirewallRuleRemoveUndo) < $(sequence FirewallRuleRemove))) &&
    pass "the rule is removed before the files are and added after they are installed, each step after its undo" ||
    fail "the firewall actions are out of order: $(table InstallExecuteSequence | grep Firewall | tr '\n\t' '; ')"

# --- Under Wine -------------------------------------------------------------------------------
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko prompts, no menu entries of the host desktop for the Start-menu shortcut, and
# the recorder below in place of Wine's own netsh.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;netsh.exe=n"
bash scripts/wine-prefix.sh "$prefix" "$build" >/dev/null
wine=$(command -v wine || echo /usr/lib/wine/wine64)
c=$prefix/drive_c
# netsh as a stand-in that records what it is asked.
recorder=$c/windows/system32/commands.txt
cp "$build/tests/win32/CommandRecorder.exe" "$c/windows/system32/netsh.exe"
rm -f "$recorder"

msiexec() { # arguments...: runs Wine's msiexec, with its verbose log in $work/msiexec.log
    local code=0
    "$wine" msiexec "$@" /l*v 'Z:'"${work//\//\\}"'\msiexec.log' >/dev/null 2>&1 || code=$?
    "${wine%/*}/wineserver" -w 2>/dev/null || wineserver -w
    return "$code"
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The uninstall entries named StateReceive, as "key|version|publisher|NoModify|NoRepair".
entries() {
    local key
    for key in $("$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | grep -i '^HKEY'); do
        local values
        values=$("$wine" reg query "$key" 2>/dev/null | tr -d '\r')
        value() { awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"$values"; }
        [[ $(value DisplayName) == StateReceive ]] || continue
        echo "${key##*\\}|$(value DisplayVersion)|$(value Publisher)|$(value NoModify)|$(value NoRepair)"
    done
}
program_dir="$c/Program Files/StateReceive"
# Where the installer put the Start menu's programs: Windows gives the all-users folder to a
# per-machine package; Wine gives the user's.
menu_folder() {
    local folder
    folder=$(grep -a -o 'ProgramMenuFolder = .*' "$work/msiexec.log" | head -n 1 | sed 's/^ProgramMenuFolder = //; s/\r$//')
    [[ -n $folder ]] || return 1
    folder=${folder#C:\\}
    echo "$c/${folder//\\//}"
}
shortcut_file() { echo "$(menu_folder)StateReceive.lnk"; }

# Install.
t0=$(date +%s%N)
msiexec /i "Z:${msi//\//\\}" /qn && pass "msiexec /i /qn returns 0 ($((($(date +%s%N) - t0) / 1000000)) ms)" || fail "msiexec /i /qn returned $?"
installed=$(find "$program_dir" -mindepth 1 -printf '%f\n' 2>/dev/null | sort | tr '\n' ' ')
[[ $installed == "LICENSE.txt README.txt StateReceive.exe THIRD-PARTY-NOTICES.txt " ]] &&
    pass "Program Files\\StateReceive holds $installed" || fail "Program Files\\StateReceive holds '$installed'"
# Every line of the texts ends in CR LF: older Notepad shows a bare line feed as nothing, and
# the whole text as one line.
texts=(README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
crlf_texts() { # folder what: checks the texts in the folder
    local text bare
    for text in "${texts[@]}"; do
        bare=$(LC_ALL=C grep -c -v $'\r$' "$1/$text" 2>/dev/null || true)
        [[ -s $1/$text && $bare == 0 ]] && pass "$2 $text: every line ends in CR LF" ||
            fail "$2 $text: ${bare:-no file, so no} lines without CR LF"
    done
}
crlf_texts "$program_dir" installed
# The same program as the .zip beside the package holds, when there is one, and texts as well made.
zip=${msi%-x64.msi}-windows-x64.zip
if [[ -f $zip ]]; then
    unzip -q -d "$work/zip" "$zip" StateReceive.exe "${texts[@]}"
    cmp -s "$work/zip/StateReceive.exe" "$program_dir/StateReceive.exe" && pass "the installed program is the one of the .zip" ||
        fail "the installed program differs from the one of $(basename "$zip")"
    crlf_texts "$work/zip" "the .zip's"
fi
if shortcut=$(shortcut_file) && [[ -f $shortcut ]]; then
    grep -aq 'StateReceive.exe' "$shortcut" && pass "the Start menu has StateReceive.lnk" ||
        fail "$shortcut does not point at StateReceive.exe"
    [[ $shortcut == *"/ProgramData/"* ]] || echo "note: Wine put the per-machine shortcut into the user's Start menu"
else
    fail "no StateReceive.lnk in the Start menu ($(menu_folder || echo 'no ProgramMenuFolder in the log'))"
fi
mapfile -t found < <(entries)
if ((${#found[@]} == 1)) && [[ ${found[0]} == *"|$version|The StateReceive project|0x1|0x1" ]]; then
    pass "one uninstall entry: StateReceive $version, The StateReceive project, no Modify or Repair"
else
    fail "uninstall entries: ${found[*]:-none}"
fi
grep -q 'advfirewall firewall add rule name="StateReceive" dir=in action=allow program="C:\\Program Files\\StateReceive\\StateReceive.exe" enable=yes profile=any' \
    "$recorder" 2>/dev/null && pass "netsh added the firewall rule for the installed program" ||
    fail "netsh was not asked to add the rule; it was asked: $(cat "$recorder" 2>/dev/null)"
rm -f "$recorder"

# The installed program opens its window and answers a push, on a virtual display of its own.
# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
start_xvfb "$work" 1280x1024x24
if STATERECEIVE_PROGRAM='C:\Program Files\StateReceive\StateReceive.exe' \
    "$wine" "$build/tests/win32/ProgramTest.exe" \
    --gtest_filter='Program.ShowsItsWindowAndExitsWithZeroWhenClosed:Program.AnswersAPushOnceStartedAndLogsIt:Program.CarriesTheProjectsVersionInUsEnglish' \
    >"$work/program.log" 2>&1; then
    pass "the installed program shows its window, answers a push and logs it, and carries version $version"
else
    fail "the installed program's tests:"
    cat "$work/program.log" >&2
fi

# A newer version replaces it in place.
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
cp "$program_dir/StateReceive.exe" "$work/StateReceive.exe"
bash scripts/package-windows.sh "$work/StateReceive.exe" "$work/newer" "$newer" >/dev/null
newer_msi=$work/newer/StateReceive-$newer-x64.msi
msiexec /i "Z:${newer_msi//\//\\}" /qn && pass "the newer package $newer installs silently" || fail "msiexec /i of $newer returned $?"
mapfile -t found < <(entries)
((${#found[@]} == 1)) && [[ ${found[0]} == *"|$newer|"* ]] && [[ -f $program_dir/StateReceive.exe ]] &&
    pass "upgraded in place: one uninstall entry, version $newer" || fail "after the upgrade, uninstall entries: ${found[*]:-none}"
grep -q 'delete rule' "$recorder" 2>/dev/null && [[ $(tail -n 1 "$recorder") == *"add rule"* ]] &&
    pass "the upgrade removed the old rule and added the new one, in that order" ||
    fail "the upgrade asked netsh: $(cat "$recorder" 2>/dev/null)"
rm -f "$recorder"

# An older one over it is refused, with the reason.
code=0
msiexec /i "Z:${msi//\//\\}" /qn || code=$?
# 1603, the installation failed; a Unix exit status keeps its low 8 bits (67). The launch
# condition's message is checked in the table above: with /qn it is only logged, and Wine's log
# leaves it out.
if ((code == 1603 % 256)) && grep -aq '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$work/msiexec.log"; then
    pass "the older package is refused: the newer one is detected and msiexec fails with 1603"
else
    fail "the older package over the newer: exit $code, $(grep -a 'WIX_DOWNGRADE_DETECTED = ' "$work/msiexec.log")"
fi
mapfile -t found < <(entries)
((${#found[@]} == 1)) && [[ ${found[0]} == *"|$newer|"* ]] && pass "the newer version stays installed" ||
    fail "after the refused downgrade, uninstall entries: ${found[*]:-none}"

# A silent uninstall leaves nothing behind.
shortcut=$(shortcut_file)
rm -f "$recorder"
msiexec /x "Z:${newer_msi//\//\\}" /qn && pass "msiexec /x /qn returns 0" || fail "msiexec /x /qn returned $?"
[[ ! -e $program_dir ]] && pass "Program Files\\StateReceive is gone" || fail "left behind: $(ls -A "$program_dir")"
[[ ! -e $shortcut ]] && pass "the shortcut is gone" || fail "left behind: $shortcut"
mapfile -t found < <(entries)
((${#found[@]} == 0)) && pass "the uninstall entry is gone" || fail "left behind: ${found[*]}"
"$wine" reg query 'HKLM\Software\StateReceive' >/dev/null 2>&1 && fail "left behind: HKLM\\Software\\StateReceive" ||
    pass "no registry key left"
grep -q 'advfirewall firewall delete rule name="StateReceive" dir=in' "$recorder" 2>/dev/null && ! grep -q 'add rule' "$recorder" &&
    pass "netsh removed the firewall rule" || fail "the uninstall asked netsh: $(cat "$recorder" 2>/dev/null)"

echo "Installer under Wine: $(($(date +%s) - started)) s, the prefix included"
finish_checks Installer "for $(basename "$msi")"
