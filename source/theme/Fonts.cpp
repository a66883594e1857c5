#include "Fonts.h"

#include "OVAssets.h"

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

/** A font of the typeface at the given height. The height is in font-height
    units, so the point height stays unset. */
juce::Font make (const juce::Typeface::Ptr& typeface, float size)
{
    return juce::Font (typeface).withHeight (size);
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
    return make (faces().interSemiBold, size).withExtraKerningFactor (0.1f);
}

juce::Font lcdFont (float size)
{
    return make (faces().groteskMedium, size).withExtraKerningFactor (0.04f);
}

juce::Typeface::Ptr bodyTypeface()
{
    return faces().interRegular;
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

} // namespace ov::theme
