#pragma once

#include "LoudnessPanel.h"
#include "Panel.h"

#include <array>
#include <cstdint>

namespace ov
{

/** How the loudness was spread over the whole measurement: the share of the short-term
    (or, as an option, momentary) blocks, one every 100 ms, in bins of 1 LU, or 0.5 LU
    where each has room, on the scale of the window's first loudness panel (as the
    history has it). The integrated loudness, the loudness range's ends (the 10th and
    95th percentiles of the short-term loudness above the relative gate) and the
    delivery standard's accepted range are marked. Read from the loudness meter's own
    histograms ten times a second: it costs the audio thread nothing. */
class HistogramPanel final : public Panel
{
public:
    HistogramPanel (Context& context, juce::ValueTree panelNode);

    void tick (float dt) override;

    static constexpr int maxBins = 128;
    static constexpr float readInterval = 0.1f; // seconds between readings of the meter's histograms

    /** What the bars show, as last read: the scale's ends (LUFS), the bins' width (LU),
        each bin's share of every block above the absolute gate, and the marks. */
    struct Distribution
    {
        float low = 0.0f, high = 0.0f, binWidth = 1.0f;
        int bins = 0;
        std::array<float, maxBins> share {};
        float tallest = 0.0f;                 // the largest share
        std::uint64_t blocks = 0;             // every block above the absolute gate
        float integrated = -std::numeric_limits<float>::infinity();
        float rangeLow = 0.0f, rangeHigh = 0.0f;
        bool hasRange = false;
    };
    const Distribution& distribution() const { return shown; }

    /** The bins' width for a content width and a scale span: 0.5 LU where each such
        bin has 4 pixels, else 1 LU. */
    static float binWidthFor (float width, float span);

    /** The scale the histogram follows: the window's first loudness panel's. */
    LoudnessScale followedScale() const;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;

private:
    void read();

    Distribution shown;
    float sinceRead = readInterval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistogramPanel)
};

} // namespace ov
