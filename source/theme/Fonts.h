#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fonts built from the typefaces compiled into the plug-in, so the window looks
    the same whatever fonts the user's system has. Sizes are font heights in
    JUCE's font-height units, not points. Message thread. */
namespace ov::theme
{

/** Body text (hints, menus, tooltips, toggle labels): Inter Regular, or Inter Medium. */
juce::Font body (float size, bool medium);

/** Text-button labels: Inter SemiBold. */
juce::Font uiBold (float size);

/** Large display figures and the editor title: Space Grotesk Medium, or Bold. */
juce::Font display (float size, bool bold);

/** Small upper-case captions (panel and section titles): Inter SemiBold, spaced by 0.1. */
juce::Font caption (float size);

/** Numeric read-outs and scale labels in LCD areas: Space Grotesk Medium, spaced by 0.04. */
juce::Font lcdFont (float size);

/** Inter Regular, the default sans-serif of the look-and-feel. */
juce::Typeface::Ptr bodyTypeface();

/** Width of a line of text in the given font, as JUCE lays it out (whitespace included). */
float stringWidth (const juce::Font& font, const juce::String& text);

} // namespace ov::theme
