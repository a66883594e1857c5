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

constexpr float ranges[] = { 60.0f, 48.0f, 24.0f }; // scale span below 0 dBFS, by the range option
constexpr float scaleTop = 3.0f;         // dBFS at the top edge of the bars

enum Show { peakAndRms, peakOnly, rmsOnly };
enum Look { ledSegments, smooth };

// Fraction of the bar height for a level, on a scale from floor to +3 dBFS.
float position (float level, float floor)
{
    if (! std::isfinite (level))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (level - floor) / (scaleTop - floor));
}

// Which group of a bus's bars a loudspeaker's is in: the front (with the LFE), the
// surrounds at ear height (the wides among them), or the heights.
int groupOf (Speaker speaker)
{
    const auto p = speakerPosition (speaker);
    return p.elevation > 0.0 ? 2 : p.lfe || std::abs (p.azimuth) <= 30.0 ? 0 : 1;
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
    setTooltip ("Click to reset the peak hold and clip indicators");
}

void LevelsPanel::feed (const float* const* channels, int numChannels, int n)
{
    if (numChannels <= 0)
        return;

    // A mono bus's channel shows as both bars when the meter shows two.
    const auto [left, right] = frontPair (channels, numChannels);
    const float* bus[maxChannels] { left, right };
    for (int c = 2; c < std::min (numChannels, maxChannels); ++c)
        bus[c] = channels[c];
    meter.feed (bus, std::max (numChannels, 2), n);

    // A surround bus's channels, for each one's part of its loudness.
    const auto* layout = ctx.readings.layout;
    if (layout != nullptr && layout->numChannels == numChannels && numChannels > 2)
    {
        if (&shares.layout() != layout || shares.sampleRate() != ctx.sampleRate)
            shares.prepare (ctx.sampleRate, *layout);
        shares.process (channels, n);
    }
}

juce::String LevelsPanel::getTooltip()
{
    const auto tip = tooltipAt (getMouseXYRelative().toFloat());
    return tip.isNotEmpty() ? tip : Panel::getTooltip();
}

juce::String LevelsPanel::tooltipAt (juce::Point<float> position) const
{
    const auto m = geometry (content());
    if (m.layout == nullptr || &shares.layout() != m.layout)
        return {};
    for (int i = 0; i < m.bars; ++i)
    {
        if (! m.bar (i).expanded (m.barGap * 0.5f, 0.0f).withBottom (content().getBottom()).contains (position))
            continue;
        const auto peak = ctx.readings.truePeakMaxByChannel[(size_t) i];
        auto tip = juce::String (m.layout->channelNames[(size_t) i]) + ": true peak max "
                   + (peak ? panels::peakText (*peak) + " dBTP" : juce::String ("none yet"));
        if (m.layout->weights[(size_t) i] > 0.0)
            tip << ", " << juce::String (juce::roundToInt (100.0 * shares.share (i))) << " % of the loudness (last 3 s)";
        else
            tip << ", not part of the loudness";
        return tip;
    }
    return {};
}

int LevelsPanel::shownChannels() const
{
    return juce::jlimit (1, maxChannels, ctx.stereo ? ctx.channels : 1);
}

void LevelsPanel::tick (float dt)
{
    meter.tick (dt);
}

void LevelsPanel::contentClicked (const juce::MouseEvent&)
{
    resetPeaks();
}

//==============================================================================

LevelsPanel::Geometry LevelsPanel::geometry (juce::Rectangle<float> area) const
{
    Geometry m;
    m.floor = -ranges[opt (option::levels::range)];
    const float k = scale();

    m.meter = area;
    m.bars = shownChannels();

    if (area.getHeight() > 90.0f * k)
    {
        m.header = std::min (area.getHeight(), 26.0f * k);
        m.meter = area.withTrimmedTop (m.header);
    }

    // A surround bus names its channels under the bars: in one row where the widest
    // name fits a bar's pitch, else in two, every other name one row down. Its groups
    // of bars (front, surround, height) stand apart by three gaps more.
    const auto* measured = ctx.readings.layout;
    m.layout = m.bars > 2 && measured != nullptr && measured->numChannels == m.bars ? measured : nullptr;
    const auto nameFont = theme::lcdFont (8.5f * k);
    m.barGap = (m.bars > 2 ? 2.0f : 4.0f) * k;
    const float groupGap = 3.0f * m.barGap;
    const auto startsGroup = [&m] (int i)
    {
        return i > 0 && m.layout != nullptr && groupOf (m.layout->speakers[(size_t) i]) != groupOf (m.layout->speakers[(size_t) i - 1]);
    };
    int breaks = 0;
    for (int i = 0; i < m.bars; ++i)
        breaks += startsGroup (i) ? 1 : 0;
    m.scaleColumn = area.getWidth() > 60.0f * k ? 18.0f * k : 0.0f;
    const float pitch = (m.meter.getWidth() - m.scaleColumn + m.barGap - groupGap * (float) breaks) / (float) m.bars;
    float widestName = 0.0f;
    for (int i = 0; m.layout != nullptr && i < m.bars; ++i)
        widestName = std::max (widestName, theme::stringWidth (nameFont, m.layout->channelNames[(size_t) i]));
    // Where even two rows leave a name no room, the bars take the height and a bar's
    // tip names its channel.
    m.nameRows = widestName + 2.0f * k <= pitch ? 1 : 2;
    m.named = m.layout != nullptr && widestName + 2.0f * k <= 2.0f * pitch
              && m.meter.getHeight() > (50.0f + 10.0f * (float) m.nameRows) * k;
    // The true peaks in a row of their own where "-10.0" fits a bar's pitch and the
    // bars keep their height.
    m.truePeaks = m.named && theme::stringWidth (nameFont, "-10.0") + 2.0f * k <= pitch
                  && m.meter.getHeight() > (60.0f + 10.0f * (float) (m.nameRows + 1)) * k;
    if (m.named)
        m.meter.removeFromBottom (10.0f * k * (float) (m.nameRows + (m.truePeaks ? 1 : 0)) + 2.0f * k);

    if (m.scaleColumn > 0.0f)
    {
        m.labels = m.meter.withWidth (m.scaleColumn - 3.0f * k);
        m.meter.removeFromLeft (m.scaleColumn);
    }

    m.barWidth = (m.meter.getWidth() - m.barGap * (float) (m.bars - 1) - groupGap * (float) breaks) / (float) m.bars;
    float x = m.meter.getX();
    for (int i = 0; i < m.bars; ++i)
    {
        if (startsGroup (i))
            x += groupGap;
        m.barX[(size_t) i] = x;
        x += m.barWidth + m.barGap;
    }
    return m;
}

juce::Rectangle<float> LevelsPanel::Geometry::bar (int i) const
{
    return { barX[(size_t) i], meter.getY(), barWidth, meter.getHeight() };
}

float LevelsPanel::Geometry::yOf (float level) const
{
    return meter.getBottom() - position (level, floor) * meter.getHeight();
}

void LevelsPanel::addStaticState (PictureKey& key) const
{
    key.add (shownChannels());
    key.add (ctx.readings.layout != nullptr ? (int) (ctx.readings.layout - channelLayouts().data()) : -1);
}

void LevelsPanel::paintStatic (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto m = geometry (area);
    const float k = scale();
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    for (int i = 0; i < m.bars; ++i)
        g.fillRoundedRectangle (m.bar (i), 2.0f * k);
}

void LevelsPanel::renderLit (const Geometry& m)
{
    // Every bar at the top of the scale, as the peak and as the RMS is drawn: each frame
    // shows the part of them under the levels.
    const int show = opt (option::levels::show);
    for (const bool rms : { false, true })
    {
        (rms ? litRms : litPeak) = makeLayer ([&] (juce::Graphics& g)
        {
            for (int i = 0; i < m.bars; ++i)
                paintBar (g, m.bar (i), scaleTop, rms || show != peakAndRms ? 1.0f : 0.38f, m.floor);
        });
    }
    litGeneration = staticGeneration();
}

void LevelsPanel::revealBar (const juce::Image& layer, const Geometry& m, juce::Rectangle<float> bar, float level)
{
    const float top = bar.getBottom() - position (level, m.floor) * bar.getHeight();
    if (opt (option::levels::look) == ledSegments)
    {
        // Whole segments: those whose top is within half a pixel of the level or under it.
        const float k = scale();
        const float first = bar.getBottom() - 3.0f * k;
        const float steps = std::floor ((first - std::max (top - 0.5f, bar.getY())) / (4.0f * k));
        if (steps >= 0.0f)
            reveal (layer, bar.withTop (first - steps * 4.0f * k));
        return;
    }

    if (top < bar.getBottom())
        reveal (layer, bar.withTop (std::max (top, bar.getY())));
}

void LevelsPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const int show = opt (option::levels::show);
    const float k = scale();
    const auto m = geometry (area);
    if (litGeneration != staticGeneration())
        renderLit (m);

    if (m.header > 0.0f)
    {
        float peak = LevelMeter::noLevel;
        for (int c = 0; c < m.bars; ++c)
            peak = std::max (peak, maximumPeak (c));

        text.beginGroup();
        text.add ("MAX PK", theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.45f), area.withHeight (10.0f * k),
                  juce::Justification::centredTop, false);
        text.add (panels::peakText (peak), theme::lcdFont (12.0f * k), peak > 0.0f ? panels::clipRed : theme::colour::text.withAlpha (0.9f),
                  { area.getX(), area.getY() + 10.0f * k, area.getWidth(), std::max (m.header - 10.0f * k, 0.0f) },
                  juce::Justification::centred, true);
        text.endGroup();
    }

    if (m.scaleColumn > 0.0f)
    {
        // Whole-dB labels down from 0 dBFS, every 12 dB on the long scales and 6 on the
        // short one, or further apart where the meter is too short for them. Each label
        // stays inside the meter's height, so "0" and the floor are never cut.
        const auto font = theme::lcdFont (8.5f * k);
        const float labelHeight = 10.0f * k;
        int step = m.floor < -30.0f ? 12 : 6;
        while (m.meter.getHeight() * (float) step / (scaleTop - m.floor) < labelHeight + 2.0f * k && step < 48)
            step *= 2;

        text.beginGroup();
        for (int v = 0; (float) v >= m.floor; v -= step)
        {
            const float top = panels::scaleLabelTop (m.yOf ((float) v), labelHeight, m.meter.getY(), m.meter.getBottom());
            text.add (panels::integerText (v), font, theme::colour::textDim.withAlpha (0.35f), m.labels.withY (top).withHeight (labelHeight),
                      juce::Justification::centredRight, true, 1.0f);
        }
        text.endGroup();
    }

    if (m.named)
    {
        const float nameHeight = 10.0f * k;
        text.beginGroup();
        for (int i = 0; i < m.bars; ++i)
        {
            const float centre = m.barX[(size_t) i] + m.barWidth * 0.5f;
            const float slot = (m.barWidth + m.barGap) * (float) m.nameRows;
            const int row = m.nameRows == 1 ? 0 : i % 2;
            text.add (m.layout->channelNames[(size_t) i], theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.6f),
                      { centre - slot * 0.5f, m.meter.getBottom() + 2.0f * k + nameHeight * (float) row, slot, nameHeight },
                      juce::Justification::centredTop, false);
        }
        text.endGroup();
    }

    if (m.truePeaks)
    {
        // Each channel's true-peak maximum, as the loudness panel reads the bus's, the
        // row marked "TP" in the scale's column.
        const float nameHeight = 10.0f * k;
        text.beginGroup();
        if (m.scaleColumn > 0.0f)
            text.add ("TP", theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.6f),
                      m.labels.withY (m.meter.getBottom() + 2.0f * k + nameHeight * (float) m.nameRows).withHeight (nameHeight),
                      juce::Justification::centredRight, false);
        for (int i = 0; i < m.bars; ++i)
        {
            const auto peak = ctx.readings.truePeakMaxByChannel[(size_t) i];
            const float value = peak ? *peak : LevelMeter::noLevel;
            const float pitch = m.barWidth + m.barGap;
            text.add (panels::peakText (value), theme::lcdFont (8.5f * k),
                      value > 0.0f ? panels::clipRed : theme::colour::text.withAlpha (0.75f),
                      { m.barX[(size_t) i] + m.barWidth * 0.5f - pitch * 0.5f,
                        m.meter.getBottom() + 2.0f * k + nameHeight * (float) m.nameRows, pitch, nameHeight },
                      juce::Justification::centredTop, false);
        }
        text.endGroup();
    }

    for (int i = 0; i < m.bars; ++i)
    {
        const auto bar = m.bar (i);
        if (show != rmsOnly)
            revealBar (litPeak, m, bar, peakBar (i));
        if (show != peakOnly)
            revealBar (litRms, m, bar, rmsLevel (i));

        if (std::isfinite (holdMarker (i)) && holdMarker (i) > m.floor)
        {
            g.setColour (theme::colour::text.withAlpha (0.85f));
            g.fillRect (bar.getX(), m.yOf (holdMarker (i)) - 1.0f * k, bar.getWidth(), 2.0f * k);
        }

        if (clipLatched (i))
        {
            g.setColour (panels::clipRed);
            g.fillRoundedRectangle (bar.withHeight (4.0f * k), 1.5f * k);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawHorizontalLine ((int) m.yOf (0.0f), m.meter.getX(), m.meter.getRight());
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

void LevelsPanel::addPictureState (PictureKey& key) const
{
    // Below the scale's floor every level is drawn alike: a silent meter stands still.
    const float floor = -ranges[opt (option::levels::range)] - 1.0f;
    const int bars = shownChannels();
    key.add (bars);
    for (int c = 0; c < bars; ++c)
    {
        for (const float v : { peakBar (c), holdMarker (c), rmsLevel (c) })
            key.add (std::max (v, floor));
        key.add (maximumPeak (c));
        key.add (clipLatched (c));
        // The true peak as its row shows it, to the tenth.
        const auto peak = ctx.readings.truePeakMaxByChannel[(size_t) c];
        key.add (peak ? std::round (*peak * 10.0f) : LevelMeter::noLevel);
    }
}

} // namespace ov
