#include "LoudnessPanel.h"

#include "PanelStyle.h"
#include "layout/LayoutDocument.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ov
{

namespace
{
constexpr float noValue = -std::numeric_limits<float>::infinity();
constexpr int resetId = 100;
constexpr int pauseId = 101;
constexpr float cellHeight = 24.0f;

enum Readout { shortTermReadout, momentaryReadout, integratedReadout };

// The side meters' own scale: -45 LUFS at the bottom to 0 LUFS at the top.
constexpr float sideLow = -45.0f, sideHigh = 0.0f;

// Where a loudness lies on a scale from low to high, 0 to 1.
float position (float lufs, float low, float high)
{
    return std::isfinite (lufs) ? juce::jlimit (0.0f, 1.0f, (lufs - low) / (high - low)) : 0.0f;
}

struct Cell
{
    const char* label = "";
    float value = 0.0f;
    juce::Colour colour;
    bool ratio = false; // a ratio or a range, never signed; a level is signed above its 0
};
} // namespace

LoudnessPanel::LoudnessPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode)),
      momentary (noValue),
      shortTerm (noValue),
      integrated (noValue),
      momentaryMax (noValue),
      shortTermMax (noValue),
      range (noValue),
      truePeak (noValue),
      psr (noValue)
{
}

float LoudnessScale::low (float lufsLow) const noexcept
{
    return range == Range::ebu9 ? reference - 18.0f : range == Range::ebu18 ? reference - 36.0f : lufsLow;
}

float LoudnessScale::high (float lufsHigh) const noexcept
{
    return range == Range::ebu9 ? reference + 9.0f : range == Range::ebu18 ? reference + 18.0f : lufsHigh;
}

float LoudnessScale::stepWithRoom (float step, float length, float span, float room) noexcept
{
    while (length * step / span < room && step < 36.0f)
        step *= 2.0f;
    return step;
}

float LoudnessScale::firstMark (float low, float step) const noexcept
{
    return low + std::fmod (reference - low, step);
}

juce::String LoudnessScale::markText (float lufs) const
{
    const int v = juce::roundToInt (shown (lufs));
    return relative && v > 0 ? "+" + panels::integerText (v) : panels::integerText (v);
}

float LoudnessPanel::targetOf (const juce::ValueTree& loudnessPanel)
{
    if (const auto* s = layout::standardOf (loudnessPanel))
        return s->target ? (float) *s->target : std::numeric_limits<float>::quiet_NaN();

    static constexpr float targets[] = { std::numeric_limits<float>::quiet_NaN(), -14.0f, -16.0f, -23.0f };
    return targets[layout::readOption (loudnessPanel, *findOption (PanelType::loudness, option::loudness::target))];
}

LoudnessScale LoudnessPanel::scaleOf (const juce::ValueTree& loudnessPanel)
{
    // 0 LU is the target; with none, R 128's -23 LUFS, as EBU mode has it.
    LoudnessScale scale;
    scale.range = (LoudnessScale::Range) layout::readOption (loudnessPanel, *findOption (PanelType::loudness, option::loudness::scale));
    scale.relative = layout::readOption (loudnessPanel, *findOption (PanelType::loudness, option::loudness::units)) == 1;
    if (const float t = targetOf (loudnessPanel); std::isfinite (t))
        scale.reference = t;
    return scale;
}

LoudnessScale LoudnessPanel::scaleOfDocument (const juce::ValueTree& document)
{
    const auto loudness = layout::documentLoudnessPanel (document);
    return loudness.isValid() ? scaleOf (loudness) : LoudnessScale {};
}

float LoudnessPanel::target() const
{
    return targetOf (node);
}

const DeliveryStandard* LoudnessPanel::standard() const
{
    return layout::standardOf (node);
}

std::vector<LoudnessPanel::Verdict> LoudnessPanel::verdicts() const
{
    const auto* s = standard();
    if (s == nullptr)
        return {};

    // Each criterion's state and words come from the standard's judgement; the panel
    // only names them and adds the gain to the integrated loudness's line.
    using Criterion = CriterionResult::Criterion;
    Readings shown;
    shown.integrated = readingOf (integrated);
    shown.truePeakMax = readingOf (truePeak);
    shown.shortTermMax = readingOf (shortTermMax);
    const auto judged = judge (*s, shown);
    std::vector<Verdict> out;
    for (const auto& r : judged.criteria)
    {
        Verdict v { r.criterion == Criterion::integrated ? "I" : r.criterion == Criterion::truePeak ? "TP" : "ST",
                    r.state == CriterionResult::State::pass   ? Verdict::pass
                    : r.state == CriterionResult::State::fail ? Verdict::fail
                                                              : Verdict::pending,
                    r.reason };
        if (r.criterion == Criterion::integrated && judged.gain && *judged.gain != 0.0)
            v.reason << " (" << (*judged.gain > 0.0 ? "+" : "") << juce::String (*judged.gain, 1) << " dB to "
                     << (s->target ? "the target" : "the range") << ")";
        out.push_back (v);
    }
    return out;
}

const std::vector<LoudnessPanel::Verdict>& LoudnessPanel::latestVerdicts()
{
    const auto* s = standard();
    if (! lastJudged || lastJudged->standard != s || lastJudged->integrated != integrated || lastJudged->truePeak != truePeak
        || lastJudged->shortTermMax != shortTermMax)
        lastJudged = JudgedValues { s, integrated, truePeak, shortTermMax, verdicts() };
    return lastJudged->verdicts;
}

juce::String LoudnessPanel::tooltipAt (juce::Point<float> position) const
{
    if (! verdictArea.contains (position))
        return {};

    juce::StringArray lines;
    if (const auto* s = standard())
        lines.add (s->name);
    for (const auto& v : verdicts())
        lines.add ((v.state == Verdict::pass ? "Pass: " : v.state == Verdict::fail ? "Fail: " : "Waiting: ") + v.reason);
    return lines.joinIntoString ("\n");
}

juce::String LoudnessPanel::getTooltip()
{
    const auto overVerdicts = tooltipAt (getMouseXYRelative().toFloat());
    return overVerdicts.isNotEmpty() ? overVerdicts : Panel::getTooltip();
}

void LoudnessPanel::togglePause()
{
    // Held at once, and stored with the layout so that the project reopens as it was.
    if (ctx.commands != nullptr)
        ctx.commands->setPaused (! ctx.commands->isPaused());
}

void LoudnessPanel::tick (float dt)
{
    const auto& r = ctx.readings;
    momentary = r.momentary.value_or (noValue);
    shortTerm = r.shortTerm.value_or (noValue);
    psr = ctx.psr().value_or (noValue);  // a new value each hop, as the short-term's

    // The figures a person reads rather than watches move (the integrated loudness, the
    // range, the maxima) change at most ten times a second; one that appears or goes
    // (the first gated block, a reset) shows at once.
    const float newIntegrated = r.integrated.value_or (noValue);
    const float newRange = r.loudnessRange ? (float) *r.loudnessRange : noValue;
    // Below -180 dBTP is no peak the scale can show.
    const float newTruePeak = r.truePeakMax && *r.truePeakMax > -180.0f ? *r.truePeakMax : noValue;
    const float newMomentaryMax = r.momentaryMax.value_or (noValue);
    const float newShortTermMax = r.shortTermMax.value_or (noValue);
    const auto appearsOrGoes = [] (float shown, float next) { return std::isfinite (shown) != std::isfinite (next); };
    sinceReadFigures += dt;
    if (sinceReadFigures >= readFiguresInterval || appearsOrGoes (integrated, newIntegrated) || appearsOrGoes (range, newRange)
        || appearsOrGoes (truePeak, newTruePeak) || appearsOrGoes (momentaryMax, newMomentaryMax)
        || appearsOrGoes (shortTermMax, newShortTermMax) || newMomentaryMax < momentaryMax || newTruePeak < truePeak)
    {
        integrated = newIntegrated;
        range = newRange;
        truePeak = newTruePeak;
        momentaryMax = newMomentaryMax;
        shortTermMax = newShortTermMax;
        sinceReadFigures = 0.0f;
    }
}

float LoudnessPanel::readoutValue() const
{
    const int choice = opt (option::loudness::readout);
    return choice == integratedReadout ? integrated : (choice == momentaryReadout ? momentary : shortTerm);
}

LoudnessPanel::Comparison LoudnessPanel::comparison() const
{
    const float t = target();
    const auto scale = loudnessScale();
    if (scale.relative)
    {
        // The read-out is already the distance: the line says from what.
        const auto zero = "0 LU = " + panels::integerText ((int) std::lround (scale.reference)) + " LUFS";
        return { zero + (std::isfinite (t) ? "" : " (R 128)"), theme::colour::textDim.withAlpha (0.9f) };
    }
    if (! std::isfinite (t))
        return {};

    const float value = readoutValue();
    if (! std::isfinite (value))
        return { "target " + juce::String ((int) t) + " LUFS", theme::colour::textDim.withAlpha (0.9f) };

    // Within 1 LU counts as on target; louder takes the ramp's top, quieter the mid band.
    const auto& palette = theme::paletteAt (ctx.palette);
    const float d = value - t;
    const auto colour = std::abs (d) <= 1.0f ? palette.high : (d > 1.0f ? palette.ramp[4] : palette.mid);
    return { panels::levelText (d) + " LU vs " + juce::String ((int) t),
             juce::Colour (colour).withAlpha (0.9f) };
}

LoudnessPanel::StatisticsGrid LoudnessPanel::statisticsGrid (float width, float height, float scale, int count)
{
    const float rowHeight = cellHeight * scale;
    const float gap = std::min (height, 4.0f * scale);
    const int maxRows = std::max ((int) std::floor ((height - gap) / rowHeight), 0);

    // A cell must hold its label and the widest usual value side by side with the next.
    const float need = std::max (theme::stringWidth (theme::lcdFont (12.0f * scale), "-88.8"),
                                 theme::stringWidth (theme::lcdFont (8.5f * scale), "TP MAX"))
                       + 6.0f * scale;

    const auto cellsWith = [&] (int columns)
    {
        if (columns < 1 || width / (float) columns < need)
            return 0;
        return std::min (std::min ((count + columns - 1) / columns, maxRows) * columns, count);
    };

    // Three columns in a wide area, two in a narrow one; one when even two are too
    // narrow; all in a row when that shows more of them than fewer, taller rows.
    int columns = width > 210.0f * scale ? 3 : 2;
    if (width / (float) columns < need && width >= need)
        columns = 1;
    for (const int wider : { 3, count })
        if (cellsWith (wider) > cellsWith (columns))
            columns = wider;

    const int cells = cellsWith (columns);
    return { columns, cells > 0 ? (cells + columns - 1) / columns : 0, cells };
}

juce::Colour LoudnessPanel::truePeakColour (float dbtp)
{
    if (dbtp > 0.0f)
        return panels::clipRed;
    return dbtp > -1.0f ? theme::colour::amber : theme::colour::text;
}

void LoudnessPanel::requestReset()
{
    // Only requests: the audio thread clears the meters at its next block, and this
    // panel shows the cleared values from the tick after that.
    if (ctx.commands != nullptr)
        ctx.commands->resetMeasurement();
}

void LoudnessPanel::addExtraMenuItems (juce::PopupMenu& menu)
{
    menu.addItem (resetId, "Reset loudness (or click the panel)", true, false);
    menu.addItem (pauseId, "Pause measurement", true, ctx.paused());
}

void LoudnessPanel::extraMenuResult (int id)
{
    if (id == resetId)
        requestReset();
    else if (id == pauseId)
        togglePause();
}

void LoudnessPanel::contentClicked (const juce::MouseEvent&)
{
    requestReset();
}

//==============================================================================

juce::Rectangle<float> LoudnessPanel::paintSideMeters (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float k = scale();

    if (w < 150.0f * k)
        return area;

    const auto& palette = theme::paletteAt (ctx.palette);
    float bw = std::min (64.0f * k, 0.26f * w);
    if (bw < 34.0f * k)
        bw = 34.0f * k;

    const auto smallFont = theme::lcdFont (8.5f * k);
    const float labelHeight = 11.0f * k;
    const float height = std::max (area.getHeight() - labelHeight, 0.0f);
    const float bottom = y + height;
    const float lw = std::min (bw, 16.0f * k);
    const float barGap = 4.0f * k;
    const float mw = (bw - lw - barGap) * 0.5f;
    const float mx = x + lw;
    const auto scale = loudnessScale();
    const float low = scale.low (sideLow), high = scale.high (sideHigh);
    const auto yOf = [&] (float lufs) { return bottom - position (lufs, low, high) * height; };

    const std::pair<float, const char*> bars[] = { { momentary, "M" }, { shortTerm, "S" } };
    for (size_t b = 0; b < 2; ++b)
    {
        const float bx = mx + (float) b * (mw + barGap);
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRoundedRectangle (bx, y, mw, height, 2.0f * k);

        // LED segments of three parts in four, up from the bottom line.
        const float pitch = 4.0f * k;
        const float segment = 3.0f * k;
        const float top = yOf (bars[b].first);
        for (float s = bottom - segment; s >= top && s >= y; s -= pitch)
        {
            const float segmentLevel = low + (bottom - s) / height * (high - low);
            g.setColour (panels::rampColour (palette, 0.25f + 0.75f * position (segmentLevel, low, high)));
            g.fillRect (bx, s, mw, segment);
        }
    }

    if (std::isfinite (momentaryMax))
    {
        g.setColour (theme::colour::text.withAlpha (0.6f));
        g.fillRect (mx, yOf (momentaryMax) - 0.5f * k, mw, 1.5f * k);
    }

    // The standard's accepted range of integrated loudness, across both bars.
    if (const auto* s = standard())
    {
        const float top = yOf ((float) s->highest), lowest = yOf ((float) s->lowest);
        g.setColour (juce::Colour (palette.high).withAlpha (0.22f));
        const float overhang = scale.ebu() ? 0.0f : 3.0f * k;
        g.fillRect (mx - overhang, top, bw - lw + 2.0f * overhang, std::max (lowest - top, 1.0f * k));
    }

    // On an EBU scale the target is its 0, where a number stands: the line keeps to the bars.
    if (const float t = target(); std::isfinite (t))
    {
        const float overhang = scale.ebu() ? 0.0f : 3.0f * k;
        g.setColour (juce::Colour (palette.accent));
        g.fillRect (mx - overhang, yOf (t) - 0.75f * k, bw - lw + 2.0f * overhang, 1.5f * k);
    }

    // The bars' names under them, then the scale beside them, kept inside the meters'
    // height so the top and bottom numbers are not cut by the panel's edges.
    text.beginGroup();
    for (size_t b = 0; b < 2; ++b)
        text.add (bars[b].second, smallFont, theme::colour::textDim.withAlpha (0.5f),
                  { mx + (float) b * (mw + barGap), bottom + 1.0f * k, mw, 10.0f * k }, juce::Justification::centredTop, false);
    text.endGroup();

    const float labelBox = 10.0f * k;
    text.beginGroup();
    if (scale.ebu())
    {
        // From 0 LU up and down, at the scale's step or a multiple that leaves the
        // numbers room.
        const float step = LoudnessScale::stepWithRoom (scale.markStep(), height, high - low, labelBox + 2.0f * k);
        for (float v = scale.firstMark (low, step); v <= high + 0.01f; v += step)
        {
            const float top = panels::scaleLabelTop (yOf (v), labelBox, y, bottom);
            text.add (scale.markText (v), smallFont, theme::colour::textDim.withAlpha (0.35f),
                      { x, top, lw - 1.0f * k, labelBox }, juce::Justification::centredRight, true, 1.0f);
        }
    }
    else
        for (const int v : { -40, -30, -20, -10, 0 })
        {
            const float top = panels::scaleLabelTop (yOf ((float) v), labelBox, y, bottom);
            text.add (juce::String (v), smallFont, theme::colour::textDim.withAlpha (0.35f),
                      { x, top, lw - 1.0f * k, labelBox }, juce::Justification::centredRight, true, 1.0f);
        }
    text.endGroup();

    const float gap = std::min (w - bw, 10.0f * k);
    return area.withTrimmedLeft (bw + gap);
}

void LoudnessPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float k = scale();
    const int choice = opt (option::loudness::readout);
    const auto scale = loudnessScale();
    const float value = scale.shown (readoutValue());
    const bool hasValue = std::isfinite (value);
    // The dash also for a missing value; in LU a "+" above the target.
    const auto valueText = panels::levelText (value);

    auto readout = paintSideMeters (g, area);
    const float x = readout.getX();
    const float w = readout.getWidth();
    const float y = area.getY();
    const float h = area.getHeight();

    static const char* const absoluteUnits[] = { "LUFS S", "LUFS M", "LUFS I" };
    static const char* const relativeUnits[] = { "LU S", "LU M", "LU I" };
    const auto* const units = scale.relative ? relativeUnits : absoluteUnits;
    const auto unitFont = theme::lcdFont (10.0f * k);
    const float unitWidth = theme::stringWidth (unitFont, units[choice]);
    const float unitGap = 6.0f * k;

    // The large number: its share of the area, then smaller until a usual value
    // ("-88.8") and its unit fit side by side. Where even a small number would not fit
    // beside the unit, the number keeps the room and the unit goes.
    // Half-pixel steps: a window being resized asks for a few sizes, not a new font each frame.
    float size = std::floor (2.0f * std::max (std::min ({ 0.26f * w, 0.36f * h, 60.0f * k }), 16.0f * k)) / 2.0f;
    const float smallest = 12.0f;
    const bool withUnit = theme::stringWidth (theme::display (smallest, true), "-88.8") <= w - unitWidth - unitGap;
    const float room = withUnit ? w - unitWidth - unitGap : w;
    if (const float widest = theme::stringWidth (theme::display (size, true), "-88.8"); widest > room && room > 0.0f)
        size = std::max (std::floor (size * room / widest), smallest);
    const auto bigFont = theme::display (size, true);
    const float rh = std::min (h, size + 4.0f * k);

    const juce::Rectangle<float> headline (x, y, std::max (room, 0.0f), rh);
    const bool shown = text.add (valueText, bigFont, hasValue ? juce::Colour (palette.accent) : theme::colour::textDim.withAlpha (0.45f),
                                 headline, juce::Justification::bottomLeft, true, 0.5f);
    if (shown && withUnit)
    {
        const float numberRight = text.boxes().back().box.getRight();
        text.add (units[choice], unitFont, theme::colour::textDim.withAlpha (0.6f),
                  { numberRight + unitGap, y + rh - 14.0f * k, unitWidth + 1.0f, 12.0f * k }, juce::Justification::centredLeft, false);
    }

    float cy = y + rh;
    float hr = h - rh;
    const auto lineFont = theme::lcdFont (10.5f * k);
    const auto lineHeight = [&] { return std::min (hr, 15.0f * k); };

    // A state of the measurement, in a line of its own where it fits.
    const auto addStateLine = [&] (const char* words, juce::Colour colour)
    {
        if (hr > 14.0f * k && text.add (words, lineFont, colour, { x, cy, w, lineHeight() }, juce::Justification::centredLeft, false))
        {
            const float lh = lineHeight();
            cy += lh;
            hr -= lh;
        }
    };

    // A held measurement says so before anything else; samples that were not finite
    // reached the meters as silence, and the user must know.
    if (ctx.paused()) // at once when clicked, not at the next tick
        addStateLine ("PAUSED", theme::colour::amber);
    if (ctx.readings.nonFiniteSamples > 0)
        addStateLine ("NaN/INF IN INPUT", panels::clipRed);

    // How far the read-out is from the delivery target.
    if (const auto line = comparison(); line.text.isNotEmpty() && hr > 14.0f * k)
    {
        const float lh = lineHeight();
        text.add (line.text, lineFont, line.colour, { x, cy, w, lh }, juce::Justification::centredLeft, true);
        cy += lh;
        hr -= lh;
    }

    // The standard's verdicts, "I PASS  TP FAIL  ST PASS"; the reasons show on hover.
    // A verdict that does not fit beside the others starts a second line, so that a
    // narrow panel still shows every criterion or, with no room for them all, none.
    verdictArea = {};
    if (const auto& shownVerdicts = latestVerdicts(); ! shownVerdicts.empty() && hr > 14.0f * k)
    {
        const float lh = lineHeight();
        const auto& p = theme::paletteAt (ctx.palette);
        float vx = x, vy = cy, widest = 0.0f;
        text.beginGroup();
        for (const auto& v : shownVerdicts)
        {
            const auto word = v.state == Verdict::pass ? "PASS" : v.state == Verdict::fail ? "FAIL" : panels::dash;
            const auto colour = v.state == Verdict::pass ? juce::Colour (p.high)
                              : v.state == Verdict::fail ? panels::clipRed : theme::colour::textDim;
            const auto item = v.label + " " + word;
            const float itemWidth = theme::stringWidth (lineFont, item) + 1.0f;
            if (vx > x && vx + itemWidth > x + w)
            {
                vx = x;
                vy += lh;
            }
            text.add (item, lineFont, colour.withAlpha (0.95f), { vx, vy, itemWidth, lh }, juce::Justification::centredLeft, false);
            widest = std::max (widest, vx + itemWidth - x);
            vx += itemWidth + 10.0f * k;
        }
        // The layout places text only inside the panel: lines beyond it drop the group.
        if (const float height = vy + lh - cy; text.endGroup())
        {
            verdictArea = { x, cy, widest, height };
            cy += height;
            hr -= height;
        }
    }

    paintStatistics ({ x, cy, w, hr });
}

void LoudnessPanel::paintStatistics (juce::Rectangle<float> cells)
{
    const float k = scale();
    const bool gated = std::isfinite (integrated);
    const bool hasPlr = std::isfinite (truePeak) && gated;
    const auto scale = loudnessScale();

    // Loudness in the read-outs' units; the levels signed above their 0 (full scale, or
    // the target in LU), the ratios and the range never. The maxima come before the
    // peak on an EBU scale, after it on the panel's own.
    const Cell loudness[] = {
        { "MOM", scale.shown (momentary), theme::colour::text },
        { "SHORT", scale.shown (shortTerm), theme::colour::text },
        { "INT", scale.shown (integrated), theme::colour::text },
        { "LRA", gated ? range : noValue, theme::colour::text, true },
    };
    const Cell peaks[] = {
        { "TP MAX", truePeak, truePeakColour (truePeak) },
        { "PLR", hasPlr ? truePeak - integrated : noValue, theme::colour::text, true },
        { "PSR", psr, theme::colour::text, true },
    };
    const Cell maxima[] = {
        { "M MAX", scale.shown (momentaryMax), theme::colour::text },
        { "S MAX", scale.shown (shortTermMax), theme::colour::text },
    };
    std::array<Cell, std::size (loudness) + std::size (peaks) + std::size (maxima)> all;
    const auto next = std::copy (std::begin (loudness), std::end (loudness), all.begin());
    if (scale.ebu())
        std::copy (std::begin (peaks), std::end (peaks), std::copy (std::begin (maxima), std::end (maxima), next));
    else
        std::copy (std::begin (maxima), std::end (maxima), std::copy (std::begin (peaks), std::end (peaks), next));

    const auto grid = statisticsGrid (cells.getWidth(), cells.getHeight(), k, (int) all.size());
    const float gap = std::min (cells.getHeight(), 4.0f * k);
    const float cw = cells.getWidth() / (float) grid.columns;
    const float rowHeight = cellHeight * k;
    const auto labelFont = theme::lcdFont (8.5f * k);
    const auto valueFont = theme::lcdFont (12.0f * k);

    for (int i = 0; i < grid.cells; ++i)
    {
        const float cx = cells.getX() + (float) (i % grid.columns) * cw;
        const float top = cells.getY() + gap + (float) (i / grid.columns) * rowHeight;
        // Each cell keeps a little space on its right, so neighbouring values never run together.
        const float width = cw - 4.0f * k;

        text.beginGroup();
        text.add (all[(size_t) i].label, labelFont, theme::colour::textDim.withAlpha (0.45f), { cx, top, width, 10.0f * k },
                  juce::Justification::centredLeft, false);
        const auto& cell = all[(size_t) i];
        text.add (cell.ratio ? panels::ratioText (cell.value) : panels::levelText (cell.value), valueFont, cell.colour.withAlpha (0.9f),
                  { cx, top + 10.0f * k, width, 13.0f * k }, juce::Justification::centredLeft, true);
        text.endGroup();
    }
}

void LoudnessPanel::addPictureState (PictureKey& key) const
{
    // Everything drawn comes from the readings, the pause and the options, each as it
    // is shown: to a tenth.
    for (const float v : { momentary, shortTerm, integrated, momentaryMax, shortTermMax, range, truePeak, psr })
        key.add (std::isfinite (v) ? (int) std::lround (v * 10.0f) : (v > 0.0f ? 1 << 30 : -(1 << 30)));
    key.add (ctx.paused());
    key.add (ctx.readings.nonFiniteSamples > 0);
}

} // namespace ov
