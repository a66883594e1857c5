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
    left, right, centre, lfe, sideLeft, sideRight, rearLeft, rearRight, wideLeft, wideRight,
    topFrontLeft, topFrontRight, topSideLeft, topSideRight, topRearLeft, topRearRight,
    other // any speaker Orvane's layouts do not have (top centre, back centre, ...)
};

/** Where a file's channels go on Orvane's bus: the bus's channel p plays the file's
    channel fileChannel[p]. */
struct ChannelMap
{
    const ChannelLayout* layout = nullptr;
    std::array<int, maxChannels> fileChannel = channelsInPlace();
};

/** The speakers of a WAVE_FORMAT_EXTENSIBLE channel mask, one per set bit, lowest
    first (the order of the file's channels); empty for a mask of 0. */
std::vector<Speaker> speakersOfMask (juce::uint32 mask);

/** The order a container's format gives its channels where a file names none:
    WAV's (the order of WAVE_FORMAT_EXTENSIBLE's mask bits, which FLAC's format
    defines too and which AIFF and CAF writers follow), or Vorbis's (Ogg Vorbis and
    Opus). */
enum class ChannelOrder
{
    wave,
    vorbis
};

/** The speakers of a file of this many channels in the container's own order;
    empty where the order defines no surround layout Orvane measures for that count
    (mono and stereo need none: mapChannels takes them as they are). */
std::vector<Speaker> speakersInOrder (ChannelOrder order, int channels);

/** Each order's containers and the channels of each of its layouts, for the tool's
    help: "  WAV, ...:\n    5.0 L R C Ls Rs; 5.1 ...\n", a line each. */
juce::String describeChannelOrders();

/** How a file's channels play on one of Orvane's layouts. declared: the speaker of
    each channel as the file states it; empty when it states none, and then the
    container's order places them (speakersInOrder). The speakers must make up a
    layout of the table, in any order; one or two channels are mono and
    stereo whatever a file says of them. Otherwise explains in error why the
    channels cannot be measured. */
std::optional<ChannelMap> mapChannels (int channels, const std::vector<Speaker>& declared, ChannelOrder order,
                                       juce::String& error);

} // namespace ov::measure
