#include "TruePeak.h"
#include "FiniteSample.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORVANE_TRUE_PEAK_SSE2 1
#else
 #define ORVANE_TRUE_PEAK_SSE2 0
#endif

namespace ov
{

TruePeak::TruePeak() noexcept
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
            tapMajor[t][p] = coef[p][t];

    clear();
}

void TruePeak::clear() noexcept
{
    std::fill (&history[0][0], &history[0][0] + 2 * 2 * taps, 0.0f);
    std::fill (&spread[0][0][0], &spread[0][0][0] + 2 * 2 * taps * phases, 0.0f);
    pos = 0;
}

template <int numChannels>
float TruePeak::processChannels (const float* const* channels, int numSamples) noexcept
{
#if ORVANE_TRUE_PEAK_SSE2
    __m128 coefficients[taps];
    for (int t = 0; t < taps; ++t)
        coefficients[t] = _mm_load_ps (tapMajor[t]);

    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peak = _mm_setzero_ps();
#else
    float peak = 0.0f;
#endif

    int p = pos;

    for (int k = 0; k < numSamples; ++k)
    {
        p = p == taps - 1 ? 0 : p + 1;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = finiteOrSilence (channels[c][k]);
            history[c][p] = x;
            history[c][p + taps] = x;

#if ORVANE_TRUE_PEAK_SSE2
            const __m128 xs = _mm_set1_ps (x);
            _mm_store_ps (spread[c][p], xs);
            _mm_store_ps (spread[c][p + taps], xs);

            // spread[c][p + taps - t] is the sample t steps back; t = 0 is the newest.
            const float (*newest)[phases] = spread[c] + p + taps;
            __m128 y = _mm_mul_ps (coefficients[0], _mm_load_ps (newest[0]));
            for (int t = 1; t < taps; ++t)
                y = _mm_add_ps (y, _mm_mul_ps (coefficients[t], _mm_load_ps (newest[-t])));

            peak = _mm_max_ps (peak, _mm_and_ps (y, magnitude));
#else
            const float* newest = history[c] + p + taps;
            for (int ph = 0; ph < phases; ++ph)
            {
                float y = 0.0f;
                for (int t = 0; t < taps; ++t)
                    y += coef[ph][t] * newest[-t];
                peak = std::max (peak, std::abs (y));
            }
#endif
        }
    }

    pos = p;

#if ORVANE_TRUE_PEAK_SSE2
    alignas (16) float lanes[phases];
    _mm_store_ps (lanes, peak);
    return *std::max_element (lanes, lanes + phases);
#else
    return peak;
#endif
}

float TruePeak::process (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples < 1)
        return 0.0f;

    const float* channels[2] = { left, right };
    return right != nullptr ? processChannels<2> (channels, numSamples)
                            : processChannels<1> (channels, numSamples);
}

} // namespace ov
