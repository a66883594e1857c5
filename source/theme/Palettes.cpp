/*
 * Mixes a palette's three band colours into one by a weighted average of each channel.
 */
#include "Palettes.h"

namespace ov::theme
{

juce::Colour Palette::bands (float lowWeight, float midWeight, float highWeight) const
{
    const float sum = lowWeight + midWeight + highWeight;

    // Written so that a NaN sum also takes this branch.
    if (! (sum > 1.0e-12f))
        return juce::Colour (mid).withMultipliedBrightness (0.5f);

    const juce::Colour l (low), m (mid), h (high);
    const auto channel = [&] (juce::uint8 lo, juce::uint8 md, juce::uint8 hi)
    {
        // Red values 100, 200 and 40 weighted 1, 1 and 2 give 380 / 4 = 95. Clamping precedes the
        // cast, and a NaN fails the test and becomes 0.
        const float v = ((lowWeight * lo + midWeight * md) + highWeight * hi) / sum;
        return static_cast<juce::uint8> (v > 0.0f ? juce::jmin (v, 255.0f) : 0.0f);
    };

    return juce::Colour (channel (l.getRed(), m.getRed(), h.getRed()),
                         channel (l.getGreen(), m.getGreen(), h.getGreen()),
                         channel (l.getBlue(), m.getBlue(), h.getBlue()));
}

} // namespace ov::theme
