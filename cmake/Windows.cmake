# Compiler and linker settings of the Windows build: a wide-character Win32 program for Windows 7
# and later, linked statically (C++ runtime, winpthread), so that the .exe needs no DLL beside
# it, and with the hardening that mingw-w64 offers: ASLR with high-entropy addresses, DEP and the
# stack protector.
#
# Included from the top-level CMakeLists.txt when building for Windows.

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options(-fstack-protector-strong)
add_link_options(-static -static-libgcc -static-libstdc++
    -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat
    -fstack-protector-strong)
# GCC's stack protector needs libssp; -static above keeps it (and winpthread) inside the .exe.
link_libraries(ssp)

# The test programs list their tests when ctest runs, under Wine in the run's own prefix, not
# while they are built: the build then needs no Wine at all.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
