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

/** A left and a right sample, each across the four lanes of its phases. */
ORVANE_AVX_FUNCTION inline __m256 pairOf (float left, float right) noexcept
{
    return _mm256_set_m128 (_mm_set1_ps (right), _mm_set1_ps (left));
}

#endif
} // namespace

TruePeak::TruePeak() noexcept
    : kernel (widestKernel())
{
    constexpr double pi = 3.14159265358979323846;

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

    clear();
}

void TruePeak::clear() noexcept
{
    std::fill (&history[0][0], &history[0][0] + 2 * 2 * taps, 0.0f);
    pos = 0;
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

template <int numChannels, typename Alongside>
float TruePeak::processPortable (const float* const* channels, int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    float peak = 0.0f;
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
            for (int ph = 0; ph < phases; ++ph)
            {
                float y = 0.0f;
                for (int t = 0; t < taps; ++t)
                    y += coef[ph][t] * newest[-t];
                peak = std::max (peak, std::abs (y));
            }
        }
    }

    pos = p;
    return peak;
}

#if ORVANE_HAS_SSE2
template <typename Alongside>
float TruePeak::processSse2 (int channel, const float* const* channels, int numSamples, Loudness* loudness) noexcept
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
    __m128 peak = _mm_setzero_ps();

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        for (int i = 0; i < n; ++i)
            _mm_store_ps (run[taps - 1 + i], _mm_set1_ps (finiteOrSilence (samples[done + i])));

        // The sum for the sample at run[j] reads run[j], run[j - 1], ... run[j - 12].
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

            const float (*a)[2 * phases] = run + taps - 1 + i;
            __m128 ya = _mm_mul_ps (coefficients[0], _mm_load_ps (a[0]));
            for (int t = 1; t < taps; ++t)
                ya = _mm_add_ps (ya, _mm_mul_ps (coefficients[t], _mm_load_ps (a[-t])));
            peak = _mm_max_ps (peak, _mm_and_ps (ya, magnitude));
        }

        // The chunk's last twelve samples lead the next chunk.
        for (int t = 0; t < taps - 1; ++t)
            _mm_store_ps (run[t], _mm_load_ps (run[n + t]));
        done += n;
    }

    alignas (16) float lanes[phases];
    _mm_store_ps (lanes, peak);
    return *std::max_element (lanes, lanes + phases);
}
#endif

#if ORVANE_HAS_AVX
template <typename Alongside>
ORVANE_AVX_FUNCTION __attribute__ ((flatten)) float TruePeak::processAvxStereo (const float* left, const float* right, int numSamples, Loudness* loudness) noexcept
{
    Alongside alongside (loudness);
    // As processSse2, with left in the low four lanes and right in the high four.
    for (int t = 0; t < taps - 1; ++t)
        _mm256_store_ps (run[taps - 2 - t], pairOf (history[0][pos + taps - t], history[1][pos + taps - t]));

    __m256 coefficients[taps];
    for (int t = 0; t < taps; ++t)
        coefficients[t] = _mm256_load_ps (tapMajorPair[t]);

    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 peak = _mm256_setzero_ps();

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        for (int i = 0; i < n; ++i)
            _mm256_store_ps (run[taps - 1 + i], pairOf (finiteOrSilence (left[done + i]), finiteOrSilence (right[done + i])));

        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            // The run holds the samples already silenced where they were not finite.
            alongside.addFinite (run[taps - 1 + i][0], run[taps - 1 + i][phases]);
            alongside.addFinite (run[taps + i][0], run[taps + i][phases]);

            const __m256 ya = polyphaseSum (coefficients, run + taps - 1 + i);
            const __m256 yb = polyphaseSum (coefficients, run + taps + i);
            peak = _mm256_max_ps (peak, _mm256_max_ps (_mm256_and_ps (ya, magnitude), _mm256_and_ps (yb, magnitude)));
        }
        for (; i < n; ++i)
        {
            alongside.addFinite (run[taps - 1 + i][0], run[taps - 1 + i][phases]);
            peak = _mm256_max_ps (peak, _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), magnitude));
        }

        for (int t = 0; t < taps - 1; ++t)
            _mm256_store_ps (run[t], _mm256_load_ps (run[n + t]));
        done += n;
    }

    alignas (32) float lanes[2 * phases];
    _mm256_store_ps (lanes, peak);
    return *std::max_element (lanes, lanes + 2 * phases);
}

template <typename Alongside>
ORVANE_AVX_FUNCTION __attribute__ ((flatten)) float TruePeak::processAvxMono (const float* samples, int numSamples, Loudness* loudness) noexcept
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
    __m256 peak = _mm256_setzero_ps();

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        for (int i = 0; i < n; ++i)
            plain[taps - 1 + i] = finiteOrSilence (samples[done + i]);
        plain[taps - 1 + n] = 0.0f;
        for (int r = 0; r < taps - 1 + n; ++r)
            _mm256_store_ps (run[r], pairOf (plain[r], plain[r + 1]));

        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            for (int k = 0; k < 4; ++k)
                alongside.addFinite (plain[taps - 1 + i + k], 0.0f);

            const __m256 ya = polyphaseSum (coefficients, run + taps - 1 + i);
            const __m256 yb = polyphaseSum (coefficients, run + taps + 1 + i);
            peak = _mm256_max_ps (peak, _mm256_max_ps (_mm256_and_ps (ya, magnitude), _mm256_and_ps (yb, magnitude)));
        }
        for (; i + 2 <= n; i += 2)
        {
            alongside.addFinite (plain[taps - 1 + i], 0.0f);
            alongside.addFinite (plain[taps + i], 0.0f);
            peak = _mm256_max_ps (peak, _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), magnitude));
        }
        if (i < n)
        {
            alongside.addFinite (plain[taps - 1 + i], 0.0f);
            peak = _mm256_max_ps (peak, _mm256_and_ps (polyphaseSum (coefficients, run + taps - 1 + i), lowMagnitude));
        }

        for (int t = 0; t < taps - 1; ++t)
            plain[t] = plain[n + t];
        done += n;
    }

    alignas (32) float lanes[2 * phases];
    _mm256_store_ps (lanes, peak);
    return *std::max_element (lanes, lanes + 2 * phases);
}
#endif

template <typename Stereo, typename Mono, typename AvxStereo>
float TruePeak::measure (const float* left, const float* right, int numSamples, Loudness* loudness) noexcept
{
    const float* channels[2] = { left, right };
    const bool stereo = right != nullptr;

#if ORVANE_HAS_SSE2
    if (kernel != Kernel::portable)
    {
        float peak = 0.0f;
 #if ORVANE_HAS_AVX
        if (kernel == Kernel::avx)
            peak = stereo ? processAvxStereo<AvxStereo> (left, right, numSamples, loudness)
                          : processAvxMono<Mono> (left, numSamples, loudness);
        else
 #endif
            if (stereo)
        {
            // Channel by channel; whatever runs alongside goes with the first.
            peak = std::max (processSse2<Stereo> (0, channels, numSamples, loudness),
                             processSse2<Nothing> (1, channels, numSamples, nullptr));
        }
        else
        {
            peak = processSse2<Mono> (0, channels, numSamples, loudness);
        }

        remember (channels, stereo ? 2 : 1, numSamples);
        return peak;
    }
#endif

    return stereo ? processPortable<2, Stereo> (channels, numSamples, loudness)
                  : processPortable<1, Mono> (channels, numSamples, loudness);
}

float TruePeak::process (const float* left, const float* right, int numSamples) noexcept
{
    return numSamples < 1 ? 0.0f : measure<Nothing, Nothing, Nothing> (left, right, numSamples, nullptr);
}

float TruePeak::process (const float* left, const float* right, int numSamples, Loudness& loudness) noexcept
{
    if (numSamples < 1)
    {
        // Nothing to measure, but a pending loudness reset is still carried out.
        WithLoudness<MonoKWeighting> pass (&loudness);
        return 0.0f;
    }

#if ORVANE_HAS_AVX
    return measure<WithLoudness<StereoKWeighting>, WithLoudness<PipelinedMonoKWeighting>, WithLoudness<PipelinedKWeighting>> (left, right, numSamples, &loudness);
#elif ORVANE_HAS_SSE2
    return measure<WithLoudness<StereoKWeighting>, WithLoudness<PipelinedMonoKWeighting>, void> (left, right, numSamples, &loudness);
#else
    return measure<WithLoudness<StereoKWeighting>, WithLoudness<MonoKWeighting>, void> (left, right, numSamples, &loudness);
#endif
}

} // namespace ov
