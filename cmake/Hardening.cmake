# The program listens on the network, so every configuration is built with the hardening that
# Debian gives its packages (dpkg-buildflags with hardening=+all): the stack protector, fortified
# C library calls, stack-clash and control-flow protection, a position-independent executable,
# and relocations made read-only and bound at start-up. The fuzz and sanitizer builds get them
# too, as far as their compiler knows each flag (and but for fortification under
# AddressSanitizer, below).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "STATERECEIVE_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
        add_compile_options(${flag})
    endif()
endforeach()

# The fortified calls need the optimiser to know the sizes; without it the C library warns and
# does nothing. Level 3, as current Debian gives it, also checks sizes known only at run time,
# which covers the copies into strings and buffers that make up most of this program's calls.
# Any level the compiler was given before is replaced. AddressSanitizer checks the same calls
# more closely and does not work with fortified ones, which it cannot see into: its builds (the
# fuzz build among them) leave them out.
if(STATERECEIVE_SANITIZE MATCHES "address")
    add_compile_options(-U_FORTIFY_SOURCE)
else()
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
endif()

check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(LINKER:-z,relro LINKER:-z,now)
