#!/usr/bin/env bash
# Checks a Windows program built by make windows: it stands alone (it imports DLLs of the system
# only: no C++ runtime, no winpthread, no libssp beside it), it imports only DLLs that Windows
# never takes from the program's folder, so that no DLL planted beside it runs inside it, and it
# carries the hardening that mingw-w64 offers: ASLR with high-entropy addresses, DEP, and the
# stack protector. A program stripped for release keeps its symbols in the debug file beside it
# (<program>.debug), where the stack protector is looked for.
#
#   scripts/check-windows-binary.sh build-windows/StateReceive.exe [objdump]
set -euo pipefail
exe=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
nm=${objdump%objdump}nm

# The DLLs that Windows loads from the system folder only, whatever folder the program is in:
# the KnownDLLs, which Windows lists under the registry key
# HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs. The table
# holds the names listed there on every 64-bit Windows from 7 to 11; later versions add more
# (combase, gdiplus, shcore, ...), which the program cannot count on. Any other DLL is searched for
# in the program's folder first, and must be loaded at run time from the system folder instead
# (loadSystemLibrary).
known_dlls=(
    advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ole32
    oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32
)
# Besides them: comctl32, whose version 6, which the program's manifest asks for, Windows takes
# from its side-by-side store and not from the program's folder.
side_by_side_dlls=(comctl32)

imported_safely() {
    local name=${1,,}
    name=${name%.dll}
    local known
    for known in "${known_dlls[@]}" "${side_by_side_dlls[@]}"; do
        [[ $name == "$known" ]] && return 0
    done
    return 1
}

headers=$("$objdump" -p "$exe")
failed=0

# Windows matches DLL names without regard to case, and import libraries spell them either way
# (ole32.dll, KERNEL32.dll).
shopt -s nocasematch
while read -r dll; do
    if ! imported_safely "$dll"; then
        echo "$exe imports $dll, which is no KnownDLL: Windows would load a $dll planted beside it" >&2
        failed=1
    fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
shopt -u nocasematch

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
    echo "$exe: imports KnownDLLs and the common controls only; ASLR (high entropy), DEP and the stack protector"
fi
exit "$failed"
