#include "MeterBank.h"

#include "FiniteSample.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>

namespace ov
{

MeterBank::MeterBank() noexcept
{
    prepare (48000.0, layoutOrStereo (2), 0);
}

void MeterBank::prepare (double sampleRate, const ChannelLayout& layout, int) noexcept
{
    rate.store (sampleRate);
    channelsMeasured.store (layout.numChannels);
    loudness.prepare (sampleRate);
    truePeak.prepare (sampleRate);
    for (auto& meter : surroundTruePeaks)
        meter.prepare (sampleRate);
    clearTruePeakHistory();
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
    truePeak.clear();
    for (auto& meter : surroundTruePeaks)
        meter.clear();
}

void MeterBank::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const ScopedNoDenormals noDenormals;
    channelsMeasured.store (numChannels, std::memory_order_relaxed);
    if (numChannels <= 0 || numSamples <= 0)
        return;

    if (truePeakReset.exchange (false))
    {
        truePeakMax.store (0.0f);
        nonFiniteSamples.store (0, std::memory_order_relaxed);
        clearTruePeakHistory();
    }

    int nonFinite = 0;
    for (int ch = 0; ch < numChannels; ++ch)
        nonFinite += countNonFinite (channels[ch], numSamples);
    if (nonFinite > 0)
        nonFiniteSamples.store (nonFiniteSamples.load (std::memory_order_relaxed) + nonFinite, std::memory_order_relaxed);

    const float* left = channels[0];
    const float* right = numChannels >= 2 ? channels[1] : nullptr;

    // A surround layout's channels arrive in the table's order; any other count (one
    // a host forces on a bus) is measured by its front pair.
    const ChannelLayout* surround = numChannels > 2 ? layoutWithChannels (numChannels) : nullptr;

    float peak;
    if (surround != nullptr)
    {
        loudness.process (channels, surround->weights.data(), surround->numChannels, numSamples);
        peak = truePeakOfPairs (channels, surround->numChannels, numSamples);
    }
    else
    {
        // Both meters in one pass over the block (the loudness meter's own reset
        // request is carried out at its start).
        peak = truePeak.process (left, right, numSamples, loudness, truePeakFloor());
    }

    raiseTruePeakMax (peak);
}

void MeterBank::flushTruePeak() noexcept
{
    // Enough silence to carry the newest sample past every tap of the four-times
    // interpolator and the peaks it marks through the fine stage.
    static const std::array<float, TruePeak::latency> silence {};
    const ScopedNoDenormals noDenormals;
    std::array<const float*, maxChannels> zeros;
    zeros.fill (silence.data());

    // The channels the blocks were measured on: every channel of a surround layout,
    // else the front pair (or the one channel of a mono bus).
    const int measured = measuredChannels (channelsMeasured.load());
    if (measured > 0)
        raiseTruePeakMax (truePeakOfPairs (zeros.data(), measured, TruePeak::latency));
}

void MeterBank::raiseTruePeakMax (float peak) noexcept
{
    // Paused, the maximum holds as the loudness maxima do.
    if (peak > truePeakMax.load (std::memory_order_relaxed) && ! loudness.paused.load (std::memory_order_relaxed))
        truePeakMax.store (peak);
}

std::uint64_t MeterBank::truePeakSearches() const noexcept
{
    std::uint64_t searches = truePeak.fineSearches;
    for (const auto& meter : surroundTruePeaks)
        searches += meter.fineSearches;
    return searches;
}

float MeterBank::truePeakFloor() const noexcept
{
    // Peaks below the maximum cannot raise it, so the meters need not read them. While
    // the measurement is held the maximum, and so the floor, stands still; after a
    // reset it is 0 and every peak is read.
    return truePeakMax.load (std::memory_order_relaxed);
}

float MeterBank::truePeakOfPairs (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const float floor = truePeakFloor();
    const auto pairPeak = [&] (TruePeak& meter, int first)
    {
        return meter.process (channels[first], first + 1 < numChannels ? channels[first + 1] : nullptr, numSamples, floor);
    };

    float peak = pairPeak (truePeak, 0);
    for (int pair = 0; 2 + 2 * pair < numChannels; ++pair)
        peak = std::max (peak, pairPeak (surroundTruePeaks[(size_t) pair], 2 + 2 * pair));
    return peak;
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
    if (const float peak = truePeakMax.load(); peak > 0.0f)
        r.truePeakMax = 20.0f * std::log10 (peak);
    r.nonFiniteSamples = nonFiniteSamples.load (std::memory_order_relaxed);
    r.paused = loudness.paused.load();
    r.hops = loudness.historyCount.load (std::memory_order_acquire);
    return r;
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
