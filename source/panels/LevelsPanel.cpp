#include "LevelsPanel.h"

#include "PanelStyle.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include "dsp/PeakBallistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov
{

namespace
{

constexpr float ranges[] = { 60.0f, 48.0f, 24.0f }; // scale span below 0 dBFS, by the range option

enum Show { peakAndRms, peakOnly, rmsOnly };
enum Look { ledSegments, smooth };

// Fraction of the bar height for a value on a scale from floor to top.
float position (float value, float floor, float top)
{
    if (! std::isfinite (value))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (value - floor) / (top - floor));
}

// A dB level (a programme meter's reading or a peak), -infinity for none.
float decibelsOf (float amplitude)
{
    return amplitude > 0.0f ? 20.0f * std::log10 (amplitude) : LevelMeter::noLevel;
}

// The "Meter" option's choices: sample peak, then each programme meter, then true peak.
constexpr int samplePeakMeter = 0;
constexpr int truePeakMeter = numProgrammeMeterKinds + 1;

// Which group of a bus's bars a loudspeaker's is in: the front (with the LFE), the
// surrounds at ear height (the wides among them), or the heights.
int groupOf (Speaker speaker)
{
    const auto p = speakerPosition (speaker);
    return p.elevation > 0.0 ? 2 : p.lfe || std::abs (p.azimuth) <= 30.0 ? 0 : 1;
}

// The floor sits near the bottom of the palette's ramp and the warning zone's start at its top.
juce::Colour levelColour (const theme::Palette& palette, float level, float floor, float warnFrom)
{
    const float u = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, (level - floor) / (warnFrom - floor)) : 0.0f;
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
    const int fed = std::max (numChannels, 2);
    if (preparedRate != ctx.sampleRate || (preparedKind != programmeKind()) || (truePeakBars() && truePeaks == nullptr))
        prepareMeters();
    if (preparedKind != nullptr)
        programme.process (bus, fed, n);
    else if (truePeakBars())
    {
        // A pair at a time, each channel with no floor: every tick's largest peak is read.
        const float floors[2] {};
        for (int c = 0; c < std::min (fed, maxChannels); c += 2)
        {
            TruePeak::Peak found[2];
            truePeaks[(size_t) c / 2].process (bus[c], c + 1 < fed ? bus[c + 1] : nullptr, n, floors, found);
            for (int i = 0; i < 2 && c + i < maxChannels; ++i)
                tickPeak[(size_t) (c + i)] = std::max (tickPeak[(size_t) (c + i)], found[i].magnitude);
        }
    }
    else
        meter.feed (bus, fed, n);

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
                   + (peak ? panels::levelText (*peak) + " dBTP" : juce::String ("none yet"));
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

const ProgrammeMeterKind* LevelsPanel::programmeKind() const
{
    const int choice = opt (option::levels::meter);
    return choice > samplePeakMeter && choice < truePeakMeter ? &programmeMeterKinds()[(size_t) choice - 1] : nullptr;
}

bool LevelsPanel::truePeakBars() const
{
    return opt (option::levels::meter) == truePeakMeter;
}

void LevelsPanel::prepareMeters()
{
    preparedRate = ctx.sampleRate;
    preparedKind = programmeKind();
    if (preparedKind != nullptr)
        programme.prepare (ctx.sampleRate, *preparedKind);
    if (truePeakBars())
    {
        if (truePeaks == nullptr)
            truePeaks = std::make_unique<TruePeak[]> ((size_t) maxChannels / 2);
        for (int i = 0; i < maxChannels / 2; ++i)
        {
            truePeaks[(size_t) i].prepare (ctx.sampleRate);
            truePeaks[(size_t) i].clear();
        }
    }
    holdBar.fill (LevelMeter::noLevel);
    hold.fill (LevelMeter::noLevel);
    holdAge.fill (0.0f);
    tickPeak.fill (0.0f);
}

double LevelsPanel::alignment() const
{
    return alignmentLevels()[(size_t) opt (option::levels::alignment)].dbfs;
}

double LevelsPanel::programmeReading (int channel) const
{
    return preparedKind != nullptr ? onScale (*preparedKind, programme.level (channel), alignment()) : std::nan ("");
}

double LevelsPanel::programmeHold (int channel) const
{
    return preparedKind != nullptr ? onScale (*preparedKind, hold[(size_t) channel], alignment()) : std::nan ("");
}

double LevelsPanel::programmeMaximum (int channel) const
{
    return preparedKind != nullptr ? onScale (*preparedKind, programme.maximum (channel), alignment()) : std::nan ("");
}

void LevelsPanel::tick (float dt)
{
    if (preparedKind != nullptr)
    {
        // The hold marker follows the reading as a peak's does; a K meter's marker is
        // its own, on its peak bar.
        for (int c = 0; c < maxChannels; ++c)
            PeakBallistics::step (programme.level (c), dt, holdBar[(size_t) c], hold[(size_t) c], holdAge[(size_t) c]);
    }
    else if (truePeakBars())
    {
        for (int c = 0; c < maxChannels; ++c)
        {
            PeakBallistics::step (decibelsOf (tickPeak[(size_t) c]), dt, holdBar[(size_t) c], hold[(size_t) c], holdAge[(size_t) c]);
            tickPeak[(size_t) c] = 0.0f;
        }
    }
    else
        meter.tick (dt);
}

void LevelsPanel::resetPeaks()
{
    meter.resetPeaks();
    programme.reset();
    hold.fill (LevelMeter::noLevel);
}

juce::String LevelsPanel::titleName() const
{
    // A meter of its own kind is the panel's name ("PPM IIb (EBU)"); today's meter
    // keeps the kind's.
    const auto* meterOption = findOption (type, option::levels::meter);
    const int choice = opt (option::levels::meter);
    return meterOption != nullptr && choice != samplePeakMeter ? meterOption->choices[choice] : Panel::titleName();
}

juce::String LevelsPanel::subtitle() const
{
    // Today's meter keeps its subtitle ("Peak + RMS"); a meter lined up to the
    // alignment level shows it ("-18 dBFS").
    if (findOption (type, option::levels::meter) == nullptr)
        return Panel::subtitle(); // a kind this version does not know, standing in
    const int choice = opt (option::levels::meter);
    if (choice == samplePeakMeter)
        return findOption (type, option::levels::show)->choices[opt (option::levels::show)];
    const auto* kind = programmeKind();
    return kind != nullptr && kind->followsAlignment ? panels::integerText ((int) alignment()) + " dBFS" : juce::String();
}

void LevelsPanel::contentClicked (const juce::MouseEvent&)
{
    resetPeaks();
}

//==============================================================================

LevelsPanel::Geometry LevelsPanel::scaleGeometry() const
{
    Geometry m;
    m.kind = programmeKind();
    if (m.kind != nullptr)
    {
        m.floor = (float) m.kind->scaleLow;
        m.top = (float) m.kind->scaleHigh;
        m.warnFrom = (float) m.kind->warnFrom;
        m.overFrom = (float) m.kind->overFrom;
    }
    else
        m.floor = -ranges[opt (option::levels::range)];
    return m;
}

LevelsPanel::Geometry LevelsPanel::geometry (juce::Rectangle<float> area) const
{
    auto m = scaleGeometry();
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
    return meter.getBottom() - position (level, floor, top) * meter.getHeight();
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

    // A programme meter's zones beside its scale: amber to the permitted maximum, red above.
    if (m.kind != nullptr && m.scaleColumn > 0.0f)
    {
        const auto strip = [&] (float from, float to, juce::Colour colour)
        {
            if (to <= from)
                return;
            g.setColour (colour.withAlpha (0.55f));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (m.labels.getRight() + 0.75f * k, m.yOf (to),
                                                                    m.labels.getRight() + 2.25f * k, m.yOf (from)));
        };
        strip (m.warnFrom, m.overFrom, theme::colour::amber);
        strip (m.overFrom, m.top, panels::clipRed);
    }
}

void LevelsPanel::optionsChanged()
{
    // Another meter starts from rest; the alignment only moves the scale.
    if (preparedKind != programmeKind() || (truePeakBars() && truePeaks == nullptr))
        prepareMeters();
}

void LevelsPanel::renderLit (const Geometry& m)
{
    // Every bar at the top of the scale, as the peak and as the RMS is drawn: each frame
    // shows the part of them under the levels.
    // The peak layer is dim under an RMS bar: sample peak and RMS together, and a K
    // meter's peak bar behind its RMS.
    const int show = opt (option::levels::show);
    const bool dimPeaks = m.kind != nullptr ? m.kind->meter == ProgrammeMeterKind::Meter::k : ! truePeakBars() && show == peakAndRms;
    for (const bool rms : { false, true })
    {
        (rms ? litRms : litPeak) = makeLayer ([&] (juce::Graphics& g)
        {
            for (int i = 0; i < m.bars; ++i)
                paintBar (g, m, m.bar (i), rms || ! dimPeaks ? 1.0f : 0.38f);
        });
    }
    litGeneration = staticGeneration();
}

void LevelsPanel::revealBar (const juce::Image& layer, const Geometry& m, juce::Rectangle<float> bar, float level)
{
    const float top = bar.getBottom() - position (level, m.floor, m.top) * bar.getHeight();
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

LevelsPanel::BarValues LevelsPanel::barValues (const Geometry& m, int c) const
{
    const float none = LevelMeter::noLevel;
    if (m.kind != nullptr)
    {
        const auto on = [&] (float level) { return (float) onScale (*m.kind, level, alignment()); };
        if (m.kind->meter == ProgrammeMeterKind::Meter::k)
        {
            const auto& k = programme.kMeter();
            return { on (k.peakBar (c)), on (k.holdMarker (c)), on (k.rms (c)) };
        }
        return { none, (float) programmeHold (c), (float) programmeReading (c) };
    }
    if (truePeakBars())
        return { peakBar (c), holdMarker (c), none };
    const int show = opt (option::levels::show);
    return { show != rmsOnly ? peakBar (c) : none, holdMarker (c), show != peakOnly ? rmsLevel (c) : none };
}

float LevelsPanel::channelMaximum (int c) const
{
    if (programmeKind() != nullptr)
        return (float) programmeMaximum (c);
    const auto peak = ctx.readings.truePeakMaxByChannel[(size_t) c];
    return peak ? *peak : LevelMeter::noLevel;
}

juce::String LevelsPanel::maximumText (float value) const
{
    // A mark has no sign; every other scale's numbers read as peaks do, "+" over its 0.
    const auto* kind = programmeKind();
    if (kind != nullptr && kind->inMarks())
        return panels::ratioText (value);
    return panels::levelText (value);
}

void LevelsPanel::paintScale (const Geometry& m)
{
    const float k = scale();
    const auto font = theme::lcdFont (8.5f * k);
    const float labelHeight = 10.0f * k;
    const float pitch = labelHeight + 2.0f * k;
    const auto colour = theme::colour::textDim.withAlpha (0.35f);
    text.beginGroup();
    if (m.kind != nullptr)
    {
        // The kind's marks, the most important first, each where it keeps clear of
        // those already placed.
        constexpr int most = 16;
        float placed[most];
        int count = 0;
        for (int i = 0; i < m.kind->numMarks && count < most; ++i)
        {
            const auto v = (float) m.kind->marks[i];
            const float y = m.yOf (v);
            if (std::any_of (placed, placed + count, [&] (float other) { return std::abs (other - y) < pitch; }))
                continue;
            placed[count++] = y;
            const float top = panels::scaleLabelTop (y, labelHeight, m.meter.getY(), m.meter.getBottom());
            const auto number = ! m.kind->inMarks() && v > 0.0f ? "+" + panels::integerText ((int) v) : panels::integerText ((int) v);
            text.add (number, font, colour, m.labels.withY (top).withHeight (labelHeight), juce::Justification::centredRight, true, 1.0f);
        }
    }
    else
    {
        // Whole-dB labels down from 0 dBFS, every 12 dB on the long scales and 6 on the
        // short one, or further apart where the meter is too short for them. Each label
        // stays inside the meter's height, so "0" and the floor are never cut.
        int step = m.floor < -30.0f ? 12 : 6;
        while (m.meter.getHeight() * (float) step / (m.top - m.floor) < pitch && step < 48)
            step *= 2;
        for (int v = 0; (float) v >= m.floor; v -= step)
        {
            const float top = panels::scaleLabelTop (m.yOf ((float) v), labelHeight, m.meter.getY(), m.meter.getBottom());
            text.add (panels::integerText (v), font, colour, m.labels.withY (top).withHeight (labelHeight),
                      juce::Justification::centredRight, true, 1.0f);
        }
    }
    text.endGroup();
}

void LevelsPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float k = scale();
    const auto m = geometry (area);
    if (litGeneration != staticGeneration())
        renderLit (m);

    if (m.header > 0.0f)
    {
        float highest = LevelMeter::noLevel;
        for (int c = 0; c < m.bars; ++c)
            highest = std::max (highest, m.kind != nullptr || truePeakBars() ? channelMaximum (c) : maximumPeak (c));

        // The highest reading, in red over the permitted maximum (a peak over full scale).
        const auto* kind = m.kind;
        const char* title = kind == nullptr ? (truePeakBars() ? "MAX TP" : "MAX PK")
                            : kind->meter == ProgrammeMeterKind::Meter::vu ? "MAX VU"
                            : kind->meter == ProgrammeMeterKind::Meter::k  ? "MAX RMS"
                                                                           : "MAX PPM";
        text.beginGroup();
        text.add (title, theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.45f), area.withHeight (10.0f * k),
                  juce::Justification::centredTop, false);
        text.add (maximumText (highest), theme::lcdFont (12.0f * k), highest > m.overFrom ? panels::clipRed : theme::colour::text.withAlpha (0.9f),
                  { area.getX(), area.getY() + 10.0f * k, area.getWidth(), std::max (m.header - 10.0f * k, 0.0f) },
                  juce::Justification::centred, true);
        text.endGroup();
    }

    if (m.scaleColumn > 0.0f)
        paintScale (m);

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
        // Each channel's maximum: the true peak as the loudness panel reads the bus's
        // (the row marked "TP" in the scale's column), or the programme meter's highest
        // reading ("MAX").
        const float nameHeight = 10.0f * k;
        text.beginGroup();
        if (m.scaleColumn > 0.0f)
            text.add (m.kind != nullptr ? "MAX" : "TP", theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.6f),
                      m.labels.withY (m.meter.getBottom() + 2.0f * k + nameHeight * (float) m.nameRows).withHeight (nameHeight),
                      juce::Justification::centredRight, false);
        for (int i = 0; i < m.bars; ++i)
        {
            const float value = channelMaximum (i);
            const float pitch = m.barWidth + m.barGap;
            text.add (maximumText (value), theme::lcdFont (8.5f * k),
                      value > m.overFrom ? panels::clipRed : theme::colour::text.withAlpha (0.75f),
                      { m.barX[(size_t) i] + m.barWidth * 0.5f - pitch * 0.5f,
                        m.meter.getBottom() + 2.0f * k + nameHeight * (float) m.nameRows, pitch, nameHeight },
                      juce::Justification::centredTop, false);
        }
        text.endGroup();
    }

    for (int i = 0; i < m.bars; ++i)
    {
        const auto bar = m.bar (i);
        const auto v = barValues (m, i);
        if (std::isfinite (v.peak))
            revealBar (litPeak, m, bar, v.peak);
        if (std::isfinite (v.rms))
            revealBar (litRms, m, bar, v.rms);

        if (std::isfinite (v.hold) && v.hold > m.floor)
        {
            g.setColour (theme::colour::text.withAlpha (0.85f));
            g.fillRect (bar.getX(), m.yOf (v.hold) - 1.0f * k, bar.getWidth(), 2.0f * k);
        }

        if (m.kind == nullptr && ! truePeakBars() && clipLatched (i))
        {
            g.setColour (panels::clipRed);
            g.fillRoundedRectangle (bar.withHeight (4.0f * k), 1.5f * k);
        }
    }

    // The scale's reference: 0 dBFS, the line-up mark (the BBC's 4), or a K meter's 0.
    const float reference = m.kind != nullptr && m.kind->inMarks() ? 4.0f : 0.0f;
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawHorizontalLine ((int) m.yOf (reference), m.meter.getX(), m.meter.getRight());
}

juce::Colour LevelsPanel::zoneColour (const Geometry& m, float value) const
{
    if (value > m.overFrom)
        return panels::clipRed;
    if (value > m.warnFrom)
        return theme::colour::amber;
    return levelColour (theme::paletteAt (ctx.palette), value, m.floor, m.warnFrom);
}

void LevelsPanel::paintBar (juce::Graphics& g, const Geometry& m, juce::Rectangle<float> bar, float alpha) const
{
    const float bottom = bar.getBottom();
    if (opt (option::levels::look) == ledSegments)
    {
        // Segments of three parts in four, counted up from the bottom edge.
        const float k = scale();
        const float segment = 3.0f * k;
        for (float s = bottom - segment; s >= bar.getY(); s -= 4.0f * k)
        {
            const float value = m.floor + (m.top - m.floor) * (bottom - s) / bar.getHeight();
            g.setColour (zoneColour (m, value).withAlpha (alpha));
            g.fillRect (bar.getX(), s, bar.getWidth(), segment);
        }
        return;
    }

    // One gradient up the whole scale: the ramp to the warning zone, amber, then red.
    const auto at = [&m] (float v) { return position (v, m.floor, m.top); };
    juce::ColourGradient gradient (zoneColour (m, m.floor), 0.0f, bottom, zoneColour (m, m.top), 0.0f, bar.getY(), false);
    for (float v = m.floor; v < m.warnFrom; v += 6.0f)
        gradient.addColour (at (v), zoneColour (m, v));
    if (m.overFrom > m.warnFrom && m.top > m.warnFrom)
    {
        gradient.addColour (at (m.warnFrom), zoneColour (m, m.warnFrom));
        gradient.addColour (at (m.warnFrom) + 0.001f, theme::colour::amber);
        gradient.addColour (std::min (at (m.overFrom), 0.998f), theme::colour::amber);
    }
    // A programme meter's red zone starts at its permitted maximum; the peak meters
    // shade into red above full scale.
    if (m.kind != nullptr && m.top > m.overFrom)
        gradient.addColour (std::min (at (m.overFrom) + 0.001f, 0.999f), panels::clipRed);

    // The opacity belongs to the fill, so it is set after the gradient.
    g.setGradientFill (gradient);
    g.setOpacity (alpha);
    g.fillRect (bar);
    g.setOpacity (1.0f);
}

void LevelsPanel::addPictureState (PictureKey& key) const
{
    // Below the scale's floor every level is drawn alike: a silent meter stands still.
    // Only the scale is asked for: laying out the names each frame would measure text.
    const auto m = scaleGeometry();
    const float floor = m.floor - 1.0f;
    const int bars = shownChannels();
    key.add (bars);
    key.add (m.kind != nullptr ? (int) (m.kind - programmeMeterKinds().data()) : -1);
    for (int c = 0; c < bars; ++c)
    {
        const auto v = barValues (m, c);
        for (const float value : { v.peak, v.hold, v.rms })
            key.add (std::max (value, floor));
        key.add (m.kind != nullptr || truePeakBars() ? LevelMeter::noLevel : maximumPeak (c));
        key.add (m.kind == nullptr && ! truePeakBars() && clipLatched (c));
        // The maximum as its row shows it, to the tenth.
        const float maximum = channelMaximum (c);
        key.add (std::isfinite (maximum) ? std::round (maximum * 10.0f) : LevelMeter::noLevel);
    }
}

} // namespace ov
