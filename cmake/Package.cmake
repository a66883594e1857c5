# The Debian package, orvane_<version>_amd64.deb, made by CPack from what
# `cmake --install` puts under /usr (scripts/package runs it). The version is the
# project's; the changelog that goes with the package must begin with it.

file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog" ORVANE_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT ORVANE_CHANGELOG_TOP MATCHES "^orvane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog begins with '${ORVANE_CHANGELOG_TOP}', not version ${PROJECT_VERSION}: "
                        "add an entry for the project's version")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Brimwell)
set(CPACK_PACKAGE_CONTACT "Brimwell <${ORVANE_EMAIL}>")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install script runs with the final prefix and a staging root (DESTDIR), so the
# desktop entry names /usr/bin/orvane, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVANE_WEBSITE}")
# Run-time dependencies as Debian names them, from the libraries the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loudness, true-peak and analysis meters as VST3 and LV2 plug-ins")
# The long description under the summary, which CPack puts first (it indents the lines
# and marks the empty one).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvane measures what a mix or a delivery needs to be judged by: loudness
after ITU-R BS.1770 and EBU R128 (momentary, short-term, integrated,
loudness range) and the true peak of every channel, for mono, stereo,
surround and immersive buses up to 9.1.6. It passes the audio through
untouched and shows a resizable window of meter panels: loudness, levels,
loudness history, spectrum, spectrogram, stereo image, waveform and
oscilloscope.

This package holds the VST3 plug-ins Orvane and Orvane Surround, the LV2
plug-ins Orvane, Orvane 5.1, Orvane 7.1 and Orvane 7.1.4, a standalone app,
and orvane-measure, which measures audio files with the same meters and
judges them against delivery standards.")
include(CPack)
