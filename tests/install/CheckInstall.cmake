# Installs the build three times, into a stand-in home folder, under a prefix and
# staged under /usr as the Debian package is, and checks that the bundles land where
# plug-in hosts on Linux look for them and the programs where a shell finds them.
# Run with -DBUILD_DIR=... -DWORK_DIR=...

file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env "HOME=${WORK_DIR}/home" ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install into the home folder failed: ${result}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install under a prefix failed: ${result}")
endif()

# As the Debian package stages it: the final prefix, under a staging root.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${WORK_DIR}/stage" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install under a staging root failed: ${result}")
endif()

foreach(expected
        "home/.vst3/Orvane.vst3/Contents/x86_64-linux/Orvane.so"
        "home/.vst3/Orvane Surround.vst3/Contents/x86_64-linux/Orvane Surround.so"
        "home/.lv2/Orvane.lv2/manifest.ttl"
        "home/.lv2/Orvane 5.1.lv2/manifest.ttl"
        "home/.lv2/Orvane 7.1.lv2/manifest.ttl"
        "home/.lv2/Orvane 7.1.4.lv2/manifest.ttl"
        "prefix/lib/vst3/Orvane.vst3/Contents/x86_64-linux/Orvane.so"
        "prefix/lib/vst3/Orvane Surround.vst3/Contents/x86_64-linux/Orvane Surround.so"
        "prefix/lib/lv2/Orvane.lv2/manifest.ttl"
        "prefix/lib/lv2/Orvane 7.1.4.lv2/manifest.ttl"
        "home/.local/bin/orvane"
        "home/.local/bin/orvane-measure"
        "home/.local/share/man/man1/orvane-measure.1.gz"
        "home/.local/share/applications/orvane.desktop"
        "home/.local/share/icons/hicolor/scalable/apps/orvane.svg"
        "prefix/bin/orvane"
        "prefix/bin/orvane-measure"
        "prefix/share/man/man1/orvane-measure.1.gz"
        "prefix/share/man/man1/orvane.1.gz"
        "prefix/share/doc/orvane/copyright"
        "prefix/share/doc/orvane/changelog.gz"
        "stage/usr/lib/vst3/Orvane.vst3/Contents/x86_64-linux/Orvane.so"
        "stage/usr/lib/lv2/Orvane 7.1.4.lv2/manifest.ttl"
        "stage/usr/bin/orvane-measure"
        "prefix/share/applications/orvane.desktop"
        "prefix/share/icons/hicolor/scalable/apps/orvane.svg")
    if(NOT EXISTS "${WORK_DIR}/${expected}")
        message(FATAL_ERROR "missing after install: ${expected}")
    endif()
endforeach()

# The desktop entry starts the program it was installed with.
file(READ "${WORK_DIR}/prefix/share/applications/orvane.desktop" entry)
if(NOT entry MATCHES "\nExec=${WORK_DIR}/prefix/bin/orvane\n")
    message(FATAL_ERROR "the desktop entry does not start the installed program:\n${entry}")
endif()

# Staged, it names the program where the package puts it.
file(READ "${WORK_DIR}/stage/usr/share/applications/orvane.desktop" entry)
if(NOT entry MATCHES "\nExec=/usr/bin/orvane\n")
    message(FATAL_ERROR "the staged desktop entry does not start /usr/bin/orvane:\n${entry}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
