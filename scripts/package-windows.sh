#!/usr/bin/env bash
# Packs a Windows program for download:
#
#   scripts/package-windows.sh PROGRAM OUTPUT-FOLDER [VERSION]
#
# puts into OUTPUT-FOLDER, for the project's version (or VERSION, which the installer tests use
# to make a newer package of the same program):
#   StateReceive-<version>-windows-x64.zip        StateReceive.exe, README.txt, LICENSE.txt and
#                                                 THIRD-PARTY-NOTICES.txt, for one desktop
#   StateReceive-<version>-x64.msi                the installer of the same files
#                                                 (data/windows/StateReceive.wxs; wixl)
#   StateReceive-<version>-windows-x64-debug.zip  StateReceive.exe.debug, when PROGRAM.debug is
#                                                 there (a release build: cmake/Release.cmake)
# The program is linked statically, so it carries mingw-w64's runtime and winpthreads and GCC's
# runtime libraries; their notices come from the copyright files of the Debian packages it was
# built with. The texts get Windows line ends, so that every editor shows them as written.
#
# The same sources give the same .zip files: every member carries the time of the last commit
# (or SOURCE_DATE_EPOCH when set), the mode 0644, the members are in a fixed order, and zip -X
# stores no owner or extra time stamps. The .msi holds the same tables and files each time, but
# wixl gives every package a new package code and the time of its making.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: package-windows.sh PROGRAM OUTPUT-FOLDER [VERSION]"
exe=${1:?$usage}
out=${2:?$usage}
version=${3:-$(sed -n 's/^project(StateReceive VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no version x.y.z: '$version'" >&2; exit 1; }

[[ -f $exe ]] || { echo "no $exe; build it first (make windows, or make release)" >&2; exit 1; }
# The names promise a 64-bit Windows program with a window: read from its PE header, whose
# wording no tool's version changes.
# le OFFSET SIZE: the little-endian number of SIZE bytes at OFFSET of the program.
le() { od -An -t "u$2" -j "$1" -N "$2" --endian=little "$exe" | tr -d ' '; }
pe=$(le 60 4)
if [[ $(head -c 2 "$exe") != MZ || $(od -An -c -j "$pe" -N 4 "$exe" | tr -d ' ') != 'PE\0\0' ]]; then
    echo "$exe is not a Windows program (no PE header)" >&2
    exit 1
fi
# Machine x86-64 (0x8664), optional header PE32+ (0x20b), subsystem Windows GUI (2).
kind="machine $(le $((pe + 4)) 2), magic $(le $((pe + 24)) 2), subsystem $(le $((pe + 24 + 68)) 2)"
[[ $kind == "machine 34404, magic 523, subsystem 2" ]] ||
    { echo "$exe is not a 64-bit Windows program with a window: $kind" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
mkdir -p "$out"
out=$(realpath "$out")
zip=$out/StateReceive-$version-windows-x64.zip
debug_zip=$out/StateReceive-$version-windows-x64-debug.zip
msi=$out/StateReceive-$version-x64.msi
rm -f "$zip" "$debug_zip" "$msi"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
files=(StateReceive.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
cp "$exe" "$stage/StateReceive.exe"
sed 's/\r*$/\r/' README.md >"$stage/README.txt"
sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE.txt"
{
    echo "StateReceive.exe is linked statically with these libraries, under the licences below."
    for package in mingw-w64-x86-64-dev gcc-mingw-w64-base; do
        notice=/usr/share/doc/$package/copyright
        [[ -f $notice ]] || { echo "no $notice: install $package" >&2; exit 1; }
        printf '\n==== %s ====\n\n' "$package"
        cat "$notice"
    done
} | sed 's/\r*$/\r/' >"$stage/THIRD-PARTY-NOTICES.txt"
if [[ -f $exe.debug ]]; then
    cp "$exe.debug" "$stage/StateReceive.exe.debug"
fi
chmod 0644 "$stage"/*
touch -d "@$epoch" "$stage"/*

# A zip entry's time is local time; UTC makes it the same on every machine.
(cd "$stage" && TZ=UTC zip -q -X -9 "$zip" "${files[@]}")
echo "$zip"
if [[ -f $stage/StateReceive.exe.debug ]]; then
    (cd "$stage" && TZ=UTC zip -q -X -9 "$debug_zip" StateReceive.exe.debug)
    echo "$debug_zip"
fi

# The installer. Its ProductCode is a name-based (SHA-1) UUID of the version in the UpgradeCode's
# name space: each version is a product of its own, as an upgrade needs, and the same version
# always gets the same code.
wxs=data/windows/StateReceive.wxs
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9a-fA-F-]\{36\}\)".*/\1/p' "$wxs")
[[ -n $upgrade_code ]] || { echo "no UpgradeCode in $wxs" >&2; exit 1; }
hash=$({
    printf '%b' "$(tr -d '-' <<<"$upgrade_code" | sed 's/../\\x&/g')"
    printf '%s' "$version"
} | sha1sum | cut -c1-32)
variant=$(printf '%x' $(((16#${hash:16:1} & 3) | 8)))
product_code="${hash:0:8}-${hash:8:4}-5${hash:13:3}-$variant${hash:17:3}-${hash:20:12}"
cp src/win32/StateReceive.ico "$stage/"
# wixl reads the sources relative to the folder it runs in.
(cd "$stage" && wixl -a x64 -D Version="$version" -D ProductCode="$product_code" -D SourceDir=. \
    -o "$msi" "$OLDPWD/$wxs")
# wixl writes no rollback actions; the undo actions of the firewall rule become ones here: 0x100
# (rollback) with 0x400 (in the script), without impersonation (0x800), the exit code ignored
# (0x40), the program's path in a property (50).
msibuild "$msi" -q "UPDATE CustomAction SET Type = 3442 WHERE Action = 'FirewallRuleAddUndo' OR Action = 'FirewallRuleRemoveUndo'"
echo "$msi"
