#pragma once

#include <juce_graphics/juce_graphics.h>

/** The theme's fixed colours. They never follow the user's palette: the frame,
    the widgets and the hardware look keep these whatever palette is chosen. */
namespace ov::theme::colour
{

inline const juce::Colour bg { 0xff1d2024 };        // window background
inline const juce::Colour plateHi { 0xff4b5158 };   // lit top edge of plates and buttons
inline const juce::Colour plateLo { 0xff2b2f34 };   // shaded bottom edge of plates and buttons
inline const juce::Colour groove { 0xff16181b };    // dark rules, grooves and outlines
inline const juce::Colour lcd { 0xff0e1113 };       // LCD windows and entry fields
inline const juce::Colour text { 0xffeef0f1 };      // primary text and bright marks
inline const juce::Colour textDim { 0xffb9bec4 };   // secondary text and grid labels
inline const juce::Colour textFaint { 0xff858c94 }; // faint text and marks
inline const juce::Colour accent { 0xffe0673f };    // the theme's accent
inline const juce::Colour accentHot { 0xffffa36b }; // brighter accent inside a knob
inline const juce::Colour amber { 0xffffbf5e };     // LCD text
inline const juce::Colour focus { 0xff79b8e6 };     // keyboard focus; selection at 40 %

} // namespace ov::theme::colour
