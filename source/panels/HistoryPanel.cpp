#include "HistoryPanel.h"

#include "PanelStyle.h"
#include "dsp/MeterBank.h"
#include "layout/LayoutDocument.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ov
{

namespace
{
// The time span option: hops of 100 ms and the label drawn in the corner.
constexpr int spans[] = { 300, 600, 1800, 6000 };
const char* const spanNames[] = { "30 S", "1 MIN", "3 MIN", "10 MIN" };

enum Curves { bothCurves, shortTermOnly, momentaryOnly };
enum PsrShown { noPsr, psrAsLine };
const juce::Colour psrColour = theme::colour::text.withAlpha (0.75f);
} // namespace

bool HistoryPanel::showsPsr() const
{
    return opt (option::history::psr) == psrAsLine;
}

float HistoryPanel::psrY (float psr, juce::Rectangle<float> area)
{
    return area.getBottom() - juce::jlimit (0.0f, 1.0f, psr / psrTop) * area.getHeight();
}

HistoryPanel::HistoryPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
}

void HistoryPanel::tick (float)
{
    integrated = ctx.readings.integrated.value_or (-std::numeric_limits<float>::infinity());

    // The newest hop with a value to draw: once the whole span is past it, the curves
    // show nothing wherever the history stands.
    const auto count = ctx.readings.hops;
    for (auto hop = std::max (seenHops, count > (std::uint32_t) MeterBank::historyLength ? count - (std::uint32_t) MeterBank::historyLength : 0u);
         hop < count; ++hop)
    {
        const auto entry = ctx.meters.historyAt (hop);
        if (std::isfinite (entry.momentary) || std::isfinite (entry.shortTerm))
            lastHopWithValue = (std::int64_t) hop;
    }
    seenHops = count;
}

void HistoryPanel::addPictureState (PictureKey& key) const
{
    const int span = spans[opt (option::history::timeSpan)];
    const bool anyInSpan = lastHopWithValue >= (std::int64_t) seenHops - span - 1;
    key.add (anyInSpan ? (int) seenHops : -1);
    key.add (integrated);
    // A hop's PSR is filed a moment after the hop itself.
    if (showsPsr())
        key.add (ctx.psr().value_or (-1.0f));
    const auto followed = followedScale();
    key.add ((int) followed.range);
    key.add (followed.reference);
    key.add (followed.relative);
    // The standard's accepted range is drawn as a band.
    if (const auto* standard = deliveryStandard())
    {
        key.add (standard->lowest);
        key.add (standard->highest);
    }
}

HistoryPanel::Hops HistoryPanel::hopsOfColumn (int i, int cols, int span, std::int64_t count)
{
    const std::int64_t a = (std::int64_t) i * span / cols;
    const std::int64_t b = (std::int64_t) (i + 1) * span / cols;
    const std::int64_t start = count - span;
    // At least one hop per column: columns repeat a hop when the panel is wider than the span.
    return { std::max<std::int64_t> (start + a, 0), std::min (std::max (start + a + 1, start + b), count) };
}

const DeliveryStandard* HistoryPanel::deliveryStandard() const
{
    // The first loudness panel's "Standard".
    return layout::documentStandard (node.getParent());
}

LoudnessScale HistoryPanel::followedScale() const
{
    return LoudnessPanel::scaleOfDocument (node.getParent());
}

float HistoryPanel::levelY (float lufs, juce::Rectangle<float> area, float low, float high)
{
    const float c = juce::jlimit (0.0f, 1.0f, (lufs - low) / (high - low));
    return area.getBottom() - c * area.getHeight();
}

void HistoryPanel::trace (juce::Rectangle<float> area, int span)
{
    const auto& meters = ctx.meters;
    const float x = area.getX();
    const float bottom = area.getBottom();
    const int cols = std::max ((int) area.getWidth(), 2);
    const auto count = (std::int64_t) ctx.readings.hops;
    constexpr float none = -std::numeric_limits<float>::infinity();
    const auto followed = followedScale();
    const float low = followed.low (lufsLow), high = followed.high (lufsHigh);

    momentaryArea.clear();
    shortTermLine.clear();
    psrLine.clear();
    momentaryArea.startNewSubPath (x, bottom);
    bool lineOpen = false, psrOpen = false;
    const bool withPsr = showsPsr();

    for (int i = 0; i < cols; ++i)
    {
        const auto hops = hopsOfColumn (i, cols, span, count);
        float m = none, s = none, p = none;
        for (auto hop = hops.first; hop < hops.last; ++hop)
        {
            const auto entry = meters.historyAt ((std::uint32_t) hop);
            m = std::max (m, entry.momentary);
            s = std::max (s, entry.shortTerm);
            if (withPsr)
                p = std::max (p, ctx.psrOfHop ((std::uint32_t) hop));
        }

        const float px = x + (float) i;
        momentaryArea.lineTo (px, std::isfinite (m) ? levelY (m, area, low, high) : bottom);

        // Short-term loudness below the scale breaks the line rather than lying on the floor.
        if (std::isfinite (s) && s > low)
        {
            if (lineOpen)
                shortTermLine.lineTo (px, levelY (s, area, low, high));
            else
                shortTermLine.startNewSubPath (px, levelY (s, area, low, high));
            lineOpen = true;
        }
        else
        {
            lineOpen = false;
        }

        // The PSR breaks where a hop has none (the first 3 s, silence, a reset).
        if (std::isfinite (p))
        {
            if (psrOpen)
                psrLine.lineTo (px, psrY (p, area));
            else
                psrLine.startNewSubPath (px, psrY (p, area));
            psrOpen = true;
        }
        else
        {
            psrOpen = false;
        }
    }

    momentaryArea.lineTo (area.getRight(), bottom);
    momentaryArea.closeSubPath();
}

juce::String HistoryPanel::integratedLabel() const
{
    if (integrated <= -200.0f)
        return "I " + panels::dash;
    const auto followed = followedScale();
    return "I " + panels::levelText (followed.relative ? followed.shown (integrated) : integrated);
}

void HistoryPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h, right = x + w;
    const int choice = opt (option::history::timeSpan);
    const int curves = opt (option::history::curves);
    const float k = scale();
    // Labels lie over the moving picture: each on a backing of the panel's colour.
    const auto backing = juce::Colour (palette.bg).withAlpha (0.6f);

    // The grid: every 12 LUFS on the panel's own scale; on an EBU scale from 0 LU up
    // and down at its step, or a multiple of it that leaves the numbers room.
    const auto followed = followedScale();
    const float low = followed.low (lufsLow), high = followed.high (lufsHigh);
    const float step = followed.ebu() ? LoudnessScale::stepWithRoom (followed.markStep(), h, high - low, 12.0f * scale()) : 12.0f;
    const float firstLine = followed.ebu() ? followed.firstMark (low, step) : low + step;
    constexpr int mostLines = 20;
    float lines[mostLines];
    int numLines = 0;
    for (float v = firstLine; v < high - 0.01f && numLines < mostLines; v += step)
        if (v > low + 0.01f)
            lines[numLines++] = v;
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    for (int i = 0; i < numLines; ++i)
        g.drawHorizontalLine ((int) levelY (lines[i], area, low, high), x, right);

    // The accepted range of the standard the window's loudness panel judges against.
    if (const auto* standard = deliveryStandard())
    {
        const float top = levelY ((float) standard->highest, area, low, high), lowest = levelY ((float) standard->lowest, area, low, high);
        g.setColour (juce::Colour (palette.high).withAlpha (0.14f));
        g.fillRect (x, top, w, std::max (lowest - top, 1.0f * k));
        g.setColour (juce::Colour (palette.high).withAlpha (0.35f));
        g.drawHorizontalLine ((int) top, x, right);
        g.drawHorizontalLine ((int) lowest, x, right);
    }

    trace (area, spans[choice]);

    const auto ramp = [&palette] (int i) { return juce::Colour (palette.ramp[i]); };
    if (curves != shortTermOnly)
    {
        juce::ColourGradient fill (ramp (3).interpolatedWith (ramp (4), 0.8f).withAlpha (0.75f), 0.0f, y,
                                   ramp (1).withAlpha (0.15f), 0.0f, bottom, false);
        fill.addColour (0.45, ramp (2).interpolatedWith (ramp (3), 0.4f).withAlpha (0.5f));
        g.setGradientFill (fill);
        g.fillPath (momentaryArea);
    }

    if (curves != momentaryOnly)
    {
        const juce::Colour accent (palette.accent);
        g.setColour (accent.withAlpha (0.25f));
        g.strokePath (shortTermLine, juce::PathStrokeType (4.0f * k, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
        g.setColour (accent);
        g.strokePath (shortTermLine, juce::PathStrokeType (1.7f * k, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
    }

    if (showsPsr())
    {
        g.setColour (psrColour);
        g.strokePath (psrLine, juce::PathStrokeType (1.2f * k, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
    }

    const float labelHeight = 11.0f * k;
    if (std::isfinite (integrated))
    {
        const float yi = levelY (integrated, area, low, high);
        juce::Path line, dashes;
        line.startNewSubPath (x, yi);
        line.lineTo (right, yi);
        const float pattern[] = { 4.0f * k, 4.0f * k };
        juce::PathStrokeType (1.2f * k).createDashedStroke (dashes, line, pattern, 2);

        const juce::Colour lineColour (palette.high);
        g.setColour (lineColour.withAlpha (0.85f));
        g.fillPath (dashes);

        // Above its line, or below it when the line runs along the top.
        const float above = yi - 2.0f * k - labelHeight;
        const float top = above >= y ? above : std::min (yi + 2.0f * k, bottom - labelHeight);
        if (text.add (integratedLabel(), theme::lcdFont (9.5f * k), lineColour, { x + 4.0f * k, top, 80.0f * k, labelHeight },
                      juce::Justification::topLeft, true))
            text.setBacking (backing);
    }

    if (text.add (spanNames[choice], theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.35f),
                  { x + 4.0f * k, bottom - labelHeight - 1.0f * k, 60.0f * k, labelHeight }, juce::Justification::topLeft, false))
        text.setBacking (backing);

    // The PSR's scale along the left edge, each number just above its height, after
    // the labels that matter more.
    static constexpr std::pair<float, const char*> psrMarks[] = { { 10.0f, "PSR 10" }, { 20.0f, "PSR 20" } };
    if (showsPsr())
        for (const auto& [psr, label] : psrMarks)
        {
            const float py = psrY (psr, area);
            if (text.add (label, theme::lcdFont (8.5f * k), psrColour,
                          { x + 4.0f * k, py - 1.0f * k - 10.0f * k, 50.0f * k, 10.0f * k }, juce::Justification::topLeft, true, 1.0f))
                text.setBacking (backing);
        }

    // The scale along the right edge, each number just above its line.
    for (int i = 0; i < numLines; ++i)
    {
        const float ly = levelY (lines[i], area, low, high);
        const auto number = followed.ebu() ? followed.markText (lines[i]) : panels::integerText ((int) lines[i]);
        if (text.add (number, theme::lcdFont (8.5f * k), theme::colour::textDim.withAlpha (0.45f),
                      { right - 24.0f * k, ly - 1.0f * k - 10.0f * k, 22.0f * k, 10.0f * k }, juce::Justification::topRight, true, 1.0f))
            text.setBacking (backing);
    }
}

} // namespace ov
