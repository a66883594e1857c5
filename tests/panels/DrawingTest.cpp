// The pieces the panels compose their pictures with: curves as pixel columns, and
// layers revealed under a curve; and the window's picture copied to the screen.
#include "editor/ScreenCopy.h"
#include "panels/Canvas.h"
#include "panels/ColumnTrace.h"

#include <gtest/gtest.h>

using namespace ov::panels;

namespace
{
const juce::Colour ink (0xffffffff);

// The rows of one column that the fill touched, and how much of the top and bottom ones.
struct Column
{
    int first = -1, last = -1;
    int topLevel = 0, bottomLevel = 0;
};

Column columnOf (const juce::Image& image, int x)
{
    Column c;
    for (int y = 0; y < image.getHeight(); ++y)
        if (const int level = image.getPixelAt (x, y).getRed(); level > 0)
        {
            if (c.first < 0)
                c = { y, y, level, level };
            c.last = y;
            c.bottomLevel = level;
        }
    return c;
}
} // namespace

TEST (ColumnTrace, ALineFillsEveryColumnItCrossesAtItsThickness)
{
    // Black image, white line: each case a straight line and the rows its columns show.
    const struct
    {
        const char* name;
        float x0, y0, x1, y1, thickness;
        int column;                 // one column to look at
        int first, last;            // the rows it fills (ends in part included)
        int topLevel, bottomLevel;  // how much of the end rows: 255 whole
    } cases[] = {
        { "flat, 2 wide on the pixel grid", 0, 10, 20, 10, 2.0f, 5, 9, 10, 255, 255 },
        { "flat, 1 wide between rows", 0, 10, 20, 10, 1.0f, 5, 9, 10, 128, 128 },
        { "steep: every row it passes", 5.2f, 2, 5.8f, 30, 1.0f, 5, 1, 30, 128, 128 },
        { "diagonal, each column its own rows", 0, 0, 20, 20, 1.0f, 10, 9, 11, 128, 128 },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::RGB, 20, 40, true);
        ColumnTrace trace;
        trace.start (0.0f, 20.0f, 1.0f);
        trace.lineTo (c.x0, c.y0);
        trace.lineTo (c.x1, c.y1);
        trace.fill (image, {}, image.getBounds(), c.thickness, [] (float, float) { return ink; });

        const auto got = columnOf (image, c.column);
        EXPECT_EQ (got.first, c.first) << c.name;
        EXPECT_EQ (got.last, c.last) << c.name;
        EXPECT_NEAR (got.topLevel, c.topLevel, 2) << c.name;
        EXPECT_NEAR (got.bottomLevel, c.bottomLevel, 2) << c.name;
    }

    // Nothing outside the clip, and no column the curve does not reach.
    juce::Image image (juce::Image::RGB, 20, 40, true);
    ColumnTrace trace;
    trace.start (0.0f, 20.0f, 1.0f);
    trace.lineTo (2.0f, 10.0f);
    trace.lineTo (8.0f, 10.0f);
    trace.fill (image, {}, { 0, 0, 5, 40 }, 2.0f, [] (float, float) { return ink; });
    EXPECT_EQ (columnOf (image, 3).first, 9);
    EXPECT_EQ (columnOf (image, 6).first, -1) << "outside the clip";
    EXPECT_EQ (columnOf (image, 1).first, -1) << "before the curve starts";
}

TEST (Canvas, CopyBelowTakesTheLayerUnderEachColumnsTop)
{
    juce::Image layer (juce::Image::RGB, 8, 10, false), picture (juce::Image::RGB, 12, 14, true);
    layer.clear (layer.getBounds(), ink);
    const float tops[] = { 2.0f, 4.5f, std::numeric_limits<float>::quiet_NaN(), 9.75f };

    // Columns 3 to 6 of the layer, into the picture two pixels right and one down.
    copyBelow (layer, picture, { 2, 1 }, 3, tops, 4, 10);
    const auto levelAt = [&] (int column, int row) { return picture.getPixelAt (column + 2, row + 1).getRed(); };
    EXPECT_EQ (levelAt (3, 1), 0);
    EXPECT_EQ (levelAt (3, 2), 255);
    EXPECT_EQ (levelAt (3, 9), 255);
    EXPECT_EQ (levelAt (4, 3), 0);
    EXPECT_NEAR (levelAt (4, 4), 128, 1) << "half the pixel the top falls in";
    EXPECT_EQ (levelAt (5, 9), 0) << "a column with no curve is left as it was";
    EXPECT_NEAR (levelAt (6, 9), 64, 1);
    EXPECT_EQ (levelAt (7, 9), 0) << "past the columns given";
}

TEST (Canvas, AnEnlargedAreaIsEachSourcePixelAsASquare)
{
    // An RGB pattern (every pixel different), an area of it enlarged into a picture at
    // a place that may cut into the first square, compared with the pixel each
    // destination pixel should have taken.
    juce::Image source (juce::Image::RGB, 9, 7, false);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            source.setPixelAt (x, y, juce::Colour ((juce::uint8) (20 * x + 1), (juce::uint8) (30 * y + 2), (juce::uint8) (x * y)));

    const struct
    {
        int factor;
        juce::Rectangle<int> area;
        juce::Point<int> to;
    } cases[] = {
        { 1, { 0, 0, 9, 7 }, { 3, 2 } },
        { 2, { 2, 1, 5, 4 }, { 4, 3 } },
        { 2, { 0, 0, 9, 7 }, { -3, -1 } }, // cut by the picture's edge inside a square
        { 3, { 1, 2, 6, 5 }, { -4, 5 } },
    };
    for (const auto& c : cases)
    {
        juce::Image picture (juce::Image::RGB, 20, 18, true);
        drawEnlarged (source, c.area, picture, c.to, c.factor);
        int wrong = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const int dx = x - c.to.x, dy = y - c.to.y;
                const bool inside = dx >= 0 && dy >= 0 && dx < c.area.getWidth() * c.factor && dy < c.area.getHeight() * c.factor;
                const auto expected = inside ? source.getPixelAt (c.area.getX() + dx / c.factor, c.area.getY() + dy / c.factor)
                                             : juce::Colour (0xff000000);
                wrong += picture.getPixelAt (x, y) != expected;
            }
        EXPECT_EQ (wrong, 0) << "factor " << c.factor << " at " << c.to.toString();
    }
}

TEST (ScreenCopy, ThePictureReachesTheScreenAsTheRendererWouldDrawIt)
{
    // A window of 60 x 40 points, its picture a pattern of every pixel different, copied
    // into a target where the window sits at a whole-pixel offset, under a clip of two
    // rectangles: only the clip changes, and exactly as drawing the picture would.
    const struct
    {
        juce::Image::PixelFormat format;
        int scale;
    } cases[] = { { juce::Image::ARGB, 1 }, { juce::Image::ARGB, 2 }, { juce::Image::RGB, 1 }, { juce::Image::RGB, 2 } };

    for (const auto& c : cases)
    {
        juce::Image picture (juce::Image::RGB, 60 * c.scale, 40 * c.scale, false);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 3), (juce::uint8) (y * 5), (juce::uint8) (x * y)));

        juce::RectangleList<int> clip ({ 4, 3, 30, 20 });
        clip.add ({ 40, 25, 30, 30 }); // reaches past the window
        const auto draw = [&] (bool direct)
        {
            juce::Image screen (c.format, 160, 120, false);
            screen.clear (screen.getBounds(), juce::Colour (0x20304050));
            juce::Graphics g (screen);
            g.setOrigin ({ 7, 9 });
            g.addTransform (juce::AffineTransform::scale ((float) c.scale));
            g.reduceClipRegion (clip);
            if (direct)
                EXPECT_TRUE (ov::copyPictureToScreen (g, picture, (float) c.scale));
            else
                g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / (float) c.scale));
            return screen;
        };

        const auto expected = draw (false), copied = draw (true);
        int differing = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                differing += expected.getPixelAt (x, y) != copied.getPixelAt (x, y);
        EXPECT_EQ (differing, 0) << "format " << (int) c.format << ", scale " << c.scale;
    }

    // A clip that is not a list of rectangles is left to the renderer.
    juce::Image screen (juce::Image::ARGB, 80, 60, true), picture (juce::Image::RGB, 80, 60, true);
    juce::Graphics g (screen);
    juce::Path round;
    round.addEllipse (0.0f, 0.0f, 50.0f, 40.0f);
    g.reduceClipRegion (round);
    EXPECT_FALSE (ov::copyPictureToScreen (g, picture, 1.0f));
}
