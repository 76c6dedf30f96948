# The form of a build that is shipped (make release, scripts/release.sh): the same sources give
# the same bytes wherever and whenever they are built.
#
#   cmake ... -DCMAKE_BUILD_TYPE=Release -DSTATERECEIVE_SOURCE_DATE_EPOCH=<seconds>
#
# - No build path in any file: the source folder is written as /usr/src/statereceive and the
#   build folder as /usr/src/statereceive/build, in the debug information and in __FILE__, so a
#   debugger finds the sources of an unpacked source tree there (or through its path
#   substitution).
# - The time stamp in a Windows program's header is the given time (make release gives the last
#   commit's), not the time of the build: the linker and objcopy both take it from
#   SOURCE_DATE_EPOCH, and both are run with it set.
# - The Windows program is built with debug information, which goes into a file of its own
#   beside it (release/StateReceive.exe.debug); the program keeps only a link to it, the file's
#   name and checksum, that debuggers follow (statereceive_split_debug below).
#
# Included from the top-level CMakeLists.txt when STATERECEIVE_SOURCE_DATE_EPOCH is set.

if(NOT STATERECEIVE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "STATERECEIVE_SOURCE_DATE_EPOCH is '${STATERECEIVE_SOURCE_DATE_EPOCH}', "
        "not a time in seconds since 1970")
endif()
set(statereceive_with_epoch ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${STATERECEIVE_SOURCE_DATE_EPOCH})

# The build folder lies inside the source folder, so its map comes last: GCC tries the maps
# given last first.
add_compile_options(
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=/usr/src/statereceive
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=/usr/src/statereceive/build)

# The link step runs with the time; a new time changes the link command, so the program is
# linked again.
set(CMAKE_CXX_LINKER_LAUNCHER ${statereceive_with_epoch})

if(WIN32)
    add_compile_options(-g)
endif()

# The program as shipped, made from the one that was linked: <build>/release/<program> without
# its debug information and symbol table, and <build>/release/<program>.debug holding them, to
# which the program keeps a debug link. The target is release_<target>.
function(statereceive_split_debug target)
    if(NOT CMAKE_OBJCOPY)
        message(FATAL_ERROR "no objcopy to split the debug information of ${target} off")
    endif()
    set(folder ${CMAKE_BINARY_DIR}/release)
    set(program ${folder}/$<TARGET_FILE_NAME:${target}>)
    set(debug_file ${program}.debug)
    # The link names the debug file without a folder, so it is made in the program's.
    add_custom_command(OUTPUT ${folder}/${target}.exe ${folder}/${target}.exe.debug
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${statereceive_with_epoch} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
        COMMAND ${statereceive_with_epoch} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE:${target}> ${program}
        DEPENDS ${target}
        WORKING_DIRECTORY ${folder}
        COMMENT "Splitting the debug information of ${target} off into release/"
        VERBATIM)
    add_custom_target(release_${target} DEPENDS ${folder}/${target}.exe ${folder}/${target}.exe.debug)
endfunction()
