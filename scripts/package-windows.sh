#!/usr/bin/env bash
# Packs the Windows program that `make windows` built into a .zip for download:
#
#   scripts/package-windows.sh [build-folder]   (default: build-windows)
#
# gives <build-folder>/StateReceive-<version>-windows-x64.zip with StateReceive.exe, README.txt,
# LICENSE.txt and THIRD-PARTY-NOTICES.txt at its top level. The program is linked statically, so
# it carries mingw-w64's runtime and winpthreads and GCC's runtime libraries; their notices come
# from the copyright files of the Debian packages it was built with. The texts get Windows line ends, so that every editor shows
# them as written. The same sources give the same .zip: every file carries the time of the last
# commit (or SOURCE_DATE_EPOCH when set), and zip -X stores no owner or extra time stamps.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-windows}
exe=$build/StateReceive.exe
version=$(sed -n 's/^project(StateReceive VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
zip=$build/StateReceive-$version-windows-x64.zip
zip_path=$(realpath -m "$zip")
rm -f "$zip_path"

[[ -f $exe ]] || { echo "no $exe; run make windows first" >&2; exit 1; }
# The .zip's name promises a 64-bit Windows program with a window.
kind=$(file -b "$exe")
[[ $kind == "PE32+ executable (GUI) x86-64"* ]] || { echo "$exe is not a 64-bit Windows program: $kind" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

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
chmod 0644 "$stage"/*
touch -d "@$epoch" "$stage"/*

# A zip entry's time is local time; UTC makes it the same on every machine.
(cd "$stage" && TZ=UTC zip -q -X -9 "$zip_path" StateReceive.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
echo "$zip"
