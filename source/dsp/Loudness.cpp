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
constexpr double gateFloor = Histogram::lowestLufs; // LUFS, the absolute gate and the histogram's lower edge

double toLufs (double meanSquare) noexcept
{
    return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) - loudnessOffset
                            : -std::numeric_limits<double>::infinity();
}

constexpr double binsPerLu = Histogram::binsPerLu;
constexpr double fineBinsPerLu = binsPerLu * Histogram::finePerBin;

double binCentre (int bin) noexcept
{
    return (bin + 0.5) / binsPerLu + gateFloor;
}

double fineBinCentre (int fineBin) noexcept
{
    return (fineBin + 0.5) / fineBinsPerLu + gateFloor;
}

// The coarse bin a gate falls in: -1 below the histogram, numBins above it.
int coarseBinOfGate (double gate) noexcept
{
    const double b = std::floor ((gate - gateFloor) * binsPerLu);
    if (! (b >= 0.0))
        return -1;
    return b < (double) Histogram::numBins ? (int) b : Histogram::numBins;
}

// The first fine bin of a coarse bin below +10 LUFS whose centre lies above the gate
// (one past the coarse bin's fine bins if none does).
int firstFineBinAbove (double gate, int coarseBin) noexcept
{
    const int first = coarseBin * Histogram::finePerBin;
    const double j = std::floor ((gate - gateFloor) * fineBinsPerLu - 0.5) + 1.0;
    return (int) std::clamp (j, (double) first, (double) (first + Histogram::finePerBin));
}

} // namespace

Histogram::Histogram() : fine (std::make_unique<FineBins>())
{
}

void Histogram::add (double lufs, double meanSquare) noexcept
{
    const auto bump = [meanSquare] (std::atomic<std::uint32_t>& c, std::atomic<double>& e)
    {
        c.store (c.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        e.store (e.load (std::memory_order_relaxed) + meanSquare, std::memory_order_relaxed);
    };

    // The fine bin decides the coarse one where there is one, so the two levels
    // never disagree about a block on an edge.
    const double f = std::floor ((lufs - gateFloor) * fineBinsPerLu);
    int bin;
    if (f >= 0.0 && f < (double) numFineBins)
    {
        const auto fineBin = (size_t) f;
        bump (fine->count[fineBin], fine->energy[fineBin]);
        bin = (int) fineBin / finePerBin;
    }
    else
    {
        bin = std::clamp ((int) std::floor ((lufs - gateFloor) * binsPerLu), 0, numBins - 1);
    }
    bump (count[(size_t) bin], energy[(size_t) bin]);

    // Release: a reader that scans up to the new end sees this bin's count.
    if (bin >= used.load (std::memory_order_relaxed))
        used.store (bin + 1, std::memory_order_release);
}

void Histogram::clear() noexcept
{
    // Only the bins in use hold anything, and only a coarse bin holding blocks has
    // fine bins holding any, so a reset costs what the programme used.
    const int end = used.load (std::memory_order_relaxed);
    used.store (0, std::memory_order_release);
    for (int b = 0; b < end; ++b)
    {
        if (b < fineCoarseBins && count[(size_t) b].load (std::memory_order_relaxed) != 0)
        {
            for (int j = b * finePerBin; j < (b + 1) * finePerBin; ++j)
            {
                fine->count[(size_t) j].store (0, std::memory_order_relaxed);
                fine->energy[(size_t) j].store (0.0, std::memory_order_relaxed);
            }
        }
        count[(size_t) b].store (0, std::memory_order_relaxed);
        energy[(size_t) b].store (0.0, std::memory_order_relaxed);
    }
}

Histogram::Sums Histogram::all() const noexcept
{
    return above (-std::numeric_limits<double>::infinity());
}

Histogram::Sums Histogram::above (double gate) const noexcept
{
    Sums s;
    const int end = used.load (std::memory_order_acquire);
    const int gateBin = coarseBinOfGate (gate);

    // The gate's own bin: the fine bins above the gate, or (above +10 LUFS) the
    // whole bin if its centre is.
    if (gateBin >= 0 && gateBin < end)
    {
        if (gateBin < fineCoarseBins)
        {
            for (int j = firstFineBinAbove (gate, gateBin); j < (gateBin + 1) * finePerBin; ++j)
            {
                s.count += fine->count[(size_t) j].load (std::memory_order_relaxed);
                s.energy += fine->energy[(size_t) j].load (std::memory_order_relaxed);
            }
        }
        else if (binCentre (gateBin) > gate)
        {
            s.count += count[(size_t) gateBin].load (std::memory_order_relaxed);
            s.energy += energy[(size_t) gateBin].load (std::memory_order_relaxed);
        }
    }

    for (int b = gateBin + 1; b < end; ++b)
    {
        s.count += count[(size_t) b].load (std::memory_order_relaxed);
        s.energy += energy[(size_t) b].load (std::memory_order_relaxed);
    }
    return s;
}

double Histogram::percentileAbove (double gate, std::uint64_t n, double fraction) const noexcept
{
    const double threshold = fraction * (double) (n - 1);
    const int end = used.load (std::memory_order_acquire);
    const int gateBin = coarseBinOfGate (gate);
    std::uint64_t running = 0;

    // Walks fine bins [first, last) of a coarse bin; true when the percentile lies there.
    double found = 0.0;
    const auto walkFine = [&] (int first, int last)
    {
        for (int j = first; j < last; ++j)
        {
            running += fine->count[(size_t) j].load (std::memory_order_relaxed);
            if ((double) running > threshold)
            {
                found = fineBinCentre (j);
                return true;
            }
        }
        return false;
    };

    if (gateBin >= 0 && gateBin < end)
    {
        if (gateBin < fineCoarseBins)
        {
            if (walkFine (firstFineBinAbove (gate, gateBin), (gateBin + 1) * finePerBin))
                return found;
        }
        else if (binCentre (gateBin) > gate)
        {
            running += count[(size_t) gateBin].load (std::memory_order_relaxed);
            if ((double) running > threshold)
                return binCentre (gateBin);
        }
    }

    for (int b = std::max (gateBin + 1, 0); b < end; ++b)
    {
        const auto c = count[(size_t) b].load (std::memory_order_relaxed);
        if ((double) (running + c) <= threshold)
        {
            running += c;
            continue;
        }
        if (b < fineCoarseBins && walkFine (b * finePerBin, (b + 1) * finePerBin))
            return found;
        // A reader that met a block half written: the coarse bin's centre will do.
        return binCentre (b);
    }
    return binCentre (std::max (end - 1, 0));
}

Loudness::Loudness()
#if ORVANE_HAS_AVX
    : vectorKernel (__builtin_cpu_supports ("avx"))
#endif
{
    prepare (48000.0); // also empties the history
}

void designKWeighting (double sampleRate, Biquad& shelf, Biquad& highPass) noexcept
{
    {
        const double k = std::tan (shelfOmega / sampleRate);
        const double a0 = 1.0 + k / shelfQ + k * k;
        shelf = {};
        shelf.b0 = (shelfVh + shelfVb * k / shelfQ + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - shelfVh) / a0;
        shelf.b2 = (shelfVh - shelfVb * k / shelfQ + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / shelfQ + k * k) / a0;
    }

    {
        const double k = std::tan (highPassOmega / sampleRate);
        const double a0 = 1.0 + k / highPassQ + k * k;
        highPass = {};
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / highPassQ + k * k) / a0;
    }
}

void Loudness::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    Biquad s, h;
    designKWeighting (sampleRate, s, h);
    std::fill (std::begin (shelf), std::end (shelf), s);
    std::fill (std::begin (highPass), std::end (highPass), h);

    hopSize = (int) std::max (1L, std::lround (0.1 * sampleRate));
    clearMeasurement();
}

void Loudness::clearMeasurement() noexcept
{
    // Odd while the old measurement is being taken away (see MeterBank::measurementNumber).
    measurementsStarted.fetch_add (1, std::memory_order_acq_rel);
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
    shortTermMax.store (noValue);
    measurementsStarted.fetch_add (1, std::memory_order_release);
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

namespace
{
// The K-weighting of a bus's measured channels in groups of four lanes, as many
// groups as the channels need. A sample's weighted squares are summed group by
// group in order, each group as (0 + 1) + (2 + 3): ((0 + 1) + (2 + 3)) + ((4 + 5) +
// (6 + 7)) + ... by lane in both the vector and the plain version, so the results
// are the same whichever runs, and a two-lane bus gives exactly the left square plus
// the right square of the stereo meter. A lane without a channel of its own filters
// a measured channel again with weight 0: it adds exact zeros.
constexpr int laneCount = maxChannels;
constexpr int maxGroups = laneCount / 4;
static_assert (laneCount % 4 == 0 && maxGroups * 4 >= maxChannels, "the lanes hold every channel a bus can bring");

struct Lanes
{
    Biquad shelf[laneCount], highPass[laneCount];
    double weight[laneCount] {};
    const float* samples[laneCount] {};
    int measured = 0; // lanes with a channel of their own
    int groups = 1;
};

/** Hands every sample's weighted squares to add (double), in order. */
template <typename Add>
void weightedSquares (Lanes& lanes, int n, Add&& add) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        double e[laneCount];
        for (int l = 0; l < 4 * lanes.groups; ++l)
        {
            const double x = (double) finiteOrSilence (lanes.samples[l][k]);
            const double w = lanes.highPass[l].process (lanes.shelf[l].process (x));
            e[l] = lanes.weight[l] * (w * w);
        }
        double sum = (e[0] + e[1]) + (e[2] + e[3]);
        for (int g = 1; g < lanes.groups; ++g)
            sum += (e[4 * g] + e[4 * g + 1]) + (e[4 * g + 2] + e[4 * g + 3]);
        add (sum);
    }
}

#if ORVANE_HAS_AVX
/** Four lanes of filter sections, each doing exactly the arithmetic of Biquad::process. */
struct BiquadQuad
{
    __m256d b0, b1, b2, a1, a2, z1, z2;

    ORVANE_AVX_FUNCTION explicit BiquadQuad (const Biquad* b) noexcept
        : b0 (_mm256_set_pd (b[3].b0, b[2].b0, b[1].b0, b[0].b0)), b1 (_mm256_set_pd (b[3].b1, b[2].b1, b[1].b1, b[0].b1)),
          b2 (_mm256_set_pd (b[3].b2, b[2].b2, b[1].b2, b[0].b2)), a1 (_mm256_set_pd (b[3].a1, b[2].a1, b[1].a1, b[0].a1)),
          a2 (_mm256_set_pd (b[3].a2, b[2].a2, b[1].a2, b[0].a2)), z1 (_mm256_set_pd (b[3].z1, b[2].z1, b[1].z1, b[0].z1)),
          z2 (_mm256_set_pd (b[3].z2, b[2].z2, b[1].z2, b[0].z2))
    {
    }

    ORVANE_AVX_FUNCTION inline __m256d process (__m256d x) noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        z2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        return y;
    }

    ORVANE_AVX_FUNCTION void storeState (Biquad* b) const noexcept
    {
        alignas (32) double lanes1[4], lanes2[4];
        _mm256_store_pd (lanes1, z1);
        _mm256_store_pd (lanes2, z2);
        for (int l = 0; l < 4; ++l)
        {
            b[l].z1 = lanes1[l];
            b[l].z2 = lanes2[l];
        }
    }
};

/** Sample k of four lanes, in double precision, silence where it was not finite. */
ORVANE_AVX_FUNCTION inline __m256d gather (const float* const* samples, int k) noexcept
{
    const __m256d x = _mm256_cvtps_pd (_mm_set_ps (samples[3][k], samples[2][k], samples[1][k], samples[0][k]));
    // x - x is 0 for a finite x and NaN otherwise.
    const __m256d finite = _mm256_cmp_pd (_mm256_sub_pd (x, x), _mm256_setzero_pd(), _CMP_EQ_OQ);
    return _mm256_and_pd (x, finite);
}

/** Samples k to k + 3 of four lanes, as gather() gives them one by one: four loads
    and a transpose rather than sixteen single loads. */
ORVANE_AVX_FUNCTION inline void gatherFour (const float* const* samples, int k, __m256d* out) noexcept
{
    __m128 r0 = _mm_loadu_ps (samples[0] + k), r1 = _mm_loadu_ps (samples[1] + k);
    __m128 r2 = _mm_loadu_ps (samples[2] + k), r3 = _mm_loadu_ps (samples[3] + k);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    const __m128 zero = _mm_setzero_ps();
    const __m128 rows[] = { r0, r1, r2, r3 };
    for (int j = 0; j < 4; ++j)
        out[j] = _mm256_cvtps_pd (_mm_and_ps (rows[j], _mm_cmpeq_ps (_mm_sub_ps (rows[j], rows[j]), zero)));
}

/** (e0 + e1) + (e2 + e3) of one group's four lanes. */
ORVANE_AVX_FUNCTION inline __m128d groupSum (__m256d e) noexcept
{
    const __m256d pairs = _mm256_hadd_pd (e, e); // e0 + e1 twice, then e2 + e3 twice
    return _mm_add_sd (_mm256_castpd256_pd128 (pairs), _mm256_extractf128_pd (pairs, 1));
}

/** The vector lanes' work for every sample of the block, four samples at a time where
    it can: step (a, b, k) gets sample k of the first group and of the second. */
template <typename Step>
ORVANE_AVX_FUNCTION inline void forEachSample (const Lanes& lanes, int n, bool secondGroup, Step&& step) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        __m256d a[4], b[4] {};
        gatherFour (lanes.samples, k, a);
        if (secondGroup)
            gatherFour (lanes.samples + 4, k, b);
        for (int j = 0; j < 4; ++j)
            step (a[j], b[j], k + j);
    }
    for (; k < n; ++k)
        step (gather (lanes.samples, k), secondGroup ? gather (lanes.samples + 4, k) : _mm256_setzero_pd(), k);
}

template <typename Add>
ORVANE_AVX_FUNCTION __attribute__ ((flatten)) void weightedSquaresAvx (Lanes& lanes, int n, Add&& add) noexcept
{
    // Each group's shelves and high passes are chains of their own, waiting on their
    // own feedback; the processor overlaps them, the loads and the sums.
    BiquadQuad shelfA (lanes.shelf), highPassA (lanes.highPass);
    const __m256d weightA = _mm256_loadu_pd (lanes.weight);
    const auto groupA = [&] (__m256d x) ORVANE_AVX_FUNCTION
    {
        const __m256d w = highPassA.process (shelfA.process (x));
        return groupSum (_mm256_mul_pd (weightA, _mm256_mul_pd (w, w)));
    };

    if (lanes.measured <= 4)
    {
        forEachSample (lanes, n, false, [&] (__m256d a, __m256d, int) ORVANE_AVX_FUNCTION { add (_mm_cvtsd_f64 (groupA (a))); });
    }
    else if (lanes.measured == 5)
    {
        // 5.x: the fifth channel alone, as plain doubles (the other lanes of its group
        // would only add zeros).
        Biquad shelfE = lanes.shelf[4], highPassE = lanes.highPass[4];
        const double weightE = lanes.weight[4];
        const float* e = lanes.samples[4];
        forEachSample (lanes, n, false, [&] (__m256d a, __m256d, int k) ORVANE_AVX_FUNCTION
        {
            const double w = highPassE.process (shelfE.process ((double) finiteOrSilence (e[k])));
            add (_mm_cvtsd_f64 (groupA (a)) + weightE * (w * w));
        });
        lanes.shelf[4] = shelfE;
        lanes.highPass[4] = highPassE;
    }
    else if (lanes.groups == 2)
    {
        BiquadQuad shelfB (lanes.shelf + 4), highPassB (lanes.highPass + 4);
        const __m256d weightB = _mm256_loadu_pd (lanes.weight + 4);
        forEachSample (lanes, n, true, [&] (__m256d a, __m256d b, int) ORVANE_AVX_FUNCTION
        {
            const __m256d wb = highPassB.process (shelfB.process (b));
            add (_mm_cvtsd_f64 (_mm_add_sd (groupA (a), groupSum (_mm256_mul_pd (weightB, _mm256_mul_pd (wb, wb))))));
        });
        shelfB.storeState (lanes.shelf + 4);
        highPassB.storeState (lanes.highPass + 4);
    }
    else
    {
        // Wider than 7.1: the groups after the first one by one, each sample's sums in
        // the plain version's order.
        const int more = lanes.groups - 1;
        BiquadQuad shelves[maxGroups - 1] = { BiquadQuad (lanes.shelf + 4), BiquadQuad (lanes.shelf + 8), BiquadQuad (lanes.shelf + 12) };
        BiquadQuad highPasses[maxGroups - 1] = { BiquadQuad (lanes.highPass + 4), BiquadQuad (lanes.highPass + 8),
                                                 BiquadQuad (lanes.highPass + 12) };
        __m256d weights[maxGroups - 1];
        for (int g = 0; g < more; ++g)
            weights[g] = _mm256_loadu_pd (lanes.weight + 4 * (g + 1));
        // Four samples of every group at a time, as forEachSample takes them.
        const auto step = [&] (const __m256d* x) ORVANE_AVX_FUNCTION
        {
            __m128d sum = groupA (x[0]);
            for (int g = 0; g < more; ++g)
            {
                const __m256d w = highPasses[g].process (shelves[g].process (x[g + 1]));
                sum = _mm_add_sd (sum, groupSum (_mm256_mul_pd (weights[g], _mm256_mul_pd (w, w))));
            }
            add (_mm_cvtsd_f64 (sum));
        };
        int k = 0;
        for (; k + 4 <= n; k += 4)
        {
            __m256d x[maxGroups][4];
            for (int g = 0; g <= more; ++g)
                gatherFour (lanes.samples + 4 * g, k, x[g]);
            for (int j = 0; j < 4; ++j)
            {
                __m256d sample[maxGroups];
                for (int g = 0; g <= more; ++g)
                    sample[g] = x[g][j];
                step (sample);
            }
        }
        for (; k < n; ++k)
        {
            __m256d sample[maxGroups];
            for (int g = 0; g <= more; ++g)
                sample[g] = gather (lanes.samples + 4 * g, k);
            step (sample);
        }
        for (int g = 0; g < more; ++g)
        {
            shelves[g].storeState (lanes.shelf + 4 * (g + 1));
            highPasses[g].storeState (lanes.highPass + 4 * (g + 1));
        }
    }

    shelfA.storeState (lanes.shelf);
    highPassA.storeState (lanes.highPass);
}

#endif
} // namespace

void Loudness::process (const float* const* channels, const double* weights, int numChannels, int numSamples) noexcept
{
    if (resetRequested.exchange (false))
        clearMeasurement();

    // The channels that count go into lanes in order; a channel of weight 0 (the LFE)
    // is not filtered for loudness at all.
    Lanes lanes;
    int measured[laneCount];
    int count = 0;
    for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
    {
        if (weights[c] > 0.0)
        {
            lanes.shelf[count] = shelf[c];
            lanes.highPass[count] = highPass[c];
            lanes.weight[count] = weights[c];
            lanes.samples[count] = channels[c];
            measured[count++] = c;
        }
    }
    if (count == 0 || numSamples < 1)
        return;

    lanes.measured = count;
    lanes.groups = (count + 3) / 4;
    for (int l = count; l < laneCount; ++l)
        lanes.samples[l] = channels[measured[0]];

    // One sample at a time into the hop, so that the sums do not depend on how the
    // host splits its blocks.
    double energy = hopEnergy;
    int samples = hopSamples;
    const auto add = [&] (double squares)
    {
        energy += squares;
        if (++samples == hopSize)
        {
            hopEnergy = energy;
            finishHop();
            energy = 0.0;
            samples = 0;
        }
    };

#if ORVANE_HAS_AVX
    if (vectorKernel)
        weightedSquaresAvx (lanes, numSamples, add);
    else
#endif
        weightedSquares (lanes, numSamples, add);

    hopEnergy = energy;
    hopSamples = samples;

    for (int l = 0; l < count; ++l)
    {
        shelf[measured[l]] = lanes.shelf[l];
        highPass[measured[l]] = lanes.highPass[l];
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
            momentaryHist.add (mLufs, mM);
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
            shortTermHist.add (sLufs, sS);
        if (countShortTerm && s > shortTermMax.load (std::memory_order_relaxed))
            shortTermMax.store (s);
    }

    shortTerm.store (s);
    if (! holding)
        appendHistory (m, s);
}

float Loudness::integrated() const noexcept
{
    const auto all = momentaryHist.all();
    if (all.count == 0)
        return noValue;

    // BS.1770: every block above the relative gate counts, however close to it.
    const double gate = toLufs (all.energy / (double) all.count) - 10.0;
    const auto gated = momentaryHist.above (gate);
    if (gated.count == 0 || ! (gated.energy / (double) gated.count > 0.0))
        return noValue;

    return (float) toLufs (gated.energy / (double) gated.count);
}

double Loudness::loudnessRange() const noexcept
{
    double low = 0.0, high = 0.0;
    return loudnessRangeEnds (low, high) ? std::max (high - low, 0.0) : 0.0;
}

bool Loudness::loudnessRangeEnds (double& low, double& high) const noexcept
{
    const auto all = shortTermHist.all();
    if (all.count == 0)
        return false;

    const double gate = toLufs (all.energy / (double) all.count) - 20.0;
    const auto n = shortTermHist.above (gate).count;
    if (n == 0)
        return false;

    low = shortTermHist.percentileAbove (gate, n, 0.10);
    high = shortTermHist.percentileAbove (gate, n, 0.95);
    return true;
}

double lufsOfMeanSquare (double meanSquare) noexcept
{
    return toLufs (meanSquare);
}

} // namespace ov
