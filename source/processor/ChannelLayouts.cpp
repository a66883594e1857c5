/*
 * Keeps one constant table of channel layouts and finds a row in it by channel count; callers get
 * a reference or pointer into that table, so they have nothing to free.
 */
#include "ChannelLayouts.h"

namespace ov
{

namespace
{
constexpr double surroundWeight = 1.41;
}

const std::array<ChannelLayout, 6>& channelLayouts() noexcept
{
    // Rows with fewer than eight channels leave the remaining names null and the remaining weights
    // 0.0, so a loop over them must stop at numChannels.
    static const std::array<ChannelLayout, 6> table { {
        { "mono", 1, { "M" }, { 1.0 } },
        { "stereo", 2, { "L", "R" }, { 1.0, 1.0 } },
        { "5.0", 5, { "L", "R", "C", "Ls", "Rs" }, { 1.0, 1.0, 1.0, surroundWeight, surroundWeight } },
        { "5.1", 6, { "L", "R", "C", "LFE", "Ls", "Rs" }, { 1.0, 1.0, 1.0, 0.0, surroundWeight, surroundWeight } },
        { "7.0", 7, { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs" },
          { 1.0, 1.0, 1.0, surroundWeight, surroundWeight, surroundWeight, surroundWeight } },
        { "7.1", 8, { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs" },
          { 1.0, 1.0, 1.0, 0.0, surroundWeight, surroundWeight, surroundWeight, surroundWeight } },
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

} // namespace ov
