#pragma once

#include <array>
#include <string>

namespace ov
{

/** The most channels any part of Orvane carries for one bus or file (9.1.6 has 16):
    the FIFO, the window's buffers, the loudness kernel's lanes and the meters are
    sized by it. Which counts are measured is the table's to say (channelLayouts). */
constexpr int maxChannels = 16;

/** Where a loudspeaker stands, as ITU-R BS.2051 places it: azimuth in degrees from
    straight ahead (positive to the left), elevation in degrees above ear height.
    The LFE has no place in the sound field and is marked instead. */
struct SpeakerPosition
{
    double azimuth = 0.0;
    double elevation = 0.0;
    bool lfe = false;
};

/** A loudspeaker of the layouts Orvane measures: a channel is identified by the
    loudspeaker it feeds, never by its place in a buffer or a file. */
enum class Speaker
{
    mono, // the one loudspeaker of a mono programme, in front
    left, right, centre, lfe,
    leftSurround, rightSurround, // 5.x, at 110 degrees
    leftSide, rightSide,         // 7.x, at 90 degrees
    leftRear, rightRear,         // 7.x, at 135 degrees
    leftWide, rightWide,         // 9.x, at 60 degrees
    leftTopFront, rightTopFront, // heights: above the front pair, at 45 degrees
    leftTopSide, rightTopSide,   // above the listener, at 90 degrees (the pair of x.x.2)
    leftTopRear, rightTopRear    // behind, at 135 degrees
};

/** A loudspeaker's short name ("L", "Ls", "Lss", ...) and its place. */
const char* speakerName (Speaker speaker) noexcept;
SpeakerPosition speakerPosition (Speaker speaker) noexcept;

/** The WAVE_FORMAT_EXTENSIBLE channel-mask bit that names the loudspeaker (a 5.x
    surround as the back pair, as the format's own 5.1 has it), or 0 where the mask
    has none (the wides, the top sides). A file's channels follow its mask's bits
    from the lowest. */
unsigned int speakerMaskBit (Speaker speaker) noexcept;

/** A channel's loudness weight after ITU-R BS.1770-4/-5, from its position: 1.41
    (+1.5 dB) for a channel at ear height between 60 and 120 degrees to either side
    (the surrounds of 5.x at 110, the sides of 7.x at 90), 0 for the LFE, which
    loudness leaves out, and 1.0 for every other channel, the rears of 7.x at 135 to
    150 degrees among them. */
double loudnessWeight (const SpeakerPosition& position) noexcept;

/** A bus layout Orvane measures, identified by its set of loudspeakers, with its
    channels in Orvane's own order: left, right, centre, LFE, then the surrounds
    (side before rear), the wides, and the heights (front, side, rear). Nothing that
    brings channels is assumed to bring them in this order: a plug-in bus orders them
    by JUCE's channel types and a file by its own declaration, and each is mapped by
    loudspeaker. Each channel's loudness weight follows from its position; the true
    peak covers every channel. */
struct ChannelLayout
{
    const char* name;                                    // "5.1"
    int numChannels;
    std::array<Speaker, maxChannels> speakers;           // the loudspeaker each channel feeds, in order
    std::array<const char*, maxChannels> channelNames;   // "L", "R", "C", "LFE", "Ls", ...
    std::array<SpeakerPosition, maxChannels> positions;  // where each channel's loudspeaker stands
    std::array<double, maxChannels> weights;             // loudnessWeight of each position
};

/** Every layout Orvane measures: mono, stereo, 5.0, 5.1, 7.0, 7.1, then the
    immersive beds, in that order. Where two share a count, the first is the one the
    count alone means (8 channels are 7.1, not 5.1.2). */
const std::array<ChannelLayout, 14>& channelLayouts() noexcept;

/** The first layout with this many channels, or null when none has (3, 4, 13, 15, or
    more than 16): the layout a count means where nothing names the loudspeakers.
    Any thread; the table never changes. */
const ChannelLayout* layoutWithChannels (int numChannels) noexcept;

/** The layout of this name ("7.1.4"), or null. */
const ChannelLayout* layoutNamed (const char* name) noexcept;

/** The layout made of exactly these loudspeakers, in any order (each once), or null. */
const ChannelLayout* layoutWithSpeakers (const Speaker* speakers, int count) noexcept;

/** Every channel in its own place: entry i is i. */
std::array<int, maxChannels> channelsInPlace() noexcept;

/** The order of a layout's channels where a source states a count and nothing
    more (a host's bus of the first N loudspeakers, a file without a map): the order of
    the channel mask's bits, as WAV files have it (left, right, centre, LFE, the back
    pair, the side pair, then the heights), loudspeakers without a bit after them in
    the layout's order. Entry i is the layout's channel that arrives i-th. */
std::array<int, maxChannels> channelsInMaskOrder (const ChannelLayout& layout) noexcept;

/** The layout with this many channels, or stereo where none has (a bus of another
    count is measured by its front pair). */
const ChannelLayout& layoutOrStereo (int numChannels) noexcept;

/** The most channels of any layout in the table. */
int widestLayout() noexcept;

/** The layouts' names in words: "mono, stereo, 5.0, ..., 7.1.6 and 9.1.6" (or
    another word before the last). */
std::string layoutNamesInWords (const char* lastWord = "and");

/** How many of a bus's channels are measured and shown: every channel of a layout,
    else the front pair (the one channel of a mono bus, none of an empty one). */
int measuredChannels (int numChannels) noexcept;

} // namespace ov
