#pragma once

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <utility>
#include <vector>

namespace ov::panels
{

/** A curve (a waveform, a spectrum) as the pixel columns it passes through: for each
    column the highest and lowest point the polyline reaches there. A stroked path
    with thousands of vertices costs a path, a stroke outline and an edge table each
    frame; a column's span is one rectangle, and a curve never has more than one per
    column of the screen. Thickness goes both ways: up and down by half of it, and to
    the neighbouring columns as far as half of it reaches. Message thread. */
class ColumnTrace
{
public:
    /** Starts a curve over left to left + width (panel units) at a pixel scale. */
    void start (float left, float width, float scale);

    /** The next point, left to right: the straight line from the previous one is
        entered into every column it crosses. */
    void lineTo (float x, float y);

    /** Fills the line at a thickness (panel units) into an RGB image (the panel's
        origin at a pixel of it, only inside the clip), each column in the colour that
        colourAt gives for the column's centre (as a fraction 0..1 of the width) and the
        middle of the curve's height there (panel units). */
    template <typename ColourAt>
    void fill (juce::Image& target, juce::Point<int> origin, juce::Rectangle<int> clip, float thickness, ColourAt&& colourAt) const
    {
        // Sideways the pen covers whole columns as far as it reaches, and the next column
        // in part: that one is drawn at the fraction covered, as an antialiased stroke's
        // edge would be, where the curve's core does not already cover it.
        const float sideways = std::max (0.5f * (thickness * scale - 1.0f), 0.0f);
        const int reach = (int) sideways;
        const float edge = sideways - (float) reach;
        const float half = 0.5f * thickness;

        clip = clip.getIntersection (target.getBounds());
        if (clip.isEmpty())
            return;
        juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
        const int firstColumn = origin.x + juce::roundToInt (left * scale);
        const auto toPixels = [&] (float y) { return (float) origin.y + y * scale; };

        for (int c = 0; c < columns; ++c)
        {
            const int x = firstColumn + c;
            if (x < clip.getX() || x >= clip.getRight())
                continue;
            const auto [top, bottom] = span (c, reach);
            if (bottom < top)
                continue;

            const auto colour = colourAt (((float) c + 0.5f) / (float) columns, 0.5f * (top + bottom));
            if (edge > 0.05f)
            {
                const auto [outerTop, outerBottom] = span (c, reach + 1);
                const auto faint = colour.withMultipliedAlpha (edge).getPixelARGB();
                if (outerTop < top)
                    fillColumn (pixels, x, toPixels (outerTop - half), toPixels (top - half), faint, clip);
                if (outerBottom > bottom)
                    fillColumn (pixels, x, toPixels (bottom + half), toPixels (outerBottom + half), faint, clip);
            }
            fillColumn (pixels, x, toPixels (top - half), toPixels (bottom + half), colour.getPixelARGB(), clip);
        }
    }

    /** The top of the curve in each column (panel units), or NaN where it has none. */
    float topAt (int column) const;
    int numColumns() const noexcept { return columns; }
    float columnLeft (int column) const noexcept { return left + (float) column * columnWidth; }
    float width() const noexcept { return columnWidth; }

private:
    void enter (int column, float y);

    /** Blends a colour (premultiplied) into one column of RGB pixels from top to bottom
        (pixels, fractional), the pixels an end falls in by the part of them it covers,
        as a rectangle filled with it there would be; rows outside the clip are left. */
    static void fillColumn (juce::Image::BitmapData& pixels, int x, float top, float bottom, juce::PixelARGB colour,
                            juce::Rectangle<int> clip);

    /** The highest and lowest point of the curve in the columns within reach of c. */
    std::pair<float, float> span (int c, int reach) const
    {
        float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
        for (int n = std::max (c - reach, 0); n <= std::min (c + reach, columns - 1); ++n)
        {
            top = std::min (top, high[(size_t) n]);
            bottom = std::max (bottom, low[(size_t) n]);
        }
        return { top, bottom };
    }

    std::vector<float> high, low; // per column; low < high where the curve does not pass
    float left = 0.0f, columnWidth = 1.0f, scale = 1.0f;
    int columns = 0;
    bool started = false;
    float lastX = 0.0f, lastY = 0.0f;
};

} // namespace ov::panels
