#include "ColumnTrace.h"
#include "Canvas.h"

#include <cmath>
#include <limits>

namespace ov::panels
{

void ColumnTrace::start (float x, float width, float pixelScale)
{
    scale = pixelScale;
    columns = std::max ((int) std::ceil (width * pixelScale - 0.001f), 0);
    left = x;
    columnWidth = 1.0f / pixelScale;
    high.assign ((size_t) columns, std::numeric_limits<float>::max());
    low.assign ((size_t) columns, std::numeric_limits<float>::lowest());
    started = false;
}

void ColumnTrace::enter (int column, float y)
{
    if (column < 0 || column >= columns)
        return;
    high[(size_t) column] = std::min (high[(size_t) column], y);
    low[(size_t) column] = std::max (low[(size_t) column], y);
}

void ColumnTrace::lineTo (float x, float y)
{
    const float position = (x - left) / columnWidth;
    if (! started)
    {
        started = true;
        enter ((int) std::floor (position), y);
        lastX = position;
        lastY = y;
        return;
    }

    // The segment's height at each column boundary it crosses, so that a steep line
    // fills every column it passes through, at the heights it has there.
    const int from = (int) std::floor (lastX), to = (int) std::floor (position);
    const float run = position - lastX;
    for (int c = from; c <= to; ++c)
    {
        const float a = std::max ((float) c, lastX), b = std::min ((float) c + 1.0f, position);
        const auto heightAt = [&] (float p) { return run > 0.0f ? lastY + (y - lastY) * (p - lastX) / run : y; };
        enter (c, heightAt (a));
        enter (c, heightAt (b));
    }
    lastX = position;
    lastY = y;
}

void ColumnTrace::fillColumn (juce::Image::BitmapData& pixels, int x, float top, float bottom, juce::PixelARGB colour,
                              juce::Rectangle<int> clip)
{
    top = std::max (top, (float) clip.getY());
    bottom = std::min (bottom, (float) clip.getBottom());
    if (bottom <= top)
        return;

    blendSpan (pixels, x, x + 1, top, bottom, colour);
}

float ColumnTrace::topAt (int column) const
{
    if (column < 0 || column >= columns || low[(size_t) column] < high[(size_t) column])
        return std::numeric_limits<float>::quiet_NaN();
    return high[(size_t) column];
}

} // namespace ov::panels
