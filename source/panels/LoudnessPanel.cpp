#include "LoudnessPanel.h"

#include "PanelStyle.h"
#include "processor/Processor.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <cmath>
#include <limits>

namespace ov
{

namespace
{
constexpr float noValue = -std::numeric_limits<float>::infinity();
constexpr int resetId = 100;
constexpr float cellHeight = 24.0f;

enum Readout { shortTermReadout, momentaryReadout, integratedReadout };

// The side meters' scale: -45 LUFS at the bottom to 0 LUFS at the top.
float position (float lufs)
{
    return std::isfinite (lufs) ? juce::jlimit (0.0f, 1.0f, (lufs + 45.0f) / 45.0f) : 0.0f;
}

struct Cell
{
    const char* label;
    float value;
    juce::Colour colour;
};
} // namespace

LoudnessPanel::LoudnessPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode)),
      momentary (noValue),
      shortTerm (noValue),
      integrated (noValue),
      momentaryMax (noValue),
      range (noValue),
      truePeak (noValue)
{
}

float LoudnessPanel::target() const
{
    static constexpr float targets[] = { std::numeric_limits<float>::quiet_NaN(), -14.0f, -16.0f, -23.0f };
    return targets[opt ("b")];
}

void LoudnessPanel::tick (float)
{
    const auto& loudness = ctx.processor.loudness;
    momentary = loudness.momentary.load();
    shortTerm = loudness.shortTerm.load();
    momentaryMax = loudness.momentaryMax.load();
    integrated = loudness.integrated();
    range = (float) loudness.loudnessRange();

    const float peak = ctx.processor.truePeakMax.load();
    truePeak = peak > 1e-9f ? 20.0f * std::log10 (peak) : noValue;
}

float LoudnessPanel::readoutValue() const
{
    const int choice = opt ("a");
    return choice == integratedReadout ? integrated : (choice == momentaryReadout ? momentary : shortTerm);
}

LoudnessPanel::Comparison LoudnessPanel::comparison() const
{
    const float t = target();
    if (! std::isfinite (t))
        return {};

    const float value = readoutValue();
    if (! std::isfinite (value))
        return { "target " + juce::String ((int) t) + " LUFS", theme::colour::textDim.withAlpha (0.9f) };

    // Within 1 LU counts as on target; louder takes the ramp's top, quieter the mid band.
    const auto& palette = theme::paletteAt (ctx.palette);
    const float d = value - t;
    const auto colour = std::abs (d) <= 1.0f ? palette.high : (d > 1.0f ? palette.ramp[4] : palette.mid);
    return { (d >= 0.0f ? "+" : "") + panels::oneDecimal (d) + " LU vs " + juce::String ((int) t),
             juce::Colour (colour).withAlpha (0.9f) };
}

LoudnessPanel::StatisticsGrid LoudnessPanel::statisticsGrid (float width, float height)
{
    const int columns = width > 210.0f ? 3 : 2;
    const float gap = std::min (height, 4.0f);
    const int rows = std::min ((6 + columns - 1) / columns, (int) std::floor ((height - gap) / cellHeight));
    return { columns, rows, std::max (std::min (rows * columns, 6), 0) };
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
    ctx.processor.requestReset();
}

void LoudnessPanel::addExtraMenuItems (juce::PopupMenu& menu)
{
    menu.addItem (resetId, "Reset loudness (or click the panel)", true, false);
}

void LoudnessPanel::extraMenuResult (int id)
{
    if (id == resetId)
        requestReset();
}

void LoudnessPanel::contentClicked (const juce::MouseEvent&)
{
    requestReset();
}

//==============================================================================

juce::Rectangle<float> LoudnessPanel::paintSideMeters (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();

    if (w < 150.0f)
        return area;

    const auto& palette = theme::paletteAt (ctx.palette);
    float bw = std::min (64.0f, 0.26f * w);
    if (bw < 34.0f)
        bw = 34.0f;

    const float height = std::max (area.getHeight() - 11.0f, 0.0f);
    const float bottom = y + height;
    const float lw = std::min (bw, 16.0f);
    const float mw = (bw - lw - 4.0f) * 0.5f;
    const float mx = x + lw;
    const auto yOf = [&] (float lufs) { return bottom - position (lufs) * height; };

    g.setFont (theme::lcdFont (8.5f));
    g.setColour (theme::colour::textDim.withAlpha (0.35f));
    for (const int v : { -40, -30, -20, -10, 0 })
        g.drawText (juce::String (v), juce::Rectangle<float> (x - 2.0f, yOf ((float) v) - 5.0f, 16.0f, 10.0f),
                    juce::Justification::centredRight, false);

    const std::pair<float, const char*> bars[] = { { momentary, "M" }, { shortTerm, "S" } };
    for (size_t b = 0; b < 2; ++b)
    {
        const float bx = mx + (float) b * (mw + 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRoundedRectangle (bx, y, mw, height, 2.0f);

        // 3-pixel LED segments on a 4-pixel pitch, up from the bottom line.
        const float top = yOf (bars[b].first);
        for (float s = bottom - 3.0f; s >= top && s >= y; s -= 4.0f)
        {
            const float segmentLevel = (bottom - s) / height * 45.0f - 45.0f;
            g.setColour (panels::rampColour (palette, 0.25f + 0.75f * position (segmentLevel)));
            g.fillRect (bx, s, mw, 3.0f);
        }

        g.setFont (theme::lcdFont (8.5f));
        g.setColour (theme::colour::textDim.withAlpha (0.5f));
        g.drawText (bars[b].second, juce::Rectangle<float> (bx, bottom + 1.0f, mw, 10.0f), juce::Justification::centred, false);
    }

    if (std::isfinite (momentaryMax))
    {
        g.setColour (theme::colour::text.withAlpha (0.6f));
        g.fillRect (mx, yOf (momentaryMax) - 0.5f, mw, 1.5f);
    }

    if (const float t = target(); std::isfinite (t))
    {
        g.setColour (juce::Colour (palette.accent));
        g.fillRect (mx - 3.0f, yOf (t) - 0.75f, bw - lw + 6.0f, 1.5f);
    }

    const float gap = std::min (w - bw, 10.0f);
    return area.withTrimmedLeft (bw + gap);
}

void LoudnessPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const auto readout = paintSideMeters (g, area);
    const float x = readout.getX();
    const float w = readout.getWidth();
    const float y = area.getY();
    const float h = area.getHeight();

    const int choice = opt ("a");
    const float value = readoutValue();

    // The large number.
    const float size = std::max (std::min ({ 0.26f * w, 0.36f * h, 60.0f }), 16.0f);
    const auto bigFont = theme::display (size, true);
    const bool hasValue = std::isfinite (value);
    const auto text = panels::levelText (value); // the dash also for a missing value
    const float rh = std::min (h, size + 4.0f);

    g.setFont (bigFont);
    g.setColour (hasValue ? juce::Colour (palette.accent) : theme::colour::textDim.withAlpha (0.45f));
    g.drawText (text, juce::Rectangle<float> (x, y, w, rh), juce::Justification::bottomLeft, false);

    static const char* const units[] = { "LUFS S", "LUFS M", "LUFS I" };
    g.setFont (theme::lcdFont (10.0f));
    g.setColour (theme::colour::textDim.withAlpha (0.6f));
    g.drawText (units[choice], juce::Rectangle<float> (x + theme::stringWidth (bigFont, text) + 6.0f, y + rh - 14.0f, 60.0f, 12.0f),
                juce::Justification::centredLeft, false);

    float cy = y + rh;
    float hr = h - rh;

    // How far the read-out is from the delivery target.
    if (const auto line = comparison(); line.text.isNotEmpty() && hr > 14.0f)
    {
        const float lh = std::min (hr, 15.0f);
        g.setFont (theme::lcdFont (10.5f));
        g.setColour (line.colour);
        g.drawText (line.text, juce::Rectangle<float> (x, cy, w, lh), juce::Justification::centredLeft, false);
        cy += lh;
        hr -= lh;
    }

    paintStatistics (g, { x, cy, w, hr });
}

void LoudnessPanel::paintStatistics (juce::Graphics& g, juce::Rectangle<float> cells) const
{
    const bool gated = std::isfinite (integrated);
    const bool hasPlr = std::isfinite (truePeak) && gated;

    const Cell all[] = {
        { "MOM", momentary, theme::colour::text },
        { "SHORT", shortTerm, theme::colour::text },
        { "INT", integrated, theme::colour::text },
        { "LRA", gated ? range : noValue, theme::colour::text },
        { "TP MAX", truePeak, truePeakColour (truePeak) },
        { "PLR", hasPlr ? truePeak - integrated : noValue, theme::colour::text },
    };

    const auto grid = statisticsGrid (cells.getWidth(), cells.getHeight());
    const float gap = std::min (cells.getHeight(), 4.0f);
    const float cw = cells.getWidth() / (float) grid.columns;

    for (int i = 0; i < grid.cells; ++i)
    {
        const float cx = cells.getX() + (float) (i % grid.columns) * cw;
        const float top = cells.getY() + gap + (float) (i / grid.columns) * cellHeight;

        g.setFont (theme::lcdFont (8.5f));
        g.setColour (theme::colour::textDim.withAlpha (0.45f));
        g.drawText (all[i].label, juce::Rectangle<float> (cx, top, cw, 10.0f), juce::Justification::centredLeft, false);

        g.setFont (theme::lcdFont (12.0f));
        g.setColour (all[i].colour.withAlpha (0.9f));
        g.drawText (panels::levelText (all[i].value), juce::Rectangle<float> (cx, top + 10.0f, cw, 13.0f),
                    juce::Justification::centredLeft, false);
    }
}

} // namespace ov
