#pragma once

#include "Panel.h"
#include "dsp/ChannelLayouts.h"
#include "dsp/ChannelShares.h"
#include "dsp/LevelMeter.h"
#include "dsp/ProgrammeMeters.h"
#include "dsp/TruePeak.h"

#include <memory>

namespace ov
{

/** A bar per channel: one for mono, two for stereo, and one per channel for a
    surround or immersive bus, in groups (front, surround, height), each named under
    it with its maximum where there is room. The "Meter" option chooses what the bars
    are:
    - sample peak and RMS on a dBFS scale ending at +3 dBFS, with a falling peak bar,
      a peak-hold marker, clip latches and the highest peak since the last reset
      (the default, and each channel's true-peak maximum under its name);
    - a programme meter (PPM, VU, K-system) on its own scale, with its zones, a
      peak-hold marker and its highest reading; the "Alignment" option sets the
      level the PPMs and the VU meter read as their line-up mark;
    - each channel's true peak, with a falling bar and hold marker, and its maximum
      as the loudness meter reads it.
    Measures only the samples the editor feeds it, on the message thread, so the
    meters cost the audio thread nothing; the true-peak maxima are the meters'
    readings. */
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
    /** The peak bar and the hold marker: the sample peak's, or the true peak's where
        the bars show it. */
    float peakBar (int channel) const { return truePeakBars() ? holdBar[(size_t) channel] : meter.peakBar (channel); }
    float holdMarker (int channel) const { return truePeakBars() ? hold[(size_t) channel] : meter.holdMarker (channel); }
    float maximumPeak (int channel) const { return meter.maximumPeak (channel); }
    float rmsLevel (int channel) const { return meter.rmsLevel (channel); }
    bool clipLatched (int channel) const { return meter.clipLatched (channel); }

    /** What the bars show now: the programme meter's kind, or null for sample peak or
        true peak (truePeakBars()). */
    const ProgrammeMeterKind* programmeKind() const;
    bool truePeakBars() const;
    /** The programme meter's reading of a channel on its scale, its hold marker and
        its highest since the reset (for the K meters, the RMS bar's); not finite for none. */
    double programmeReading (int channel) const;
    double programmeHold (int channel) const;
    double programmeMaximum (int channel) const;

    /** Clears the maximum peaks, the clip latches and the programme meter's maxima,
        as a click on the meter does. */
    void resetPeaks();

    juce::String subtitle() const override;
    juce::String titleName() const override;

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
    void optionsChanged() override;

private:
    /** Where everything goes in the content area, from its size, the options and the bus. */
    struct Geometry
    {
        float floor = -60.0f;                 // the scale's number at the bottom of the bars (dBFS, VU, a mark, ...)
        float top = 3.0f;                     // ... and at their top
        float warnFrom = 0.0f, overFrom = 0.0f; // where the amber and the red zones start
        const ProgrammeMeterKind* kind = nullptr;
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
    /** The scale alone (its ends, zones and kind), without laying anything out. */
    Geometry scaleGeometry() const;

    void paintBar (juce::Graphics& g, const Geometry& m, juce::Rectangle<float> bar, float alpha) const;
    juce::Colour zoneColour (const Geometry& m, float value) const;
    /** The scale's numbered marks: dBFS for the peak meters, the kind's for the others. */
    void paintScale (const Geometry& m);
    /** The peak bar, the hold marker and the RMS (or the reading) a bar shows, on its scale. */
    struct BarValues
    {
        float peak, hold, rms;
    };
    BarValues barValues (const Geometry& m, int channel) const;
    /** A channel's maximum as its row under the names and the header show it. */
    float channelMaximum (int channel) const;
    juce::String maximumText (float value) const;

    /** The alignment level chosen, in dBFS. */
    double alignment() const;
    /** Makes ready the meter the option asks for, at the editor's rate. */
    void prepareMeters();
    void renderLit (const Geometry& m);
    /** Shows the part of a lit bar under a level: whole LED segments, or a smooth bar to the level. */
    void revealBar (const juce::Image& layer, const Geometry& m, juce::Rectangle<float> bar, float level);

    /** The channels the bus has now: those drawn, and those MAX PK covers. */
    int shownChannels() const;

    juce::Image litPeak, litRms;
    std::uint32_t litGeneration = 0;

    LevelMeter meter;
    ChannelShares shares;

    ProgrammeMeter programme;
    const ProgrammeMeterKind* preparedKind = nullptr;
    double preparedRate = 0.0;
    std::array<float, maxChannels> holdBar {}, hold {}, holdAge {};

    // The true-peak bars: a meter per pair of channels, made when the bars are first
    // asked for; each tick's largest peak of each channel.
    std::unique_ptr<TruePeak[]> truePeaks;
    std::array<float, maxChannels> tickPeak {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelsPanel)
};

} // namespace ov
