/*
 * Replaces JUCE's stock widget painting with a hardware look. The constructor fills the colour
 * table that widgets look up by id and sets the default typeface; after that JUCE calls the
 * overrides whenever a widget is painted or laid out. They read what they need from the widget
 * passed in and keep no state of their own, so a changed property shows only at the next repaint.
 * Recessed fields, LEDs, knobs and focus rings come from the shared primitives. Sizes worked out
 * in one override, such as the tooltip's bounds, must agree with the override that draws into
 * them.
 */
#include "LookAndFeel.h"

#include "Colours.h"
#include "Fonts.h"
#include "Primitives.h"

namespace ov::theme
{

namespace
{
constexpr juce::uint32 menuBackground = 0xff24282c; // menus, tooltips and alerts

/** The component's "tint" property as a colour, or the fallback when it is not set. */
juce::Colour tintOf (juce::Component& component, juce::Colour fallback)
{
    // The value is read as 64 bits and then cut to 32, so an opaque colour survives whether it was
    // stored as a positive 64-bit number or as a negative int: -1 becomes 0xffffffff.
    const auto& tint = component.getProperties()["tint"];
    return tint.isVoid() ? fallback : juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (tint)));
}

// An unset property reads as a void var, which converts to false, so a widget opts in by setting
// it.
bool flag (juce::Component& component, const char* name)
{
    return static_cast<bool> (component.getProperties()[name]);
}

/** A rectangle whose size is kept at or above zero. */
juce::Rectangle<float> box (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // A component finds these through findColour unless it sets the same id itself. The slider
    // text box stays transparent here because drawLabel paints an LCD behind the digits.
    const std::pair<int, juce::Colour> themeColours[] = {
        { juce::ResizableWindow::backgroundColourId, colour::bg },
        { juce::Label::textColourId, colour::text },
        { juce::Slider::textBoxTextColourId, colour::amber },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxHighlightColourId, colour::focus.withAlpha (0.4f) },
        { juce::TextEditor::textColourId, colour::amber },
        { juce::TextEditor::backgroundColourId, colour::lcd },
        { juce::TextEditor::highlightColourId, colour::focus.withAlpha (0.4f) },
        { juce::TextEditor::focusedOutlineColourId, colour::focus },
        { juce::CaretComponent::caretColourId, colour::amber },
        { juce::ComboBox::backgroundColourId, colour::lcd },
        { juce::ComboBox::textColourId, colour::amber },
        { juce::ComboBox::outlineColourId, colour::groove },
        { juce::ComboBox::arrowColourId, colour::textDim },
        { juce::PopupMenu::backgroundColourId, juce::Colour (menuBackground) },
        { juce::PopupMenu::textColourId, colour::text },
        { juce::PopupMenu::headerTextColourId, colour::textFaint },
        { juce::PopupMenu::highlightedBackgroundColourId, colour::accent.withAlpha (0.85f) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
        { juce::TextButton::textColourOffId, colour::text },
        { juce::TextButton::textColourOnId, juce::Colours::white },
        { juce::TooltipWindow::backgroundColourId, juce::Colour (menuBackground) },
        { juce::TooltipWindow::textColourId, colour::text },
        { juce::TooltipWindow::outlineColourId, colour::groove },
        { juce::ListBox::backgroundColourId, juce::Colours::transparentBlack },
        { juce::ScrollBar::thumbColourId, colour::plateHi },
        { juce::AlertWindow::backgroundColourId, juce::Colour (menuBackground) },
        { juce::AlertWindow::textColourId, colour::text },
        { juce::AlertWindow::outlineColourId, colour::groove },
    };
    for (const auto& [id, c] : themeColours)
        setColour (id, c);

    // Text in JUCE's default sans-serif font then uses the embedded face too, even in widgets that
    // no override here covers.
    setDefaultSansSerifTypeface (bodyTypeface());
}

// Paints only the thumb, two pixels in from each long side: a bar 12 wide gets a thumb 8 wide, and
// the background shows through where a track would be.
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                 bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    const auto thumb = vertical ? juce::Rectangle<int> (x + 2, thumbStart, width - 4, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y + 2, thumbSize, height - 4);
    g.setColour (isMouseOver ? colour::textFaint : colour::plateHi);
    g.fillRoundedRectangle (thumb.toFloat(), 2.5f);
}

// Builds the button from back to front: shadow, plate, top highlight, outline, lit strip, focus
// ring. Later layers cover earlier ones, so the order matters. The colour argument is ignored; the
// look comes from the properties and the toggle state.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const float rx = bounds.getX() + 1.0f, ry = bounds.getY() + 1.0f;
    const float rw = juce::jmax (0.0f, bounds.getWidth() - 2.0f), rh = juce::jmax (0.0f, bounds.getHeight() - 2.0f);
    const bool on = button.getToggleState();
    const bool primary = flag (button, "primary");
    const auto tint = tintOf (button, colour::accent);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (rx, ry + (down ? 0.5f : 1.5f), rw, rh, 4.0f);

    // Primary wins over the toggle state, so a primary button looks the same on or off and gets no
    // lit strip.
    auto top = primary ? tint.brighter (0.15f) : (on ? juce::Colour (0xff4e545b) : colour::plateHi.brighter (0.05f));
    auto bottom = primary ? tint.darker (0.45f) : (on ? juce::Colour (0xff2f3338) : colour::plateLo);
    if (highlighted)
    {
        top = top.brighter (0.08f);
        bottom = bottom.brighter (0.08f);
    }

    // Pressed buttons sink by a pixel onto their shadow.
    const float ty = down ? ry + 1.0f : ry;
    g.setGradientFill (juce::ColourGradient (top, rx, ty, bottom, rx, ty + rh, false));
    g.fillRoundedRectangle (rx, ty, rw, rh, 4.0f);

    g.setColour (juce::Colours::white.withAlpha (primary ? 0.30f : 0.16f));
    g.drawLine (rx + 4.0f, ty + 0.8f, rx + rw - 4.0f, ty + 0.8f, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (rx, ty, rw, rh, 4.0f, 0.9f);

    if (on && ! primary)
    {
        // With a button 30 high, rh is 28 and the strip covers 24 to 27, two pixels above the
        // plate's bottom edge. It is placed from ty, so it moves with a pressed plate.
        const float t = juce::jmin (rh, 3.0f);
        g.setColour (tint);
        g.fillRoundedRectangle (rx + 6.0f, ty + rh - t - 2.0f, juce::jmax (0.0f, rw - 12.0f), t, 1.5f);
    }

    // Passing true also counts focus held by a child component.
    if (button.hasKeyboardFocus (true))
        drawFocusRing (g, { rx, ry, rw, rh }, 4.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The cap takes over at a height of about 27: a button 20 high gets a font height of 9.6, one
    // 40 high gets 13.
    return uiBold (juce::jmin ((float) buttonHeight * 0.48f, 13.0f));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // Disabled is tested first, so a disabled button reads as faint even when it is on or primary.
    if (! button.isEnabled())
        g.setColour (colour::textFaint);
    else if (button.getToggleState() || flag (button, "primary"))
        g.setColour (juce::Colours::white);
    else
        g.setColour (colour::text);

    const int w = button.getWidth(), h = button.getHeight();
    // The text drops by one pixel together with the pressed plate from drawButtonBackground.
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (6, down ? 1 : 0, juce::jmax (0, w - 12), juce::jmax (0, h)),
                juce::Justification::centred, true);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    // A lit LED glows out to three radii, 9 + 13.5 = 22.5, which is about where the text starts.
    drawLed (g, { 9.0f, (float) h / 2.0f }, 4.5f, colour::amber, button.getToggleState());

    g.setFont (body (12.0f, true));
    g.setColour (colour::textDim);
    g.drawText (button.getButtonText(), juce::Rectangle<int> (22, 0, juce::jmax (0, w - 22), h),
                juce::Justification::centredLeft, true);

    if (button.hasKeyboardFocus (true))
        drawFocusRing (g, juce::Rectangle<int> (w, h).toFloat(), 3.0f);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor&)
{
    // drawLcd paints a dark rim one pixel outside the area it is given, so the inset keeps that
    // rim inside the editor.
    drawLcd (g, box (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f), 3.0f);
}

// Draws nothing without focus, since the rim painted with the background already frames the field.
void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    if (editor.hasKeyboardFocus (true))
        drawFocusRing (g, juce::Rectangle<int> (w, h).toFloat(), 3.0f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (colour::groove);
    g.drawRect (0, 0, w, h, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    // Close to the header's own type, so a menu reads as part of the window.
    return body (12.0f, false);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int w, int h, bool, int, int, int, int, juce::ComboBox& box)
{
    // The parameter named box hides the helper of that name here, so the sizes are clamped by
    // hand.
    const float rw = (float) juce::jmax (0, w - 2), rh = (float) juce::jmax (0, h - 2);
    drawLcd (g, { 1.0f, 1.0f, rw, rh }, 4.0f);

    // The arrow's centre line sits 14 pixels in from the right edge of the LCD; the triangle is 8
    // wide and 5 high.
    const float ax = 1.0f + rw - 14.0f, cy = 1.0f + rh / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (ax - 4.0f, cy - 2.0f, ax + 4.0f, cy - 2.0f, ax, cy + 3.0f);
    g.setColour (colour::textDim);
    g.fillPath (arrow);

    if (box.hasKeyboardFocus (true))
        drawFocusRing (g, { 1.0f, 1.0f, rw, rh }, 4.0f);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return lcdFont (13.0f);
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // During editing the base class takes over, so the LCD and the old text are not painted
    // beneath the open editor.
    if (! flag (label, "lcd") || label.isBeingEdited())
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const int w = label.getWidth(), h = label.getHeight();
    drawLcd (g, box (2.0f, 1.5f, (float) w - 4.0f, (float) h - 3.0f), 3.5f);
    g.setFont (getLabelFont (label));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawText (label.getText(), juce::Rectangle<int> (4, 0, juce::jmax (0, w - 8), juce::jmax (0, h)),
                juce::Justification::centred, true);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const bool hover = slider.isMouseOverOrDragging();
    drawKnob3D (g, juce::Rectangle<int> (x, y, w, h).toFloat(), position, startAngle, endAngle,
                tintOf (slider, colour::accent), hover, flag (slider, "dim"), flag (slider, "bipolar"));

    // The knob is drawn in the largest centred square, and a corner radius of half its side turns
    // the ring into a circle. An area of 80 by 60 gives a ring 60 across, starting 10 pixels in.
    if (slider.hasKeyboardFocus (true))
    {
        const float s = (float) juce::jmin (w, h);
        drawFocusRing (g, { (float) x + ((float) w - s) / 2.0f, (float) y + ((float) h - s) / 2.0f, s, s }, s / 2.0f);
    }
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class sets its own colours on the label, so the changes below must come after this
    // call. The slider takes ownership of the returned label.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (lcdFont (12.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, colour::amber);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The label hands its explicitly set colours to the editor it opens, so these editor ids take
    // effect once the user starts typing.
    label->setColour (juce::TextEditor::backgroundColourId, colour::lcd);
    label->setColour (juce::TextEditor::outlineColourId, colour::focus);
    label->setColour (juce::TextEditor::focusedOutlineColourId, colour::focus);
    // This property sends the label down the LCD branch of drawLabel.
    label->getProperties().set ("lcd", true);
    label->setTooltip ("Click to type a value");
    return label;
}

// Puts the text box below the knob, centred. A slider of 80 by 100 keeps 22 pixels for the box
// row, so the box is 76 by 20 at (2, 79) and the knob gets the upper 76 pixels, with a gap of 2
// above the row.
juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto b = slider.getLocalBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const int bh = juce::jmin (h, 22), bw = juce::jmin (w, 76), rest = h - bh;

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = { x + (w - bw) / 2, y + rest + (bh - 20) / 2, bw, 20 };
    layout.sliderBounds = { x, y, w, rest - juce::jmin (rest, 2) };
    return layout;
}

// Estimates the wrapped size from measured line widths, then places the tip beside the pointer.
// The font, the 17-pixel line height and the padding must match drawTooltip, or the text will not
// fit the bounds.
juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    // Each of the tip's own lines wraps at 300 pixels.
    constexpr float lineWidth = 300.0f;
    float widest = 0.0f;
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines (tipText))
    {
        const float textWidth = stringWidth (body (12.5f, false), line);
        widest = std::max (widest, textWidth);
        lines += juce::jmax (1, (int) std::ceil (textWidth / lineWidth));
    }
    // The cast drops a fraction of a pixel; drawTooltip's text area is 4 pixels wider than tw,
    // which makes up for it.
    const int tw = juce::jmin ((int) widest, (int) lineWidth);
    lines = juce::jmax (1, lines);

    const int w = juce::jmin (tw + 20, parentArea.getWidth());
    const int h = juce::jmin (17 * lines + 10, parentArea.getHeight());

    // Right of the parent's centre the tip opens to the left of the pointer.
    int x = parentArea.getX() + parentArea.getWidth() / 2 < screenPos.x ? screenPos.x - 32 - tw : screenPos.x + 18;
    // A tip opened to the left ends at screenPos.x - 32 - tw + (tw + 20), which is 12 pixels
    // before the pointer.
    int y = screenPos.y + 18;

    // Keep it inside the parent; the left and top edges win when it cannot fit.
    x = juce::jmax (parentArea.getX(), juce::jmin (x, parentArea.getRight() - w));
    y = juce::jmax (parentArea.getY(), juce::jmin (y, parentArea.getBottom() - h));
    return { x, y, w, h };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int w, int h)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (colour::groove);
    g.drawRect (0, 0, w, h, 1);

    g.setFont (body (12.5f, false));
    g.setColour (colour::text);
    // The row limit reverses the height formula of getTooltipBounds: 44 high gives (44 - 10) / 17
    // = 2 rows.
    g.drawFittedText (text, juce::Rectangle<int> (8, 4, juce::jmax (0, w - 16), juce::jmax (0, h - 8)),
                      juce::Justification::centredLeft, juce::jmax (1, (h - 10) / 17), 0.0f);
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    g.setColour (isMouseOver ? colour::accent : colour::textFaint);
    // At 16 by 16 both are 15, and the longest of the three diagonals runs from (6, 15) to (15,
    // 6).
    const float right = (float) w - 1.0f, bottom = (float) h - 1.0f;
    for (const float d : { 3.0f, 6.0f, 9.0f })
        g.drawLine (right - d, bottom, right, bottom - d, 1.0f);
}

} // namespace ov::theme
