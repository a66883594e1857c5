#include "LevelsPanel.h"

#include "PanelStyle.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <cmath>
#include <limits>

namespace ov
{

namespace
{
constexpr float noLevel = -std::numeric_limits<float>::infinity();

constexpr float ranges[] = { 60.0f, 48.0f, 24.0f }; // scale span below 0 dBFS, by the range option
constexpr float scaleTop = 3.0f;         // dBFS at the top edge of the bars
constexpr float rmsTimeConstant = 0.3f;  // seconds
constexpr float peakFallRate = 24.0f;    // dB per second
constexpr float holdTime = 1.5f;         // seconds
constexpr float holdFallRate = 12.0f;    // dB per second
constexpr float silentPeak = 1e-9f;      // linear
constexpr double silentMeanSquare = 1e-14;

enum Show { peakAndRms, peakOnly, rmsOnly };
enum Look { ledSegments, smooth };

// Fraction of the bar height for a level, on a scale from floor to +3 dBFS.
float position (float level, float floor)
{
    if (! std::isfinite (level))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (level - floor) / (scaleTop - floor));
}

// The floor sits near the bottom of the palette's ramp and 0 dBFS at its top.
juce::Colour levelColour (const theme::Palette& palette, float level, float floor)
{
    const float u = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, (level - floor) / (0.0f - floor)) : 0.0f;
    return panels::rampColour (palette, 0.2f + 0.8f * u);
}
} // namespace

LevelsPanel::LevelsPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
    std::fill (std::begin (fall), std::end (fall), noLevel);
    std::fill (std::begin (hold), std::end (hold), noLevel);
    std::fill (std::begin (maxPeak), std::end (maxPeak), noLevel);
    setTooltip ("Click to reset the peak hold and clip indicators");
}

namespace
{
void accumulate (const float* x, int n, float& peak, double& sumSquares)
{
    float p = peak;
    double sum = sumSquares;
    for (int i = 0; i < n; ++i)
    {
        p = std::max (p, std::abs (x[i]));
        sum += (double) x[i] * (double) x[i];
    }
    peak = p;
    sumSquares = sum;
}
} // namespace

void LevelsPanel::feed (const float* const* channels, int numChannels, int n)
{
    if (numChannels <= 0)
        return;

    // A mono bus's channel shows as both bars when the meter shows two.
    const auto [left, right] = frontPair (channels, numChannels);
    accumulate (left, n, peak[0], sumSquares[0]);
    accumulate (right, n, peak[1], sumSquares[1]);
    for (int c = 2; c < std::min (numChannels, maxChannels); ++c)
        accumulate (channels[c], n, peak[c], sumSquares[c]);
    fedCount += n;
}

int LevelsPanel::shownChannels() const
{
    return juce::jlimit (1, maxChannels, ctx.stereo ? ctx.channels : 1);
}

void LevelsPanel::tick (float dt)
{
    const double a = std::exp (-(double) dt / rmsTimeConstant);

    for (int c = 0; c < maxChannels; ++c)
    {
        if (fedCount > 0)
            meanSquare[c] = meanSquare[c] * a + (1.0 - a) * sumSquares[c] / fedCount;
        else
            meanSquare[c] *= a;

        const float p = peak[c] > silentPeak ? 20.0f * std::log10 (peak[c]) : noLevel;

        if (std::isfinite (fall[c]))
            fall[c] -= peakFallRate * dt;
        fall[c] = std::max (fall[c], p);

        if (p < hold[c] && std::isfinite (hold[c]))
        {
            holdAge[c] += dt;
            if (holdAge[c] > holdTime)
                hold[c] -= holdFallRate * dt;
        }
        else
        {
            hold[c] = p;
            holdAge[c] = 0.0f;
        }

        maxPeak[c] = std::max (maxPeak[c], p);

        if (peak[c] > 1.0f)
            clipped[c] = true;

        peak[c] = 0.0f;
        sumSquares[c] = 0.0;
    }

    fedCount = 0;
}

float LevelsPanel::rmsLevel (int channel) const
{
    return meanSquare[channel] > silentMeanSquare ? (float) (10.0 * std::log10 (meanSquare[channel])) : noLevel;
}

void LevelsPanel::resetPeaks()
{
    std::fill (std::begin (maxPeak), std::end (maxPeak), noLevel);
    std::fill (std::begin (clipped), std::end (clipped), false);
}

void LevelsPanel::contentClicked (const juce::MouseEvent&)
{
    resetPeaks();
}

//==============================================================================

void LevelsPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float floor = -ranges[opt (option::levels::range)];
    const int show = opt (option::levels::show);
    const float k = scale();

    auto meter = area;
    const int bars = shownChannels();

    if (area.getHeight() > 90.0f * k)
    {
        const float hh = std::min (area.getHeight(), 26.0f * k);
        const float m = *std::max_element (maxPeak, maxPeak + bars);

        text.beginGroup();
        text.add ("MAX PK", theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.45f), area.withHeight (10.0f * k),
                  juce::Justification::centredTop, false);
        text.add (panels::levelText (m), theme::lcdFont (12.0f * k), m > 0.0f ? panels::clipRed : theme::colour::text.withAlpha (0.9f),
                  { area.getX(), area.getY() + 10.0f * k, area.getWidth(), std::max (hh - 10.0f * k, 0.0f) },
                  juce::Justification::centred, true);
        text.endGroup();

        meter = area.withTrimmedTop (hh);
    }

    // A surround bus names its channels under the bars: in one row where the widest
    // name fits a bar's pitch, else in two, every other name one row down.
    const auto* layout = bars > 2 ? layoutWithChannels (bars) : nullptr;
    const auto nameFont = theme::lcdFont (8.5f * k);
    const float nameHeight = 10.0f * k;
    const float barGap = (bars > 2 ? 2.0f : 4.0f) * k;
    const float scaleColumn = area.getWidth() > 60.0f * k ? 18.0f * k : 0.0f;
    const float pitch = (meter.getWidth() - scaleColumn + barGap) / (float) bars;
    float widestName = 0.0f;
    for (int i = 0; layout != nullptr && i < bars; ++i)
        widestName = std::max (widestName, theme::stringWidth (nameFont, layout->channelNames[(size_t) i]));
    const int nameRows = widestName + 2.0f * k <= pitch ? 1 : 2;
    const bool named = layout != nullptr && meter.getHeight() > (50.0f + 10.0f * (float) nameRows) * k;
    if (named)
        meter.removeFromBottom (nameHeight * (float) nameRows + 2.0f * k);

    const auto yOf = [&] (float level) { return meter.getBottom() - position (level, floor) * meter.getHeight(); };

    if (scaleColumn > 0.0f)
    {
        const float column = scaleColumn;
        const auto labels = meter.withWidth (column - 3.0f * k);
        meter.removeFromLeft (column);

        // Whole-dB labels down from 0 dBFS, every 12 dB on the long scales and 6 on the
        // short one, or further apart where the meter is too short for them. Each label
        // stays inside the meter's height, so "0" and the floor are never cut.
        const auto font = theme::lcdFont (8.5f * k);
        const float labelHeight = 10.0f * k;
        int step = floor < -30.0f ? 12 : 6;
        while (meter.getHeight() * (float) step / (scaleTop - floor) < labelHeight + 2.0f * k && step < 48)
            step *= 2;

        text.beginGroup();
        for (int v = 0; (float) v >= floor; v -= step)
        {
            const float top = panels::scaleLabelTop (yOf ((float) v), labelHeight, meter.getY(), meter.getBottom());
            text.add (juce::String (v), font, theme::colour::textDim.withAlpha (0.35f), labels.withY (top).withHeight (labelHeight),
                      juce::Justification::centredRight, true, 1.0f);
        }
        text.endGroup();
    }

    const float barWidth = (meter.getWidth() - barGap * (float) (bars - 1)) / (float) bars;

    if (named)
    {
        text.beginGroup();
        for (int i = 0; i < bars; ++i)
        {
            const float centre = meter.getX() + (float) i * (barWidth + barGap) + barWidth * 0.5f;
            const float slot = (barWidth + barGap) * (float) nameRows;
            const int row = nameRows == 1 ? 0 : i % 2;
            text.add (layout->channelNames[(size_t) i], nameFont, theme::colour::textDim.withAlpha (0.6f),
                      { centre - slot * 0.5f, meter.getBottom() + 2.0f * k + nameHeight * (float) row, slot, nameHeight },
                      juce::Justification::centredTop, false);
        }
        text.endGroup();
    }

    for (int i = 0; i < bars; ++i)
    {
        const juce::Rectangle<float> bar (meter.getX() + (float) i * (barWidth + barGap), meter.getY(), barWidth, meter.getHeight());

        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.fillRoundedRectangle (bar, 2.0f * k);

        if (show != rmsOnly)
            paintBar (g, bar, fall[i], show == peakAndRms ? 0.38f : 1.0f, floor);
        if (show != peakOnly)
            paintBar (g, bar, rmsLevel (i), 1.0f, floor);

        if (std::isfinite (hold[i]) && hold[i] > floor)
        {
            g.setColour (theme::colour::text.withAlpha (0.85f));
            g.fillRect (bar.getX(), yOf (hold[i]) - 1.0f * k, bar.getWidth(), 2.0f * k);
        }

        if (clipped[i])
        {
            g.setColour (panels::clipRed);
            g.fillRoundedRectangle (bar.withHeight (4.0f * k), 1.5f * k);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawHorizontalLine ((int) yOf (0.0f), meter.getX(), meter.getRight());
}

void LevelsPanel::paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float level, float alpha, float floor) const
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float bottom = bar.getBottom();
    const float top = bar.getBottom() - position (level, floor) * bar.getHeight();

    if (opt (option::levels::look) == ledSegments)
    {
        // Segments of three parts in four, counted up from the bottom edge.
        const float k = scale();
        const float segment = 3.0f * k;
        for (float s = bottom - segment; s >= top - 0.5f && s >= bar.getY(); s -= 4.0f * k)
        {
            const float segmentLevel = floor + (scaleTop - floor) * (bottom - s) / bar.getHeight();
            const auto colour = segmentLevel > 0.0f ? panels::clipRed : levelColour (palette, segmentLevel, floor);
            g.setColour (colour.withAlpha (alpha));
            g.fillRect (bar.getX(), s, bar.getWidth(), segment);
        }
        return;
    }

    // One gradient up the whole scale: the ramp below 0 dBFS, red at the top.
    juce::ColourGradient gradient (levelColour (palette, floor, floor), 0.0f, bottom, panels::clipRed, 0.0f, bar.getY(), false);
    for (float v = floor; v < 0.0f; v += 6.0f)
        gradient.addColour (position (v, floor), levelColour (palette, v, floor));

    // The opacity belongs to the fill, so it is set after the gradient.
    g.setGradientFill (gradient);
    g.setOpacity (alpha);
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (bar.getX(), std::max (top, bar.getY()), bar.getRight(), bottom));
    g.setOpacity (1.0f);
}

} // namespace ov
