#include "TruePeak.h"
#include "FiniteSample.h"
#include "KWeightingPipelines.h"
#include "Loudness.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
/** For the meter on its own: nothing runs alongside. */
struct Nothing
{
    explicit Nothing (Loudness*) noexcept {}
    void add (float, float) noexcept {}
    void addFinite (float, float) noexcept {}
};

/** The loudness meter's pass over the same samples. */
template <typename KWeighting>
struct WithLoudness : Loudness::Pass<KWeighting>
{
    explicit WithLoudness (Loudness* loudness) noexcept : Loudness::Pass<KWeighting> (*loudness) {}
};

constexpr double pi = 3.14159265358979323846;
constexpr double fineWindowBeta = 6.0;

// The zeroth-order modified Bessel function, by its power series (converges fast
// for the window's arguments, which stay below 7).
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The sum of the fine interpolator's products in eight running lanes (two vectors of
// four), then the lanes added together in a fixed order: every build gives the same
// numbers.
inline float fineDotProduct (const float* coefficients, const float* samples) noexcept
{
    static_assert (TruePeak::fineTaps % 8 == 0);
#if ORVANE_HAS_SSE2
    __m128 low = _mm_mul_ps (_mm_load_ps (coefficients), _mm_loadu_ps (samples));
    __m128 high = _mm_mul_ps (_mm_load_ps (coefficients + 4), _mm_loadu_ps (samples + 4));
    for (int j = 8; j < TruePeak::fineTaps; j += 8)
    {
        low = _mm_add_ps (low, _mm_mul_ps (_mm_load_ps (coefficients + j), _mm_loadu_ps (samples + j)));
        high = _mm_add_ps (high, _mm_mul_ps (_mm_load_ps (coefficients + j + 4), _mm_loadu_ps (samples + j + 4)));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (low, high));
#else
    float low[4], high[4], lanes[4];
    for (int l = 0; l < 4; ++l)
    {
        low[l] = coefficients[l] * samples[l];
        high[l] = coefficients[4 + l] * samples[4 + l];
    }
    for (int j = 8; j < TruePeak::fineTaps; j += 8)
        for (int l = 0; l < 4; ++l)
        {
            low[l] += coefficients[j + l] * samples[j + l];
            high[l] += coefficients[j + 4 + l] * samples[j + 4 + l];
        }
    for (int l = 0; l < 4; ++l)
        lanes[l] = low[l] + high[l];
#endif
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

/** The fine interpolator, one table for every meter: sinc under a Kaiser window
    (beta 6) that ends 128 samples either side of the point. At every point it is
    within 0.006 dB of the exact reconstruction (in level and in phase) up to 0.49 of
    the rate: it leaves out only the last hundredth of the band below Nyquist, where
    the samples of a signal barely tell its reconstruction. */
struct FineTable
{
    alignas (32) float coef[TruePeak::fineSteps][TruePeak::fineTaps];

    FineTable() noexcept
    {
        constexpr int half = TruePeak::fineTaps / 2;
        for (int j = 0; j < TruePeak::fineSteps; ++j)
            for (int m = 0; m < TruePeak::fineTaps; ++m)
            {
                const double d = (m - (half - 1)) - (double) j / TruePeak::fineSteps; // the sample's distance from the point
                const double s = std::abs (d) < 1e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
                const double r = d / half;
                const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (fineWindowBeta * std::sqrt (1.0 - r * r)) / besselI0 (fineWindowBeta);
                coef[j][m] = (float) (s * w);
            }
    }
};

// Built by the first meter made (never on the audio thread: meters are made before
// they run), then only read.
const FineTable& fineTable() noexcept
{
    static const FineTable table;
    return table;
}

TruePeak::Kernel widestKernel() noexcept
{
#if ORVANE_HAS_AVX
    if (__builtin_cpu_supports ("avx"))
        return TruePeak::Kernel::avx;
#endif
    return ORVANE_HAS_SSE2 ? TruePeak::Kernel::sse2 : TruePeak::Kernel::portable;
}

#if ORVANE_HAS_AVX
/** The eight lanes of the sums for one tap position: coefficient t times the
    sample t steps back, added from the newest tap up (the plain loop's order). */
ORVANE_AVX_FUNCTION inline __m256 polyphaseSum (const __m256* coefficients, const float (*newest)[8]) noexcept
{
    __m256 y = _mm256_mul_ps (coefficients[0], _mm256_load_ps (newest[0]));
    for (int t = 1; t < TruePeak::taps; ++t)
        y = _mm256_add_ps (y, _mm256_mul_ps (coefficients[t], _mm256_load_ps (newest[-t])));
    return y;
}

/** Which of eight stored magnitudes stand above the gate, one bit each. */
ORVANE_AVX_FUNCTION inline int lanesAbove (const float* magnitudes, __m256 gates) noexcept
{
    return _mm256_movemask_ps (_mm256_cmp_ps (_mm256_load_ps (magnitudes), gates, _CMP_GT_OQ));
}

/** 1 when any of eight magnitudes stands above the gate, else 0. */
ORVANE_AVX_FUNCTION inline int anyAbove (__m256 magnitudes, __m256 gates) noexcept
{
    return _mm256_movemask_ps (_mm256_cmp_ps (magnitudes, gates, _CMP_GT_OQ)) != 0 ? 1 : 0;
}

/** Whether any sum over the run's first count rows could stand above the gate: the
    largest sample they hold, times the most a sum can gain. */
ORVANE_AVX_FUNCTION inline bool mayReach (const float (*rows)[8], int count, float gain, float gate) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 largest = _mm256_setzero_ps();
    for (int r = 0; r < count; ++r)
        largest = _mm256_max_ps (largest, _mm256_and_ps (_mm256_load_ps (rows[r]), magnitude));
    return _mm256_movemask_ps (_mm256_cmp_ps (_mm256_mul_ps (largest, _mm256_set1_ps (gain)), _mm256_set1_ps (gate), _CMP_GT_OQ)) != 0;
}

/** As fineDotProduct, with the eight lanes in one vector: the same sums in the same
    order, so the same numbers. */
ORVANE_AVX_FUNCTION inline float fineDotProductAvx (const float* coefficients, const float* samples) noexcept
{
    __m256 sum = _mm256_mul_ps (_mm256_load_ps (coefficients), _mm256_loadu_ps (samples));
    for (int j = 8; j < TruePeak::fineTaps; j += 8)
        sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_load_ps (coefficients + j), _mm256_loadu_ps (samples + j)));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1)));
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

/** A left and a right sample, each across the four lanes of its phases. */
ORVANE_AVX_FUNCTION inline __m256 pairOf (float left, float right) noexcept
{
    return _mm256_set_m128 (_mm_set1_ps (right), _mm_set1_ps (left));
}

#endif
} // namespace

TruePeak::TruePeak() noexcept
    : kernel (widestKernel()), fineCoef (fineTable().coef)
{
    for (int i = -24; i <= 27; ++i)
    {
        const double x = i / 4.0;
        const double s = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double w = std::abs (i) > 24 ? 0.0 : 0.5 + 0.5 * std::cos (pi * i / 25.0);
        const int n = i + 24;
        coef[n % phases][n / phases] = (float) (s * w);
    }

    for (int p = 0; p < phases; ++p)
        for (int t = 0; t < taps; ++t)
            tapMajor[t][p] = tapMajorPair[t][p] = tapMajorPair[t][p + phases] = coef[p][t];

    // No sum can exceed the largest sample it reads times the sum of its phase's
    // absolute taps (with room for the rounding of single precision).
    double gain = 0.0;
    for (const auto& phase : coef)
    {
        double sum = 0.0;
        for (const float c : phase)
            sum += std::abs ((double) c);
        gain = std::max (gain, sum);
    }
    coarseGain = (float) (gain * 1.0001);

    prepare (48000.0);
    clear();
}

void TruePeak::prepare (double sampleRate) noexcept
{
    gateRatio = (float) std::pow (10.0, (sampleRate < 44100.0 ? -5.5 : -3.0) / 20.0);
}

void TruePeak::clear() noexcept
{
    std::fill (&history[0][0], &history[0][0] + 2 * 2 * taps, 0.0f);
    pos = 0;

    std::fill (&ring[0][0], &ring[0][0] + 2 * (ringSize + fineTaps), 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        received[c] = ringSize;
        numMarks[c] = 0;
        queueLength[c] = 0;
        last[c] = { -2, 0.0f };
        lastRising[c] = false;
    }
}

void TruePeak::remember (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int first = std::max (0, numSamples - taps);
    int p = (pos + first) % taps;

    for (int k = first; k < numSamples; ++k)
    {
        p = p == taps - 1 ? 0 : p + 1;
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = finiteOrSilence (channels[c][k]);
            history[c][p] = x;
            history[c][p + taps] = x;
        }
    }

    pos = p;
}

void TruePeak::record (int channel, int index, const float* values) noexcept
{
    Mark& m = marks[channel][numMarks[channel]++];
    m.index = index;
    std::copy (values, values + phases, m.magnitude);
}

void TruePeak::recordLanes (int above, const float* lanes, int lowChannel, int lowIndex, int highChannel, int highIndex) noexcept
{
    // Written whether marked or not, and kept by counting it: where marks come and go
    // at random (clipped material) this costs less than a branch the processor cannot
    // predict. Each channel's list has a spare entry for the write past its last mark.
    Mark& low = marks[lowChannel][numMarks[lowChannel]];
    low.index = lowIndex;
    std::copy (lanes, lanes + phases, low.magnitude);
    numMarks[lowChannel] += (above & 0x0f) != 0 ? 1 : 0;

    Mark& high = marks[highChannel][numMarks[highChannel]];
    high.index = highIndex;
    std::copy (lanes + phases, lanes + 2 * phases, high.magnitude);
    numMarks[highChannel] += (above & 0xf0) != 0 ? 1 : 0;
}

template <int numChannels, typename Alongside>
void TruePeak::processPortable (const float* const* channels, int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    int p = pos;

    for (int k = 0; k < numSamples; ++k)
    {
        p = p == taps - 1 ? 0 : p + 1;
        alongside.add (channels[0][k], numChannels == 2 ? channels[1][k] : 0.0f);

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = finiteOrSilence (channels[c][k]);
            history[c][p] = x;
            history[c][p + taps] = x;

            const float* newest = history[c] + p + taps;
            float values[phases];
            bool above = false;
            for (int ph = 0; ph < phases; ++ph)
            {
                float y = 0.0f;
                for (int t = 0; t < taps; ++t)
                    y += coef[ph][t] * newest[-t];
                values[ph] = std::abs (y);
                above = above || values[ph] > gate;
            }
            if (above)
                record (c, k, values);
        }
    }

    pos = p;
}

#if ORVANE_HAS_SSE2
template <typename Alongside>
void TruePeak::processSse2 (int channel, const float* const* channels, int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    const float* samples = channels[channel];
    const float* left = channels[0];
    const float* right = channels[1];

    // run[j] holds one sample in the four lanes of its phases; run[taps - 2] is the
    // newest sample before the block.
    for (int t = 0; t < taps - 1; ++t)
        _mm_store_ps (run[taps - 2 - t], _mm_set1_ps (history[channel][pos + taps - t]));

    __m128 coefficients[taps];
    for (int t = 0; t < taps; ++t)
        coefficients[t] = _mm_load_ps (tapMajor[t]);

    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 gates = _mm_set1_ps (gate);
    const auto sum = [&] (const float (*newest)[2 * phases]) // the magnitudes of one sample's four points
    {
        __m128 y = _mm_mul_ps (coefficients[0], _mm_load_ps (newest[0]));
        for (int t = 1; t < taps; ++t)
            y = _mm_add_ps (y, _mm_mul_ps (coefficients[t], _mm_load_ps (newest[-t])));
        return _mm_and_ps (y, magnitude);
    };

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        for (int i = 0; i < n; ++i)
            _mm_store_ps (run[taps - 1 + i], _mm_set1_ps (finiteOrSilence (samples[done + i])));

        // A chunk whose samples are all too small for any sum to reach the gate has
        // nothing to mark: only what runs alongside goes through it.
        __m128 largest = _mm_setzero_ps();
        for (int r = 0; r < taps - 1 + n; ++r)
            largest = _mm_max_ps (largest, _mm_and_ps (_mm_load_ps (run[r]), magnitude));

        if (_mm_movemask_ps (_mm_cmpgt_ps (_mm_mul_ps (largest, _mm_set1_ps (coarseGain)), gates)) != 0)
        {
            // The chunk's largest magnitudes first: few chunks have anything above the
            // gate, and only those that do are gone through again to mark their points.
            // The sum for the sample at run[j] reads run[j], run[j - 1], ... run[j - 12].
            __m128 peak = _mm_setzero_ps();
            int i = 0;
            for (; i + 2 <= n; i += 2)
            {
                alongside.add (left[done + i], right != nullptr ? right[done + i] : 0.0f);
                alongside.add (left[done + i + 1], right != nullptr ? right[done + i + 1] : 0.0f);

                const float (*a)[2 * phases] = run + taps - 1 + i;
                const float (*b)[2 * phases] = a + 1;
                __m128 ya = _mm_mul_ps (coefficients[0], _mm_load_ps (a[0]));
                __m128 yb = _mm_mul_ps (coefficients[0], _mm_load_ps (b[0]));
                for (int t = 1; t < taps; ++t)
                {
                    ya = _mm_add_ps (ya, _mm_mul_ps (coefficients[t], _mm_load_ps (a[-t])));
                    yb = _mm_add_ps (yb, _mm_mul_ps (coefficients[t], _mm_load_ps (b[-t])));
                }
                peak = _mm_max_ps (peak, _mm_max_ps (_mm_and_ps (ya, magnitude), _mm_and_ps (yb, magnitude)));
            }
            for (; i < n; ++i)
            {
                alongside.add (left[done + i], right != nullptr ? right[done + i] : 0.0f);
                peak = _mm_max_ps (peak, sum (run + taps - 1 + i));
            }

            if (_mm_movemask_ps (_mm_cmpgt_ps (peak, gates)) != 0)
            {
                alignas (16) float lanes[phases];
                for (i = 0; i < n; ++i)
                {
                    const __m128 y = sum (run + taps - 1 + i);
                    if (_mm_movemask_ps (_mm_cmpgt_ps (y, gates)) != 0)
                    {
                        _mm_store_ps (lanes, y);
                        record (channel, done + i, lanes);
                    }
                }
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                alongside.add (left[done + i], right != nullptr ? right[done + i] : 0.0f);
        }

        // The chunk's last twelve samples lead the next chunk.
        for (int t = 0; t < taps - 1; ++t)
            _mm_store_ps (run[t], _mm_load_ps (run[n + t]));
        done += n;
    }
}
#endif

#if ORVANE_HAS_AVX
template <typename Alongside>
ORVANE_AVX_FUNCTION __attribute__ ((flatten)) void TruePeak::processAvxStereo (const float* left, const float* right, int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    // As processSse2, with left in the low four lanes and right in the high four.
    for (int t = 0; t < taps - 1; ++t)
        _mm256_store_ps (run[taps - 2 - t], pairOf (history[0][pos + taps - t], history[1][pos + taps - t]));

    __m256 coefficients[taps];
    for (int t = 0; t < taps; ++t)
        coefficients[t] = _mm256_load_ps (tapMajorPair[t]);

    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 gates = _mm256_set1_ps (gate);

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        for (int i = 0; i < n; ++i)
            _mm256_store_ps (run[taps - 1 + i], pairOf (finiteOrSilence (left[done + i]), finiteOrSilence (right[done + i])));

        // A chunk whose samples are all too small for any sum to reach the gate has
        // nothing to mark: only what runs alongside goes through it.
        if (mayReach (run, taps - 1 + n, coarseGain, gate))
        {
            // The chunk's magnitudes, and its largest in each part: few parts have
            // anything above the gate, and only those are gone through for their marks.
            __m256 peak = _mm256_setzero_ps();
            int partsAbove = 0; // a bit for each part of the chunk with a magnitude above the gate
            int i = 0;
            for (; i + 2 <= n; i += 2)
            {
                // The run holds the samples already silenced where they were not finite.
                alongside.addFinite (run[taps - 1 + i][0], run[taps - 1 + i][phases]);
                alongside.addFinite (run[taps + i][0], run[taps + i][phases]);

                const __m256 ya = _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), magnitude);
                const __m256 yb = _mm256_and_ps (polyphaseSum (coefficients, run + taps + i), magnitude);
                _mm256_store_ps (magnitudes[i], ya);
                _mm256_store_ps (magnitudes[i + 1], yb);
                peak = _mm256_max_ps (peak, _mm256_max_ps (ya, yb));
                if ((i + 2) % part == 0)
                {
                    partsAbove |= anyAbove (peak, gates) << (i / part);
                    peak = _mm256_setzero_ps();
                }
            }
            for (; i < n; ++i)
            {
                alongside.addFinite (run[taps - 1 + i][0], run[taps - 1 + i][phases]);
                const __m256 ya = _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), magnitude);
                _mm256_store_ps (magnitudes[i], ya);
                peak = _mm256_max_ps (peak, ya);
            }
            partsAbove |= anyAbove (peak, gates) << ((n - 1) / part);

            for (int k = 0; partsAbove != 0; ++k, partsAbove >>= 1)
                if ((partsAbove & 1) != 0)
                    for (i = k * part; i < std::min (n, (k + 1) * part); ++i)
                        recordLanes (lanesAbove (magnitudes[i], gates), magnitudes[i], 0, done + i, 1, done + i);

        }
        else
        {
            for (int i = 0; i < n; ++i)
                alongside.addFinite (run[taps - 1 + i][0], run[taps - 1 + i][phases]);
        }

        for (int t = 0; t < taps - 1; ++t)
            _mm256_store_ps (run[t], _mm256_load_ps (run[n + t]));
        done += n;
    }
}

template <typename Alongside>
ORVANE_AVX_FUNCTION __attribute__ ((flatten)) void TruePeak::processAvxMono (const float* samples, int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);

    // Two neighbouring samples per vector: run[r] holds sample r in the low four
    // lanes and sample r + 1 in the high four, so run[r - t] gives the sums of
    // both samples their tap t at once. plain[] holds the samples themselves,
    // silenced where they were not finite, indexed like run.
    float plain[runLength + 1];
    for (int t = 0; t < taps - 1; ++t)
        plain[taps - 2 - t] = history[0][pos + taps - t];

    __m256 coefficients[taps];
    for (int t = 0; t < taps; ++t)
        coefficients[t] = _mm256_load_ps (tapMajorPair[t]);

    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    // For a last odd sample the high lanes belong to no sample: they are not counted.
    const __m256 lowMagnitude = _mm256_castsi256_ps (_mm256_set_epi32 (0, 0, 0, 0, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff));
    const __m256 gates = _mm256_set1_ps (gate);

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        for (int i = 0; i < n; ++i)
            plain[taps - 1 + i] = finiteOrSilence (samples[done + i]);
        plain[taps - 1 + n] = 0.0f;
        for (int r = 0; r < taps - 1 + n; ++r)
            _mm256_store_ps (run[r], pairOf (plain[r], plain[r + 1]));

        // As in the stereo kernel: nothing to mark in a chunk too small for the gate.
        if (mayReach (run, taps - 1 + n, coarseGain, gate))
        {
            // As in the stereo kernel: the chunk's largest magnitudes, then its marks.
            __m256 peak = _mm256_setzero_ps();
            int partsAbove = 0;
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                for (int k = 0; k < 4; ++k)
                    alongside.addFinite (plain[taps - 1 + i + k], 0.0f);

                const __m256 ya = _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), magnitude);
                const __m256 yb = _mm256_and_ps (polyphaseSum (coefficients, run + taps + 1 + i), magnitude);
                _mm256_store_ps (magnitudes[i], ya);
                _mm256_store_ps (magnitudes[i + 2], yb);
                peak = _mm256_max_ps (peak, _mm256_max_ps (ya, yb));
                if ((i + 4) % part == 0)
                {
                    partsAbove |= anyAbove (peak, gates) << (i / part);
                    peak = _mm256_setzero_ps();
                }
            }
            for (; i + 2 <= n; i += 2)
            {
                alongside.addFinite (plain[taps - 1 + i], 0.0f);
                alongside.addFinite (plain[taps + i], 0.0f);
                const __m256 ya = _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), magnitude);
                _mm256_store_ps (magnitudes[i], ya);
                peak = _mm256_max_ps (peak, ya);
            }
            if (i < n)
            {
                alongside.addFinite (plain[taps - 1 + i], 0.0f);
                const __m256 ya = _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), lowMagnitude);
                _mm256_store_ps (magnitudes[i], ya);
                peak = _mm256_max_ps (peak, ya);
            }
            partsAbove |= anyAbove (peak, gates) << ((n - 1) / part);

            // magnitudes[i] holds sample i in its low lanes and sample i + 1 in its high
            // lanes, for every even i (zero past the chunk's last sample).
            for (int k = 0; partsAbove != 0; ++k, partsAbove >>= 1)
                if ((partsAbove & 1) != 0)
                    for (i = k * part; i < std::min (n, (k + 1) * part); i += 2)
                        recordLanes (lanesAbove (magnitudes[i], gates), magnitudes[i], 0, done + i, 0, done + i + 1);

        }
        else
        {
            for (int i = 0; i < n; ++i)
                alongside.addFinite (plain[taps - 1 + i], 0.0f);
        }

        for (int t = 0; t < taps - 1; ++t)
            plain[t] = plain[n + t];
        done += n;
    }
}
#endif

template <typename Stereo, typename Mono, typename AvxStereo>
void TruePeak::mark (const float* const* channels, int numChannels, int numSamples, Loudness* loudness) noexcept
{
    const bool stereo = numChannels == 2;

#if ORVANE_HAS_SSE2
    if (kernel != Kernel::portable)
    {
 #if ORVANE_HAS_AVX
        if (kernel == Kernel::avx)
        {
            if (stereo)
                processAvxStereo<AvxStereo> (channels[0], channels[1], numSamples, loudness);
            else
                processAvxMono<Mono> (channels[0], numSamples, loudness);
        }
        else
 #endif
            if (stereo)
        {
            // Channel by channel; whatever runs alongside goes with the first.
            processSse2<Stereo> (0, channels, numSamples, loudness);
            processSse2<Nothing> (1, channels, numSamples, nullptr);
        }
        else
        {
            processSse2<Mono> (0, channels, numSamples, loudness);
        }

        remember (channels, numChannels, numSamples);
        return;
    }
#endif

    if (stereo)
        processPortable<2, Stereo> (channels, numSamples, loudness);
    else
        processPortable<1, Mono> (channels, numSamples, loudness);
}

template <typename Stereo, typename Mono, typename AvxStereo>
float TruePeak::measure (const float* left, const float* right, int numSamples, Loudness* loudness, float floor) noexcept
{
    const int numChannels = right != nullptr ? 2 : 1;
    level = floor;
    float found = 0.0f;

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (span, numSamples - done);
        const float* channels[2] = { left + done, right != nullptr ? right + done : nullptr };

        gate = gateRatio * level;
        numMarks[0] = numMarks[1] = 0;
        mark<Stereo, Mono, AvxStereo> (channels, numChannels, n, loudness);

        for (int c = 0; c < numChannels; ++c)
            found = std::max (found, refine (c, channels[c], n));
        done += n;
    }

    return found;
}

void TruePeak::visit (int channel, std::int64_t time, float magnitude) noexcept
{
    // A point is a local maximum when it is at least the point before it and more
    // than the point after it; a point next to one below the gate has that side free.
    Point& previous = last[channel];
    const bool next = time == previous.time + 1;
    if (lastRising[channel] && (! next || previous.magnitude > magnitude))
        enqueue (channel, previous.time, previous.magnitude);

    lastRising[channel] = ! next || magnitude >= previous.magnitude;
    previous = { time, magnitude };
}

void TruePeak::enqueue (int channel, std::int64_t time, float magnitude) noexcept
{
    if (queueLength[channel] < queueCapacity)
        queue[channel][queueLength[channel]++] = { time, magnitude };
}

float TruePeak::refine (int channel, const float* samples, int numSamples) noexcept
{
    // The span goes into the ring in at most two runs (it wraps at most once); the
    // ring's first fineTaps samples are repeated after its end. With no point marked
    // and none waiting, only the samples a later point can reach back to are needed:
    // from half the fine interpolator's length (and the climb) before the next span.
    const std::int64_t first = received[channel];
    float* plain = ring[channel];
    const bool wanted = numMarks[channel] > 0 || queueLength[channel] > 0;
    for (int done = wanted ? 0 : std::max (0, numSamples - (fineTaps / 2 + 16)); done < numSamples;)
    {
        const int start = (int) ((first + done) & (ringSize - 1));
        const int n = std::min (numSamples - done, ringSize - start);
        copyFiniteOrSilence (samples + done, plain + start, n);
        if (start < fineTaps)
            std::copy (plain + start, plain + std::min (start + n, fineTaps), plain + ringSize + start);
        done += n;
    }
    received[channel] = first + numSamples;

    // The marked points, in time order; the point of sample n, phase p lies at
    // n - 6 + p / 4 samples.
    for (int m = 0; m < numMarks[channel]; ++m)
    {
        const Mark& mark = marks[channel][m];
        for (int p = 0; p < phases; ++p)
            if (mark.magnitude[p] > gate)
                visit (channel, phases * (first + mark.index - (taps - 1) / 2) + p, mark.magnitude[p]);
    }

    // The span's last marked point has no next point yet: if it was still rising it
    // counts as a maximum now (and a higher point that follows is a maximum of its own).
    if (lastRising[channel])
    {
        enqueue (channel, last[channel].time, last[channel].magnitude);
        lastRising[channel] = false;
    }

    // Read every maximum whose climb has its samples: the climb reaches 5/8 of a sample
    // past the point, and the fine interpolator 128 samples further.
    float found = 0.0f;
    int done = 0;
    for (; done < queueLength[channel]; ++done)
    {
        const Point& point = queue[channel][done];
        if ((point.time + 3) / phases + fineTaps / 2 >= received[channel])
            break;
        // A peak found since it was marked may have raised the gate above it.
        if (point.magnitude > gateRatio * level)
        {
            const float peak = search (channel, point.time);
            found = std::max (found, peak);
            level = std::max (level, peak);
        }
    }
    std::copy (queue[channel] + done, queue[channel] + queueLength[channel], queue[channel]);
    queueLength[channel] -= done;
    return found;
}

float TruePeak::fineValue (int channel, std::int64_t u) const noexcept
{
    const std::int64_t sample = u / fineSteps;
    const auto step = (size_t) (u % fineSteps);
    const auto first = (size_t) ((sample - (fineTaps / 2 - 1)) & (ringSize - 1));
#if ORVANE_HAS_AVX
    if (kernel == Kernel::avx)
        return std::abs (fineDotProductAvx (fineCoef[step], ring[channel] + first));
#endif
    return std::abs (fineDotProduct (fineCoef[step], ring[channel] + first));
}

float TruePeak::search (int channel, std::int64_t time) noexcept
{
    // Eighth-sample steps from the marked point up the slope, at most half a sample
    // each way (a crest is within an eighth of a sample of its nearest quarter-sample
    // point, and the next point's own mark covers a crest beyond it), then a parabola
    // through the three points round the top says where between them the crest lies:
    // the reading is the fine interpolator there, on the 1/32-sample grid, or the top
    // point if that is higher.
    constexpr int step = fineSteps / 8;
    constexpr int maximumClimb = 4;

    std::int64_t u = time * (fineSteps / phases);
    float before = fineValue (channel, u - step), top = fineValue (channel, u), after = fineValue (channel, u + step);
    for (int climbed = 0; climbed < maximumClimb; ++climbed)
    {
        if (before > top && before >= after)
        {
            after = top;
            top = before;
            u -= step;
            before = fineValue (channel, u - step);
        }
        else if (after > top)
        {
            before = top;
            top = after;
            u += step;
            after = fineValue (channel, u + step);
        }
        else
        {
            break;
        }
    }

    float peak = std::max ({ before, top, after });
    const float curvature = before - 2.0f * top + after;
    if (top >= before && top >= after && curvature < 0.0f)
    {
        const float offset = 0.5f * (before - after) / curvature; // in steps, -0.5 ... 0.5
        const auto crest = u + (std::int64_t) std::lround (offset * step);
        if (crest != u)
            peak = std::max (peak, fineValue (channel, crest));
    }

    ++fineSearches;
    return peak;
}

float TruePeak::process (const float* left, const float* right, int numSamples, float floor) noexcept
{
    return numSamples < 1 ? 0.0f : measure<Nothing, Nothing, Nothing> (left, right, numSamples, nullptr, floor);
}

float TruePeak::process (const float* left, const float* right, int numSamples, Loudness& loudness, float floor) noexcept
{
    if (numSamples < 1)
    {
        // Nothing to measure, but a pending loudness reset is still carried out.
        WithLoudness<MonoKWeighting> pass (&loudness);
        return 0.0f;
    }

#if ORVANE_HAS_AVX
    return measure<WithLoudness<StereoKWeighting>, WithLoudness<PipelinedMonoKWeighting>, WithLoudness<PipelinedKWeighting>> (left, right, numSamples, &loudness, floor);
#elif ORVANE_HAS_SSE2
    return measure<WithLoudness<StereoKWeighting>, WithLoudness<PipelinedMonoKWeighting>, void> (left, right, numSamples, &loudness, floor);
#else
    return measure<WithLoudness<StereoKWeighting>, WithLoudness<MonoKWeighting>, void> (left, right, numSamples, &loudness, floor);
#endif
}

} // namespace ov
