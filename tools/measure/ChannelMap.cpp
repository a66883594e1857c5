#include "ChannelMap.h"

#include <algorithm>

namespace ov::measure
{

namespace
{
const char* nameOf (Speaker s)
{
    switch (s)
    {
        case Speaker::left:      return "L";
        case Speaker::right:     return "R";
        case Speaker::centre:    return "C";
        case Speaker::lfe:       return "LFE";
        case Speaker::sideLeft:  return "Lss";
        case Speaker::sideRight: return "Rss";
        case Speaker::rearLeft:  return "Lrs";
        case Speaker::rearRight: return "Rrs";
        case Speaker::other:     break;
    }
    return "";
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

// The speakers as the report names them: a 5.x surround pair is Ls Rs, whichever
// pair of the mask holds it.
juce::String namesOf (const std::vector<Speaker>& speakers)
{
    const bool sevenOne = std::count (speakers.begin(), speakers.end(), S::sideLeft) + std::count (speakers.begin(), speakers.end(), S::rearLeft) == 2;
    juce::StringArray names;
    for (const auto s : speakers)
        names.add (sevenOne || (s != S::sideLeft && s != S::sideRight && s != S::rearLeft && s != S::rearRight)
                       ? juce::String (nameOf (s))
                       : juce::String (s == S::sideLeft || s == S::rearLeft ? "Ls" : "Rs"));
    return names.joinIntoString (" ");
}

const char* layoutNameOf (const std::vector<Speaker>& speakers)
{
    const bool lfe = std::find (speakers.begin(), speakers.end(), S::lfe) != speakers.end();
    const auto surrounds = speakers.size() - 3 - (lfe ? 1 : 0);
    return surrounds == 4 ? (lfe ? "7.1" : "7.0") : (lfe ? "5.1" : "5.0");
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
            layouts.add (juce::String (layoutNameOf (speakers)) + " " + namesOf (speakers));
        text << "  " << d.containers << ":\n    " << layouts.joinIntoString ("; ") << "\n";
    }
    return text;
}

std::vector<Speaker> speakersOfMask (juce::uint32 mask)
{
    // SPEAKER_FRONT_LEFT (bit 0) ... SPEAKER_SIDE_RIGHT (bit 10); higher bits are heights.
    const Speaker bits[] = { Speaker::left, Speaker::right, Speaker::centre, Speaker::lfe, Speaker::rearLeft,
                             Speaker::rearRight, Speaker::other, Speaker::other, Speaker::other,
                             Speaker::sideLeft, Speaker::sideRight };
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
                    + " that none of mono, stereo, 5.0, 5.1, 7.0 and 7.1 has";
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

    const auto has = [&] (Speaker s) { return at[(int) s] >= 0; };
    const bool front = has (Speaker::left) && has (Speaker::right) && has (Speaker::centre);
    const bool sides = has (Speaker::sideLeft) && has (Speaker::sideRight);
    const bool rears = has (Speaker::rearLeft) && has (Speaker::rearRight);
    const int surrounds = (sides ? 2 : 0) + (rears ? 2 : 0);
    const int expected = 3 + (has (Speaker::lfe) ? 1 : 0) + surrounds;

    if (! front || surrounds == 0 || expected != channels)
    {
        error = "has channels " + names.joinIntoString (" ") + "; " + layoutsWeMeasure();
        return {};
    }

    // The layout's order: L R C (LFE), then one surround pair (5.x) or sides then rears (7.x).
    std::vector<Speaker> busOrder { Speaker::left, Speaker::right, Speaker::centre };
    if (has (Speaker::lfe))
        busOrder.push_back (Speaker::lfe);
    if (sides)
        busOrder.insert (busOrder.end(), { Speaker::sideLeft, Speaker::sideRight });
    if (rears)
        busOrder.insert (busOrder.end(), { Speaker::rearLeft, Speaker::rearRight });

    map.layout = layoutWithChannels (channels);
    for (size_t p = 0; p < busOrder.size(); ++p)
        map.fileChannel[p] = at[(int) busOrder[p]];
    return map;
}

} // namespace ov::measure
