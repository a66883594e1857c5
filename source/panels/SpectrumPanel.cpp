#include "SpectrumPanel.h"

#include "PanelStyle.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
enum Style { lineStyle, filledStyle, barsStyle, ledStyle };
enum Colouring { byFrequency, byLevel, accentColour };

constexpr float capHoldSeconds = 0.6f;
constexpr float capFallPerSecond = 20.0f; // dB

// The level scale: -90 dB at the bottom of the content, -6 dB at the top.
float heightFraction (float db)
{
    return std::isfinite (db) ? juce::jlimit (0.0f, 1.0f, (db + 90.0f) / 84.0f) : 0.0f;
}
} // namespace

//==============================================================================

void panels::frequencyGrid (juce::Graphics& g, juce::Rectangle<float> area, double minHz, double maxHz, bool vertical)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const double k = std::log (maxHz / minHz);

    for (const int f : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        if (! (minHz < f && f < maxHz))
            continue;

        const bool major = f == 100 || f == 1000 || f == 10000;
        const auto position = (float) (std::log (f / minHz) / k);
        g.setColour (juce::Colours::white.withAlpha (major ? 0.07f : 0.035f));

        if (vertical)
            g.drawHorizontalLine ((int) std::floor (y + h - h * position), x, x + w);
        else
            g.drawVerticalLine ((int) std::floor (x + w * position), y, y + h);
    }
}

void panels::frequencyLabels (TextLayout& text, juce::Rectangle<float> area, double minHz, double maxHz, bool vertical,
                              float scale, juce::Colour colour, juce::Colour backing)
{
    const double k = std::log (maxHz / minHz);
    const auto font = theme::lcdFont (9.5f * scale);
    const float height = 11.0f * scale;

    for (const int f : { 100, 1000, 10000 })
    {
        if (! (minHz < f && f < maxHz))
            continue;

        const auto position = (float) (std::log (f / minHz) / k);
        const auto label = f < 1000 ? juce::String (f) : juce::String (f / 1000) + "k";
        const auto slot = vertical
                              ? juce::Rectangle<float> (area.getX() + 3.0f * scale, std::floor (area.getBottom() - area.getHeight() * position) - height,
                                                        30.0f * scale, height)
                              : juce::Rectangle<float> (std::floor (area.getX() + area.getWidth() * position) + 3.0f * scale,
                                                        area.getBottom() - height - 1.0f * scale, 30.0f * scale, height);
        if (text.add (label, font, colour, slot, juce::Justification::centredLeft, true, 1.0f))
            text.setBacking (backing);
    }
}

//==============================================================================

SpectrumPanel::SpectrumPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
}

void SpectrumPanel::feed (const float* const* channels, int numChannels, int n)
{
    const auto [left, right] = frontPair (channels, numChannels);
    spectrum.append (left, right, n);
}

View SpectrumPanel::view() const
{
    static constexpr float speeds[] = { 80.0f, 300.0f, 1000.0f };
    static constexpr float slopes[] = { 4.5f, 3.0f, 0.0f };

    View v;
    v.midSide = opt (option::spectrum::channels) == 1 ? 1 : 0;
    v.order = 13;
    // The curves average a sixth of an octave so they read smoothly; bars take the peak bin.
    v.smoothOctaves = opt (option::spectrum::style) < barsStyle ? 1.0f / 6.0f : 0.0f;
    v.slope = slopes[opt (option::spectrum::slope)];
    v.speedMs = speeds[opt (option::spectrum::speed)];
    v.sampleRate = ctx.sampleRate;
    v.minHz = 20.0f;
    v.maxHz = panels::topFrequency (ctx.sampleRate);
    return v;
}

void SpectrumPanel::tick (float dt)
{
    int points = std::max ((int) ((float) getWidth() - 14.0f), 0);
    if (points < 9)
        points = 8;

    const auto v = view();
    spectrum.compute (v, points, dt);

    // Third-octave bands as power means of the display points they cover.
    bands.clear();
    const double k = std::log (v.maxHz / 20.0);
    const auto pointOf = [&] (double f) { return std::log (f / 20.0) * (points - 1) / k; };
    const auto& db = spectrum.db[0];
    for (int d = -16; d <= 13; ++d)
    {
        const double fc = 1000.0 * std::pow (2.0, d / 3.0);
        if (fc > v.maxHz)
            break;

        const double lo = fc / 1.122462048309373, hi = fc * 1.122462048309373;
        const int first = juce::jlimit (0, points - 1, (int) std::floor (pointOf (lo)));
        const int last = juce::jlimit (0, points - 1, (int) std::ceil (pointOf (hi)));
        float level = -200.0f;
        if (last >= first)
        {
            double sum = 0.0;
            for (int i = first; i <= last; ++i)
                sum += std::pow (10.0, db[(size_t) i] / 10.0);
            level = (float) (10.0 * std::log10 (std::max (sum / (last - first + 1), 1e-20)));
        }
        bands.push_back ({ (float) lo, (float) hi, level });
    }

    caps.resize (bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
    {
        auto& cap = caps[i];
        if (bands[i].db >= cap.level)
        {
            cap = { bands[i].db, 0.0f };
        }
        else
        {
            cap.hold += dt;
            if (cap.hold > capHoldSeconds)
                cap.level -= capFallPerSecond * dt;
        }
    }
}

juce::ColourGradient SpectrumPanel::freqGradient (juce::Rectangle<float> r) const
{
    const auto& palette = theme::paletteAt (ctx.palette);
    juce::ColourGradient gradient (juce::Colour (palette.low), r.getX(), 0.0f, juce::Colour (palette.high), r.getRight(), 0.0f, false);
    gradient.addColour (0.45, juce::Colour (palette.mid));
    return gradient;
}

void SpectrumPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float maxHz = panels::topFrequency (ctx.sampleRate);
    const int style = opt (option::spectrum::style);
    const int colouring = opt (option::spectrum::colour);
    const auto ramp = [&palette] (int i) { return juce::Colour (palette.ramp[i]); };
    const juce::Colour accent (palette.accent);

    // The frequency labels have their own strip under the curves and bars, so the
    // picture never covers them.
    const float k = scale();
    const float strip = 13.0f * k;
    if (r.getHeight() > 4.0f * strip)
    {
        panels::frequencyLabels (text, r.withTrimmedTop (r.getHeight() - strip), 20.0, maxHz, false, k,
                                 theme::colour::text.withAlpha (0.5f), juce::Colours::transparentBlack);
        r.removeFromBottom (strip);
    }

    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float bottom = y + h;
    const auto yOf = [&] (float db) { return bottom - heightFraction (db) * h; };

    panels::frequencyGrid (g, r, 20.0, maxHz, false);

    g.setColour (juce::Colours::white.withAlpha (0.03f));
    for (const float f : { 6.0f / 7.0f, 9.0f / 14.0f, 3.0f / 7.0f, 3.0f / 14.0f })
        g.drawHorizontalLine ((int) std::floor (bottom - f * h), x, x + w);

    if (style == lineStyle || style == filledStyle)
    {
        const auto setCurveFill = [&] (float alpha)
        {
            if (colouring == byFrequency)
            {
                g.setGradientFill (panels::withAlpha (freqGradient (r), alpha));
            }
            else if (colouring == byLevel)
            {
                juce::ColourGradient gradient (ramp (0).interpolatedWith (ramp (1), 0.6f), 0.0f, bottom, ramp (4), 0.0f, y, false);
                gradient.addColour (0.5, ramp (2).interpolatedWith (ramp (3), 0.4f));
                g.setGradientFill (panels::withAlpha (gradient, alpha));
            }
            else
            {
                g.setColour (accent.withAlpha (alpha));
            }
        };

        for (int c = spectrum.channels - 1; c >= 0; --c)
        {
            const auto& d = spectrum.db[c];
            const auto n = d.size();
            if (n < 2)
                continue;

            // Neighbouring points merge by their maximum: half the vertices, no lost peaks.
            curve.clear();
            curve.startNewSubPath (x, yOf (std::max (d[0], d[1])));
            for (size_t j = 2; j < n; j += 2)
            {
                const float v = j + 1 < n ? std::max (d[j], d[j + 1]) : d[j];
                curve.lineTo (x + (float) j * w / (float) (n - 1), yOf (v));
            }

            if (c == 1)
            {
                g.setColour (juce::Colour (palette.high).withAlpha (0.75f));
                g.strokePath (curve, juce::PathStrokeType (1.2f * k, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
                continue;
            }

            if (style == filledStyle)
            {
                area = curve;
                area.lineTo (x + w, bottom);
                area.lineTo (x, bottom);
                area.closeSubPath();
                setCurveFill (0.55f);
                g.fillPath (area);
                const juce::Colour bg (palette.bg);
                g.setGradientFill (juce::ColourGradient (bg.withAlpha (0.0f), 0.0f, y, bg.withAlpha (0.75f), 0.0f, bottom, false));
                g.fillPath (area);
            }

            const juce::PathStrokeType glow (4.0f * k, juce::PathStrokeType::beveled, juce::PathStrokeType::butt);
            setCurveFill (0.22f);
            g.strokePath (curve, glow);
            setCurveFill (1.0f);
            g.strokePath (curve, juce::PathStrokeType (1.6f * k, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
        }
    }
    else if (! bands.empty())
    {
        const float gap = w / (float) bands.size() > 10.0f ? 2.0f : 1.0f;
        const float logSpan = std::log (maxHz / 20.0f);
        const auto frequencies = freqGradient (r);
        const auto levelLow = ramp (0).interpolatedWith (ramp (1), 0.6f);

        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto& band = bands[i];
            const float xl = x + w * std::log (band.lo / 20.0f) / logSpan + gap * 0.5f;
            const float xr = x + w * std::log (band.hi / 20.0f) / logSpan - gap * 0.5f;
            const float bw = std::max (1.0f, xr - xl);
            const auto c = frequencies.getColourAtPosition ((xl + bw * 0.5f - x) / w);
            const float top = yOf (band.db);

            if (style == barsStyle)
            {
                const auto bar = juce::Rectangle<float> (xl, top, bw, std::max (0.0f, bottom - top));
                if (colouring == byLevel)
                    g.setGradientFill (juce::ColourGradient (levelLow, 0.0f, bottom, ramp (4), 0.0f, y, false));
                else
                {
                    const auto base = colouring == byFrequency ? c : accent;
                    g.setGradientFill (juce::ColourGradient (base.withAlpha (0.35f), 0.0f, bottom, base, 0.0f, y, false));
                }
                g.fillRect (bar);
            }
            else
            {
                for (float yy = bottom - 3.0f * k; yy >= y; yy -= 4.5f * k)
                {
                    const float t = 1.0f - (yy - y) / h;
                    auto segment = colouring == byFrequency ? c : accent;
                    if (colouring == byLevel)
                        segment = panels::rampColour (palette, 0.85f * t + 0.15f);

                    g.setColour (yy >= top ? segment.withMultipliedBrightness (0.5f * t + 0.75f) : segment.withAlpha (0.06f));
                    g.fillRect (xl, yy, bw, 3.0f * k);
                }
            }

            if (i < caps.size() && caps[i].level > -90.0f)
            {
                const auto capColour = colouring == byFrequency ? c : (colouring == byLevel ? ramp (4) : accent);
                g.setColour (capColour.brighter (0.4f));
                g.fillRect (xl, yOf (caps[i].level) - 2.0f * k, bw, 2.0f * k);
            }
        }
    }
}

void SpectrumPanel::addPictureState (PictureKey& key) const
{
    // The curves, the bars and their caps; below -150 dB nothing shows.
    for (const auto& levels : spectrum.db)
        for (const float v : levels)
            key.add (std::max (v, -150.0f));
    for (const auto& band : bands)
        key.add (std::max (band.db, -150.0f));
    for (const auto& cap : caps)
        key.add (std::max (cap.level, -150.0f));
}

} // namespace ov
