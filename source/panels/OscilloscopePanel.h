#pragma once

#include "ColumnTrace.h"
#include "Panel.h"

#include <vector>

namespace ov
{

/** The newest 5 to 50 ms of the signal as a glowing trace, started on a rising zero
    crossing of the mono signal so that periodic material stands still; the mono sum
    or left and right as two traces, with an automatic or fixed vertical gain. */
class OscilloscopePanel final : public Panel
{
public:
    OscilloscopePanel (Context& context, juce::ValueTree panelNode);

    void feed (const float* const* channels, int numChannels, int n) override;
    bool drawsOnlyWhatItIsFed() const override { return true; }
    void tick (float dt) override;

    static constexpr int ringLength = 32768;

    /** Samples in the window the options and the sample rate give (16 to 10922). */
    int windowLength() const;
    /** The ring position the trace starts at: the newest rising zero crossing that
        leaves a whole window before the newest sample, else the newest window. */
    int triggerStart (int n) const;
    /** Vertical gain by the "Gain" option: 1 when fixed, else from the signal's level. */
    float gain() const;

    std::vector<float> ringLeft, ringRight;
    int writePos = 0;
    int fedCount = 0;
    float envelope = 0.1f;
    float level = 0.05f;
    float peak = 0.0f;
    double sumSquares = 0.0;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void paintStatic (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;

private:
    float mono (int position) const;

    panels::ColumnTrace trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopePanel)
};

} // namespace ov
