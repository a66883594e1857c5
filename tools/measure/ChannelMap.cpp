#include "ChannelMap.h"

#include <algorithm>

namespace ov::measure
{

namespace
{
// A file's speaker as the table's loudspeaker. Files name a 5.x surround pair as
// their sides or their rears (WAV's mask has both pairs; writers use either), while
// a layout of the table has one surround pair at 110 degrees: with only one of the
// two pairs, whole, it is the surround pair; otherwise sides and rears are themselves.
// Likewise the one height pair of an x.x.2 bed, which stands above the listener:
// files without a top side (WAV's mask has none) name it as their top front or their
// top rear pair, so a lone height pair is the top side pair.
ov::Speaker tableSpeaker (Speaker s, bool surroundPair, bool topSidePair = false)
{
    switch (s)
    {
        case Speaker::left:      return ov::Speaker::left;
        case Speaker::right:     return ov::Speaker::right;
        case Speaker::centre:    return ov::Speaker::centre;
        case Speaker::lfe:       return ov::Speaker::lfe;
        case Speaker::sideLeft:
        case Speaker::rearLeft:
            return surroundPair ? ov::Speaker::leftSurround : s == Speaker::sideLeft ? ov::Speaker::leftSide : ov::Speaker::leftRear;
        case Speaker::sideRight:
        case Speaker::rearRight:
            return surroundPair ? ov::Speaker::rightSurround : s == Speaker::sideRight ? ov::Speaker::rightSide : ov::Speaker::rightRear;
        case Speaker::wideLeft:  return ov::Speaker::leftWide;
        case Speaker::wideRight: return ov::Speaker::rightWide;
        case Speaker::topSideLeft:  return ov::Speaker::leftTopSide;
        case Speaker::topSideRight: return ov::Speaker::rightTopSide;
        case Speaker::topFrontLeft:
        case Speaker::topRearLeft:
            return topSidePair ? ov::Speaker::leftTopSide : s == Speaker::topFrontLeft ? ov::Speaker::leftTopFront : ov::Speaker::leftTopRear;
        case Speaker::topFrontRight:
        case Speaker::topRearRight:
            return topSidePair ? ov::Speaker::rightTopSide : s == Speaker::topFrontRight ? ov::Speaker::rightTopFront : ov::Speaker::rightTopRear;
        case Speaker::other:     break;
    }
    return ov::Speaker::mono;
}

// A file's speaker by its own name (a side is "Lss", a rear "Lrs", whatever the layout).
const char* nameOf (Speaker s)
{
    return speakerName (tableSpeaker (s, false));
}

// The speakers of a file as the table's, and whether its sides or its rears are the
// one surround pair of a 5.x layout.
std::vector<ov::Speaker> asTableSpeakers (const std::vector<Speaker>& speakers)
{
    const auto has = [&speakers] (Speaker s) { return std::find (speakers.begin(), speakers.end(), s) != speakers.end(); };
    const bool sides = has (Speaker::sideLeft) && has (Speaker::sideRight);
    const bool rears = has (Speaker::rearLeft) && has (Speaker::rearRight);
    const bool topFronts = has (Speaker::topFrontLeft) && has (Speaker::topFrontRight);
    const bool topRears = has (Speaker::topRearLeft) && has (Speaker::topRearRight);
    const bool topSides = has (Speaker::topSideLeft) || has (Speaker::topSideRight);
    std::vector<ov::Speaker> table;
    for (const auto s : speakers)
    {
        const bool isSide = s == Speaker::sideLeft || s == Speaker::sideRight;
        const bool isRear = s == Speaker::rearLeft || s == Speaker::rearRight;
        const bool isTopFront = s == Speaker::topFrontLeft || s == Speaker::topFrontRight;
        const bool isTopRear = s == Speaker::topRearLeft || s == Speaker::topRearRight;
        table.push_back (tableSpeaker (s, (isSide && sides && ! rears) || (isRear && rears && ! sides),
                                       ! topSides && ((isTopFront && topFronts && ! topRears) || (isTopRear && topRears && ! topFronts))));
    }
    return table;
}

juce::String layoutsWeMeasure()
{
    return "Orvane measures " + juce::String (layoutNamesInWords());
}

using S = Speaker;

// Where a file names no speakers, its container's order places them: WAV's follows
// the mask's bits (FL FR FC LFE BL BR, then SL SR), which FLAC's format defines for
// 5 to 8 channels as well; Vorbis's puts the centre between the fronts and the LFE
// last. The 5.x surrounds are the pair after the fronts in either.
struct DefaultOrder
{
    ChannelOrder order;
    const char* containers;
    std::vector<std::vector<Speaker>> layouts; // one per count that has one
};

const std::vector<DefaultOrder>& defaultOrders()
{
    static const std::vector<DefaultOrder> orders {
        { ChannelOrder::wave, "WAV, RF64, W64, FLAC, AIFF, CAF and the rest",
          { { S::left, S::right, S::centre, S::rearLeft, S::rearRight },
            { S::left, S::right, S::centre, S::lfe, S::rearLeft, S::rearRight },
            { S::left, S::right, S::centre, S::lfe, S::rearLeft, S::rearRight, S::sideLeft, S::sideRight } } },
        { ChannelOrder::vorbis, "Ogg Vorbis and Opus",
          { { S::left, S::centre, S::right, S::rearLeft, S::rearRight },
            { S::left, S::centre, S::right, S::rearLeft, S::rearRight, S::lfe },
            { S::left, S::centre, S::right, S::sideLeft, S::sideRight, S::rearLeft, S::rearRight, S::lfe } } },
    };
    return orders;
}

// A container's order for one layout as the help names it: "5.1 L R C LFE Ls Rs".
juce::String describeOrder (const std::vector<Speaker>& speakers)
{
    const auto table = asTableSpeakers (speakers);
    const auto* layout = layoutWithSpeakers (table.data(), (int) table.size());
    juce::StringArray names;
    for (const auto s : table)
        names.add (speakerName (s));
    return juce::String (layout != nullptr ? layout->name : "?") + " " + names.joinIntoString (" ");
}
} // namespace

std::vector<Speaker> speakersInOrder (ChannelOrder order, int channels)
{
    for (const auto& d : defaultOrders())
        if (d.order == order)
            for (const auto& speakers : d.layouts)
                if ((int) speakers.size() == channels)
                    return speakers;
    return {};
}

juce::String describeChannelOrders()
{
    juce::String text;
    for (const auto& d : defaultOrders())
    {
        juce::StringArray layouts;
        for (const auto& speakers : d.layouts)
            layouts.add (describeOrder (speakers));
        text << "  " << d.containers << ":\n    " << layouts.joinIntoString ("; ") << "\n";
    }
    return text;
}

std::vector<Speaker> speakersOfMask (juce::uint32 mask)
{
    // SPEAKER_FRONT_LEFT (bit 0) ... SPEAKER_SIDE_RIGHT (bit 10), SPEAKER_TOP_CENTER,
    // then the top front and top back rows, each left, centre, right.
    const Speaker bits[] = { Speaker::left, Speaker::right, Speaker::centre, Speaker::lfe, Speaker::rearLeft,
                             Speaker::rearRight, Speaker::other, Speaker::other, Speaker::other,
                             Speaker::sideLeft, Speaker::sideRight, Speaker::other,
                             Speaker::topFrontLeft, Speaker::other, Speaker::topFrontRight,
                             Speaker::topRearLeft, Speaker::other, Speaker::topRearRight };
    std::vector<Speaker> speakers;
    for (int bit = 0; bit < 32; ++bit)
        if ((mask >> bit) & 1u)
            speakers.push_back (bit < (int) std::size (bits) ? bits[bit] : Speaker::other);
    return speakers;
}

std::optional<ChannelMap> mapChannels (int channels, const std::vector<Speaker>& stated, ChannelOrder order,
                                       juce::String& error)
{
    ChannelMap map;

    // Mono and stereo play as they always have, whatever a file says of them.
    if (channels == 1 || channels == 2)
    {
        map.layout = layoutWithChannels (channels);
        return map;
    }

    const auto declared = stated.empty() ? speakersInOrder (order, channels) : stated;
    if (declared.empty())
    {
        error = "has " + juce::String (channels) + " channels and does not say which speakers they feed; "
                + layoutsWeMeasure() + " (" + juce::String (channels) + " channels only with a channel map)";
        return {};
    }

    if ((int) declared.size() != channels)
    {
        error = "has " + juce::String (channels) + " channels but a channel map for " + juce::String ((int) declared.size());
        return {};
    }

    // Where each speaker is in the file, and whether the file names one twice or one
    // that no layout has.
    int at[(int) Speaker::other] {};
    std::fill (std::begin (at), std::end (at), -1);
    juce::StringArray names;
    for (int c = 0; c < channels; ++c)
    {
        const auto s = declared[(size_t) c];
        if (s == Speaker::other)
        {
            error = "feeds a speaker with channel " + juce::String (c + 1) + " of " + juce::String (channels)
                    + " that none of " + juce::String (layoutNamesInWords()) + " has";
            return {};
        }
        if (at[(int) s] >= 0)
        {
            error = "maps channels " + juce::String (at[(int) s] + 1) + " and " + juce::String (c + 1) + " both to " + nameOf (s);
            return {};
        }
        at[(int) s] = c;
        names.add (nameOf (s));
    }

    // The loudspeakers must make up a layout of the table; the bus takes them in its order.
    const auto table = asTableSpeakers (declared);
    map.layout = layoutWithSpeakers (table.data(), channels);
    if (map.layout == nullptr)
    {
        error = "has channels " + names.joinIntoString (" ") + "; " + layoutsWeMeasure();
        return {};
    }
    for (int p = 0; p < channels; ++p)
        map.fileChannel[(size_t) p] = (int) (std::find (table.begin(), table.end(), map.layout->speakers[(size_t) p]) - table.begin());
    return map;
}

} // namespace ov::measure
