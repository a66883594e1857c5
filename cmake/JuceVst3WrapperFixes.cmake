# Two faults of Debian's JUCE 7.0.5 VST3 wrapper, both in one header,
# juce_VST3Common.h, which is copied at configure time from the installed module
# with the changes below into a folder that the VST3 wrapper (and only it) searches
# first:
#
# - it copies a bus's channel mapping, with the std::vector inside it, on every
#   process call: two heap allocations on the host's audio thread per block. JUCE
#   fixed it upstream in 7.0.6 ("VST3: Avoid copy in channel mapper"), which takes
#   the mapping by reference;
# - it rejects a block whose bus has more channels than the plug-in's bus holds and
#   silences the outputs (so do 7.0.6 and later). Ardour 7.0 to 7.3 narrows a
#   plug-in on a mono track with strict I/O to mono but keeps handing it two
#   channels: the track went silent. The wrapper now uses the first channels; the
#   host's channels beyond the bus pass through from the same input channel (Orvane
#   passes all audio untouched), or are cleared where the host gives no such input.
#
# Each change is checked: a header that no longer holds the original text either has
# the change already (upstream) or has moved on, which stops the configure.
#
#   orvane_patch_vst3_wrapper(<target>)

include("${CMAKE_CURRENT_LIST_DIR}/PatchText.cmake")

function(orvane_patch_vst3_wrapper target)
    set(original "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(overlay "${CMAKE_BINARY_DIR}/juce-vst3-fix")
    set(patched "${overlay}/juce_audio_processors/format_types/juce_VST3Common.h")

    file(READ "${original}" text)

    # The mapping by reference, not by copy.
    set(copying "            const auto mapping = map[busIndex];")
    set(referring "            const auto& mapping = map[busIndex];")

    # More host channels than the bus holds are accepted.
    set(equalWidth "(anyChannelIsNull || (int) mapIterator->size() != it->numChannels)")
    set(atLeastWidth "(anyChannelIsNull || (int) mapIterator->size() > it->numChannels)")

    # The host's channels beyond the bus: through from the input, or silent.
    set(outputsOfBus [=[
                        FloatVectorOperations::copy (hostChannel, buffer.getReadPointer ((int) juceChannel), (size_t) data.numSamples);
                    }
]=])
    set(outputsBeyondBus [=[
                        FloatVectorOperations::copy (hostChannel, buffer.getReadPointer ((int) juceChannel), (size_t) data.numSamples);
                    }

                    // Orvane: a host that hands more channels than the bus holds gets them back as they came.
                    for (auto j = (Steinberg::int32) mapping.size(); j < bus.numChannels; ++j)
                    {
                        auto* hostChannel = getAudioBusPointer (detail::Tag<FloatType>{}, bus)[j];
                        const auto* hostInput = i < (size_t) data.numInputs && j < data.inputs[i].numChannels
                                                    ? getAudioBusPointer (detail::Tag<FloatType>{}, data.inputs[i])[j] : nullptr;
                        if (hostInput == nullptr)
                            FloatVectorOperations::clear (hostChannel, (size_t) data.numSamples);
                        else if (hostInput != hostChannel)
                            FloatVectorOperations::copy (hostChannel, hostInput, (size_t) data.numSamples);
                    }
]=])

    orvane_replace_checked(text mapping "${copying}" "${referring}")
    orvane_replace_checked(text width "${equalWidth}" "${atLeastWidth}")
    orvane_replace_checked(text outputs "${outputsOfBus}" "${outputsBeyondBus}")
    orvane_write_if_changed("${patched}" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    target_include_directories(${target} BEFORE PRIVATE "${overlay}")
endfunction()
