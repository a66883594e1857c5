#include "MeterBank.h"

#include "FiniteSample.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov
{

MeterBank::MeterBank() noexcept
{
    prepare (48000.0, layoutOrStereo (2), 0);
}

void MeterBank::prepare (double sampleRate, const ChannelLayout& layout, int) noexcept
{
    rate.store (sampleRate);
    // Each channel's maximum belongs to its loudspeaker: a bus of other loudspeakers
    // starts its own (the bus's maximum stands).
    if (preparedLayout != nullptr && preparedLayout != &layout)
        for (int c = 0; c < maxChannels; ++c)
            channelPeakMax[(size_t) c].store (0.0f, std::memory_order_relaxed);
    preparedLayout = &layout;
    channelsMeasured.store (layout.numChannels);
    layoutMeasured.store (&layout);
    loudness.prepare (sampleRate);
    for (auto& meter : truePeaks)
        meter.prepare (sampleRate);
    keepHopPeaks();
    if (psrHops != nullptr)
        psrHops->reset(); // with the loudness, which starts again
    hopsStopAt = std::numeric_limits<std::int64_t>::max();
    hopsFiled.store (0, std::memory_order_release);

    for (int m = 0; m < distinctMeters; ++m)
        programmeMeters[(size_t) m].prepare (sampleRate);
    clearTruePeakHistory();
}

void MeterBank::setProgrammeMeters (const ProgrammeMeterKind* const* kinds, int count) noexcept
{
    programmeMeterCount = std::min (count, programmeMeterLimit);
    distinctMeters = 0;
    for (int m = 0; m < programmeMeterCount; ++m)
    {
        const auto& kind = *kinds[m];
        requestedKinds[(size_t) m] = &kind;
        // Kinds alike share a meter, and the PPM types run as lanes of one.
        int j = 0;
        while (j < distinctMeters && ! programmeMeters[(size_t) j].join (kind))
            ++j;
        if (j == distinctMeters)
            programmeMeters[(size_t) distinctMeters++].prepare (rate.load(), kind);
        measuredBy[(size_t) m] = j;
    }
    for (int j = 0; j < distinctMeters; ++j)
        programmeMeters[(size_t) j].prepare (rate.load());
}

void MeterBank::measurePsr (bool on)
{
    psrHops = on ? std::make_unique<PsrOfHops>() : nullptr;
    fileHopPeaks();
    keepHopPeaks();
}

void MeterBank::keepHopTruePeaks (float floor)
{
    hopPeakFloor = std::pow (10.0f, floor / 20.0f);
    fileHopPeaks();
    keepHopPeaks();
}

void MeterBank::fileHopPeaks()
{
    if (filedPeaks == nullptr)
        filedPeaks = std::make_unique<std::atomic<float>[]> ((size_t) (hopPeaksKept * maxChannels));
}

void MeterBank::keepHopPeaks() noexcept
{
    const bool kept = psrHops != nullptr || hopPeakFloor > 0.0f;
    const int length = kept ? loudness.hopSize : 0;
    for (auto& meter : truePeaks)
        meter.keepHopPeaksFrom (length, hopPeakFloor, psrHops != nullptr);
}

float MeterBank::hopTruePeak (std::int64_t hop, int channel) const noexcept
{
    constexpr float none = -std::numeric_limits<float>::infinity();
    if (filedPeaks == nullptr || channel < 0 || channel >= maxChannels || hop < 0 || hop < hopsWithTruePeaks() - hopPeaksKept)
        return none;
    const float peak = filedPeaks[(size_t) ((hop % hopPeaksKept) * maxChannels + channel)].load (std::memory_order_relaxed);
    return peak > 0.0f ? 20.0f * std::log10 (peak) : none;
}

void MeterBank::fileHops (std::int64_t readTo) noexcept
{
    if (filedPeaks == nullptr)
        return;
    readTo = std::min (readTo, hopsStopAt);
    const int count = layoutMeasured.load (std::memory_order_relaxed)->numChannels;
    auto hop = hopsFiled.load (std::memory_order_relaxed);
    for (; (hop + 1) * loudness.hopSize <= readTo; ++hop)
    {
        // A hop's peaks take the place of those hopPeaksKept hops before: a reader
        // who reads one of the new ones sees the count of hops filed before them (as a
        // sequence lock's writer), and so knows the old one it wanted was written over.
        std::atomic_thread_fence (std::memory_order_release);
        for (int c = 0; c < maxChannels; ++c)
            filedPeaks[(size_t) ((hop % hopPeaksKept) * maxChannels + c)].store (c < count ? truePeaks[(size_t) c / 2].hopPeak (c % 2, hop) : 0.0f,
                                                                                  std::memory_order_relaxed);
        hopsFiled.store (hop + 1, std::memory_order_release);
    }

    if (psrHops == nullptr)
        return;
    const auto ended = std::min (hop, (std::int64_t) loudness.historyCount.load (std::memory_order_relaxed));
    for (auto judged = psrHops->hopsJudged(); judged < ended; ++judged)
    {
        float peak = 0.0f;
        for (int c = 0; c < count; ++c)
            peak = std::max (peak, truePeaks[(size_t) c / 2].hopPeak (c % 2, judged));
        psrHops->judge (peak, loudness.historyShortTermAt ((std::uint32_t) judged));
    }
}

void MeterBank::reset() noexcept
{
    loudness.resetRequested.exchange (true);
    truePeakReset.exchange (true);
}

void MeterBank::setPaused (bool shouldPause) noexcept
{
    loudness.paused.store (shouldPause);
}

bool MeterBank::isPaused() const noexcept
{
    return loudness.paused.load();
}

void MeterBank::clearTruePeakHistory() noexcept
{
    for (auto& meter : truePeaks)
        meter.clear();
    truePeakOrigin = samplesMeasured;
}

void MeterBank::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const ScopedNoDenormals noDenormals;
    channelsMeasured.store (numChannels, std::memory_order_relaxed);
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // The true-peak meters keep the peaks of their newest hops only: with hop peaks
    // filed, a long block is measured in pieces of a few hops.
    if (const int piece = psrPieceHops * loudness.hopSize; filedPeaks != nullptr && numSamples > piece)
    {
        std::array<const float*, maxChannels> from {};
        for (int done = 0; done < numSamples; done += piece)
        {
            for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
                from[(size_t) c] = channels[c] + done;
            process (from.data(), numChannels, std::min (piece, numSamples - done));
        }
        return;
    }

    if (truePeakReset.exchange (false))
    {
        for (int c = 0; c < maxChannels; ++c)
        {
            channelPeakMax[(size_t) c].store (0.0f, std::memory_order_relaxed);
            channelPeakAt[(size_t) c].store (0, std::memory_order_relaxed);
        }
        for (int m = 0; m < distinctMeters; ++m)
            programmeMeters[(size_t) m].reset();
        if (psrHops != nullptr)
            psrHops->reset();
        hopsStopAt = std::numeric_limits<std::int64_t>::max();
        hopsFiled.store (0, std::memory_order_release);
        truePeakMax.store (0.0f);
        nonFiniteSamples.store (0, std::memory_order_relaxed);
        samplesMeasured = 0;
        clearTruePeakHistory();
        if (wasPaused)
            heldFrom = 0;
        else
            heldFrom = heldUntil = -1;
    }

    // Where a hold begins or ends, in samples.
    if (const bool paused = loudness.paused.load (std::memory_order_relaxed); paused != wasPaused)
    {
        wasPaused = paused;
        if (paused)
        {
            hopsStopAt = std::min (hopsStopAt, samplesMeasured - truePeakOrigin);
            heldFrom = samplesMeasured;
            heldUntil = std::numeric_limits<std::int64_t>::max();
        }
        else
        {
            heldUntil = samplesMeasured;
        }
    }

    int nonFinite = 0;
    for (int ch = 0; ch < numChannels; ++ch)
        nonFinite += countNonFinite (channels[ch], numSamples);
    if (nonFinite > 0)
        nonFiniteSamples.store (nonFiniteSamples.load (std::memory_order_relaxed) + nonFinite, std::memory_order_relaxed);

    // The prepared layout, in its order; a count a host forces on the bus without
    // preparing again, as the layout that count means, or else by its front pair.
    const ChannelLayout* layout = numChannels == preparedLayout->numChannels ? preparedLayout : layoutWithChannels (numChannels);
    if (layout == nullptr)
        layout = &layoutOrStereo (std::min (numChannels, 2));
    layoutMeasured.store (layout, std::memory_order_relaxed);

    // Dual mono: the one channel with the weight of two (the stereo meter's sum of two
    // equal squares, exactly); its true peak as ever.
    static constexpr double countedTwice = 2.0;
    const bool twice = layout->numChannels == 1 && dualMono.load (std::memory_order_relaxed);
    if (layout->numChannels > 2 || twice)
    {
        loudness.process (channels, twice ? &countedTwice : layout->weights.data(), layout->numChannels, numSamples);
        truePeakOfPairs (channels, layout->numChannels, numSamples);
    }
    else
    {
        // Both meters in one pass over the block (the loudness meter's own reset
        // request is carried out at its start).
        float floors[2];
        truePeakFloors (0, floors);
        TruePeak::Peak found[2];
        truePeaks[0].process (channels[0], layout->numChannels == 2 ? channels[1] : nullptr, numSamples, loudness, floors, found);
        raiseTruePeakMax (0, layout->numChannels, found);
    }

    for (int m = 0; m < distinctMeters; ++m)
        programmeMeters[(size_t) m].process (channels, layout->numChannels, numSamples);

    samplesMeasured += numSamples;
    fileHops (samplesMeasured - truePeakOrigin - TruePeak::latency);
}

void MeterBank::flushTruePeak() noexcept
{
    // Enough silence to carry the newest sample past every tap of the four-times
    // interpolator and the peaks it marks through the fine stage.
    static const std::array<float, TruePeak::latency> silence {};
    const ScopedNoDenormals noDenormals;
    std::array<const float*, maxChannels> zeros;
    zeros.fill (silence.data());

    // The channels the blocks were measured on.
    if (measuredChannels (channelsMeasured.load()) > 0)
        truePeakOfPairs (zeros.data(), layoutMeasured.load()->numChannels, TruePeak::latency);
    fileHops (samplesMeasured - truePeakOrigin);
}

void MeterBank::raiseTruePeakMax (int first, int count, const TruePeak::Peak* found) noexcept
{
    // The maxima hold while the measurement does, as the loudness maxima do: a peak
    // whose sample came while it was held counts for nothing, whenever it is read.
    for (int c = 0; c < count; ++c)
    {
        const std::int64_t at = truePeakOrigin + found[c].at;
        if (at >= heldFrom && at < heldUntil)
            continue;
        auto& maximum = channelPeakMax[(size_t) (first + c)];
        if (found[c].magnitude > maximum.load (std::memory_order_relaxed))
        {
            channelPeakAt[(size_t) (first + c)].store (at, std::memory_order_relaxed);
            maximum.store (found[c].magnitude, std::memory_order_release);
            if (found[c].magnitude > truePeakMax.load (std::memory_order_relaxed))
                truePeakMax.store (found[c].magnitude);
        }
    }
}

std::uint64_t MeterBank::truePeakSearches() const noexcept
{
    std::uint64_t searches = 0;
    for (const auto& meter : truePeaks)
        searches += meter.fineSearches;
    return searches;
}

void MeterBank::truePeakFloors (int first, float* floors) const noexcept
{
    // Peaks below a channel's maximum cannot raise it, so its meter need not read
    // them. While the measurement is held the maxima, and so the floors, stand still;
    // after a reset they are 0 and every peak is read.
    for (int c = 0; c < 2; ++c)
        floors[c] = first + c < maxChannels ? channelPeakMax[(size_t) (first + c)].load (std::memory_order_relaxed) : 0.0f;
}

void MeterBank::truePeakOfPairs (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int first = 0; first < numChannels; first += 2)
    {
        const int count = std::min (2, numChannels - first);
        float floors[2];
        truePeakFloors (first, floors);
        TruePeak::Peak found[2];
        truePeaks[(size_t) (first / 2)].process (channels[first], count == 2 ? channels[first + 1] : nullptr, numSamples, floors, found);
        raiseTruePeakMax (first, count, found);
    }
}

Readings MeterBank::readings() const noexcept
{
    Readings r;
    r.sampleRate = rate.load();
    r.numChannels = channelsMeasured.load (std::memory_order_relaxed);
    r.momentary = readingOf (loudness.momentary.load());
    r.shortTerm = readingOf (loudness.shortTerm.load());
    r.integrated = readingOf (loudness.integrated());
    if (loudness.hasLoudnessRange())
        r.loudnessRange = loudness.loudnessRange();
    r.momentaryMax = readingOf (loudness.momentaryMax.load());
    r.shortTermMax = readingOf (loudness.shortTermMax.load());
    r.layout = layoutMeasured.load (std::memory_order_relaxed);
    if (const float peak = truePeakMax.load(); peak > 0.0f)
        r.truePeakMax = 20.0f * std::log10 (peak);
    for (int c = 0; c < r.layout->numChannels; ++c)
    {
        if (const float peak = channelPeakMax[(size_t) c].load (std::memory_order_acquire); peak > 0.0f)
            r.truePeakMaxByChannel[(size_t) c] = 20.0f * std::log10 (peak);
        r.truePeakMaxAt[(size_t) c] = channelPeakAt[(size_t) c].load (std::memory_order_relaxed);
    }
    r.nonFiniteSamples = nonFiniteSamples.load (std::memory_order_relaxed);
    r.paused = loudness.paused.load();
    r.hops = historyHops();
    return r;
}

std::uint32_t MeterBank::historyHops() const noexcept
{
    return loudness.historyCount.load (std::memory_order_acquire);
}

MeterBank::HistoryEntry MeterBank::historyAt (std::uint32_t hop) const noexcept
{
    return { loudness.historyMomentaryAt (hop), loudness.historyShortTermAt (hop) };
}

double MeterBank::hopSeconds() const noexcept
{
    // As Loudness::prepare sets the hop, from the atomic rate rather than the meter's
    // own fields, which the audio side writes.
    const double r = rate.load();
    return (double) std::max (1L, std::lround (0.1 * r)) / r;
}

} // namespace ov
