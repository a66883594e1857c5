#pragma once

#include "dsp/ProgrammeMeters.h"
#include "dsp/Readings.h"
#include "report/Report.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov
{
class Processor;
}

namespace ov::measure
{

/** Audio to play through the processor: an audio file or the built-in demo programme. */
struct Programme
{
    juce::String name;          // the file as given, or empty for the demo programme
    juce::String format;        // the container and encoding, e.g. "FLAC, 24-bit PCM"
    double sampleRate = 48000.0;
    int channels = 2;
    const ChannelLayout* layout = nullptr;  // what the channels make up, read() giving them in
                                            // its order; null: the layout of the count
    juce::int64 length = 0;     // samples per channel; -1 when only the end tells (a stream)
    juce::StringArray warnings; // what the file got wrong that could still be measured, one line each

    /** Fills the first samples of each channel of the buffer (at most n) with the
        next samples of the programme and returns how many; 0 at the end. */
    std::function<int (juce::AudioBuffer<float>&, int n)> read;
    /** After read has returned 0: what the reading found wrong (the file ended before
        its header said, or could not be decoded to its end), one line each; empty
        when it was read whole. May be empty (nothing to check). */
    std::function<juce::StringArray()> endWarnings;
};

/** The built-in demo programme: 30 s of stereo at 48 kHz with loud and quiet passages. */
Programme demoProgramme();

// What a measurement reports: the same model the window's reports are made of.
using report::Hop;
using report::MeterMaximum;
using report::Report;

/** Sees a measurement from the side of the message thread, as an open editor would. */
struct Observer
{
    virtual ~Observer() = default;
    /** The processor is prepared and no audio has played yet. */
    virtual void prepared (Processor&) {}
    /** A block has played; seconds of the programme are done. The observer drains the FIFO. */
    virtual void played (Processor&, double seconds) = 0;
    /** The programme is over; the processor still exists. */
    virtual void finished (Processor&) {}
};

/** Plays the programme through a real processor in blocks of blockSize samples, with a
    play head that reports playing, as a host would, and collects the report. The
    file is read a block at a time; the hop list (which grows with the programme's
    length) is only kept when keepHops is true. Without an observer the samples the
    processor hands to the editor are dropped. samplesPlayed, when given, grows by
    each block's length as it plays (for a progress display on another thread). */
/** How a run measures besides the meters every run has. */
struct MeasureSettings
{
    /** The programme meters to run besides (the bank's); with keepHops, each block is
        split where a hop ends so that each hop has the meters' readings at its end. */
    std::vector<const ProgrammeMeterKind*> meterKinds;
    bool dualMono = false; // a mono programme's channel counted twice
    double alignment = defaultAlignment; // dBFS: where the programme meters' line-up marks sit
    /** dBTP: each hop's true peak read exactly wherever it reaches this (the places a
        report lists over a limit); none: as the PSR reads them. */
    std::optional<float> exactHopPeaksFrom;
    bool bands = false; // the long-term third-octave spectrum too
};

Report measure (const Programme& programme, int blockSize, bool keepHops, Observer* observer = nullptr,
                std::atomic<juce::int64>* samplesPlayed = nullptr, const MeasureSettings& settings = {});

} // namespace ov::measure
