#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ov
{
/** Copies the window's picture (RGB at a pixel scale: the window's point x, y at its
    pixel x * scale, y * scale) to where a graphics context paints, as drawing the
    picture there at 1 / scale would, in every part of the context's clip. The window
    sends its whole picture every frame; the software renderer would send it through
    an edge table and blend it a pixel at a time into the screen's ARGB buffer, the
    largest single cost of a frame of a big window. Returns false where the context is
    not one it can write into (not the software renderer, a clip that is not a list of
    rectangles, a transform that is not the scale plus whole pixels): the caller draws
    the picture instead. Message thread. */
bool copyPictureToScreen (juce::Graphics& g, const juce::Image& picture, float scale);
} // namespace ov
