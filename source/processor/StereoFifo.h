#pragma once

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
};

} // namespace ov
