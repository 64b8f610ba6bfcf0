# cmake --install lays the program out as a Linux desktop tool (bin/, share/tvex-razud/,
# share/applications/, share/icons/hicolor/); cpack -G DEB packs the same layout under /usr.
set(TVEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tvex-razud)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${TVEX_DOC_DIR})
# The README's links point into docs/, so the guides and pictures go along beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${TVEX_DOC_DIR}
    FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# The manual pages, one source each (packaging/man/PROGRAM.1.in, the version filled in), and
# the package's changelog, compressed as Debian keeps them: gzip -n leaves out the name and the
# time, so a rebuild gives the same bytes. A program gets its page by adding its source there;
# the package test fails for an installed program without one.
file(GLOB TVEX_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/*.1.in)
set(TVEX_MAN_PAGES)
foreach(source ${TVEX_MAN_SOURCES})
    get_filename_component(page ${source} NAME)
    string(REGEX REPLACE "\\.1\\.in$" "" page ${page})
    if(TARGET ${page}) # a program this build makes (tvex-sensor-sim only with TVEX_DEMO)
        list(APPEND TVEX_MAN_PAGES ${page})
    endif()
endforeach()
find_program(TVEX_GZIP gzip REQUIRED)
set(TVEX_GZIPPED)
foreach(page ${TVEX_MAN_PAGES})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in
        ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
    list(APPEND TVEX_GZIPPED ${CMAKE_BINARY_DIR}/man/${page}.1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog
    ${CMAKE_BINARY_DIR}/man/changelog.Debian COPYONLY)
list(APPEND TVEX_GZIPPED ${CMAKE_BINARY_DIR}/man/changelog.Debian)
set(TVEX_GZIP_OUTPUTS)
foreach(file ${TVEX_GZIPPED})
    add_custom_command(OUTPUT ${file}.gz
        COMMAND ${TVEX_GZIP} -9nf -k ${file}
        DEPENDS ${file})
    list(APPEND TVEX_GZIP_OUTPUTS ${file}.gz)
endforeach()
add_custom_target(tvex_man ALL DEPENDS ${TVEX_GZIP_OUTPUTS})
# Building the program alone (./run.sh) leaves a tree that installs and packs completely.
add_dependencies(tvex-razud tvex_man)
foreach(page ${TVEX_MAN_PAGES})
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/man/changelog.Debian.gz DESTINATION ${TVEX_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tvex-razud)

set(TVEX_PACKAGE_CONTACT "T-VEX-MR-Razud developers <tvex-razud@example.org>"
    CACHE STRING "Maintainer named in the .deb package")

set(CPACK_PACKAGE_NAME tvex-razud)
set(CPACK_PACKAGE_VENDOR "T-VEX-MR-Razud developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TVEX_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "set up and diagnose a T-VEX-MR laser light-band sensor over RS-232")
# Lines of at most 79 characters: dpkg puts a space before each, lintian allows 80.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Connects to one T-VEX-MR sensor on a serial port, identifies it, reads and
writes its parameters in RAM, EEPROM or a parameter file, shows the
measurement and the CCD video signal live, records samples, teaches a
setpoint, calibrates the scale with two objects and loads a linearisation
table into the sensor's flash. tvex-sensor-sim, a virtual sensor on a
pseudo-terminal, lets the program be tried without hardware (--demo).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_LICENSE GPL-3.0-or-later)
# The runtime packages, from the libraries the program links (Qt's platform plugins come with
# libqt6gui6); the menu entry and the icon need nothing more, dpkg triggers refresh the caches.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
