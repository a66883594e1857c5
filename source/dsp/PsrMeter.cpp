#include "PsrMeter.h"

#include "FiniteSample.h"
#include "Loudness.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
inline double squareOf (double y) noexcept { return y * y; }

// The meter keeps no maximum of its own for the true-peak stage to read peaks above:
// only each hop's largest counts, so the stage's gate follows the hops' alone.
constexpr float floors[2] { std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
} // namespace

void PsrMeter::prepare (double sampleRate, const ChannelLayout& layout, bool dualMono) noexcept
{
    hopLength = (int) std::max (1L, std::lround (0.1 * sampleRate));
    channels = std::min (layout.numChannels, maxChannels);
    for (int c = 0; c < maxChannels; ++c)
    {
        designKWeighting (sampleRate, shelf[c], highPass[c]);
        weights[c] = c < channels ? layout.weights[(size_t) c] : 0.0;
    }
    // Dual mono: the one channel as both sides of a stereo pair.
    if (channels == 1 && dualMono)
        weights[0] = 2.0;
    weighedCount = 0;
    for (int c = 0; c < channels; ++c)
        if (weights[c] != 0.0)
            weighed[weighedCount++] = c;
    for (auto& meter : truePeaks)
    {
        meter.prepare (sampleRate);
        meter.keepHopPeaks (hopLength);
    }
    reset();
}

void PsrMeter::reset() noexcept
{
    for (int c = 0; c < maxChannels; ++c)
        shelf[c].z1 = shelf[c].z2 = highPass[c].z1 = highPass[c].z2 = 0.0;
    for (auto& meter : truePeaks)
        meter.clear();
    hopSum = 0.0;
    hopFilled = 0;
    samples = 0;
    hopSums.fill (0.0);
    hopsEnded = 0;
    shortTermOfHop.fill (noValue);
    hops.reset();
}

void PsrMeter::process (const float* const* input, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, channels);
    for (int done = 0; done < numSamples;)
    {
        // Up to the hop's end. Each channel's filters wait on their own feedback, so
        // two channels run in one loop (the LFE, weighed 0, is not filtered).
        const int n = std::min (numSamples - done, hopLength - hopFilled);
        // The channels given: a block with fewer than the layout leaves the rest out.
        int numWeighed = 0;
        while (numWeighed < weighedCount && weighed[numWeighed] < count)
            ++numWeighed;
        for (int k = 0; k < numWeighed; k += 2)
        {
            const int a = weighed[k], b = weighed[std::min (k + 1, numWeighed - 1)];
            const float* x = input[a] + done;
            const float* y = input[b] + done;
            // The filters' state in locals, kept in registers through the loop.
            Biquad shelfA = shelf[a], highPassA = highPass[a], shelfB = shelf[b], highPassB = highPass[b];
            double sumA = 0.0, sumB = 0.0;
            if (a == b)
            {
                for (int i = 0; i < n; ++i)
                    sumA += squareOf (highPassA.process (shelfA.process ((double) finiteOrSilence (x[i]))));
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    sumA += squareOf (highPassA.process (shelfA.process ((double) finiteOrSilence (x[i]))));
                    sumB += squareOf (highPassB.process (shelfB.process ((double) finiteOrSilence (y[i]))));
                }
                shelf[b] = shelfB;
                highPass[b] = highPassB;
            }
            shelf[a] = shelfA;
            highPass[a] = highPassA;
            hopSum += weights[a] * sumA;
            if (a != b)
                hopSum += weights[b] * sumB;
        }
        for (int c = 0; c < count; c += 2)
        {
            TruePeak::Peak found[2];
            truePeaks[(size_t) c / 2].process (input[c] + done, c + 1 < count ? input[c + 1] + done : nullptr, n, floors, found);
        }
        hopFilled += n;
        samples += n;
        done += n;
        if (hopFilled == hopLength)
            endHop();
    }
    judge (samples - TruePeak::latency);
}

void PsrMeter::endHop() noexcept
{
    hopSums[(size_t) (hopsEnded % windowHops)] = hopSum;
    // The short-term loudness of the 3 s ending here, once there are 3 s.
    float shortTerm = noValue;
    if (hopsEnded + 1 >= windowHops)
    {
        double sum = 0.0;
        for (const double s : hopSums)
            sum += s;
        shortTerm = (float) lufsOfMeanSquare (sum / ((double) windowHops * hopLength));
    }
    shortTermOfHop[(size_t) (hopsEnded % keptHops)] = shortTerm;
    ++hopsEnded;
    hopSum = 0.0;
    hopFilled = 0;
}

void PsrMeter::judge (std::int64_t readTo) noexcept
{
    for (auto next = hops.hopsJudged(); next < hopsEnded && (next + 1) * hopLength <= readTo; ++next)
    {
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, truePeaks[(size_t) c / 2].hopPeak (c % 2, next));
        hops.judge (peak, shortTermOfHop[(size_t) (next % keptHops)]);
    }
}

void PsrOfHops::judge (float hopPeak, float shortTerm) noexcept
{
    peakOfHop[(size_t) (judged % windowHops)] = hopPeak;
    float peak = 0.0f;
    for (const float p : peakOfHop)
        peak = std::max (peak, p);
    const bool programme = std::isfinite (shortTerm) && shortTerm >= (float) Histogram::lowestLufs;
    const float psr = programme && peak > 0.0f ? 20.0f * std::log10 (peak) - shortTerm : noValue;
    psrOfHop[(size_t) (judged % keptHops)] = psr;
    ++judged;
    latest = psr;
    highest = std::max (highest, psr);
}

void PsrOfHops::reset() noexcept
{
    peakOfHop.fill (0.0f);
    psrOfHop.fill (noValue);
    judged = 0;
    latest = highest = noValue;
}

float PsrOfHops::psrAt (std::int64_t hop) const noexcept
{
    return hop >= 0 && hop < judged && hop >= judged - keptHops ? psrOfHop[(size_t) (hop % keptHops)] : noValue;
}

void PsrMeter::finish() noexcept
{
    static const std::array<float, TruePeak::latency> silence {};
    for (int c = 0; c < channels; c += 2)
    {
        TruePeak::Peak found[2];
        truePeaks[(size_t) c / 2].process (silence.data(), c + 1 < channels ? silence.data() : nullptr, TruePeak::latency, floors, found);
    }
    judge (samples);
}

} // namespace ov
