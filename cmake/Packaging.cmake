# Installation and the Debian package.
#
#   cmake --install <build> [--prefix /usr]    the program, its desktop entry, icon, AppStream
#                                              metadata and manual page, and the copyright and
#                                              changelog, in the places GNUInstallDirs names
#   cpack -G DEB  (in the build folder)        statereceive_<version>_<arch>.deb
#
# Included from the top-level CMakeLists.txt after src/app, which defines the StateReceive target.

if(NOT STATERECEIVE_APP)
    return()
endif()

include(GNUInstallDirs)

# One id for the desktop entry, the icon name and the AppStream component.
set(STATERECEIVE_APP_ID io.github.statereceive.StateReceive)
set(statereceive_data ${PROJECT_SOURCE_DIR}/data)

install(TARGETS StateReceive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${statereceive_data}/${STATERECEIVE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${statereceive_data}/${STATERECEIVE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${statereceive_data}/icons/hicolor/scalable/apps/${STATERECEIVE_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES ${statereceive_data}/icons/hicolor/${size}x${size}/apps/${STATERECEIVE_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Debian package. dpkg-shlibdeps (from dpkg-dev) derives the dependencies from the libraries
# the program links against. Qt loads its platform plugin at run time, and the program cannot start
# without one: on Debian 12 the xcb and offscreen plugins ship in libqt6gui6 itself, which the
# program links against (and libqt6widgets6 depends on), so shlibdeps lists it; qt6-qpa-plugins
# holds only the vnc and tuio plugins, and libqt6gui6 recommends it anyway.
# scripts/test-package.sh checks that libqt6gui6 stays among the dependencies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME statereceive)
# One package per Debian release: the program is built against that release's Qt (what screen
# readers are told depends on it: Debian 12 has Qt 6.4, Debian 13 Qt 6.8) and depends on that
# release's libraries by their names there. The version, and with it the file's name, says which
# release a package is for: 1.0.0+deb12, 1.0.0+deb13 (on another distribution its id and version,
# 1.0.0+ubuntu24.04). A package for a later release is the newer one, so that upgrading the
# system and then the package replaces it.
set(statereceive_release_suffix "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
    foreach(entry IN LISTS os_release)
        if(entry MATCHES "^([A-Z_]+)=\"?([^\"]*)\"?$")
            set(os_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    if(os_ID STREQUAL "debian" AND os_VERSION_ID MATCHES "^[0-9]+$")
        set(statereceive_release_suffix "+deb${os_VERSION_ID}")
    elseif(os_ID MATCHES "^[a-z0-9]+$" AND os_VERSION_ID MATCHES "^[0-9.]+$")
        set(statereceive_release_suffix "+${os_ID}${os_VERSION_ID}")
    endif()
endif()
set(STATERECEIVE_DEB_VERSION "${PROJECT_VERSION}${statereceive_release_suffix}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${STATERECEIVE_DEB_VERSION}")
set(CPACK_PACKAGE_VENDOR "StateReceive maintainers")
set(CPACK_PACKAGE_CONTACT "StateReceive maintainers <maintainers@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "receive call-state pushes over HTTP and show them in a log")
set(CPACK_PACKAGE_DESCRIPTION [[
StateReceive listens on a TCP port that the operator chooses, answers every
call-state push that a call-centre back-end sends over HTTP, and shows each
push as one column-aligned line in its log window. Nothing is stored: the log
lives in the window only.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's texts are Chinese; qt6-wayland holds the platform plugin for Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-symbola, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The folders of the package are made with these modes whatever the builder's umask, and the
# archives carry SOURCE_DATE_EPOCH as every member's time when it is set (make release sets it),
# so that the same sources give the same package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page, the copyright and the changelog, made at configure time in <build>/doc as
# Debian wants them: the copyright in the machine-readable format, with the licence text of
# LICENSE; the changelog and the manual page compressed without a file name or time stamp
# (gzip -9n), so that the same sources give the same package. The package is native (its version
# has no Debian revision), so its changelog is changelog.gz rather than changelog.Debian.gz.
set(statereceive_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${statereceive_data}/debian/changelog)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted, free of charge,.+)$")
    message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line, "
        "from which cmake/Packaging.cmake writes the package's copyright file")
endif()
set(licence_holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence_text)
# Each line of the text is indented by one space; an empty line becomes " .".
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
string(REPLACE "\n \n" "\n .\n" licence_text "${licence_text}")
file(CONFIGURE OUTPUT ${statereceive_doc}/copyright @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: StateReceive
Upstream-Contact: @CPACK_PACKAGE_CONTACT@

Files: *
Copyright: @licence_holders@
License: Expat
@licence_text@
]])

configure_file(${statereceive_data}/StateReceive.1.in ${statereceive_doc}/StateReceive.1 @ONLY)
function(statereceive_gzip from to)
    execute_process(COMMAND gzip -9n --stdout ${from} OUTPUT_FILE ${to} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip ${from}: ${result}")
    endif()
endfunction()
statereceive_gzip(${statereceive_doc}/StateReceive.1 ${statereceive_doc}/StateReceive.1.gz)
# The changelog's latest entry carries the package's version and the release it is built for.
file(READ ${statereceive_data}/debian/changelog changelog)
if(NOT changelog MATCHES "^statereceive \\(${PROJECT_VERSION}\\) [a-z]+;")
    message(FATAL_ERROR "data/debian/changelog does not begin with an entry for ${PROJECT_VERSION}")
endif()
if(NOT os_VERSION_CODENAME)
    set(os_VERSION_CODENAME unstable)
endif()
string(REGEX REPLACE "^statereceive \\([^)]*\\) [a-z]+;" "statereceive (${STATERECEIVE_DEB_VERSION}) ${os_VERSION_CODENAME};"
    changelog "${changelog}")
file(WRITE ${statereceive_doc}/changelog "${changelog}")
statereceive_gzip(${statereceive_doc}/changelog ${statereceive_doc}/changelog.gz)

install(FILES ${statereceive_doc}/StateReceive.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${statereceive_doc}/copyright ${statereceive_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/statereceive)

include(CPack)
