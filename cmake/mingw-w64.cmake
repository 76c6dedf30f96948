# Cross-building the Windows program on Debian: mingw-w64's compilers with POSIX threads (for
# std::thread), its resource compiler, and Wine to run what is built (the tests, through ctest).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STATERECEIVE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STATERECEIVE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STATERECEIVE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${STATERECEIVE_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${STATERECEIVE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's loader runs the programs: ctest, and gtest_discover_tests when it lists the tests.
find_program(STATERECEIVE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(STATERECEIVE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${STATERECEIVE_WINE})
endif()
