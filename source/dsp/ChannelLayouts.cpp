#include "ChannelLayouts.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
// BS.2051's loudspeaker positions for the layouts Orvane measures. A mono channel
// stands in front; the 7.x rears are at 135 degrees, the near end of their 135 to 150.
constexpr SpeakerPosition front {}, lfe { 0.0, 0.0, true };
constexpr SpeakerPosition left { 30.0 }, right { -30.0 };
constexpr SpeakerPosition leftSurround { 110.0 }, rightSurround { -110.0 };
constexpr SpeakerPosition leftSide { 90.0 }, rightSide { -90.0 };
constexpr SpeakerPosition leftRear { 135.0 }, rightRear { -135.0 };

ChannelLayout layout (const char* name, std::initializer_list<const char*> names,
                      std::initializer_list<SpeakerPosition> positions) noexcept
{
    ChannelLayout l { name, (int) names.size(), {}, {}, {} };
    std::copy (names.begin(), names.end(), l.channelNames.begin());
    std::copy (positions.begin(), positions.end(), l.positions.begin());
    for (int c = 0; c < l.numChannels; ++c)
        l.weights[(size_t) c] = loudnessWeight (l.positions[(size_t) c]);
    return l;
}
} // namespace

double loudnessWeight (const SpeakerPosition& p) noexcept
{
    if (p.lfe)
        return 0.0;
    const double side = std::abs (p.azimuth);
    return std::abs (p.elevation) < 30.0 && side >= 60.0 && side <= 120.0 ? 1.41 : 1.0;
}

const std::array<ChannelLayout, 6>& channelLayouts() noexcept
{
    static const std::array<ChannelLayout, 6> table { {
        layout ("mono", { "M" }, { front }),
        layout ("stereo", { "L", "R" }, { left, right }),
        layout ("5.0", { "L", "R", "C", "Ls", "Rs" }, { left, right, front, leftSurround, rightSurround }),
        layout ("5.1", { "L", "R", "C", "LFE", "Ls", "Rs" }, { left, right, front, lfe, leftSurround, rightSurround }),
        layout ("7.0", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs" },
                { left, right, front, leftSide, rightSide, leftRear, rightRear }),
        layout ("7.1", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs" },
                { left, right, front, lfe, leftSide, rightSide, leftRear, rightRear }),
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

const ChannelLayout& layoutOrStereo (int numChannels) noexcept
{
    const auto* layout = layoutWithChannels (numChannels);
    return layout != nullptr ? *layout : *layoutWithChannels (2);
}

int widestLayout() noexcept
{
    int widest = 0;
    for (const auto& layout : channelLayouts())
        widest = std::max (widest, layout.numChannels);
    return widest;
}

std::string layoutNamesInWords()
{
    std::string words;
    const auto& table = channelLayouts();
    for (size_t i = 0; i < table.size(); ++i)
        words += std::string (i == 0 ? "" : i + 1 == table.size() ? " and " : ", ") + table[i].name;
    return words;
}

int measuredChannels (int numChannels) noexcept
{
    return layoutWithChannels (numChannels) != nullptr ? numChannels : std::clamp (numChannels, 0, 2);
}

} // namespace ov
