#pragma once

#include <juce_graphics/juce_graphics.h>

/** The drawing primitives of the theme's hardware look. Each paints one element
    at the given place and leaves the context's colour, fill and font as it set
    them last; only drawPlate and drawScanlines touch the clip, and restore it.
    Angles are JUCE's rotary convention: radians, 0 at 12 o'clock, clockwise.
    Message thread. */
namespace ov::theme
{

/** The keyboard-focus outline just inside an area. */
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

/** A raised, brushed metal plate with a soft drop shadow. The brushing is
    aligned to the context's origin, so neighbouring plates share one grain. */
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

/** A slotted screw head. */
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

/** A recessed LCD window. */
void drawLcd (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

/** Upper-case lettering engraved into a plate. */
void drawEngraved (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, float fontSize);

/** An upper-case title on a pill-shaped tab centred in the area, with rules either side. */
void drawSectionTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area);

/** CRT-like scan lines every third pixel with a sheen over the top part. */
void drawScanlines (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

/** A round LED, with a halo when lit. */
void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, bool lit);

/** A rotary knob: track and value arc, and for knobs large enough a machined cap
    with a pointer. position runs 0 to 1 between the two angles; bipolar arcs
    start from the middle; dim greys out arc and pointer. */
void drawKnob3D (juce::Graphics& g, juce::Rectangle<float> area, float position,
                 float startAngle, float endAngle, juce::Colour tint,
                 bool hover, bool dim, bool bipolar);

} // namespace ov::theme
