#pragma once

#include "Panel.h"
#include "dsp/ChannelLayouts.h"
#include "dsp/ChannelShares.h"
#include "dsp/LevelMeter.h"

namespace ov
{

/** Sample-peak and RMS bars per channel on a dBFS scale ending at +3 dBFS, with a
    falling peak bar, a peak-hold marker, clip latches and the highest peak since
    the last reset: one bar for mono, two for stereo, and one per channel for a
    surround or immersive bus, in groups (front, surround, height), each named under
    it with its true-peak maximum where there is room. Measures only the samples the
    editor feeds it; the true peaks are the meters' readings. */
class LevelsPanel final : public Panel
{
public:
    LevelsPanel (Context& context, juce::ValueTree panelNode);

    void feed (const float* const* channels, int numChannels, int n) override;
    bool drawsOnlyWhatItIsFed() const override { return true; }
    bool showsFrontPair() const override { return false; }
    void tick (float dt) override;

    /** The levels as last ticked, per channel (0 left, 1 right, then a surround bus's
        others in its order), in dBFS; -infinity for none. */
    float peakBar (int channel) const { return meter.peakBar (channel); }
    float holdMarker (int channel) const { return meter.holdMarker (channel); }
    float maximumPeak (int channel) const { return meter.maximumPeak (channel); }
    float rmsLevel (int channel) const { return meter.rmsLevel (channel); }
    bool clipLatched (int channel) const { return meter.clipLatched (channel); }

    /** Clears the maximum peaks and the clip latches, as a click on the meter does. */
    void resetPeaks() { meter.resetPeaks(); }

    /** Over a bar of a surround bus: the channel's name, its true-peak maximum and its
        part of the bus's loudness over the last 3 s; elsewhere the panel's own tip. */
    juce::String getTooltip() override;

    /** The text getTooltip gives with the pointer at a point of the panel. */
    juce::String tooltipAt (juce::Point<float> position) const;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void paintStatic (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addStaticState (PictureKey& key) const override;
    void addPictureState (PictureKey& key) const override;
    void contentClicked (const juce::MouseEvent& e) override;

private:
    /** Where everything goes in the content area, from its size, the options and the bus. */
    struct Geometry
    {
        float floor = -60.0f;                 // dBFS at the bottom of the bars
        int bars = 2;
        float header = 0.0f;                  // the MAX PK read-out's height; 0 for none
        juce::Rectangle<float> meter, labels; // the bars; the scale's column
        float scaleColumn = 0.0f, barGap = 0.0f, barWidth = 0.0f;
        const ChannelLayout* layout = nullptr;
        int nameRows = 1;
        bool named = false;
        bool truePeaks = false;               // each channel's true-peak maximum under its name
        std::array<float, maxChannels> barX {}; // each bar's left edge (the groups apart)

        juce::Rectangle<float> bar (int i) const;
        float yOf (float level) const;
    };
    Geometry geometry (juce::Rectangle<float> area) const;

    void paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float level, float alpha, float floor) const;
    void renderLit (const Geometry& m);
    /** Shows the part of a lit bar under a level: whole LED segments, or a smooth bar to the level. */
    void revealBar (const juce::Image& layer, const Geometry& m, juce::Rectangle<float> bar, float level);

    /** The channels the bus has now: those drawn, and those MAX PK covers. */
    int shownChannels() const;

    juce::Image litPeak, litRms;
    std::uint32_t litGeneration = 0;

    LevelMeter meter;
    ChannelShares shares;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelsPanel)
};

} // namespace ov
