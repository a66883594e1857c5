#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ov
{

/** The header button that shows the current palette as a small gradient strip and
    its name, and opens the palette menu. */
class PaletteButton final : public juce::Button
{
public:
    PaletteButton();

    /** The palette shown; out-of-range values are drawn as the nearest palette. */
    int palette = 0;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image strip;      // the gradient strip of stripPalette, made once per palette
    int stripPalette = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaletteButton)
};

} // namespace ov
