#pragma once

#include "ChannelLayouts.h"
#include "Loudness.h"
#include "ProgrammeMeters.h"
#include "PsrMeter.h"
#include "Readings.h"
#include "TruePeak.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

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
        measurement; every true-peak filter starts empty, while the true-peak maxima
        and the count of samples that were not finite stand (a host prepares again when
        it changes its block size, and a peak that went by must not be forgotten then).
        The layout is the bus the blocks will bring, their channels in the layout's
        order; a block may still bring another count (see process). Nothing is
        allocated: every buffer is fixed. */
    void prepare (double sampleRate, const ChannelLayout& layout, int maximumBlockSize) noexcept;

    /** Audio thread: measures a block. The prepared layout's count of channels is
        measured as that layout, in its order; another count that a layout has as the
        first layout with that count (a host that changed the bus without preparing
        again); any other count by its front pair. Samples that are not finite are
        counted and measured as silence. A reset asked for since the last block is
        carried out first. */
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

    /** Any thread: measure a mono bus as dual mono, its one channel counted twice
        (+3.01 dB), as a mono programme is when it plays from two loudspeakers; the
        next block on. Wider buses are not affected. */
    void setDualMono (bool shouldCountTwice) noexcept { dualMono.store (shouldCountTwice); }
    bool isDualMono() const noexcept { return dualMono.load(); }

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

    /** Any thread: a number that changes whenever the measurement starts again (a
        reset carried out, a prepare), and is odd while it is being cleared: a reader
        who keeps what it measured reads it before and after what it takes, and the
        same even number both times says all it took belongs to one measurement,
        however soon it looks again. */
    std::uint32_t measurementNumber() const noexcept { return loudness.measurementsStarted.load (std::memory_order_acquire); }

    /** Any thread: the hops measured since the measurement started (Readings::hops),
        without the work of a whole snapshot (the integrated loudness and range). */
    std::uint32_t historyHops() const noexcept;

    /** Any thread: the length of one hop in seconds at the prepared rate. */
    double hopSeconds() const noexcept;

    /** Any thread: whether a reset is asked for and not yet carried out. */
    bool resetPending() const noexcept { return truePeakReset.load(); }

    /** Audio side: how many peaks the true-peak meters' fine stage has read (for
        measuring its cost). */
    std::uint64_t truePeakSearches() const noexcept;

    /** orvane-measure's programme meters (PPM, VU, K), at most one of each kind: run
        by process() on the measured channels, in the layout's order, and prepared
        with the bank. Set before the first block and read on the thread that
        processes: the plug-in sets none (a panel that shows one runs its own from the
        window's samples, costing the audio thread nothing). A reset clears them with
        the rest of the measurement. Kinds that measure alike (PPM IIa and IIb, the
        three K meters) share one meter: only their scales differ. */
    void setProgrammeMeters (const ProgrammeMeterKind* const* kinds, int count) noexcept;
    int numProgrammeMeters() const noexcept { return programmeMeterCount; }
    const ProgrammeMeterKind& programmeMeterKindAt (int index) const noexcept { return *requestedKinds[(size_t) index]; }
    /** Any thread: the layout the last block was measured as. */
    const ChannelLayout& measuredLayout() const noexcept { return *layoutMeasured.load (std::memory_order_relaxed); }
    /** The meter that measures the index-th kind asked for. */
    const ProgrammeMeter& programmeMeter (int index) const noexcept { return programmeMeters[(size_t) measuredBy[(size_t) index]]; }
    /** The reading of the kind asked for at index, and its highest since the reset (dB of a sine). */
    float programmeMeterLevel (int index, int channel) const noexcept { return programmeMeter (index).level (channel, requestedKinds[(size_t) index]); }
    float programmeMeterMaximum (int index, int channel) const noexcept { return programmeMeter (index).maximum (channel, requestedKinds[(size_t) index]); }

    /** orvane-measure's PSR (the largest true peak of each 3 s over its short-term
        loudness, every hop): when asked for, before the first block and off the audio
        thread (it is made here), the true-peak meters keep each hop's largest peak
        too (reading more peaks), and every hop whose peaks are all read is judged
        against the loudness meter's short-term loudness at its end. The plug-in asks
        for none: the window runs its own PSR meter from its samples. A reset clears
        it; flushTruePeak() judges the programme's last hops; a hold stops it until
        the next reset (the history it reads holds still while the true peak goes on). */
    void measurePsr (bool on);

    /** Keeps each channel's largest true peak of every 100 ms hop where it reaches
        floor (dBTP), exactly, for the places a programme goes over a limit at or above
        floor (the plug-in's report): every peak that could reach it is read (a hop
        that stays under it may keep less than its peak, or none, and programme under
        it costs no more than the maximum alone). The PSR's hops, measured too, stay as they are. Off the
        audio thread, before the blocks it applies to (it allocates); none to stop. */
    void keepHopTruePeaks (float floor);

    /** Any thread, with hop peaks kept (measurePsr or keepHopTruePeaks): the hops
        since the measurement started whose true peaks have all been read (none from
        where a hold began, until the next reset), and a channel's largest true peak of one
        of the newest hopPeaksKept of them, in dBTP; -infinity for none. A reader on
        another thread checks measurementNumber() before and after. */
    static constexpr int hopPeaksKept = 600; // a minute
    std::int64_t hopsWithTruePeaks() const noexcept { return hopsFiled.load (std::memory_order_acquire); }
    float hopTruePeak (std::int64_t hop, int channel) const noexcept;

    /** The largest PSR since the reset, in dB; none without it or before its first 3 s. */
    std::optional<float> psrMaximum() const noexcept { return psrHops != nullptr ? readingOf (psrHops->maximum()) : std::nullopt; }

    /** The loudness meter itself, for tests that read or set its inner state. */
    Loudness& loudnessMeter() noexcept { return loudness; }
    const Loudness& loudnessMeter() const noexcept { return loudness; }

private:
    /** Audio side: every true-peak filter's history; the maxima are not touched. */
    void clearTruePeakHistory() noexcept;

    /** Audio side: the true peaks of numChannels channels, two by two, each pair with
        its own meter (an odd last channel alone), each channel above its own maximum. */
    void truePeakOfPairs (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio side: the floors (each channel's maximum so far, below which its peaks
        need not be read) of the pair from channel first. */
    void truePeakFloors (int first, float* floors) const noexcept;

    /** Audio side: the peaks a pair's meter found raise its channels' maxima, unless
        the measurement is held. */
    void raiseTruePeakMax (int first, int count, const TruePeak::Peak* found) noexcept;

    Loudness loudness;

    // The bus's channels two by two in the layout's order (the front pair, then
    // centre and LFE, the surrounds, ...), each pair with a meter of its own.
    static constexpr int pairs = (maxChannels + 1) / 2;
    std::array<TruePeak, pairs> truePeaks;
    std::atomic<bool> dualMono { false };

    // Each channel's true-peak maximum (linear amplitude) and the sample it lies in,
    // counted from the start of the measurement; the time is written before the
    // maximum, so a reader may for a moment see a new time with the maximum before it.
    std::array<std::atomic<float>, maxChannels> channelPeakMax {};
    std::array<std::atomic<std::int64_t>, maxChannels> channelPeakAt {};
    std::atomic<float> truePeakMax { 0.0f };   // the bus's: the largest of the channels'
    std::atomic<bool> truePeakReset { false };
    std::atomic<std::int64_t> nonFiniteSamples { 0 };
    std::atomic<double> rate { 48000.0 };
    std::atomic<int> channelsMeasured { 2 };
    std::atomic<const ChannelLayout*> layoutMeasured { nullptr };

    // Audio side only.
    const ChannelLayout* preparedLayout = nullptr;
    std::int64_t samplesMeasured = 0;   // since the measurement started
    std::int64_t truePeakOrigin = 0;    // samplesMeasured when the meters' count started
    // The samples of the last hold, [heldFrom, heldUntil): a true peak is read up to
    // TruePeak::latency samples after its sample, so whether it counts is asked of
    // the sample it lies in, not of the block that reads it.
    bool wasPaused = false;
    std::int64_t heldFrom = -1, heldUntil = -1;

    // The tool's programme meters, last: the plug-in never touches them.
    static constexpr int programmeMeterLimit = numProgrammeMeterKinds;
    std::array<ProgrammeMeter, programmeMeterLimit> programmeMeters;        // each measurement once
    std::array<const ProgrammeMeterKind*, programmeMeterLimit> requestedKinds {};
    std::array<int, programmeMeterLimit> measuredBy {};                    // the meter of each kind asked for
    int programmeMeterCount = 0, distinctMeters = 0;

    // The tool's PSR of each hop, judged once the true-peak meters have read the
    // hop's peaks; none after a hold until the next reset.
    std::unique_ptr<PsrOfHops> psrHops;
    // Each hop's peaks as the true-peak meters read them, hopPeaksKept hops by
    // maxChannels, for readers on any thread; none from a hold on until the next reset.
    float hopPeakFloor = 0.0f;  // linear; 0: only the PSR's
    std::unique_ptr<std::atomic<float>[]> filedPeaks;
    std::atomic<std::int64_t> hopsFiled { 0 };
    std::int64_t hopsStopAt = std::numeric_limits<std::int64_t>::max(); // where the first hold began, from the origin
    static constexpr int psrPieceHops = 16;
    static_assert (2 * psrPieceHops <= TruePeak::hopsKept, "a piece's hops, and those still waiting for their peaks, are judged while kept");
    /** Off the audio thread: makes the filed peaks' storage, once. */
    void fileHopPeaks();
    /** Audio side too (prepare): tells the true-peak meters which hops' peaks to keep. */
    void keepHopPeaks() noexcept;
    /** Audio side: files every hop whose peaks the true-peak meters have all read
        (those of its first readTo samples), and judges the PSR of those the loudness
        meter has ended. */
    void fileHops (std::int64_t readTo) noexcept;

public:
    MeterBank (const MeterBank&) = delete;
    MeterBank& operator= (const MeterBank&) = delete;
};

} // namespace ov
