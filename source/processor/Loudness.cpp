#include "Loudness.h"

#include <algorithm>

namespace ov
{

namespace
{
// BS.1770 K-weighting, expressed through its analogue prototypes so that the
// design holds at every sample rate (the constants are pi times the corner in Hz).
constexpr double shelfOmega = 5284.078578647628;   // pi x 1681.974450955533 Hz
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfVh = 1.5848647011308556;     // +3.999843853973347 dB
constexpr double shelfVb = 1.2587209302325617;     // Vh^0.4996667741545416
constexpr double highPassOmega = 119.8061151453059; // pi x 38.13547087602444 Hz
constexpr double highPassQ = 0.5003270373238773;

constexpr double loudnessOffset = 0.691; // dB, makes a 997 Hz full-scale sine on one channel read -3.01 LUFS
constexpr double gateFloor = -70.0;      // LUFS, the absolute gate and the histogram's lower edge

double toLufs (double meanSquare) noexcept
{
    return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) - loudnessOffset
                            : -std::numeric_limits<double>::infinity();
}

int binOf (double lufs) noexcept
{
    return std::clamp ((int) std::floor ((lufs - gateFloor) * 10.0), 0, Histogram::numBins - 1);
}

// First bin whose lower edge is at or above the gate; bins straddling the gate are excluded.
int firstBinAtOrAbove (double gate) noexcept
{
    const double c = std::ceil ((gate - gateFloor) * 10.0 - 1e-9);
    if (! (c <= (double) (Histogram::numBins - 1)))
        return Histogram::numBins;
    return c < 0.0 ? 0 : (int) c;
}

double binCentre (int bin) noexcept
{
    return (bin + 0.5) / 10.0 + gateFloor;
}

struct HistogramSums
{
    std::uint64_t count = 0;
    double energy = 0.0;
};

HistogramSums sumFrom (const Histogram& h, int firstBin) noexcept
{
    HistogramSums s;
    const int end = h.used.load (std::memory_order_acquire);
    for (int b = firstBin; b < end; ++b)
    {
        s.count += h.count[(size_t) b].load (std::memory_order_relaxed);
        s.energy += h.energy[(size_t) b].load (std::memory_order_relaxed);
    }
    return s;
}

} // namespace

void Histogram::add (int bin, double meanSquare) noexcept
{
    auto& c = count[(size_t) bin];
    auto& e = energy[(size_t) bin];
    c.store (c.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    e.store (e.load (std::memory_order_relaxed) + meanSquare, std::memory_order_relaxed);

    // Release: a reader that scans up to the new end sees this bin's count.
    if (bin >= used.load (std::memory_order_relaxed))
        used.store (bin + 1, std::memory_order_release);
}

void Histogram::clear() noexcept
{
    // Only the bins in use hold anything, so a reset costs what the programme used.
    const int end = used.load (std::memory_order_relaxed);
    used.store (0, std::memory_order_release);
    for (int b = 0; b < end; ++b)
    {
        count[(size_t) b].store (0, std::memory_order_relaxed);
        energy[(size_t) b].store (0.0, std::memory_order_relaxed);
    }
}

Loudness::Loudness() noexcept
{
    prepare (48000.0); // also empties the history
}

void Loudness::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    {
        const double k = std::tan (shelfOmega / sampleRate);
        const double a0 = 1.0 + k / shelfQ + k * k;
        Biquad s;
        s.b0 = (shelfVh + shelfVb * k / shelfQ + k * k) / a0;
        s.b1 = 2.0 * (k * k - shelfVh) / a0;
        s.b2 = (shelfVh - shelfVb * k / shelfQ + k * k) / a0;
        s.a1 = 2.0 * (k * k - 1.0) / a0;
        s.a2 = (1.0 - k / shelfQ + k * k) / a0;
        shelf[0] = shelf[1] = s;
    }

    {
        const double k = std::tan (highPassOmega / sampleRate);
        const double a0 = 1.0 + k / highPassQ + k * k;
        Biquad h;
        h.b0 = 1.0;
        h.b1 = -2.0;
        h.b2 = 1.0;
        h.a1 = 2.0 * (k * k - 1.0) / a0;
        h.a2 = (1.0 - k / highPassQ + k * k) / a0;
        highPass[0] = highPass[1] = h;
    }

    hopSize = (int) std::max (1L, std::lround (0.1 * sampleRate));
    clearMeasurement();
}

void Loudness::clearMeasurement() noexcept
{
    for (auto* b : { &shelf[0], &shelf[1], &highPass[0], &highPass[1] })
        b->clearState();

    hopSamples = 0;
    hopsFilled = 0;
    ringPos = 0;
    hopEnergy = 0.0;
    std::fill (std::begin (hopRing), std::end (hopRing), 0.0);

    momentaryHist.clear();
    shortTermHist.clear();

    historyCount.store (0, std::memory_order_relaxed);
    for (auto& v : historyMomentary)
        v.store (noValue, std::memory_order_relaxed);
    for (auto& v : historyShortTerm)
        v.store (noValue, std::memory_order_relaxed);

    momentary.store (noValue);
    shortTerm.store (noValue);
    momentaryMax.store (noValue);
}

void Loudness::process (const float* left, const float* right, int numSamples) noexcept
{
    if (right != nullptr)
    {
        Pass<StereoKWeighting> pass (*this);
        for (int i = 0; i < numSamples; ++i)
            pass.add (left[i], right[i]);
    }
    else
    {
        Pass<MonoKWeighting> pass (*this);
        for (int i = 0; i < numSamples; ++i)
            pass.add (left[i], 0.0f);
    }
}

void Loudness::appendHistory (float momentaryValue, float shortTermValue) noexcept
{
    const auto count = historyCount.load (std::memory_order_relaxed);
    const auto slot = (size_t) (count % historyLength);
    historyMomentary[slot].store (momentaryValue, std::memory_order_relaxed);
    historyShortTerm[slot].store (shortTermValue, std::memory_order_relaxed);
    // Release: a reader that sees the new count also sees the slot it covers.
    historyCount.store (count + 1, std::memory_order_release);
}

void Loudness::finishHop() noexcept
{
    hopRing[ringPos] = hopEnergy / hopSize;
    ringPos = (ringPos + 1) % ringLength;

    const int previous = hopsFilled;
    hopsFilled = std::min (previous, ringLength - 1) + 1;
    hopEnergy = 0.0;
    hopSamples = 0;

    if (previous < 3)
    {
        appendHistory (noValue, noValue);
        return;
    }

    // The newest four hops are the ones just before ringPos.
    double sum4 = 0.0;
    for (int k = 1; k <= 4; ++k)
        sum4 += hopRing[(ringPos - k + ringLength) % ringLength];

    const double mM = 0.25 * sum4;
    const double mLufs = toLufs (mM);
    const auto m = (float) mLufs;
    momentary.store (m);

    if (m > momentaryMax.load (std::memory_order_relaxed))
        momentaryMax.store (m);

    if (mLufs > gateFloor)
        momentaryHist.add (binOf (mLufs), mM);

    if (hopsFilled < ringLength)
    {
        appendHistory (m, noValue);
        return;
    }

    double sum30 = 0.0;
    for (double ms : hopRing)
        sum30 += ms;

    const double sS = sum30 / ringLength;
    float s = noValue;

    if (sS > 0.0)
    {
        const double sLufs = toLufs (sS);
        s = (float) sLufs;
        if (sLufs > gateFloor)
            shortTermHist.add (binOf (sLufs), sS);
    }

    shortTerm.store (s);
    appendHistory (m, s);
}

float Loudness::integrated() const noexcept
{
    const auto all = sumFrom (momentaryHist, 0);
    if (all.count == 0)
        return noValue;

    const double gate = toLufs (all.energy / (double) all.count) - 10.0;
    const int first = firstBinAtOrAbove (gate);
    if (first >= Histogram::numBins)
        return noValue;

    const auto gated = sumFrom (momentaryHist, first);
    if (gated.count == 0 || ! (gated.energy / (double) gated.count > 0.0))
        return noValue;

    return (float) toLufs (gated.energy / (double) gated.count);
}

double Loudness::loudnessRange() const noexcept
{
    const auto all = sumFrom (shortTermHist, 0);
    if (all.count == 0)
        return 0.0;

    const double gate = toLufs (all.energy / (double) all.count) - 20.0;
    const int first = firstBinAtOrAbove (gate);
    if (first >= Histogram::numBins)
        return 0.0;

    const int end = shortTermHist.used.load (std::memory_order_acquire);
    std::uint32_t counts[Histogram::numBins];
    std::uint64_t n = 0;
    for (int b = first; b < end; ++b)
    {
        counts[b] = shortTermHist.count[(size_t) b].load (std::memory_order_relaxed);
        n += counts[b];
    }

    if (n == 0)
        return 0.0;

    auto percentile = [&] (double fraction)
    {
        const double threshold = fraction * (double) (n - 1);
        std::uint64_t running = 0;
        for (int b = first; b < end; ++b)
        {
            running += counts[b];
            if ((double) running > threshold)
                return binCentre (b);
        }
        return binCentre (end - 1);
    };

    return std::max (percentile (0.95) - percentile (0.10), 0.0);
}

} // namespace ov
