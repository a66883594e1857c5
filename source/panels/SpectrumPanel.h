#pragma once

#include "ColumnTrace.h"
#include "Panel.h"
#include "dsp/Spectrum.h"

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
    juce::Image lit;
    std::uint32_t litGeneration = 0;
    mutable std::vector<std::pair<float, float>> edges;
    mutable double edgesRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};

} // namespace ov
