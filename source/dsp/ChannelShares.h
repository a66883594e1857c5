#pragma once

#include "Biquad.h"
#include "ChannelLayouts.h"

#include <array>

namespace ov
{

/** How much of a bus's loudness each channel makes: each channel's K-weighted energy
    over the last 3 s, times its loudness weight, as a part of the bus's sum (the sum
    BS.1770's short-term loudness is read from). What a mixer asks of a wide bed: which
    channel carries it. One thread; fixed storage. */
class ChannelShares
{
public:
    ChannelShares() noexcept;

    /** Designs the filters for the rate and starts afresh on a layout. */
    void prepare (double sampleRate, const ChannelLayout& layout) noexcept;

    /** Takes a block of every channel of the layout, in its order. */
    void process (const float* const* channels, int numSamples) noexcept;

    /** The channel's part of the bus's loudness over the last 3 s, 0 to 1; 0 for the
        LFE, and for every channel while the bus is silent. */
    double share (int channel) const noexcept;

    const ChannelLayout& layout() const noexcept { return *measured; }
    double sampleRate() const noexcept { return rate; }

private:
    static constexpr int hops = 30; // 100 ms each

    const ChannelLayout* measured = nullptr;
    double rate = 48000.0;
    int hopLength = 4800, hopFilled = 0, hopIndex = 0;
    std::array<Biquad, maxChannels> shelf, highPass;
    std::array<double, maxChannels> running {};                 // this hop's energy so far
    std::array<std::array<double, maxChannels>, hops> energy {}; // the last hops', each channel's
};

} // namespace ov
