#pragma once

#include "dsp/ChannelLayouts.h"

#include <juce_core/juce_core.h>

#include <array>

namespace ov
{

/** Hands every input sample from the audio thread to the editor's timer.

    Single producer (processBlock) and single consumer (the editor), following
    juce::AbstractFifo's protocol: neither side locks or waits. One position
    holds one left and one right sample; at most capacity - 1 are pending. */
struct StereoFifo
{
    static constexpr int capacity = 65536;

    juce::AbstractFifo abstractFifo { capacity };
    std::array<float, capacity> left {};
    std::array<float, capacity> right {};

    /** The channels after the front pair of a surround bus (centre, LFE, surrounds, in
        the bus's order), at the same positions; written only for such a bus. Only the
        levels meter reads them: every other panel shows the front pair. */
    std::array<std::array<float, capacity>, maxChannels - 2> surround {};
};

} // namespace ov
