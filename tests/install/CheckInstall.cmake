# Installs the build twice, into a stand-in home folder and under a prefix, and
# checks that the bundles land where plug-in hosts on Linux look for them.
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
        "home/.local/bin/Orvane"
        "home/.local/share/applications/orvane.desktop"
        "home/.local/share/icons/hicolor/scalable/apps/orvane.svg"
        "prefix/bin/Orvane"
        "prefix/share/applications/orvane.desktop"
        "prefix/share/icons/hicolor/scalable/apps/orvane.svg")
    if(NOT EXISTS "${WORK_DIR}/${expected}")
        message(FATAL_ERROR "missing after install: ${expected}")
    endif()
endforeach()

# The desktop entry starts the program it was installed with.
file(READ "${WORK_DIR}/prefix/share/applications/orvane.desktop" entry)
if(NOT entry MATCHES "\nExec=${WORK_DIR}/prefix/bin/Orvane\n")
    message(FATAL_ERROR "the desktop entry does not start the installed program:\n${entry}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
