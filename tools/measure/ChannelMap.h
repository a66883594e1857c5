#pragma once

#include "dsp/ChannelLayouts.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace ov::measure
{

/** The loudspeaker a file says one of its channels feeds. */
enum class Speaker
{
    left, right, centre, lfe, sideLeft, sideRight, rearLeft, rearRight,
    other // any speaker Orvane's layouts do not have (height, back centre, ...)
};

/** Where a file's channels go on Orvane's bus: the bus's channel p plays the file's
    channel fileChannel[p]. */
struct ChannelMap
{
    const ChannelLayout* layout = nullptr;
    std::array<int, maxChannels> fileChannel { 0, 1, 2, 3, 4, 5, 6, 7 };
};

/** The speakers of a WAVE_FORMAT_EXTENSIBLE channel mask, one per set bit, lowest
    first (the order of the file's channels); empty for a mask of 0. */
std::vector<Speaker> speakersOfMask (juce::uint32 mask);

/** How a file's channels play on one of Orvane's layouts. declared: the speaker of
    each channel as the file states it (empty when it states none). Without a
    declaration one channel is mono, two are stereo, six are 5.1 and eight 7.1 in the
    standard order (L R C LFE, then the surrounds); other counts cannot be placed.
    With one, the speakers must make up mono, stereo, 5.0, 5.1, 7.0 or 7.1, in any
    order. Otherwise explains in error why the channels cannot be measured. */
std::optional<ChannelMap> mapChannels (int channels, const std::vector<Speaker>& declared, juce::String& error);

} // namespace ov::measure
