#include "HistogramPanel.h"

#include "HistoryPanel.h"
#include "PanelStyle.h"
#include "dsp/Loudness.h"
#include "dsp/MeterBank.h"
#include "layout/LayoutDocument.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
enum Blocks { shortTermBlocks, momentaryBlocks };
} // namespace

HistogramPanel::HistogramPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
    setTooltip ("The share of the measurement's blocks at each loudness; reset with the loudness meter");
}

LoudnessScale HistogramPanel::followedScale() const
{
    return LoudnessPanel::scaleOfDocument (node.getParent());
}

float HistogramPanel::binWidthFor (float width, float span)
{
    return span > 0.0f && width / (span / 0.5f) >= 4.0f ? 0.5f : 1.0f;
}

void HistogramPanel::tick (float dt)
{
    // Ten times a second is as often as a distribution of 100 ms blocks can change.
    sinceRead += dt;
    if (sinceRead < readInterval)
        return;
    sinceRead = 0.0f;
    read();
}

void HistogramPanel::read()
{
    const auto& loudness = ctx.meters.loudnessMeter();
    const auto& histogram = opt (option::histogram::blocks) == momentaryBlocks ? loudness.momentaryHistogram()
                                                                                : loudness.shortTermHistogram();
    const auto scale = followedScale();
    Distribution d;
    d.low = scale.low (HistoryPanel::lufsLow);
    d.high = scale.high (HistoryPanel::lufsHigh);
    d.binWidth = binWidthFor (content().getWidth(), d.high - d.low);
    d.bins = std::min (maxBins, (int) std::ceil ((d.high - d.low) / d.binWidth - 0.001f));

    // The meter's bins are 0.1 LU from the absolute gate: a bar sums whole runs of them.
    const int used = std::min (histogram.used.load (std::memory_order_acquire), Histogram::numBins);
    for (int b = 0; b < used; ++b)
        d.blocks += histogram.count[(size_t) b].load (std::memory_order_relaxed);
    const int perBar = (int) std::lround (d.binWidth * Histogram::binsPerLu);
    for (int i = 0; i < d.bins && d.blocks > 0; ++i)
    {
        const auto first = (int) std::lround (((double) d.low + i * (double) d.binWidth - Histogram::lowestLufs) * Histogram::binsPerLu);
        std::uint64_t count = 0;
        for (int b = std::max (first, 0); b < std::min (first + perBar, used); ++b)
            count += histogram.count[(size_t) b].load (std::memory_order_relaxed);
        d.share[(size_t) i] = (float) ((double) count / (double) d.blocks);
        d.tallest = std::max (d.tallest, d.share[(size_t) i]);
    }

    d.integrated = ctx.readings.integrated.value_or (-std::numeric_limits<float>::infinity());
    double rangeLow = 0.0, rangeHigh = 0.0;
    d.hasRange = loudness.loudnessRangeEnds (rangeLow, rangeHigh);
    d.rangeLow = (float) rangeLow;
    d.rangeHigh = (float) rangeHigh;
    shown = d;
}

void HistogramPanel::addPictureState (PictureKey& key) const
{
    // The bars to a thousandth of the tallest (a pixel of a panel up to 1000 high).
    key.add (shown.low);
    key.add (shown.high);
    key.add (shown.bins);
    for (int i = 0; i < shown.bins; ++i)
        key.add (shown.tallest > 0.0f ? (int) std::lround (1000.0f * shown.share[(size_t) i] / shown.tallest) : 0);
    key.add (std::round (shown.tallest * 1000.0f));
    key.add (std::isfinite (shown.integrated) ? std::round (shown.integrated * 10.0f) : -1.0f);
    key.add (shown.hasRange);
    key.add (std::round (shown.rangeLow * 10.0f));
    key.add (std::round (shown.rangeHigh * 10.0f));
    const auto scale = followedScale();
    key.add (scale.relative);
    key.add (scale.reference);
    if (const auto* standard = layout::documentStandard (node.getParent()))
    {
        key.add (standard->lowest);
        key.add (standard->highest);
    }
}

void HistogramPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float k = scale();
    const auto& d = shown;
    if (d.bins <= 0 || d.high <= d.low)
        return;

    const auto followed = followedScale();
    const auto font = theme::lcdFont (8.5f * k);
    const float labelHeight = 10.0f * k;
    auto plot = area.withTrimmedTop (labelHeight + 2.0f * k).withTrimmedBottom (labelHeight + 2.0f * k);
    const auto xOf = [&] (float lufs) { return plot.getX() + (lufs - d.low) / (d.high - d.low) * plot.getWidth(); };
    const auto numberOf = [&] (float lufs)
    {
        return panels::levelText (followed.relative ? followed.shown (lufs) : lufs);
    };

    // The standard's accepted range, then the loudness range's ends, under the bars.
    if (const auto* standard = layout::documentStandard (node.getParent()))
    {
        const float left = xOf ((float) standard->lowest), right = xOf ((float) standard->highest);
        g.setColour (juce::Colour (palette.high).withAlpha (0.14f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, plot.getY(), std::max (right, left + k), plot.getBottom()));
    }
    if (d.hasRange)
    {
        const float left = xOf (d.rangeLow), right = xOf (d.rangeHigh);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, plot.getY(), std::max (right, left + k), plot.getBottom()));
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        for (const float x : { left, right })
            if (x >= plot.getX() && x <= plot.getRight())
                g.fillRect (x - 0.5f * k, plot.getY(), 1.0f * k, plot.getHeight());
    }

    // The bars, each in the ramp's colour for its loudness; a pixel apart where they are wide.
    const float pitch = plot.getWidth() / ((d.high - d.low) / d.binWidth);
    const float gap = pitch >= 6.0f * k ? 1.0f * k : 0.0f;
    for (int i = 0; i < d.bins && d.tallest > 0.0f; ++i)
    {
        const float share = d.share[(size_t) i];
        if (share <= 0.0f)
            continue;
        const float left = plot.getX() + (float) i * pitch;
        const float height = std::max (share / d.tallest * plot.getHeight(), 1.0f * k);
        const float centre = d.low + ((float) i + 0.5f) * d.binWidth;
        g.setColour (panels::rampColour (palette, 0.25f + 0.75f * juce::jlimit (0.0f, 1.0f, (centre - d.low) / (d.high - d.low))));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, plot.getBottom() - height,
                                                                std::min (left + pitch - gap, plot.getRight()), plot.getBottom()));
    }

    // The integrated loudness as a dashed line with its value.
    const auto backing = juce::Colour (palette.bg).withAlpha (0.6f);
    if (std::isfinite (d.integrated) && d.integrated >= d.low && d.integrated <= d.high)
    {
        const float x = xOf (d.integrated);
        juce::Path line, dashes;
        line.startNewSubPath (x, plot.getY());
        line.lineTo (x, plot.getBottom());
        const float pattern[] = { 4.0f * k, 4.0f * k };
        juce::PathStrokeType (1.2f * k).createDashedStroke (dashes, line, pattern, 2);
        g.setColour (juce::Colour (palette.high).withAlpha (0.85f));
        g.fillPath (dashes);
        const auto label = "I " + numberOf (d.integrated);
        const float width = theme::stringWidth (theme::lcdFont (9.5f * k), label) + 2.0f * k;
        const float left = x + 3.0f * k + width <= area.getRight() ? x + 3.0f * k : x - 3.0f * k - width;
        if (text.add (label, theme::lcdFont (9.5f * k), juce::Colour (palette.high), { left, plot.getY(), width, 11.0f * k },
                      juce::Justification::topLeft, false))
            text.setBacking (backing);
    }

    // Above the plot: the tallest bar's share, and the loudness range.
    text.beginGroup();
    if (d.tallest > 0.0f)
        text.add (panels::oneDecimal (100.0f * d.tallest) + " %", font, theme::colour::textDim.withAlpha (0.6f),
                  area.withHeight (labelHeight), juce::Justification::centredLeft, false);
    if (d.hasRange)
        text.add ("LRA " + panels::oneDecimal (d.rangeHigh - d.rangeLow) + " LU", font, theme::colour::textDim.withAlpha (0.6f),
                  area.withHeight (labelHeight), juce::Justification::centredRight, false);
    text.endGroup();

    // The scale under the plot: from 0 LU (or from the bottom, in LUFS) at a step
    // that leaves each number room, every number inside the panel.
    const float room = theme::stringWidth (font, "-88") + 6.0f * k;
    const float step = LoudnessScale::stepWithRoom (followed.ebu() ? followed.markStep() : 6.0f, plot.getWidth(), d.high - d.low, room);
    const float first = followed.ebu() ? followed.firstMark (d.low, step) : d.low;
    text.beginGroup();
    for (float v = first; v <= d.high + 0.01f; v += step)
    {
        const float x = xOf (v);
        const float left = juce::jlimit (area.getX(), area.getRight() - room, x - room * 0.5f);
        const auto number = followed.ebu() ? followed.markText (v) : panels::integerText ((int) std::lround (v));
        text.add (number, font, theme::colour::textDim.withAlpha (0.45f), { left, plot.getBottom() + 2.0f * k, room, labelHeight },
                  juce::Justification::centredTop, false);
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRect (x - 0.5f, plot.getY(), 1.0f, plot.getHeight());
    }
    text.endGroup();
}

} // namespace ov
