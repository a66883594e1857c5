#include "ChannelMap.h"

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

constexpr const char* layoutsWeMeasure = "Orvane measures mono, stereo, 5.0, 5.1, 7.0 and 7.1";
} // namespace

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

std::optional<ChannelMap> mapChannels (int channels, const std::vector<Speaker>& declared, juce::String& error)
{
    ChannelMap map;

    // Mono and stereo play as they always have, whatever a file says of them.
    if (declared.empty() || channels <= 2)
    {
        if (channels == 1 || channels == 2 || channels == 6 || channels == 8)
        {
            map.layout = layoutWithChannels (channels);
            return map;
        }
        error = "has " + juce::String (channels) + " channels and does not say which speakers they feed; "
                + layoutsWeMeasure + " (" + juce::String (channels) + " channels only with a channel map)";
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
        error = "has channels " + names.joinIntoString (" ") + "; " + layoutsWeMeasure;
        return {};
    }

    // The layout's order: L R C (LFE), then one surround pair (5.x) or sides then rears (7.x).
    std::vector<Speaker> order { Speaker::left, Speaker::right, Speaker::centre };
    if (has (Speaker::lfe))
        order.push_back (Speaker::lfe);
    if (sides)
        order.insert (order.end(), { Speaker::sideLeft, Speaker::sideRight });
    if (rears)
        order.insert (order.end(), { Speaker::rearLeft, Speaker::rearRight });

    map.layout = layoutWithChannels (channels);
    for (size_t p = 0; p < order.size(); ++p)
        map.fileChannel[p] = at[(int) order[p]];
    return map;
}

} // namespace ov::measure
