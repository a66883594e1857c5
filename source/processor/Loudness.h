#pragma once

#include "Biquad.h"
#include "FiniteSample.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ov
{

/** Gating histogram of 0.1 LU bins from -70 to +10 LUFS.

    Bin b covers [-70 + b/10, -70 + (b+1)/10) LUFS. Written only by the audio
    thread; the message thread reads it without a lock through relaxed atomics,
    so a reader may see a block's count before its energy (display data only). */
struct Histogram
{
    static constexpr int numBins = 800;

    std::array<std::atomic<std::uint32_t>, numBins> count {};
    std::array<std::atomic<double>, numBins> energy {};

    /** Audio thread: adds one block of the given mean-square energy to a bin. */
    void add (int bin, double meanSquare) noexcept;

    /** Audio thread: empties every bin. */
    void clear() noexcept;
};

/** Programme loudness after ITU-R BS.1770 and EBU R128 / Tech 3342.

    K-weighting in double precision, 100 ms hops, momentary (400 ms) and
    short-term (3 s) loudness, the largest momentary value, gated integrated
    loudness and loudness range from 0.1 LU histograms, and ten minutes of
    history. Results are in LUFS (LU for the range); -infinity means "no value".

    prepare() and process() belong to the audio side; nothing allocates after
    construction. The published results, histograms and history are read from
    the message thread without locks. */
class Loudness
{
public:
    static constexpr int ringLength = 30;       // hops in one short-term block (3 s)
    static constexpr int historyLength = 6000;  // ten minutes of 100 ms hops
    static constexpr float noValue = -std::numeric_limits<float>::infinity();

    Loudness() noexcept;

    /** Audio side: designs the K-weighting for the rate, sets the hop length and clears all measurement. */
    void prepare (double newSampleRate) noexcept;

    /** Audio thread: measures a block. right may be null for a mono input (only the
        left channel's energy is summed). Carries out a pending reset first. Samples
        that are not finite are measured as silence. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** Message thread: gated integrated loudness in LUFS, -infinity with nothing to measure. */
    float integrated() const noexcept;

    /** Message thread: loudness range in LU, 0 with nothing to measure. */
    double loudnessRange() const noexcept;

    /** Message thread: history entries for hop k (k < historyCount, and within the last historyLength hops). */
    float historyMomentaryAt (std::uint32_t hop) const noexcept { return historyMomentary[hop % historyLength].load (std::memory_order_relaxed); }
    float historyShortTermAt (std::uint32_t hop) const noexcept { return historyShortTerm[hop % historyLength].load (std::memory_order_relaxed); }

    std::atomic<float> momentary { noValue };
    std::atomic<float> shortTerm { noValue };
    std::atomic<float> momentaryMax { noValue };

    double sampleRate = 48000.0;
    int hopSize = 4800;
    int hopSamples = 0;
    int hopsFilled = 0;
    int ringPos = 0;
    double hopEnergy = 0.0;

    Biquad shelf[2];
    Biquad highPass[2];

    double hopRing[ringLength] {};

    Histogram momentaryHist;
    Histogram shortTermHist;

    std::array<std::atomic<float>, historyLength> historyMomentary;
    std::array<std::atomic<float>, historyLength> historyShortTerm;
    std::atomic<std::uint32_t> historyCount { 0 };

    std::atomic<bool> resetRequested { false };

private:
    void clearMeasurement() noexcept;
    void finishHop() noexcept;
    void appendHistory (float momentaryValue, float shortTermValue) noexcept;
};

} // namespace ov
