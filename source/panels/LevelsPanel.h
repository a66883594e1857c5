#pragma once

#include "Panel.h"
#include "dsp/ChannelLayouts.h"
#include "dsp/LevelMeter.h"

namespace ov
{

/** Sample-peak and RMS bars per channel on a dBFS scale ending at +3 dBFS, with a
    falling peak bar, a peak-hold marker, clip latches and the highest peak since
    the last reset: one bar for mono, two for stereo, and one per channel, named
    under it, for a surround bus. Measures only the samples the editor feeds it. */
class LevelsPanel final : public Panel
{
public:
    LevelsPanel (Context& context, juce::ValueTree panelNode);

    void feed (const float* const* channels, int numChannels, int n) override;
    bool drawsOnlyWhatItIsFed() const override { return true; }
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

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;
    void contentClicked (const juce::MouseEvent& e) override;

private:
    void paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float level, float alpha, float floor) const;

    /** The channels the bus has now: those drawn, and those MAX PK covers. */
    int shownChannels() const;

    LevelMeter meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelsPanel)
};

} // namespace ov
