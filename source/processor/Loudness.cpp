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
        std::fill (std::begin (shelf), std::end (shelf), s);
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
        std::fill (std::begin (highPass), std::end (highPass), h);
    }

    hopSize = (int) std::max (1L, std::lround (0.1 * sampleRate));
    clearMeasurement();
}

void Loudness::clearMeasurement() noexcept
{
    for (int c = 0; c < maxChannels; ++c)
    {
        shelf[c].clearState();
        highPass[c].clearState();
    }

    hopSamples = 0;
    hopsFilled = 0;
    hopsRunning = ringLength;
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

void Loudness::process (const float* const* channels, const double* weights, int numChannels, int numSamples) noexcept
{
    if (resetRequested.exchange (false))
        clearMeasurement();

    // The channels that count, in pairs: each pair's two filters run in the two lanes
    // of one vector, and the pairs of one sample are independent chains the processor
    // overlaps. A lone last channel pairs with a silent lane of weight 0.
    int measured[maxChannels];
    int count = 0;
    for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
        if (weights[c] > 0.0)
            measured[count++] = c;

    constexpr int chunk = 64;
    double squares[chunk];

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        std::fill (squares, squares + n, 0.0);

        // Each sample's weighted squares are summed pair by pair in channel order, and
        // the sums are added to the hop one sample at a time: the numbers do not depend
        // on how the host splits its blocks.
        for (int i = 0; i < count; i += 2)
        {
            const int a = measured[i];
            const bool paired = i + 1 < count;
            const int b = paired ? measured[i + 1] : a;
            const double weightA = weights[a];
            const double weightB = paired ? weights[b] : 0.0;
            const float* xa = channels[a] + done;
            const float* xb = channels[b] + done;
            Biquad spare;
            Biquad& shelfB = paired ? shelf[b] : spare;
            Biquad& highPassB = paired ? highPass[b] : spare;
#if ORVANE_HAS_SSE2
            BiquadPair shelves (shelf[a], shelfB), highPasses (highPass[a], highPassB);
            const __m128d g = _mm_set_pd (weightB, weightA);
            for (int k = 0; k < n; ++k)
            {
                const __m128d x = _mm_set_pd (paired ? (double) finiteOrSilence (xb[k]) : 0.0, (double) finiteOrSilence (xa[k]));
                const __m128d w = highPasses.process (shelves.process (x));
                const __m128d e = _mm_mul_pd (g, _mm_mul_pd (w, w));
                squares[k] += _mm_cvtsd_f64 (_mm_add_sd (e, _mm_unpackhi_pd (e, e)));
            }
            shelves.storeState (shelf[a], shelfB);
            highPasses.storeState (highPass[a], highPassB);
#else
            for (int k = 0; k < n; ++k)
            {
                const double wa = highPass[a].process (shelf[a].process ((double) finiteOrSilence (xa[k])));
                const double wb = highPassB.process (shelfB.process (paired ? (double) finiteOrSilence (xb[k]) : 0.0));
                squares[k] += weightA * (wa * wa) + weightB * (wb * wb);
            }
#endif
        }

        for (int k = 0; k < n; ++k)
        {
            hopEnergy += squares[k];
            if (++hopSamples == hopSize)
                finishHop();
        }
        done += n;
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

    // Paused, the readings go on but nothing accumulates: no maximum, no gating
    // block and no history, so the measurement carries on where it stopped. After a
    // pause, blocks that still reach back into it are not counted either: what was
    // held stays out of the measurement entirely.
    const bool holding = paused.load (std::memory_order_relaxed);
    hopsRunning = holding ? 0 : std::min (hopsRunning + 1, ringLength);
    const bool countMomentary = hopsRunning >= 4;
    const bool countShortTerm = hopsRunning >= ringLength;

    if (previous < 3)
    {
        if (! holding)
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

    if (countMomentary)
    {
        if (m > momentaryMax.load (std::memory_order_relaxed))
            momentaryMax.store (m);

        if (mLufs > gateFloor)
            momentaryHist.add (binOf (mLufs), mM);
    }

    if (hopsFilled < ringLength)
    {
        if (! holding)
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
        if (sLufs > gateFloor && countShortTerm)
            shortTermHist.add (binOf (sLufs), sS);
    }

    shortTerm.store (s);
    if (! holding)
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
