/*
 * Filters each channel through two biquads and sums its squared output into 100 ms hops, kept in a
 * ring of 30. Shares are computed on request from the completed hops, so a new block shows only
 * once its hop is full.
 */
#include "ChannelShares.h"

#include "Loudness.h"

#include <cmath>

namespace ov
{

ChannelShares::ChannelShares() noexcept
{
    // Gives measured a layout from the start, so the other methods can dereference it unchecked.
    prepare (48000.0, layoutOrStereo (2));
}

void ChannelShares::prepare (double sampleRate, const ChannelLayout& layout) noexcept
{
    // Only the address is kept: the layout must outlive its use here.
    measured = &layout;
    rate = sampleRate;
    // At least 1, since a hop of 0 samples would keep process() looping forever.
    hopLength = (int) std::max (1L, std::lround (0.1 * sampleRate));
    hopFilled = hopIndex = 0;
    Biquad s, h;
    designKWeighting (sampleRate, s, h);
    shelf.fill (s);
    highPass.fill (h);
    running.fill (0.0);
    for (auto& hop : energy)
        hop.fill (0.0);
}

void ChannelShares::process (const float* const* channels, int numSamples) noexcept
{
    const int count = measured->numChannels;
    for (int done = 0; done < numSamples;)
    {
        // Stops at the hop's end: with 4000 of 4800 filled, a block of 1000 is taken as 800, then
        // 200.
        const int n = std::min (numSamples - done, hopLength - hopFilled);
        for (int c = 0; c < count; ++c)
        {
            auto& s = shelf[(size_t) c];
            auto& h = highPass[(size_t) c];
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const float x = channels[c][done + i];
                const double y = h.process (s.process (std::isfinite (x) ? (double) x : 0.0));
                sum += y * y;
            }
            running[(size_t) c] += sum;
        }
        done += n;
        hopFilled += n;
        if (hopFilled == hopLength)
        {
            energy[(size_t) hopIndex] = running;
            running.fill (0.0);
            hopFilled = 0;
            hopIndex = (hopIndex + 1) % hops;
        }
    }
}

double ChannelShares::share (int channel) const noexcept
{
    if (channel < 0 || channel >= measured->numChannels)
        return 0.0;
    std::array<double, maxChannels> weighted {};
    double total = 0.0;
    for (int c = 0; c < measured->numChannels; ++c)
    {
        for (const auto& hop : energy)
            weighted[(size_t) c] += hop[(size_t) c];
        weighted[(size_t) c] *= measured->weights[(size_t) c];
        total += weighted[(size_t) c];
    }
    return total > 0.0 ? weighted[(size_t) channel] / total : 0.0;
}

} // namespace ov
