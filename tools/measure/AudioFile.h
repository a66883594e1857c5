#pragma once

#include "Measurement.h"

namespace ov::measure
{

/** Opens an audio file for playing, or standard input when path is "-". Every
    format and encoding libsndfile reads (WAV, RF64, W64, AIFF/AIFC, CAF, AU, FLAC,
    Ogg Vorbis, Opus, MP3 and more), mono or stereo, 8 kHz to 384 kHz.

    WAV recordings that were interrupted before their header was finished (data size
    0 or 0xFFFFFFFF, or a file cut short) are measured as far as their samples go,
    and so is a WAV whose format chunk comes after its samples.

    From a pipe, only formats that can be read front to back are measured; FLAC, CAF
    and a WAV with its format chunk after its samples need a file (or standard input
    redirected from one).

    Otherwise explains in one line, in error, why the file cannot be measured. */
std::optional<Programme> openAudioFile (const juce::String& path, juce::String& error);

/** The highest channel count that can be measured. */
constexpr int maxMeasuredChannels = 2;

} // namespace ov::measure
