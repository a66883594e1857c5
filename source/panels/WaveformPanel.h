#pragma once

#include "Panel.h"
#include "dsp/Biquad.h"

#include <vector>

namespace ov
{

/** A scrolling waveform of the last 2 to 16 seconds, one pixel column per slice of
    time, newest at the right edge: each column's sample range and RMS, coloured by
    the slice's balance of lows, mids and highs (split at 200 Hz and 2 kHz), by its
    level, or in the accent colour. All analysis happens as samples are fed. */
class WaveformPanel final : public Panel
{
public:
    WaveformPanel (Context& context, juce::ValueTree panelNode);

    void feed (const float* const* channels, int numChannels, int n) override;
    bool drawsOnlyWhatItIsFed() const override { return true; }
    void optionsChanged() override;

    /** The summary of one column of samples. */
    struct Col
    {
        float lo = 0.0f, hi = 0.0f;           // mono sample range, mono = (L + R) / 2
        float leftLo = 0.0f, leftHi = 0.0f;
        float rightLo = 0.0f, rightHi = 0.0f;
        float rms = 0.0f;                     // of the mono signal
        float lowEnergy = 0.0f, midEnergy = 0.0f, highEnergy = 0.0f; // mean squares of the three bands
        bool valid = false;
    };

    /** The colour a column is drawn in, by the "Colour" option; peak is its largest magnitude. */
    /** A column's colour by the "Colour" option, or by one of its choices (mode). */
    juce::Colour colourOf (const Col& column, float peak) const { return colourOf (column, peak, opt (option::waveform::colour)); }
    juce::Colour colourOf (const Col& column, float peak, int mode) const;

    /** Columns the content width holds (8 at least). */
    int columnCount() const;

    std::vector<Col> columns;
    int writeIndex = 0;
    Col current;
    int currentCount = 0;
    double sums[4] {};
    double phase = 0.0;
    Biquad lowFilter, highFilter;
    double designedRate = 0.0;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void paintStatic (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;

private:
    void design (double rate);
    /** Draws columns first to last (0 the oldest shown, count the number shown) in the
        content area, each rectangle (panel units) through fill (rectangle, colour). */
    template <typename Fill>
    void drawColumns (Fill&& fill, juce::Rectangle<float> area, int first, int last, int count) const;

    // The columns as drawn over the static layer, at a whole pixel scale: when columns
    // finish, the picture moves left by as many whole columns and only the new ones are
    // drawn. Drawn whole again when anything else it shows changes (traceKey).
    juce::Image trace;
    std::uint64_t traceKey = 0;
    std::uint64_t finishedColumns = 0, traceColumns = 0; // columns finished, in all and when trace was drawn
    std::uint32_t columnsEpoch = 0;                      // new when the columns are refitted or cleared
    /** Fits the stored columns to a new column count, keeping the picture. */
    void resample (int count);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPanel)
};

} // namespace ov
