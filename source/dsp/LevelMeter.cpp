#include "LevelMeter.h"
#include "PeakBallistics.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
constexpr float rmsTimeConstant = 0.3f;  // seconds
constexpr float silentPeak = 1e-9f;      // linear
constexpr double silentMeanSquare = 1e-14;

void accumulate (const float* x, int n, float& peak, double& sumSquares) noexcept
{
    float p = peak;
    double sum = sumSquares;
    for (int i = 0; i < n; ++i)
    {
        p = std::max (p, std::abs (x[i]));
        sum += (double) x[i] * (double) x[i];
    }
    peak = p;
    sumSquares = sum;
}
} // namespace

LevelMeter::LevelMeter() noexcept
{
    std::fill (std::begin (fall), std::end (fall), noLevel);
    std::fill (std::begin (hold), std::end (hold), noLevel);
    std::fill (std::begin (maxPeak), std::end (maxPeak), noLevel);
}

void LevelMeter::feed (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
        accumulate (channels[c], numSamples, peak[c], sumSquares[c]);
    fedCount += numSamples;
}

void LevelMeter::tick (float dt) noexcept
{
    const double a = std::exp (-(double) dt / rmsTimeConstant);

    for (int c = 0; c < maxChannels; ++c)
    {
        if (fedCount > 0)
            meanSquare[c] = meanSquare[c] * a + (1.0 - a) * sumSquares[c] / fedCount;
        else
            meanSquare[c] *= a;

        const float p = peak[c] > silentPeak ? 20.0f * std::log10 (peak[c]) : noLevel;

        PeakBallistics::step (p, dt, fall[c], hold[c], holdAge[c]);
        maxPeak[c] = std::max (maxPeak[c], p);

        if (peak[c] > 1.0f)
            clipped[c] = true;

        peak[c] = 0.0f;
        sumSquares[c] = 0.0;
    }

    fedCount = 0;
}

float LevelMeter::rmsLevel (int channel) const noexcept
{
    return meanSquare[channel] > silentMeanSquare ? (float) (10.0 * std::log10 (meanSquare[channel])) : noLevel;
}

void LevelMeter::resetPeaks() noexcept
{
    std::fill (std::begin (maxPeak), std::end (maxPeak), noLevel);
    std::fill (std::begin (clipped), std::end (clipped), false);
}

void StereoCorrelation::feed (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        sumLL += (double) l * l;
        sumRR += (double) r * r;
        sumLR += (double) l * r;
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }
    fedCount += numSamples;
}

void StereoCorrelation::tick (float dt) noexcept
{
    const double a = std::exp (-dt / 0.15);
    if (fedCount > 0)
    {
        meanLL = meanLL * a + (1.0 - a) * sumLL / fedCount;
        meanRR = meanRR * a + (1.0 - a) * sumRR / fedCount;
        meanLR = meanLR * a + (1.0 - a) * sumLR / fedCount;
    }
    else
    {
        meanLL *= a;
        meanRR *= a;
        meanLR *= a;
    }

    // Correlation means nothing unless both channels carry signal.
    if (meanLL > 1e-8)
    {
        isValid = meanRR > 1e-8;
        value = isValid ? (float) std::clamp (meanLR / std::sqrt (meanLL * meanRR), -1.0, 1.0) : 0.0f;
    }
    else
    {
        isValid = false;
        value = 0.0f;
    }

    lastPeak = peak;
    fedCount = 0;
    peak = 0.0f;
    sumLL = sumRR = sumLR = 0.0;
}

float StereoCorrelation::rms() const noexcept
{
    return (float) std::sqrt ((meanLL + meanRR) / 2.0);
}

} // namespace ov
