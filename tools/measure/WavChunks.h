#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace ov::measure
{

/** What a RIFF or RF64 WAVE file's chunks say, read without trusting them: used to
    name an encoding that cannot be read, and to find the samples of recordings
    whose header was never finished. */
struct WavChunks
{
    bool rf64 = false;
    juce::uint64 riffSize = 0;           // as the header states it

    bool hasFormat = false;
    int formatTag = 0;                   // for WAVE_FORMAT_EXTENSIBLE, the subformat's tag
    int channels = 0;
    juce::uint32 sampleRate = 0;
    int bitsPerSample = 0;               // as stored, e.g. 12 in a 16-bit word
    int blockAlign = 0;                  // bytes per frame
    juce::uint32 channelMask = 0;        // WAVE_FORMAT_EXTENSIBLE's speakers, 0 when none

    bool hasData = false;
    juce::int64 dataStart = 0;           // file offset of the first sample byte
    juce::uint64 dataSize = 0;           // as the header states it (RF64: from ds64)

    /** The chunks of a RIFF/RF64 WAVE file, or nothing for any other file. */
    static std::optional<WavChunks> read (const juce::File& file);

    /** The same from a stream positioned at the file's start (it may end early: the
        chunks seen so far). */
    static std::optional<WavChunks> read (juce::InputStream& in);

    /** A recorder stopped before writing the sizes: data size 0 with a RIFF size of 0,
        or 0xFFFFFFFF. The samples then run to the end of the file. */
    bool unfinished() const noexcept;

    /** How many bytes of samples the file really holds. */
    juce::int64 sampleBytes (juce::int64 fileSize) const noexcept;

    /** The name of the encoding, e.g. "MPEG Layer III (format tag 0x0055)". */
    juce::String encodingName() const;
};

} // namespace ov::measure
