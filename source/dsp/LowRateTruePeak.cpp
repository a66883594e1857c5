#include "LowRateTruePeak.h"
#include "FiniteSample.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ov
{

namespace
{
constexpr double kaiserBeta = 6.0;

// The zeroth-order modified Bessel function, by its power series (converges fast
// for the window's arguments, which stay below 7).
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The sum of 48 products in four running lanes, then the lanes added together: the
// same order with or without SSE, so every build gives the same numbers.
inline float dotProduct (const float* coefficients, const float* samples) noexcept
{
#if ORVANE_HAS_SSE2
    __m128 acc = _mm_mul_ps (_mm_loadu_ps (coefficients), _mm_loadu_ps (samples));
    for (int j = 4; j < LowRateTruePeak::taps; j += 4)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (coefficients + j), _mm_loadu_ps (samples + j)));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, acc);
#else
    float lanes[4];
    for (int l = 0; l < 4; ++l)
        lanes[l] = coefficients[l] * samples[l];
    for (int j = 4; j < LowRateTruePeak::taps; j += 4)
        for (int l = 0; l < 4; ++l)
            lanes[l] += coefficients[j + l] * samples[j + l];
#endif
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}
} // namespace

LowRateTruePeak::LowRateTruePeak() noexcept
{
    constexpr double pi = 3.14159265358979323846;

    // A half-band low-pass at the doubled rate: sinc (n / 2) under a Kaiser window
    // that ends at n = +-48. Its taps at even n other than 0 are zero, and the one at
    // 0 is 1, so every other output sample is an input sample; the odd taps make the
    // samples in between.
    for (int j = 0; j < taps; ++j)
    {
        const int n = taps - 1 - 2 * j; // 47, 45, ... -47
        const double x = n / 2.0;
        const double s = std::sin (pi * x) / (pi * x);
        const double r = n / (double) taps;
        const double w = besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
        coef[j] = (float) (s * w);
    }

    clear();
}

void LowRateTruePeak::clear() noexcept
{
    for (auto& h : history)
        std::fill (std::begin (h), std::end (h), 0.0f);
    pos[0] = pos[1] = 0;
}

void LowRateTruePeak::doubleRate (int channel, const float* in, int numSamples, float* out) noexcept
{
    float* h = history[channel];
    int p = pos[channel];

    for (int k = 0; k < numSamples; ++k)
    {
        p = p + 1 == taps ? 0 : p + 1;
        h[p] = h[p + taps] = finiteOrSilence (in[k]);

        const float* window = h + p + 1; // the newest 48, oldest first
        out[2 * k] = window[taps / 2 - 1];
        out[2 * k + 1] = dotProduct (coef, window);
    }

    pos[channel] = p;
}

float LowRateTruePeak::process (TruePeak& meter, const float* left, const float* right, int numSamples) noexcept
{
    float peak = 0.0f;

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunk, numSamples - done);
        doubleRate (0, left + done, n, doubled[0]);
        if (right != nullptr)
            doubleRate (1, right + done, n, doubled[1]);

        peak = std::max (peak, meter.process (doubled[0], right != nullptr ? doubled[1] : nullptr, 2 * n));
        done += n;
    }

    return peak;
}

} // namespace ov
