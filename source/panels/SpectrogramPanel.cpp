#include "SpectrogramPanel.h"

#include "PanelStyle.h"
#include "theme/Colours.h"
#include "theme/Palettes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov
{

namespace
{
enum Scroll { scrollsLeft, scrollsDown };

constexpr float slopes[] = { 4.5f, 3.0f, 0.0f }; // option "d", dB per octave
constexpr int speeds[] = { 1, 2, 4 };            // option "b", lines per tick with new audio

int pictureSide (float side)
{
    const int whole = (int) std::max (side, 0.0f);
    return whole < 5 ? 4 : whole;
}
} // namespace

SpectrogramPanel::SpectrogramPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
}

void SpectrogramPanel::feed (const float* left, const float* right, int n)
{
    spectrum.append (left, right, n);
    pending += n;
}

void SpectrogramPanel::optionsChanged()
{
    // A picture drawn with another scroll, range or slope would not match the new lines.
    picture = juce::Image();
}

std::uint8_t SpectrogramPanel::levelByte (float db, float floor, float top)
{
    const float t = std::isfinite (db) ? juce::jlimit (0.0f, 1.0f, (db - floor) / (top - floor)) : 0.0f;
    return (std::uint8_t) juce::jlimit (0, 255, (int) std::floor (std::pow (t, 1.8f) * 255.0f));
}

juce::PixelARGB SpectrogramPanel::pixelOf (juce::uint32 heatColour, std::uint8_t level)
{
    // Quiet pixels fade towards the panel behind them; silence still shows the ramp's base faintly.
    const int a = juce::jlimit (0, 255, (int) std::floor (std::sqrt (level / 255.0f) * 235.0f + 20.0f));
    return panels::premultiplied (heatColour, a);
}

void SpectrogramPanel::recolour()
{
    if (! picture.isValid())
        return;

    const int w = picture.getWidth(), h = picture.getHeight();
    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);
    for (int r = 0; r < h; ++r)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (r));
        const auto* level = levels.data() + (size_t) r * (size_t) w;
        for (int x = 0; x < w; ++x)
            row[x] = heatPixels[level[x]];
    }
}

void SpectrogramPanel::tick (float dt)
{
    const int w = pictureSide ((float) getWidth() - 14.0f);
    const int h = pictureSide (std::max ((float) getHeight() - 10.0f, 0.0f) - 14.0f);

    if (! picture.isValid() || picture.getWidth() != w || picture.getHeight() != h)
    {
        // A new size (a resized window, a moved divider, another row count) keeps the
        // picture: the stored levels are stretched to the new size and coloured again.
        // Only an option change (which drops the picture) starts from nothing.
        std::vector<std::uint8_t> resized ((size_t) w * (size_t) h, 0);
        if (picture.isValid() && levels.size() == (size_t) picture.getWidth() * (size_t) picture.getHeight())
        {
            const int ow = picture.getWidth(), oh = picture.getHeight();
            for (int r = 0; r < h; ++r)
            {
                const auto* from = levels.data() + (size_t) std::min (r * oh / h, oh - 1) * (size_t) ow;
                auto* to = resized.data() + (size_t) r * (size_t) w;
                for (int x = 0; x < w; ++x)
                    to[x] = from[std::min (x * ow / w, ow - 1)];
            }
        }

        picture = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        levels = std::move (resized);
        heatPalette = -1;
    }

    if (heatPalette != ctx.palette)
    {
        panels::heatTable (theme::paletteAt (ctx.palette), heatColours);
        for (int i = 0; i < 256; ++i)
            heatPixels[i] = pixelOf (heatColours[i], (std::uint8_t) i);
        heatPalette = ctx.palette;
        recolour();
    }

    // No new audio, no new line: a stopped host leaves the picture standing.
    if (pending == 0)
        return;
    pending = 0;

    const bool down = opt ("a") == scrollsDown;
    View view;
    view.midSide = 0;
    view.order = 12;
    view.smoothOctaves = 0.0f;
    view.slope = slopes[opt ("d")];
    view.speedMs = 40.0f;
    view.sampleRate = ctx.sampleRate;
    view.minHz = 20.0f;
    view.maxHz = panels::topFrequency (ctx.sampleRate);
    spectrum.compute (view, down ? w : h, dt);
    const auto& db = spectrum.db[0];

    const int s = std::min (speeds[opt ("b")], down ? h : w);
    const bool wideRange = opt ("c") == 0;
    const float floor = wideRange ? -100.0f : -85.0f;
    const float top = wideRange ? -10.0f : -25.0f;

    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::readWrite);
    if (down)
    {
        if (h > s)
        {
            for (int r = h - 1; r >= s; --r)
                std::memcpy (bitmap.getLinePointer (r), bitmap.getLinePointer (r - s), (size_t) w * sizeof (juce::PixelARGB));
            std::memmove (levels.data() + (size_t) s * (size_t) w, levels.data(), (size_t) (h - s) * (size_t) w);
        }

        for (int x = 0; x < w; ++x)
        {
            const auto level = levelByte (db[(size_t) x], floor, top);
            for (int r = 0; r < s; ++r)
            {
                levels[(size_t) r * (size_t) w + (size_t) x] = level;
                reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (r))[x] = heatPixels[level];
            }
        }
    }
    else
    {
        for (int r = 0; r < h; ++r)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (r));
            auto* level = levels.data() + (size_t) r * (size_t) w;
            std::memmove (row, row + s, (size_t) (w - s) * sizeof (juce::PixelARGB));
            std::memmove (level, level + s, (size_t) (w - s));

            // Low frequencies at the bottom row.
            const auto newest = levelByte (db[(size_t) (h - 1 - r)], floor, top);
            for (int x = w - s; x < w; ++x)
            {
                level[x] = newest;
                row[x] = heatPixels[newest];
            }
        }
    }
}

void SpectrogramPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (picture.isValid())
    {
        // One picture pixel per logical pixel: at a zoom it is enlarged without smoothing,
        // which keeps its lines sharp and costs a copy, not a filter.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageAt (picture, (int) area.getX(), (int) area.getY());
    }

    const bool vertical = opt ("a") == scrollsLeft;
    const double top = panels::topFrequency (ctx.sampleRate);
    panels::frequencyGrid (g, area, 20.0, top, vertical);

    // The picture fills the area, so each label sits on a backing of the panel's own colour.
    const juce::Colour bg (theme::paletteAt (ctx.palette).bg);
    panels::frequencyLabels (text, area, 20.0, top, vertical, scale(), theme::colour::textDim.withAlpha (0.6f), bg.withAlpha (0.65f));
}

} // namespace ov
