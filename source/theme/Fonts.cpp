#include "Fonts.h"

#include "OVAssets.h"

#include <array>
#include <vector>

namespace ov::theme
{

namespace
{
/** The five embedded typefaces, made once on first use and kept until the
    module is unloaded (released in reverse order of creation). */
struct Typefaces
{
    juce::Typeface::Ptr interRegular = load (OVAssets::InterRegular_ttf, OVAssets::InterRegular_ttfSize);
    juce::Typeface::Ptr interMedium = load (OVAssets::InterMedium_ttf, OVAssets::InterMedium_ttfSize);
    juce::Typeface::Ptr interSemiBold = load (OVAssets::InterSemiBold_ttf, OVAssets::InterSemiBold_ttfSize);
    juce::Typeface::Ptr groteskMedium = load (OVAssets::SpaceGroteskMedium_ttf, OVAssets::SpaceGroteskMedium_ttfSize);
    juce::Typeface::Ptr groteskBold = load (OVAssets::SpaceGroteskBold_ttf, OVAssets::SpaceGroteskBold_ttfSize);

    static juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }
};

const Typefaces& faces()
{
    static const Typefaces holder;
    return holder;
}

/** A font of the typeface at the given height and extra kerning. The height is in
    font-height units, so the point height stays unset.

    Building a font allocates, and the window asks for the same few fonts on every
    frame, so the fonts made are kept (panels scale their type in steps, so a window
    of twelve panels asks for a hundred or so; sizes beyond that are made afresh). */
juce::Font make (const juce::Typeface::Ptr& typeface, float size, float kerning = 0.0f)
{
    struct Made
    {
        const juce::Typeface* typeface;
        float size, kerning;
        juce::Font font;
    };
    static std::vector<Made> made;

    for (const auto& m : made)
        if (m.typeface == typeface.get() && m.size == size && m.kerning == kerning)
            return m.font;

    auto font = juce::Font (typeface).withHeight (size);
    if (kerning != 0.0f)
        font = font.withExtraKerningFactor (kerning);

    if (made.size() < 192)
        made.push_back ({ typeface.get(), size, kerning, font });
    return font;
}
} // namespace

juce::Font body (float size, bool medium)
{
    return make (medium ? faces().interMedium : faces().interRegular, size);
}

juce::Font uiBold (float size)
{
    return make (faces().interSemiBold, size);
}

juce::Font display (float size, bool bold)
{
    return make (bold ? faces().groteskBold : faces().groteskMedium, size);
}

juce::Font caption (float size)
{
    return make (faces().interSemiBold, size, 0.1f);
}

juce::Font lcdFont (float size)
{
    return make (faces().groteskMedium, size, 0.04f);
}

juce::Typeface::Ptr bodyTypeface()
{
    return faces().interRegular;
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    // Laying a line out allocates, and the window measures the same few texts in the
    // same few fonts on every frame: each width is kept, in a fixed table (no heap, so
    // a session of ever-new numbers cannot grow it), found by the text's hash and the
    // font; a text whose slot another took is measured again.
    struct Slot
    {
        std::size_t text = 0;
        const juce::Typeface* typeface = nullptr;
        float height = 0.0f, kerning = 0.0f, horizontalScale = 0.0f, width = 0.0f;
    };
    static std::array<Slot, 4096> slots {};

    const auto typeface = font.getTypefacePtr();
    const auto hash = text.hash();
    const Slot key { hash, typeface.get(), font.getHeight(), font.getExtraKerningFactor(), font.getHorizontalScale(), 0.0f };
    auto& slot = slots[(hash ^ (std::hash<const void*>() (key.typeface) * 31u) ^ std::hash<float>() (key.height)) & (slots.size() - 1)];
    if (slot.typeface == key.typeface && slot.text == key.text && slot.height == key.height && slot.kerning == key.kerning
        && slot.horizontalScale == key.horizontalScale)
        return slot.width;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    slot = key;
    slot.width = glyphs.getBoundingBox (0, -1, true).getWidth();
    return slot.width;
}

} // namespace ov::theme
