#include "SpectrogramPanel.h"
#include "SpectrumPanel.h"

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

constexpr float slopes[] = { 4.5f, 3.0f, 0.0f }; // the slope option, dB per octave
constexpr int speeds[] = { 1, 2, 4 };            // the speed option, lines per tick with new audio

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

void SpectrogramPanel::feed (const float* const* channels, int numChannels, int n)
{
    const auto [left, right] = frontPair (channels, numChannels);
    spectrum.append (left, right, n);
    pending += n;
}

void SpectrogramPanel::optionsChanged()
{
    // A picture drawn with another scroll, range or slope would not match the new lines.
    picture = juce::Image();
    levels.clear();
    levelsWidth = levelsHeight = 0;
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

    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);
    for (int r = 0; r < levelsHeight; ++r)
    {
        const auto* level = levels.data() + (size_t) r * (size_t) levelsWidth;
        for (int x = 0; x < levelsWidth; ++x)
            setPixel (bitmap, x, r, level[x]);
    }
}

void SpectrogramPanel::setPixel (const juce::Image::BitmapData& bitmap, int x, int line, std::uint8_t level) const
{
    const auto pixel = heatPixels[level];
    const int k = pictureScale;
    for (int dy = 0; dy < k; ++dy)
    {
        const int y = line * k + dy;
        if (bitmap.pixelFormat == juce::Image::RGB)
        {
            auto shown = rowBackground[(size_t) juce::jlimit (0, (int) rowBackground.size() - 1, y)];
            shown.blend (pixel);
            auto* row = reinterpret_cast<juce::PixelRGB*> (bitmap.getLinePointer (y)) + x * k;
            for (int dx = 0; dx < k; ++dx)
                row[dx] = shown;
        }
        else
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y)) + x * k;
            for (int dx = 0; dx < k; ++dx)
                row[dx] = pixel;
        }
    }
}

void SpectrogramPanel::takeBackground (juce::Point<int> topLeft, float pitch)
{
    const int rows = std::max (picture.getHeight(), 1);
    rowBackground.resize ((size_t) rows);
    const auto& layer = staticImage();
    const juce::Colour fallback (theme::paletteAt (ctx.palette).bg);
    for (int y = 0; y < rows; ++y)
    {
        // One pixel in from the picture's left edge: the background is the same across.
        const int row = topLeft.y + (int) ((float) y * pitch);
        const bool inside = layer.isValid() && layer.getBounds().contains (topLeft.x + 1, row);
        const auto colour = inside ? layer.getPixelAt (topLeft.x + 1, row) : fallback;
        rowBackground[(size_t) y].setARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue());
    }
    backgroundGeneration = staticGeneration();
    backgroundPlace = topLeft;
    backgroundPitch = pitch;
}

void SpectrogramPanel::tick (float dt)
{
    const int w = pictureSide ((float) getWidth() - 14.0f);
    const int h = pictureSide (std::max ((float) getHeight() - 10.0f, 0.0f) - 14.0f);

    if (levelsWidth != w || levelsHeight != h)
    {
        // A new size (a resized window, a moved divider, another row count) keeps the
        // picture: the stored levels are stretched to the new size and coloured again.
        // Only an option change (which drops the levels) starts from nothing.
        std::vector<std::uint8_t> resized ((size_t) w * (size_t) h, 0);
        if (levelsWidth > 0 && levelsHeight > 0)
        {
            for (int r = 0; r < h; ++r)
            {
                const auto* from = levels.data() + (size_t) std::min (r * levelsHeight / h, levelsHeight - 1) * (size_t) levelsWidth;
                auto* to = resized.data() + (size_t) r * (size_t) w;
                for (int x = 0; x < w; ++x)
                    to[x] = from[std::min (x * levelsWidth / w, levelsWidth - 1)];
            }
        }

        levels = std::move (resized);
        levelsWidth = w;
        levelsHeight = h;
        picture = juce::Image();
        darkLines = 0;
        ++changes;
    }

    // The picture is kept at the screen's resolution when that is a whole multiple of
    // the levels (100 % and 200 %, a high-density screen), so painting copies it.
    if (! picture.isValid() || picture.getWidth() != w * pixelScale || picture.getHeight() != h * pixelScale)
    {
        const bool opaque = opt (option::spectrogram::scroll) == scrollsLeft;
        picture = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, w * pixelScale, h * pixelScale, true, juce::SoftwareImageType());
        pictureScale = pixelScale;
        if (rowBackground.size() != (size_t) picture.getHeight())
            takeBackground (backgroundPlace, backgroundPitch);
        heatPalette = -1;
    }

    if (heatPalette != ctx.palette)
    {
        panels::heatTable (theme::paletteAt (ctx.palette), heatColours);
        for (int i = 0; i < 256; ++i)
            heatPixels[i] = pixelOf (heatColours[i], (std::uint8_t) i);
        heatPalette = ctx.palette;
        takeBackground (backgroundPlace, backgroundPitch);
        recolour();
        ++changes;
    }

    // No new audio, no new line: a stopped host leaves the picture standing.
    if (pending == 0)
        return;
    pending = 0;

    const bool down = opt (option::spectrogram::scroll) == scrollsDown;
    View view;
    view.midSide = 0;
    view.order = analysis::fftOrders[opt (option::spectrogram::fftSize)];
    view.window = opt (option::spectrogram::window);
    view.smoothOctaves = 0.0f;
    view.slope = slopes[opt (option::spectrogram::slope)];
    view.speedMs = 40.0f;
    view.sampleRate = ctx.sampleRate;
    view.minHz = 20.0f;
    view.maxHz = panels::topFrequency (ctx.sampleRate);
    spectrum.compute (view, down ? w : h, dt);
    const auto& db = spectrum.db[0];

    const int s = std::min (speeds[opt (option::spectrogram::speed)], down ? h : w);
    const bool wideRange = opt (option::spectrogram::range) == 0;
    const float floor = wideRange ? -100.0f : -85.0f;
    const float top = wideRange ? -10.0f : -25.0f;

    // Lines of silence scrolling over a picture that is all silence change nothing.
    const int extent = down ? h : w;      // lines until the picture has scrolled through
    const int points = down ? w : h;      // levels in one line
    const bool wasDark = darkLines >= extent;
    bool lit = false;
    for (int i = 0; i < points && ! lit; ++i)
        lit = levelByte (db[(size_t) i], floor, top) != 0;
    darkLines = lit ? 0 : std::min (darkLines + s, extent);
    if (lit || ! wasDark)
        ++changes;

    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::readWrite);
    const int k = pixelScale;
    if (down)
    {
        if (h > s)
        {
            for (int r = h * k - 1; r >= s * k; --r)
                std::memcpy (bitmap.getLinePointer (r), bitmap.getLinePointer (r - s * k), (size_t) (w * k * bitmap.pixelStride));
            std::memmove (levels.data() + (size_t) s * (size_t) w, levels.data(), (size_t) (h - s) * (size_t) w);
        }

        for (int x = 0; x < w; ++x)
        {
            const auto level = levelByte (db[(size_t) x], floor, top);
            for (int r = 0; r < s; ++r)
            {
                levels[(size_t) r * (size_t) w + (size_t) x] = level;
                setPixel (bitmap, x, r, level);
            }
        }
    }
    else
    {
        for (int r = 0; r < h; ++r)
        {
            auto* level = levels.data() + (size_t) r * (size_t) w;
            std::memmove (level, level + s, (size_t) (w - s));
            for (int dy = 0; dy < k; ++dy)
            {
                auto* row = bitmap.getLinePointer (r * k + dy);
                std::memmove (row, row + s * k * bitmap.pixelStride, (size_t) ((w - s) * k * bitmap.pixelStride));
            }

            // Low frequencies at the bottom row.
            const auto newest = levelByte (db[(size_t) (h - 1 - r)], floor, top);
            for (int x = w - s; x < w; ++x)
            {
                level[x] = newest;
                setPixel (bitmap, x, r, newest);
            }
        }
    }
}

void SpectrogramPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The next picture is made for this resolution when it is a whole multiple of the levels.
    const float device = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int whole = juce::roundToInt (device);
    pixelScale = whole >= 1 && whole <= 4 && std::abs (device - (float) whole) < 0.01f ? whole : 1;

    if (picture.isValid())
    {
        // At the resolution it was made for this is a copy; at any other (125 %, say)
        // it is enlarged without smoothing, which keeps its lines sharp.
        const juce::Point<float> topLeft (std::floor (area.getX()), std::floor (area.getY()));

        // An opaque picture is coloured again over the static layer when that changes.
        const auto place = (topLeft * device).roundToInt();
        const float pitch = device * (float) levelsHeight / (float) std::max (picture.getHeight(), 1);
        if (picture.getFormat() == juce::Image::RGB
            && (backgroundGeneration != staticGeneration() || backgroundPlace != place || backgroundPitch != pitch))
        {
            takeBackground (place, pitch);
            recolour();
        }

        if (picture.getWidth() == juce::roundToInt ((float) levelsWidth * device) && std::abs (device - (float) pixelScale) < 0.01f)
        {
            drawPixels (picture, topLeft);
        }
        else
        {
            g.setOpacity (1.0f);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImage (picture, { topLeft.x, topLeft.y, (float) levelsWidth, (float) levelsHeight }, juce::RectanglePlacement::stretchToFit);
        }
    }

    const bool vertical = opt (option::spectrogram::scroll) == scrollsLeft;
    const double top = panels::topFrequency (ctx.sampleRate);
    panels::frequencyGrid (g, area, 20.0, top, vertical);

    // The picture fills the area, so each label sits on a backing of the panel's own colour.
    const juce::Colour bg (theme::paletteAt (ctx.palette).bg);
    panels::frequencyLabels (text, area, 20.0, top, vertical, scale(), theme::colour::textDim.withAlpha (0.6f), bg.withAlpha (0.65f));
}

void SpectrogramPanel::addPictureState (PictureKey& key) const
{
    key.add ((int) changes);
}

} // namespace ov
