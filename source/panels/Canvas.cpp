/*
 * Copies, blends, cross-fades and enlarges rectangles of pixels between JUCE images, and blends
 * flat colour into them, working straight on the bitmap memory. The plain copy, blend and tween
 * first cut their rectangle to both images, then pick the pixel types once and run a small
 * operation on each pixel. Enlarging, filling and the copy below a curve do their own clipping,
 * and their inner loops write RGB only. No state is kept between calls, so the order of calls
 * matters only where their pixels overlap.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov::panels
{

namespace
{
// The part of the source area that lands inside both images, with where it lands.
struct Span
{
    // In source pixels; its size holds for the destination too, as nothing is scaled here.
    juce::Rectangle<int> from;
    juce::Point<int> to;
};

// Cuts first by the source, then by the destination, and keeps both corners in step. Where nothing
// is left the size is empty, which callers test before opening any bitmap.
Span clipped (const juce::Image& source, juce::Rectangle<int> area, const juce::Image& destination, juce::Point<int> to)
{
    auto from = area.getIntersection (source.getBounds());
    // An area from x = -3 loses three columns to the source's edge, so a landing point of 5
    // becomes 8 and the remaining pixels stay where they would have been.
    auto place = to + (from.getPosition() - area.getPosition());
    const auto landed = juce::Rectangle<int> (place.x, place.y, from.getWidth(), from.getHeight()).getIntersection (destination.getBounds());
    // Carries the destination's cut back to the source: landing at x = -4 starts the visible part
    // at 0, so reading starts four columns further right.
    from = { from.getX() + landed.getX() - place.x, from.getY() + landed.getY() - place.y, landed.getWidth(), landed.getHeight() };
    return { from, landed.getPosition() };
}

// The operation gets the destination pixel first. Each pointer moves by its own stride, since RGB
// and ARGB pixels differ in size.
template <typename Dest, typename Source, typename Op>
void forEachPixel (const juce::Image::BitmapData& src, juce::Image::BitmapData& dst, Span span, Op op)
{
    for (int y = 0; y < span.from.getHeight(); ++y)
    {
        const auto* s = src.getPixelPointer (span.from.getX(), span.from.getY() + y);
        auto* d = dst.getPixelPointer (span.to.x, span.to.y + y);
        for (int x = 0; x < span.from.getWidth(); ++x, s += src.pixelStride, d += dst.pixelStride)
            op (*reinterpret_cast<Dest*> (d), *reinterpret_cast<const Source*> (s));
    }
}

// Turns the run-time formats into pixel types outside the loops. The operation is compiled for all
// four pairings, so it must be generic. A destination that is neither RGB nor ARGB is left as it
// was.
template <typename Op>
void dispatch (const juce::Image& source, juce::Image& destination, Span span, Op op)
{
    if (span.from.isEmpty())
        return;

    const juce::Image::BitmapData src (source, span.from.getX(), span.from.getY(), span.from.getWidth(), span.from.getHeight());
    juce::Image::BitmapData dst (destination, span.to.x, span.to.y, span.from.getWidth(), span.from.getHeight(),
                                 juce::Image::BitmapData::readWrite);
    // The bitmaps are opened on the span alone and count from its corner, so the offsets must not
    // be added a second time.
    const Span local { span.from.withPosition (0, 0), {} };

    const bool rgbSource = source.getFormat() == juce::Image::RGB;
    if (destination.getFormat() == juce::Image::RGB)
    {
        if (rgbSource)
            forEachPixel<juce::PixelRGB, juce::PixelRGB> (src, dst, local, op);
        else
            forEachPixel<juce::PixelRGB, juce::PixelARGB> (src, dst, local, op);
    }
    else if (destination.getFormat() == juce::Image::ARGB)
    {
        if (rgbSource)
            forEachPixel<juce::PixelARGB, juce::PixelRGB> (src, dst, local, op);
        else
            forEachPixel<juce::PixelARGB, juce::PixelARGB> (src, dst, local, op);
    }
}
} // namespace

void copyPixels (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to)
{
    const auto span = clipped (source, area, destination, to);
    if (span.from.isEmpty())
        return;

    if (source.getFormat() == destination.getFormat() && span.from.getWidth() >= 16)
    {
        // Same layout: whole rows at a time (a narrow column goes pixel by pixel instead).
        const juce::Image::BitmapData src (source, span.from.getX(), span.from.getY(), span.from.getWidth(), span.from.getHeight());
        juce::Image::BitmapData dst (destination, span.to.x, span.to.y, span.from.getWidth(), span.from.getHeight(),
                                     juce::Image::BitmapData::readWrite);
        const auto bytes = (size_t) (span.from.getWidth() * src.pixelStride);
        // Row by row, because the two images may have different line strides.
        for (int y = 0; y < span.from.getHeight(); ++y)
            std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), bytes);
        return;
    }

    // From ARGB to RGB this drops the alpha and keeps the premultiplied colour, so a transparent
    // pixel arrives black; use blendPixels to keep what lies beneath.
    dispatch (source, destination, span, [] (auto& d, const auto& s) { d.set (s); });
}

void blendPixels (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to)
{
    dispatch (source, destination, clipped (source, area, destination, to), [] (auto& d, const auto& s)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype (s)>, juce::PixelARGB>)
        {
            // Most of a text's box is empty: leave those pixels alone.
            if (s.getAlpha() != 0)
                d.blend (s);
        }
        else
        {
            // An RGB source has no alpha, so blending it is a plain store.
            d.set (s);
        }
    });
}

// Repeats each source pixel as a square of factor by factor, without smoothing. Above a factor of
// 1 the destination must be RGB, or nothing is drawn.
void drawEnlarged (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to, int factor)
{
    if (factor <= 1)
    {
        if (source.getFormat() == juce::Image::ARGB)
            blendPixels (source, area, destination, to);
        else
            copyPixels (source, area, destination, to);
        return;
    }

    area = area.getIntersection (source.getBounds());
    const auto target = juce::Rectangle<int> (to.x, to.y, area.getWidth() * factor, area.getHeight() * factor)
                            .getIntersection (destination.getBounds());
    if (target.isEmpty() || destination.getFormat() != juce::Image::RGB)
        return;

    const juce::Image::BitmapData src (source, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image::BitmapData dst (destination, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                                 juce::Image::BitmapData::readWrite);
    const bool blend = source.getFormat() == juce::Image::ARGB;
    // Never negative, as the target was cut from a rectangle starting at to.x; the divisions here
    // rely on that.
    const int firstColumn = target.getX() - to.x; // in enlarged pixels, from the area's left
    for (int y = 0; y < target.getHeight(); ++y)
    {
        const auto* line = src.getLinePointer ((target.getY() + y - to.y) / factor);
        auto* d = reinterpret_cast<juce::PixelRGB*> (dst.getLinePointer (y));
        // One source pixel covers `factor` pixels of the row, the first perhaps cut by the clip.
        const auto* p = line + (firstColumn / factor) * src.pixelStride;
        // With a factor of 3 and to.x = -4, firstColumn is 4: drawing starts in source pixel 1,
        // which has 3 - 1 = 2 columns left to show.
        int run = factor - firstColumn % factor;
        for (int x = 0; x < target.getWidth(); x += run, run = factor, p += src.pixelStride)
        {
            // The last run may be cut by the right edge; without this it would write past the row.
            run = std::min (run, target.getWidth() - x);
            if (blend)
            {
                const auto& argb = *reinterpret_cast<const juce::PixelARGB*> (p);
                if (argb.getAlpha() != 0)
                    for (int i = 0; i < run; ++i)
                        d[x + i].blend (argb);
            }
            else
            {
                for (int i = 0; i < run; ++i)
                    d[x + i].set (*reinterpret_cast<const juce::PixelRGB*> (p));
            }
        }
    }
}

// The sides snap to whole pixels while top and bottom keep their fractions, so a bar's height can
// change smoothly with crisp sides.
void fillArea (juce::Image& destination, juce::Rectangle<float> area, juce::Colour colour, juce::Rectangle<int> clip)
{
    clip = clip.getIntersection (destination.getBounds());
    const int left = std::max (juce::roundToInt (area.getX()), clip.getX());
    const int right = std::min (juce::roundToInt (area.getRight()), clip.getRight());
    const float top = std::max (area.getY(), (float) clip.getY());
    const float bottom = std::min (area.getBottom(), (float) clip.getBottom());
    if (right <= left || bottom <= top || destination.getFormat() != juce::Image::RGB)
        return;

    juce::Image::BitmapData pixels (destination, juce::Image::BitmapData::readWrite);
    blendSpan (pixels, left, right, top, bottom, colour.getPixelARGB());
}

// Does no clipping of its own: the caller must keep the span inside the bitmap, whose pixels must
// be RGB. From 2.25 to 5.5, row 2 gets 0.75 of the colour, rows 3 and 4 all of it, and row 5 half.
void blendSpan (juce::Image::BitmapData& pixels, int left, int right, float top, float bottom, juce::PixelARGB colour)
{
    if (right <= left || bottom <= top)
        return;
    const auto blendRow = [&] (int y, float cover)
    {
        auto shade = colour;
        // Scales the premultiplied colour along with its alpha, so a cover of 0.75 becomes 191 of
        // 255.
        if (cover < 1.0f)
            shade.multiplyAlpha (juce::jlimit (0, 255, juce::roundToInt (cover * 255.0f)));
        auto* row = reinterpret_cast<juce::PixelRGB*> (pixels.getLinePointer (y));
        for (int x = left; x < right; ++x)
            row[x].blend (shade);
    };
    const int first = (int) std::floor (top), last = (int) std::ceil (bottom) - 1;
    // A span within one row needs its own case, or that row would be blended twice.
    if (first == last)
    {
        blendRow (first, bottom - top);
        return;
    }
    blendRow (first, (float) (first + 1) - top);
    for (int y = first + 1; y < last; ++y)
        blendRow (y, 1.0f);
    blendRow (last, bottom - (float) last);
}

void tweenPixels (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to, int amount)
{
    if (amount <= 0)
        return;
    // JUCE's tween divides by 256, so 255 would stop just short of the source (0 towards 200 gives
    // 199); a plain copy ends exactly on it.
    if (amount >= 255)
        return copyPixels (source, area, destination, to);

    const auto weight = (juce::uint32) amount;
    dispatch (source, destination, clipped (source, area, destination, to), [weight] (auto& d, const auto& s)
    {
        // Only pixels of the same type are mixed; between formats the source pixel is stored
        // outright, whatever the amount.
        if constexpr (std::is_same_v<std::decay_t<decltype (d)>, std::decay_t<decltype (s)>>)
            d.tween (s, weight);
        else
            d.set (s);
    });
}

// Copies, in each column, the source from that column's top down to bottom (exclusive), softening
// the edge row. Columns, tops and bottom are in source pixels, and the destination adds to. A NaN
// top leaves its column untouched.
void copyBelow (const juce::Image& source, juce::Image& destination, juce::Point<int> to, int firstColumn, const float* tops, int count,
                int bottom)
{
    // The rows below are cast to RGB pixels without a further check, so callers must keep to this.
    jassert (source.getFormat() == juce::Image::RGB && destination.getFormat() == juce::Image::RGB);
    // The -to.x keeps the landing column from going below 0: with firstColumn 10 and to.x = -12,
    // copying starts at column 12, whose top is tops[2].
    const int first = std::max ({ firstColumn, 0, -to.x });
    const int end = std::min ({ firstColumn + count, source.getWidth(), destination.getWidth() - to.x });
    bottom = std::min ({ bottom, source.getHeight(), destination.getHeight() - to.y });
    if (end <= first || bottom <= 0)
        return;

    float highest = (float) bottom;
    for (int c = first; c < end; ++c)
        if (const float t = tops[c - firstColumn]; t < highest)
            highest = t; // NaN never compares less
    const int top = std::max ({ (int) std::floor (highest), 0, -to.y });
    if (top >= bottom)
        return;

    // Row by row, as the pixels lie in memory.
    const juce::Rectangle<int> area (first, top, end - first, bottom - top);
    const juce::Image::BitmapData src (source, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image::BitmapData dst (destination, area.getX() + to.x, area.getY() + to.y, area.getWidth(), area.getHeight(),
                                 juce::Image::BitmapData::readWrite);
    const float* columnTops = tops + (first - firstColumn);
    // From the row every top lies above on, the rows are copied whole.
    float lowest = (float) top;
    // A NaN counts as bottom here, so no row is copied whole across a column that must stay
    // untouched.
    for (int c = 0; c < area.getWidth(); ++c)
        lowest = std::max (lowest, std::isnan (columnTops[c]) ? (float) bottom : columnTops[c]);
    // Counted from top: tops of 5.5 and 8.25 give a top row of 5 and whole = 9 - 5 = 4, so rows 5
    // to 8 go pixel by pixel and the rest by memcpy.
    const int whole = std::min ((int) std::ceil (lowest), bottom) - top;
    const auto bytes = (size_t) area.getWidth() * sizeof (juce::PixelRGB);
    for (int y = std::max (whole, 0); y < area.getHeight(); ++y)
        std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), bytes);

    for (int y = 0; y < std::min (whole, area.getHeight()); ++y)
    {
        const float row = (float) (top + y);
        const auto* s = reinterpret_cast<const juce::PixelRGB*> (src.getLinePointer (y));
        auto* d = reinterpret_cast<juce::PixelRGB*> (dst.getLinePointer (y));
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const float t = columnTops[x];
            // A top of 8.25 leaves row 7 alone, mixes row 8 at 255 * 0.75, about 191, and copies
            // from row 9 on. Both tests fail for NaN.
            if (t <= row)
                d[x].set (s[x]);
            else if (t < row + 1.0f)
                d[x].tween (s[x], (juce::uint32) juce::roundToInt (255.0f * (row + 1.0f - t)));
        }
    }
}

} // namespace ov::panels
