#include "TextLayout.h"

#include "theme/Fonts.h"

#include <cmath>

namespace ov::panels
{

namespace
{
// Half a pixel of slack: boxes that only share an edge do not touch.
constexpr float slack = 0.5f;

bool inside (juce::Rectangle<float> outer, juce::Rectangle<float> r)
{
    return r.getX() >= outer.getX() - slack && r.getY() >= outer.getY() - slack
           && r.getRight() <= outer.getRight() + slack && r.getBottom() <= outer.getBottom() + slack;
}

bool touches (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return a.reduced (slack * 0.5f).intersects (b.reduced (slack * 0.5f));
}
} // namespace

void TextLayout::reset (juce::Rectangle<float> area)
{
    items.clear();
    bounds = area;
    inGroup = false;
    groupFailed = false;
}

juce::Rectangle<float> TextLayout::boxFor (const juce::String& text, const juce::Font& font,
                                           juce::Rectangle<float> slot, juce::Justification justification)
{
    const float w = theme::stringWidth (font, text);
    const float h = font.getHeight();

    float x = slot.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = slot.getCentreX() - 0.5f * w;
    else if (justification.testFlags (juce::Justification::right))
        x = slot.getRight() - w;

    float y = slot.getY();
    if (justification.testFlags (juce::Justification::verticallyCentred))
        y = slot.getCentreY() - 0.5f * h;
    else if (justification.testFlags (juce::Justification::bottom))
        y = slot.getBottom() - h;

    return { x, y, w, h };
}

bool TextLayout::isFree (juce::Rectangle<float> r) const
{
    if (! inside (bounds, r))
        return false;

    for (const auto& item : items)
        if (touches (item.box, r))
            return false;

    return true;
}

bool TextLayout::add (const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Rectangle<float> slot,
                      juce::Justification justification, bool number, float minShrink)
{
    if (inGroup && groupFailed)
        return false;

    auto chosen = font;
    if (const float w = theme::stringWidth (font, text); number && w > slot.getWidth() && w > 0.0f)
    {
        // A reading wider than planned (a rare long value) is set smaller, never cut.
        const float factor = slot.getWidth() / w;
        if (factor >= minShrink)
            chosen = font.withHeight (std::floor (font.getHeight() * factor * 4.0f) / 4.0f);
    }

    const auto box = boxFor (text, chosen, slot, justification);
    const bool fits = box.getWidth() <= slot.getWidth() + slack && box.getHeight() <= slot.getHeight() + slack;
    if (text.isEmpty() || ! fits || ! isFree (box))
    {
        groupFailed = inGroup;
        return false;
    }

    items.push_back ({ box, chosen, text, colour, number, juce::Colours::transparentBlack });
    return true;
}

void TextLayout::setBacking (juce::Colour colour)
{
    if (! items.empty())
        items.back().backing = colour;
}

void TextLayout::beginGroup()
{
    inGroup = true;
    groupFailed = false;
    groupStart = items.size();
}

bool TextLayout::endGroup()
{
    inGroup = false;
    if (! groupFailed)
        return true;

    items.erase (items.begin() + (std::ptrdiff_t) groupStart, items.end());
    groupFailed = false;
    return false;
}

void TextLayout::draw (juce::Graphics& g) const
{
    for (const auto& item : items)
    {
        if (! item.backing.isTransparent())
        {
            g.setColour (item.backing);
            g.fillRoundedRectangle (item.box.expanded (2.0f, 0.0f), 2.0f);
        }

        g.setFont (item.font);
        g.setColour (item.colour);
        // A little wider than the text's measured extent: JUCE's drawText drops the
        // last glyph of a line that overruns its box by rounding alone.
        g.drawText (item.text, item.box.withWidth (item.box.getWidth() + 2.0f), juce::Justification::centredLeft, false);
    }
}

float typeScale (juce::Rectangle<float> content, juce::Point<float> reference)
{
    if (reference.x <= 0.0f || reference.y <= 0.0f)
        return 1.0f;

    const float ratio = std::min (content.getWidth() / reference.x, content.getHeight() / reference.y);
    return juce::jlimit (0.85f, 3.0f, std::round (ratio * 20.0f) / 20.0f);
}

} // namespace ov::panels
