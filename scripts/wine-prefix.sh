#!/usr/bin/env bash
# Makes a Wine prefix in which the Windows program looks as it does on a Chinese or Western
# Windows desktop, for its window tests and its picture:
#   - Wine's own Tahoma (Debian's fonts-wine), which Wine does not find by itself there;
#   - a CJK font linked to Tahoma, as Windows links one, so that 开始 and 清除 show in the
#     buttons instead of boxes;
#   - a monospaced CJK font in place of SimSun (宋体), which only Windows has, so that the
#     columns of the call-state lines line up as they do with SimSun.
# And, so that a program that crashes in it ends at once instead of waiting for a debugger, a
# postmortem debugger that writes the crash's place and lets the system end the program: the
# CrashReporter.exe of a Windows build (tests/win32), registered under the AeDebug key with Auto
# set to 1, which starts it without asking. Wine's own postmortem debugger would show its crash
# dialog on the display and wait there for a click. Where no build is given, or it has no
# CrashReporter.exe, the key's Debugger value is left empty, which both Wine 8 and Wine 10 take as
# no debugger at all (an absent value they take as their own debugger), and Wine's own line gives
# the crash's address.
#
#   scripts/wine-prefix.sh DIR [WINDOWS-BUILD]    # creates DIR (about 10 s) unless it holds a prefix already
set -euo pipefail

prefix=${1:?usage: wine-prefix.sh DIR [WINDOWS-BUILD]}
reporter=${2:+$2/tests/win32/CrashReporter.exe}
[[ -n $reporter && -f $reporter ]] || reporter=
mkdir -p "$prefix"
export WINEPREFIX=$(cd "$prefix" && pwd) WINEDEBUG=${WINEDEBUG:--all}
wine=$(command -v wine || echo /usr/lib/wine/wine64)

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    # No display is needed to create it; keep Wine from asking for Mono or Gecko.
    WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= "$wine" wineboot -i >/dev/null 2>&1 || true
fi

cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
reg() { "$wine" reg add "$@" /f >/dev/null 2>&1; }
reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma /t REG_MULTI_SZ \
    /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC'
for face in SimSun 宋体; do
    reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d 'Noto Sans Mono CJK SC'
done
debugger=
if [[ -n $reporter ]]; then
    cp "$reporter" "$WINEPREFIX/drive_c/windows/system32/CrashReporter.exe"
    debugger='C:\windows\system32\CrashReporter.exe %ld %ld'
fi
# The key of 64-bit programs; every program here is one.
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
reg "$aedebug" /v Debugger /t REG_SZ /d "$debugger"
reg "$aedebug" /v Auto /t REG_SZ /d 1
"${wine%/*}/wineserver" -w 2>/dev/null || wineserver -w
