#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace ov::panels
{

/** One piece of text a panel shows: where, in which font and colour. The box is the
    text's own extent (its width and the font's height), so two boxes that do not
    intersect never draw over each other. */
struct TextBox
{
    juce::Rectangle<float> box;
    juce::Font font;
    juce::String text;
    juce::Colour colour;
    bool number = false; // a reading or scale value: shown whole or not at all
    juce::Colour backing; // drawn behind the text where it lies over a picture; transparent for none
};

/** The text a panel draws in one frame, laid out before anything is painted.

    Elements are offered in order of importance. One that would leave the panel's
    content, or touch an element already placed, is dropped whole, so the less
    important pieces (scale numbers, labels) give way when space runs out and a
    number is never cut or overlapped. A number too wide for the room it was planned
    for is set smaller, down to a limit, before it is dropped.

    The storage is kept from frame to frame, so a steady panel lays out its text
    without allocating room for it again. */
class TextLayout
{
public:
    /** Starts a frame's layout inside the given area (the panel's content). */
    void reset (juce::Rectangle<float> bounds);

    /** Offers a text aligned inside the slot (by its width) and at the slot's vertical
        position given by the justification. Returns whether it was placed. A number
        may be set down to minShrink of its font height to fit the slot's width. */
    bool add (const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Rectangle<float> slot,
              juce::Justification justification, bool number, float minShrink = 0.8f);
    /** The same for a text that lives as long as the program (a literal, a table's
        entry): it is turned into a string once, not on every frame. */
    bool add (const char* text, const juce::Font& font, juce::Colour colour, juce::Rectangle<float> slot,
              juce::Justification justification, bool number, float minShrink = 0.8f);

    /** Puts a backing behind the text placed last. */
    void setBacking (juce::Colour colour);

    /** Places every offered text or none: the elements of one scale or one
        label-and-value pair. Call begin, then add, then end. */
    void beginGroup();
    bool endGroup();

    /** Whether a rectangle lies inside the area and touches no placed text. */
    bool isFree (juce::Rectangle<float> r) const;

    /** The box the text would take in the slot with that justification (no fitting). */
    static juce::Rectangle<float> boxFor (const juce::String& text, const juce::Font& font,
                                          juce::Rectangle<float> slot, juce::Justification justification);

    /** Draws the placed texts into an image at a pixel scale (pixels per unit of the
        boxes), the boxes' origin at a pixel of it. Each text is rasterised once, for its string, font,
        colours and place within a pixel, and copied from then on: a number that did not
        change costs a copy of its pixels, not a layout and a glyph fill. */
    void draw (juce::Image& target, float scale, juce::Point<int> origin = {});

    /** The texts placed in this frame, in the order they were offered. */
    const std::vector<TextBox>& boxes() const { return items; }

private:
    struct Rendered
    {
        std::uint64_t hash = 0;
        juce::String text;
        juce::Font font;
        juce::Colour colour, backing;
        float scale = 0.0f, fractionX = 0.0f, fractionY = 0.0f;
        juce::Image image;
        std::uint64_t lastUsed = 0;
    };
    const Rendered& rendered (const TextBox& item, float scale, juce::Point<int>& topLeft);

    std::vector<TextBox> items; // cleared each frame; its capacity stays
    std::vector<Rendered> cache;
    size_t cacheBytes = 0;
    std::uint64_t drawCount = 0;
    size_t groupStart = 0;
    bool inGroup = false;
    bool groupFailed = false;
    juce::Rectangle<float> bounds;
};

/** A panel's type scale: 1 at the size its content has in the default window, larger
    as the panel grows in both directions (the smaller of the two ratios), between
    0.85 and 3, in steps of 1/20 so the fonts made for it are few. */
float typeScale (juce::Rectangle<float> content, juce::Point<float> reference);

} // namespace ov::panels
