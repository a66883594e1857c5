#pragma once

#include "Measurement.h"

namespace ov::measure
{

/** Opens an audio file for playing, or standard input when path is "-". Every
    format and encoding libsndfile reads (WAV, RF64, W64, AIFF/AIFC, CAF, AU, FLAC,
    Ogg Vorbis, Opus, MP3 and more), mono, stereo, 5.0, 5.1, 7.0 or 7.1, 8 kHz to
    384 kHz. Surround channels play in the order the file declares (a WAV's
    WAVE_FORMAT_EXTENSIBLE mask, a CAF or AIFF channel layout); without a
    declaration, in the order the container's format defines (ChannelOrder).

    WAV recordings that were interrupted before their header was finished (data size
    0 or 0xFFFFFFFF, or a file cut short) are measured as far as their samples go,
    and so is a WAV whose format chunk comes after its samples.

    A file that ends before its header says, or whose decoding fails, is measured as
    far as it can be read, with a warning. A stream (standard input, a pipe, a
    device) is taken into an anonymous temporary file and read as that file.

    Otherwise explains in one line, in error, why the file cannot be measured. */
std::optional<Programme> openAudioFile (const juce::String& path, juce::String& error);

} // namespace ov::measure
