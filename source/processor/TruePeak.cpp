#include "TruePeak.h"
#include "FiniteSample.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
template <int numChannels>
float runBlock (TruePeak& tp, const float (&tapMajor)[TruePeak::taps][TruePeak::phases],
                const float* const* channels, int numSamples) noexcept
{
    constexpr int taps = TruePeak::taps;
    float peak = 0.0f;
    int pos = tp.pos;

    for (int k = 0; k < numSamples; ++k)
    {
        pos = pos == taps - 1 ? 0 : pos + 1;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = finiteOrSilence (channels[c][k]);
            float* h = tp.history[c];
            h[pos] = x;
            h[pos + taps] = x;

            // Newest sample first: h[pos + 13 - t] is the sample t steps back.
            const float* newest = h + pos + taps;
            float y[TruePeak::phases] = {};

            for (int t = 0; t < taps; ++t)
            {
                const float v = newest[-t];
                for (int p = 0; p < TruePeak::phases; ++p)
                    y[p] += tapMajor[t][p] * v;
            }

            for (int p = 0; p < TruePeak::phases; ++p)
                peak = std::max (peak, std::abs (y[p]));
        }
    }

    tp.pos = pos;
    return peak;
}
} // namespace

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
    pos = 0;
}

float TruePeak::process (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples < 1)
        return 0.0f;

    const float* channels[2] = { left, right };
    return right != nullptr ? runBlock<2> (*this, tapMajor, channels, numSamples)
                            : runBlock<1> (*this, tapMajor, channels, numSamples);
}

} // namespace ov
