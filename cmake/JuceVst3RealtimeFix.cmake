# Debian's JUCE 7.0.5 VST3 wrapper copies a bus's channel mapping, with the
# std::vector inside it, on every process call: two heap allocations on the host's
# audio thread per block. JUCE fixed it upstream in 7.0.6 ("VST3: Avoid copy in
# channel mapper"), which takes the mapping by reference. Until Debian ships that,
# the one affected header is copied at configure time from the installed module with
# the same change, into a folder that the VST3 wrapper (and only it) searches first.
#
#   orvane_patch_vst3_channel_mapper(<target>)

function(orvane_patch_vst3_channel_mapper target)
    set(original "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(overlay "${CMAKE_BINARY_DIR}/juce-vst3-fix")
    set(patched "${overlay}/juce_audio_processors/format_types/juce_VST3Common.h")

    file(READ "${original}" text)
    set(copying "            const auto mapping = map[busIndex];")
    set(referring "            const auto& mapping = map[busIndex];")
    string(FIND "${text}" "${copying}" at)
    if(at EQUAL -1)
        string(FIND "${text}" "${referring}" fixed)
        if(fixed EQUAL -1)
            message(FATAL_ERROR "juce_VST3Common.h has changed: check whether its channel mapper still copies "
                                "a mapping per process call, and drop or update cmake/JuceVst3RealtimeFix.cmake")
        endif()
        return() # this JUCE has the upstream fix already
    endif()

    string(REPLACE "${copying}" "${referring}" text "${text}")
    file(WRITE "${patched}.new" "${text}")
    file(COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
    file(REMOVE "${patched}.new")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    target_include_directories(${target} BEFORE PRIVATE "${overlay}")
endfunction()
