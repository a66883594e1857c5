#pragma once

#include "ColumnTrace.h"
#include "Panel.h"
#include "dsp/Spectrum.h"
#include "dsp/ThirdOctave.h"

#include <array>
#include <optional>
#include <vector>

namespace ov
{

/** The analysis settings the spectrum and the spectrogram offer, in their options'
    order: the one place their numbers live. */
namespace analysis
{
/** "FFT size": 2^order samples. */
inline constexpr int fftOrders[] = { 10, 11, 12, 13, 14, 15 };
/** "Window": Hann, Blackman-Harris. */
inline constexpr const char* windowNames[] = { "Hann", "Blackman-Harris" };
inline constexpr const char* windowIds[] = { "hann", "blackman-harris" };
/** The spectrum's "Averaging": the levels' time constants in ms (the first three are
    older layouts' Fast, Medium and Slow). */
inline constexpr float averagingMs[] = { 80.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f };
/** The spectrum's "Range": the level scale's bottom and top in dB. */
struct LevelRange
{
    float bottom, top;
};
inline constexpr LevelRange levelRanges[] = { { -90.0f, -6.0f }, { -120.0f, 0.0f }, { -100.0f, -20.0f }, { -80.0f, 0.0f }, { -60.0f, 0.0f } };
} // namespace analysis

/** A real-time spectrum on a logarithmic axis from 20 Hz to 20 kHz (or half the
    sample rate) and a level scale in dB (-90 to -6 dB unless the "Range" says
    otherwise): a line, a filled curve, third-octave bars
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

    /** One third-octave band of the base-ten series (class 1 shapes, from the
        analyser's frames): its edges in Hz and its level in dB. */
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

    /** The peaks held at each display point (channel 0, dB), with "Peak hold" on: they
        fall after a second at 10 dB a second ("Decaying"), or stand until the hold is
        reset ("Until reset": its menu item, the HOLD button, a new measurement). */
    std::vector<float> held;
    /** The curve and the bands as they were when "Freeze" was turned on, drawn under
        the live ones (made again from the live curve when the panel is made with the
        option on). */
    std::vector<float> frozen;
    std::vector<float> frozenBands;

    /** What the cursor reads where the pointer is: the frequency (snapped to a peak of
        the spectrum within a few pixels, its frequency found between the bins), the
        nearest note (A4 = 440 Hz) and how many cents from it, and the curve's level
        there. */
    struct Reading
    {
        double frequency;
        float level;      // dB, as the curve is drawn (with the slope)
        std::array<char, 16> note; // "A4", "C#6" (no string made for it while the pointer moves)
        int cents;
        bool snapped;
        juce::Point<float> at; // where it is marked, in the panel
    };
    std::optional<Reading> readingAt (juce::Point<float> position) const;

    void optionsChanged() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

protected:
    void contentClicked (const juce::MouseEvent& e) override;
    void addExtraMenuItems (juce::PopupMenu& menu) override;
    void extraMenuResult (int id) override;
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void paintStatic (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addStaticState (PictureKey& key) const override;
    void addPictureState (PictureKey& key) const override;

private:
    /** Where curves and bars go: the content less the frequency labels' strip and the
        level scale's column. */
    juce::Rectangle<float> plotArea (juce::Rectangle<float> content) const;
    float levelColumn() const;
    /** The level scale ("Range"), a level's height in it, and the dB between its marks. */
    analysis::LevelRange levelRange() const;
    float heightFraction (float db) const;
    float levelStep (float plotHeight) const;
    void paintLevelScale (juce::Rectangle<float> plot, juce::Rectangle<float> content, juce::Colour colour, juce::Colour backing);
    /** The HOLD and FREEZE buttons at the plot's top right, where there is room. */
    struct Buttons
    {
        juce::Rectangle<float> hold, freeze;
    };
    std::optional<Buttons> buttons (juce::Rectangle<float> plot) const;
    void paintButtons (juce::Rectangle<float> plot, juce::Colour backing);
    void paintCursor (juce::Rectangle<float> plot, juce::Colour backing);
    /** Keeps the held peaks and the frozen curve in step with the live one. */
    void holdAndFreeze (float dt);
    void resetHold();
    /** Lets the held peaks and the frozen curve go where their options are off. */
    void letGoOfWhatIsOff();
    /** Makes the bars' analyser for the rate, once per rate. */
    void prepareThirdOctave();
    /** A display point's level, between points. */
    float levelAtPoint (double point) const;
    /** The third-octave bands' edges in Hz up to the top of the axis, for the current rate. */
    const std::vector<std::pair<float, float>>& bandEdges() const;
    /** A band's bar in the plot area, one of count bands. */
    juce::Rectangle<float> bandColumn (float lo, float hi, juce::Rectangle<float> plot, size_t count) const;
    /** A bar's own colour: by its frequency, or the accent. */
    juce::Colour bandColour (juce::Rectangle<float> column, juce::Rectangle<float> plot) const;
    /** Every LED segment of every band, with its colour unlit and lit. */
    template <typename Draw>
    void forEachSegment (juce::Rectangle<float> plot, Draw&& draw) const;
    /** Draws the picture fully lit (the filled area, the bars at full height), which each frame reveals in part. */
    void renderLit (juce::Rectangle<float> plot);

    panels::ColumnTrace trace;
    // The bar styles' analysis: its frames, its bands' powers now and averaged.
    LiveThirdOctave thirdOctave;
    double thirdOctaveRate = 0.0;
    std::array<double, numThirdOctaveBands> bandPower {}, bandSmooth {};
    std::vector<float> mid = std::vector<float> (4096); // Mid / Side's mid, a piece at a time
    std::vector<float> heldAge;              // seconds since each held peak was pushed up
    std::optional<std::uint32_t> measurementSeen; // the meters' measurement the hold belongs to
    int lastHoldMode = 1;                    // the HOLD button turns this back on
    std::optional<juce::Point<float>> pointer; // over the content
    juce::Image lit;
    std::uint32_t litGeneration = 0;
    mutable std::vector<std::pair<float, float>> edges;
    mutable double edgesRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};

} // namespace ov
