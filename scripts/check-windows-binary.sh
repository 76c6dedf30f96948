#!/usr/bin/env bash
# Checks a Windows program built by make windows: it stands alone (it imports DLLs of the system
# only: no C++ runtime, no winpthread, no libssp beside it) and carries the hardening that
# mingw-w64 offers: ASLR with high-entropy addresses, DEP, and the stack protector. A program
# stripped for release keeps its symbols in the debug file beside it (<program>.debug), where the
# stack protector is looked for.
#
#   scripts/check-windows-binary.sh build-windows/StateReceive.exe [objdump]
set -euo pipefail
exe=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
nm=${objdump%objdump}nm

# DLLs that every Windows system has.
system_dlls='^(ADVAPI32|COMCTL32|COMDLG32|GDI32|KERNEL32|msvcrt|OLE32|OLEAUT32|SHELL32|SHLWAPI|USER32|UXTHEME|WINMM|WS2_32)\.dll$'

headers=$("$objdump" -p "$exe")
failed=0

while read -r dll; do
    if ! [[ "$dll" =~ $system_dlls ]]; then
        echo "$exe imports $dll, which is not part of Windows" >&2
        failed=1
    fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")

for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    if ! sed -n '/^DllCharacteristics/,/^[A-Z]/p' <<<"$headers" | grep -qw "$flag"; then
        echo "$exe lacks $flag in its DllCharacteristics" >&2
        failed=1
    fi
done
# Addresses can only be randomised with the relocations kept.
if ! grep -qw '\.reloc' <<<"$("$objdump" -h "$exe")"; then
    echo "$exe has no relocations, so it cannot be loaded at a random address" >&2
    failed=1
fi
# The stack protector's guard and its failure handler are linked in.
symbols=$exe
[[ -f $exe.debug ]] && symbols=$exe.debug
if ! grep -qw '__stack_chk_fail' <<<"$("$nm" "$symbols")"; then
    echo "$exe was built without the stack protector" >&2
    failed=1
fi

if ((failed == 0)); then
    echo "$exe: imports system DLLs only; ASLR (high entropy), DEP and the stack protector"
fi
exit "$failed"
