#pragma once

#include "LoudnessPanel.h"
#include "Panel.h"
#include "dsp/DeliveryStandards.h"

#include <cstdint>
#include <limits>

namespace ov
{

/** Loudness over the last 30 seconds to 10 minutes, newest at the right edge: the
    momentary loudness as a filled area, the short-term loudness as a line and the
    integrated loudness as a dashed line with its value, on the scale of the window's
    first loudness panel: -48 to 0 LUFS for its own, or the EBU scale it shows, with
    the numbers in its units. With "PSR" on, the peak-to-short-term-loudness ratio of
    every hop as a line on a scale of its own (0 to 30 dB, numbered at the left edge).
    Reads the loudness meter's 100 ms history and the window's PSR of each hop; keeps
    no samples of its own. */
class HistoryPanel final : public Panel
{
public:
    HistoryPanel (Context& context, juce::ValueTree panelNode);

    void tick (float dt) override;
    bool showsPsr() const override;

    /** The hops first .. last - 1 that column i of cols shows, for a span of hops
        ending at the newest of count measured hops; empty when none is measured yet. */
    struct Hops
    {
        std::int64_t first, last;
    };
    static Hops hopsOfColumn (int i, int cols, int span, std::int64_t count);

    /** Height of a loudness in the area: low (-48 LUFS) and below on the bottom edge,
        high (0) and above on the top. */
    static float levelY (float lufs, juce::Rectangle<float> area, float low = lufsLow, float high = lufsHigh);
    static constexpr float lufsLow = -48.0f, lufsHigh = 0.0f;

    /** The scale the history follows: the window's first loudness panel's. */
    LoudnessScale followedScale() const;

    /** Builds the momentary area and the short-term line for the area and the span in
        hops, and with the PSR shown its line. */
    void trace (juce::Rectangle<float> area, int span);

    /** Height of a PSR on its own scale: 0 dB on the bottom edge, psrTop and above on the top. */
    static float psrY (float psr, juce::Rectangle<float> area);
    static constexpr float psrTop = 30.0f;

    /** The label of the integrated line, for example "I -23.0". */
    juce::String integratedLabel() const;

    /** The delivery standard of the window's first loudness panel, whose accepted
        range the graph shows as a band; null for none. */
    const DeliveryStandard* deliveryStandard() const;

    float integrated = -std::numeric_limits<float>::infinity();
    juce::Path momentaryArea, shortTermLine, psrLine;
    std::uint32_t seenHops = 0;              // the history's length at the last tick
    std::int64_t lastHopWithValue = -1;      // the newest hop with a value, -1 for none

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
};

} // namespace ov
