# cmake --install lays the program out as a Linux desktop tool (bin/, share/tvex-razud/,
# share/applications/, share/icons/hicolor/); cpack -G DEB packs the same layout under /usr.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tvex-razud)

set(TVEX_PACKAGE_CONTACT "T-VEX-MR-Razud developers <tvex-razud@example.org>"
    CACHE STRING "Maintainer named in the .deb package")

set(CPACK_PACKAGE_NAME tvex-razud)
set(CPACK_PACKAGE_VENDOR "T-VEX-MR-Razud developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TVEX_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "set up and diagnose a T-VEX-MR laser light-band sensor over RS-232")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Connects to one T-VEX-MR sensor on a serial port, identifies it, reads and writes its
parameters in RAM, EEPROM or a parameter file, shows the measurement and the CCD video
signal live, records samples, teaches a setpoint, calibrates the scale with two objects
and loads a linearisation table into the sensor's flash. tvex-sensor-sim, a virtual
sensor on a pseudo-terminal, lets the program be tried without hardware (--demo).")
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
