/*
 * Turns one table of loudspeakers into the fixed list of channel layouts, and answers questions
 * about both. Each layout is built from a list of loudspeakers alone: names, positions and
 * loudness weights are looked up per channel, so a loudspeaker's data is changed in one place. The
 * lookups by count, by name and by set of loudspeakers search the same list from the front and
 * return pointers into it. The list is built on first use and is constant afterwards, so those
 * pointers stay good while the program runs.
 */
#include "ChannelLayouts.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
// Each loudspeaker's name and BS.2051 place. A mono channel stands in front; the 7.x
// rears are at 135 degrees, the near end of their 135 to 150; the heights stand 45
// degrees up (their layer is 30 to 55), above the ear-height band of the weights.
struct SpeakerEntry
{
    Speaker speaker;
    const char* name;
    SpeakerPosition position;
    unsigned int maskBit;
};

// Bits may repeat between rows: mono and centre share 0x4, and the 5.x surrounds share 0x10 and
// 0x20 with the 7.x rears. That works because no layout holds two loudspeakers with the same bit;
// one that did would lose its defined mask order. Angles left out are 0, straight ahead at ear
// height.
constexpr SpeakerEntry speakerTable[] = {
    { Speaker::mono, "M", {}, 0x4 },
    { Speaker::left, "L", { 30.0 }, 0x1 },
    { Speaker::right, "R", { -30.0 }, 0x2 },
    { Speaker::centre, "C", {}, 0x4 },
    { Speaker::lfe, "LFE", { 0.0, 0.0, true }, 0x8 },
    { Speaker::leftSurround, "Ls", { 110.0 }, 0x10 },
    { Speaker::rightSurround, "Rs", { -110.0 }, 0x20 },
    { Speaker::leftSide, "Lss", { 90.0 }, 0x200 },
    { Speaker::rightSide, "Rss", { -90.0 }, 0x400 },
    { Speaker::leftRear, "Lrs", { 135.0 }, 0x10 },
    { Speaker::rightRear, "Rrs", { -135.0 }, 0x20 },
    { Speaker::leftWide, "Lw", { 60.0 }, 0 },
    { Speaker::rightWide, "Rw", { -60.0 }, 0 },
    { Speaker::leftTopFront, "Ltf", { 45.0, 45.0 }, 0x1000 },
    { Speaker::rightTopFront, "Rtf", { -45.0, 45.0 }, 0x4000 },
    { Speaker::leftTopSide, "Lts", { 90.0, 45.0 }, 0 },
    { Speaker::rightTopSide, "Rts", { -90.0, 45.0 }, 0 },
    { Speaker::leftTopRear, "Ltr", { 135.0, 45.0 }, 0x8000 },
    { Speaker::rightTopRear, "Rtr", { -135.0, 45.0 }, 0x20000 },
};

const SpeakerEntry& entryOf (Speaker speaker) noexcept
{
    for (const auto& entry : speakerTable)
        if (entry.speaker == speaker)
            return entry;
    // A value without a row gets the mono entry, so callers have a valid reference without
    // checking. A new Speaker therefore needs its own row, or it would silently be named "M".
    return speakerTable[0];
}

// Takes at most maxChannels loudspeakers, since the copy into the fixed array has no bounds check.
// Slots past numChannels stay zeroed (Speaker::mono, a null name, weight 0), so readers must stop
// at numChannels.
ChannelLayout layout (const char* name, std::initializer_list<Speaker> speakers) noexcept
{
    ChannelLayout l { name, (int) speakers.size(), {}, {}, {}, {} };
    std::copy (speakers.begin(), speakers.end(), l.speakers.begin());
    for (int c = 0; c < l.numChannels; ++c)
    {
        const auto& entry = entryOf (l.speakers[(size_t) c]);
        l.channelNames[(size_t) c] = entry.name;
        l.positions[(size_t) c] = entry.position;
        l.weights[(size_t) c] = loudnessWeight (entry.position);
    }
    return l;
}
} // namespace

const char* speakerName (Speaker speaker) noexcept
{
    return entryOf (speaker).name;
}

SpeakerPosition speakerPosition (Speaker speaker) noexcept
{
    return entryOf (speaker).position;
}

unsigned int speakerMaskBit (Speaker speaker) noexcept
{
    return entryOf (speaker).maskBit;
}

std::array<int, maxChannels> channelsInPlace() noexcept
{
    std::array<int, maxChannels> order {};
    for (int c = 0; c < maxChannels; ++c)
        order[(size_t) c] = c;
    return order;
}

std::array<int, maxChannels> channelsInMaskOrder (const ChannelLayout& layout) noexcept
{
    // Starting from the identity keeps the entries past numChannels valid, as only the layout's
    // own channels are sorted below.
    auto order = channelsInPlace();
    const auto key = [&layout] (int c)
    {
        const auto bit = speakerMaskBit (layout.speakers[(size_t) c]);
        // A missing bit becomes the largest key; left at 0 it would sort ahead of the left
        // channel.
        return bit != 0 ? bit : ~0u;
    };
    // Stable, so that loudspeakers sharing the largest key keep the layout's order. For 7.1 the
    // sides (0x200, 0x400) move behind the rears (0x10, 0x20), giving 0, 1, 2, 3, 6, 7, 4, 5.
    std::stable_sort (order.begin(), order.begin() + layout.numChannels, [&key] (int a, int b) { return key (a) < key (b); });
    return order;
}

double loudnessWeight (const SpeakerPosition& p) noexcept
{
    // Tested first: the LFE's stored angles are 0 and 0, which would otherwise earn it a weight of
    // 1.0.
    if (p.lfe)
        return 0.0;
    const double side = std::abs (p.azimuth);
    // Both ends of the side range count, so the wides at exactly 60 degrees get 1.41, as do 90 and
    // 110. The rears at 135 fall outside it, and the top sides at 90 are ruled out by their
    // elevation of 45.
    return std::abs (p.elevation) < 30.0 && side >= 60.0 && side <= 120.0 ? 1.41 : 1.0;
}

const std::array<ChannelLayout, 14>& channelLayouts() noexcept
{
    using S = Speaker;
    // A function-local static is initialised once even when several threads arrive together. The
    // order of rows carries meaning: a search by count stops at the first match, so 10 channels
    // give 5.1.4 and not 7.1.2.
    static const std::array<ChannelLayout, 14> table { {
        layout ("mono", { S::mono }),
        layout ("stereo", { S::left, S::right }),
        layout ("5.0", { S::left, S::right, S::centre, S::leftSurround, S::rightSurround }),
        layout ("5.1", { S::left, S::right, S::centre, S::lfe, S::leftSurround, S::rightSurround }),
        layout ("7.0", { S::left, S::right, S::centre, S::leftSide, S::rightSide, S::leftRear, S::rightRear }),
        layout ("7.1", { S::left, S::right, S::centre, S::lfe, S::leftSide, S::rightSide, S::leftRear, S::rightRear }),
        layout ("5.1.2", { S::left, S::right, S::centre, S::lfe, S::leftSurround, S::rightSurround,
                           S::leftTopSide, S::rightTopSide }),
        layout ("7.0.2", { S::left, S::right, S::centre, S::leftSide, S::rightSide, S::leftRear, S::rightRear,
                           S::leftTopSide, S::rightTopSide }),
        layout ("5.1.4", { S::left, S::right, S::centre, S::lfe, S::leftSurround, S::rightSurround,
                           S::leftTopFront, S::rightTopFront, S::leftTopRear, S::rightTopRear }),
        layout ("7.1.2", { S::left, S::right, S::centre, S::lfe, S::leftSide, S::rightSide, S::leftRear, S::rightRear,
                           S::leftTopSide, S::rightTopSide }),
        layout ("7.0.4", { S::left, S::right, S::centre, S::leftSide, S::rightSide, S::leftRear, S::rightRear,
                           S::leftTopFront, S::rightTopFront, S::leftTopRear, S::rightTopRear }),
        layout ("7.1.4", { S::left, S::right, S::centre, S::lfe, S::leftSide, S::rightSide, S::leftRear, S::rightRear,
                           S::leftTopFront, S::rightTopFront, S::leftTopRear, S::rightTopRear }),
        layout ("7.1.6", { S::left, S::right, S::centre, S::lfe, S::leftSide, S::rightSide, S::leftRear, S::rightRear,
                           S::leftTopFront, S::rightTopFront, S::leftTopSide, S::rightTopSide, S::leftTopRear, S::rightTopRear }),
        layout ("9.1.6", { S::left, S::right, S::centre, S::lfe, S::leftSide, S::rightSide, S::leftRear, S::rightRear,
                           S::leftWide, S::rightWide,
                           S::leftTopFront, S::rightTopFront, S::leftTopSide, S::rightTopSide, S::leftTopRear, S::rightTopRear }),
    } };
    return table;
}

const ChannelLayout* layoutWithChannels (int numChannels) noexcept
{
    for (const auto& layout : channelLayouts())
        if (layout.numChannels == numChannels)
            return &layout;
    return nullptr;
}

const ChannelLayout* layoutNamed (const char* name) noexcept
{
    // Builds a string so that the text is compared and not the pointers. The match is exact, and
    // name must not be null.
    for (const auto& layout : channelLayouts())
        if (std::string (layout.name) == name)
            return &layout;
    return nullptr;
}

const ChannelLayout* layoutWithSpeakers (const Speaker* speakers, int count) noexcept
{
    for (const auto& layout : channelLayouts())
    {
        // Skipping other counts first also keeps the iterator below within the array: a count of 0
        // or less matches no layout and ends in null.
        if (layout.numChannels != count)
            continue;
        const auto end = layout.speakers.begin() + count;
        bool same = true;
        // With equal counts, each given loudspeaker occurring once and being found in the layout
        // means that the two sets are the same. Without the count of occurrences, left given twice
        // would pass for stereo.
        for (int c = 0; c < count && same; ++c)
            same = std::count (speakers, speakers + count, speakers[c]) == 1 && std::find (layout.speakers.begin(), end, speakers[c]) != end;
        if (same)
            return &layout;
    }
    return nullptr;
}

const ChannelLayout& layoutOrStereo (int numChannels) noexcept
{
    const auto* layout = layoutWithChannels (numChannels);
    // The second lookup is dereferenced unchecked, so the table must keep a layout of two
    // channels.
    return layout != nullptr ? *layout : *layoutWithChannels (2);
}

int widestLayout() noexcept
{
    int widest = 0;
    for (const auto& layout : channelLayouts())
        widest = std::max (widest, layout.numChannels);
    return widest;
}

std::string layoutNamesInWords (const char* lastWord)
{
    std::string words;
    const auto& table = channelLayouts();
    // The first name has nothing before it, the last has lastWord between spaces, and the others
    // have a comma, so there is no comma before the last word.
    for (size_t i = 0; i < table.size(); ++i)
        words += (i == 0 ? std::string() : i + 1 == table.size() ? " " + std::string (lastWord) + " " : std::string (", ")) + table[i].name;
    return words;
}

int measuredChannels (int numChannels) noexcept
{
    // For counts without a layout, 3 gives 2, and 0 or a negative count gives 0.
    return layoutWithChannels (numChannels) != nullptr ? numChannels : std::clamp (numChannels, 0, 2);
}

} // namespace ov
