#pragma once

#include "ChannelLayouts.h"
#include "Loudness.h"
#include "Readings.h"
#include "TruePeak.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ov
{

/** Every meter of one bus: loudness (momentary, short-term, integrated, range,
    maxima, history), true peak over every channel and the count of samples that were
    not finite. The plug-in runs one on its input; the measuring tool runs one per file.

    Threads: prepare(), process() and flushTruePeak() belong to the audio side (one
    thread at a time; prepare and flush never during a block); process() allocates,
    locks and waits on nothing. reset(), setPaused() and the readers may be called from
    any thread at any time: what crosses is atomics only. */
class MeterBank
{
public:
    /** Prepared for stereo at 48 kHz. */
    MeterBank() noexcept;

    /** Audio side: designs the filters for the rate and restarts the loudness
        measurement; every true-peak filter starts empty, while the true-peak maximum
        and the count of samples that were not finite stand (a host prepares again when
        it changes its block size, and a peak that went by must not be forgotten then).
        The layout is the bus the blocks will bring; a block may still bring any count
        of channels (see process). Nothing is allocated: every buffer is fixed. */
    void prepare (double sampleRate, const ChannelLayout& layout, int maximumBlockSize) noexcept;

    /** Audio thread: measures a block. A count of channels that is one of the
        layouts (mono, stereo, 5.0, 5.1, 7.0, 7.1) is measured as that layout, its
        channels in the table's order; any other count by its front pair. Samples that
        are not finite are counted and measured as silence. A reset asked for since the
        last block is carried out first. */
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio side, at the end of a programme (a file played to its last sample): the
        true-peak meters hold the last samples back (TruePeak::latency of them);
        this pushes them through with silence after them, so that the programme's
        last peaks count and the true-peak maximum is never below its sample peak.
        Loudness is untouched. Call it between blocks, never during one. */
    void flushTruePeak() noexcept;

    /** Any thread: restart the whole measurement at the next block. */
    void reset() noexcept;

    /** Any thread: hold or resume the measurement. While held, momentary and
        short-term loudness keep reading, but the maxima (true peak among them), the
        gating (integrated loudness and range) and the history take nothing in;
        resumed, the same measurement carries on. */
    void setPaused (bool shouldPause) noexcept;
    bool isPaused() const noexcept;

    /** Any thread: a snapshot of every reading. */
    Readings readings() const noexcept;

    /** One 100 ms hop of the loudness history, in LUFS; -infinity where the hop had
        no value (silence, or before the first 400 ms or 3 s). */
    struct HistoryEntry
    {
        float momentary;
        float shortTerm;
    };

    /** The history holds the newest this many hops. */
    static constexpr int historyLength = Loudness::historyLength;

    /** Any thread: hop number hop (counted from the start of the measurement, below
        Readings::hops and within the newest historyLength hops). */
    HistoryEntry historyAt (std::uint32_t hop) const noexcept;

    /** Any thread: the length of one hop in seconds at the prepared rate. */
    double hopSeconds() const noexcept;

    /** Any thread: whether a reset is asked for and not yet carried out. */
    bool resetPending() const noexcept { return truePeakReset.load(); }

    /** Audio side: how many peaks the true-peak meters' fine stage has read (for
        measuring its cost). */
    std::uint64_t truePeakSearches() const noexcept;

    /** The loudness meter itself, for tests that read or set its inner state. */
    Loudness& loudnessMeter() noexcept { return loudness; }
    const Loudness& loudnessMeter() const noexcept { return loudness; }

private:
    /** Audio side: every true-peak filter's history; the maximum is not touched. */
    void clearTruePeakHistory() noexcept;

    /** Audio side: the true peak of numChannels channels, two by two, each pair with its
        own meter (the front pair's, then the surround pairs'; an odd last channel alone). */
    float truePeakOfPairs (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio side: the level below which the true-peak meters may leave a peak unread. */
    float truePeakFloor() const noexcept;

    /** Audio side: a block's true peak raises the maximum, unless the measurement is held. */
    void raiseTruePeakMax (float peak) noexcept;

    Loudness loudness;

    TruePeak truePeak;   // the front pair (or the one channel of a mono bus)
    // A surround bus's other channels, two by two (centre and LFE, then the
    // surrounds, then the rears), each pair with a meter of its own.
    static constexpr int surroundPairs = (maxChannels - 2) / 2;
    std::array<TruePeak, surroundPairs> surroundTruePeaks;

    std::atomic<float> truePeakMax { 0.0f };   // linear amplitude
    std::atomic<bool> truePeakReset { false };
    std::atomic<std::int64_t> nonFiniteSamples { 0 };
    std::atomic<double> rate { 48000.0 };
    std::atomic<int> channelsMeasured { 2 };

public:
    MeterBank (const MeterBank&) = delete;
    MeterBank& operator= (const MeterBank&) = delete;
};

} // namespace ov
