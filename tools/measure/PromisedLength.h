#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace ov::measure
{

/** How many frames an AIFF/AIFC, W64 or AU file's header says it holds, read without
    trusting the rest of the file; nothing for other files or where the header leaves
    the length open. libsndfile shortens a length that runs past the end of the file
    without a word, so this is what tells that a file was cut short. (WAV and RF64:
    WavChunks; FLAC and Ogg: libsndfile's own frame count.) */
std::optional<juce::int64> promisedFrames (const juce::File& file, int channels);

} // namespace ov::measure
