#include "TextLayout.h"

#include "Canvas.h"
#include "theme/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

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

namespace
{
// How far a text's pixels may reach beyond its measured box: the backing's margin
// and the glyphs' overshoot (in the boxes' units).
constexpr float marginX = 4.0f, marginY = 2.0f;

// A text's own layer holds at most this much and this many: the images of the texts a
// panel shows and of the values it showed last, kept for when they come back. Full, it
// stays full (the text not drawn for longest makes room), so its memory stands still.
constexpr size_t cacheLimitBytes = 1u << 20;
constexpr size_t cacheLimitTexts = 32;

std::uint64_t mixed (std::uint64_t hash, std::uint64_t bits)
{
    hash = (hash ^ bits) * 0x9e3779b97f4a7c15ull;
    return hash ^ (hash >> 29);
}

std::uint64_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

juce::String interned (const char* text)
{
    // Literals and table entries keep their address for the program's life.
    static std::unordered_map<const char*, juce::String> strings;
    if (const auto found = strings.find (text); found != strings.end())
        return found->second;
    return strings.emplace (text, juce::String (juce::CharPointer_UTF8 (text))).first->second;
}
} // namespace

bool TextLayout::add (const char* text, const juce::Font& font, juce::Colour colour, juce::Rectangle<float> slot,
                      juce::Justification justification, bool number, float minShrink)
{
    return add (interned (text), font, colour, slot, justification, number, minShrink);
}

const TextLayout::Rendered& TextLayout::rendered (const TextBox& item, float scale, juce::Point<int>& topLeft)
{
    const float left = (item.box.getX() - marginX) * scale;
    const float top = (item.box.getY() - marginY) * scale;
    topLeft = { (int) std::floor (left), (int) std::floor (top) };
    const float fractionX = left - (float) topLeft.x, fractionY = top - (float) topLeft.y;

    const auto typeface = item.font.getTypefacePtr();
    std::uint64_t hash = item.text.hash();
    for (const std::uint64_t bits : { (std::uint64_t) (std::uintptr_t) typeface.get(), bitsOf (item.font.getHeight()),
                                      bitsOf (item.font.getExtraKerningFactor()), (std::uint64_t) item.colour.getARGB(),
                                      (std::uint64_t) item.backing.getARGB(), bitsOf (scale), bitsOf (fractionX), bitsOf (fractionY) })
        hash = mixed (hash, bits);

    for (auto& entry : cache)
        if (entry.hash == hash && entry.scale == scale && entry.fractionX == fractionX && entry.fractionY == fractionY
            && entry.colour == item.colour && entry.backing == item.backing && entry.font == item.font && entry.text == item.text)
        {
            entry.lastUsed = drawCount;
            return entry;
        }

    // Rasterised as the panel would draw it in place: the same transform but for a
    // whole-pixel shift, so the glyphs land on the same fractions of a pixel.
    const int width = (int) std::ceil ((item.box.getRight() + marginX) * scale) - topLeft.x;
    const int height = (int) std::ceil ((item.box.getBottom() + marginY) * scale) - topLeft.y;
    juce::Image image (juce::Image::ARGB, std::max (width, 1), std::max (height, 1), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale).translated ((float) -topLeft.x, (float) -topLeft.y));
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

    // Room for it: the texts not drawn for longest go first.
    const auto bytes = (size_t) image.getWidth() * (size_t) image.getHeight() * 4u;
    while (! cache.empty() && (cacheBytes + bytes > cacheLimitBytes || cache.size() >= cacheLimitTexts))
    {
        const auto oldest = std::min_element (cache.begin(), cache.end(), [] (const Rendered& a, const Rendered& b) { return a.lastUsed < b.lastUsed; });
        if (oldest->lastUsed == drawCount)
            break; // everything left is on screen now
        cacheBytes -= (size_t) oldest->image.getWidth() * (size_t) oldest->image.getHeight() * 4u;
        cache.erase (oldest);
    }

    cacheBytes += bytes;
    cache.push_back ({ hash, item.text, item.font, item.colour, item.backing, scale, fractionX, fractionY, std::move (image), drawCount });
    return cache.back();
}

void TextLayout::draw (juce::Image& target, float scale, juce::Point<int> origin)
{
    ++drawCount;
    for (const auto& item : items)
    {
        juce::Point<int> topLeft;
        const auto& entry = rendered (item, scale, topLeft);
        blendPixels (entry.image, entry.image.getBounds(), target, origin + topLeft);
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
