#pragma once

#include <array>

namespace ov
{

/** The most channels a bus or a file can bring: 7.1. */
constexpr int maxChannels = 8;

/** A bus layout Orvane measures, with its channels in the order they arrive: the
    order JUCE gives a plug-in's buffer and WAV files use (left, right, centre, LFE,
    then the surrounds, side before rear). One layout per channel count.

    Loudness weights each channel's mean square after ITU-R BS.1770: 1.0 for left,
    right and centre, 1.41 (+1.5 dB) for the surround and rear channels, and 0 for
    the LFE, which loudness leaves out. The true peak covers every channel. */
struct ChannelLayout
{
    const char* name;                                // "5.1"
    int numChannels;
    std::array<const char*, maxChannels> channelNames; // "L", "R", "C", "LFE", "Ls", ...
    std::array<double, maxChannels> weights;           // loudness weight per channel
};

/** Mono, stereo, 5.0, 5.1, 7.0 and 7.1, in that order. */
const std::array<ChannelLayout, 6>& channelLayouts() noexcept;

/** The layout with this many channels, or null when none has (3, 4, or more than 8).
    Any thread; the table never changes. */
const ChannelLayout* layoutWithChannels (int numChannels) noexcept;

} // namespace ov
