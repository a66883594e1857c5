#pragma once

#include <juce_graphics/juce_graphics.h>

/** Pixel copies between images the window owns, without a graphics context: a
    context allocates for every image it draws and every clip it narrows, and a panel
    composes its picture from a few such pieces sixty times a second. Rectangles are
    in the images' own pixels and are clipped to both images. Message thread. */
namespace ov::panels
{

/** Copies an area of one image to a place in another (RGB or ARGB alike, as pixels are set). */
void copyPixels (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to);

/** Draws an ARGB image (premultiplied, as JUCE keeps it) over another at a place, as a
    graphics context draws an image at full opacity. */
void blendPixels (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to);

/** Draws an area of an image into another with the area's top left at a place, each
    pixel as a square of factor by factor pixels: ARGB blended, RGB copied. */
void drawEnlarged (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to, int factor);

/** Blends a colour over an area of an RGB image (pixels, fractional): whole pixel
    columns from the nearest column edge left to the nearest right, and the rows its top
    and bottom fall inside in the part they cover, as a rectangle filled there would;
    nothing outside clip. */
void fillArea (juce::Image& destination, juce::Rectangle<float> area, juce::Colour colour, juce::Rectangle<int> clip);
/** Blends a colour (premultiplied) over columns left to right - 1 of an RGB image's
    pixels, rows top to bottom (fractional, inside the image): the rows an end falls
    inside in the part it covers, as a rectangle filled there would. */
void blendSpan (juce::Image::BitmapData& pixels, int left, int right, float top, float bottom, juce::PixelARGB colour);
/** Moves an area of the destination towards the same area of the source by amount
    (0 to 255): a layer's pixel that covers only part of the destination's pixel. Both
    images share one format. */
void tweenPixels (const juce::Image& source, juce::Rectangle<int> area, juce::Image& destination, juce::Point<int> to, int amount);

/** Copies, column by column from firstColumn on, the source's pixels from tops[c] (in
    pixels, fractional; NaN for none) down to the row bottom into the destination at the
    same place, the pixel a top falls inside taken in proportion: a filled area under a
    curve. Both images are RGB. */
void copyBelow (const juce::Image& source, juce::Image& destination, juce::Point<int> to, int firstColumn, const float* tops, int count,
                int bottom);

} // namespace ov::panels
