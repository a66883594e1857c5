#pragma once

#include "Panel.h"
#include "dsp/Spectrum.h"

#include <vector>

namespace ov
{

/** A real-time spectrum on a logarithmic axis from 20 Hz to 20 kHz (or half the
    sample rate) and a -90 to -6 dB scale: a line, a filled curve, third-octave bars
    or third-octave LED bars with falling peak caps, coloured by frequency, by level
    or in the accent colour; optionally mid and side. */
class SpectrumPanel final : public Panel
{
public:
    SpectrumPanel (Context& context, juce::ValueTree panelNode);

    void feed (const float* const* channels, int numChannels, int n) override;
    bool drawsOnlyWhatItIsFed() const override { return true; }
    void tick (float dt) override;

    /** The analysis the options and the sample rate ask for. */
    View view() const;
    /** The palette's frequency colours (low, mid, high) across the area. */
    juce::ColourGradient freqGradient (juce::Rectangle<float> area) const;
    /** The frequency labels along the bottom of the spectrum. */

    /** One third of an octave: its edges in Hz and its level in dB (-200 for none). */
    struct Band
    {
        float lo, hi, db;
    };

    /** The falling peak of a band: its level in dB and the seconds since it was last pushed up. */
    struct Cap
    {
        float level = -200.0f;
        float hold = 0.0f;
    };

    Spectrum spectrum;
    std::vector<Band> bands;
    std::vector<Cap> caps;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;

private:
    juce::Path curve, area;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};

} // namespace ov
