// Fonts, embedded resources and palettes of the theme.
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include "OVAssets.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>

using namespace ov::theme;

TEST (Fonts, EachFunctionGivesItsTypefaceHeightAndSpacing)
{
    juce::ScopedJuceInitialiser_GUI gui;

    // The table makes its fonts as it is built, so it has to come after the JUCE initialiser.
    const struct
    {
        const char* what;
        juce::Font font;
        const char* family;
        const char* style;
        float height;
        float kerning;
    } cases[] = {
        { "body", body (14.0f, false), "Inter", "Regular", 14.0f, 0.0f },
        { "body medium", body (14.0f, true), "Inter", "Medium", 14.0f, 0.0f },
        { "uiBold", uiBold (13.0f), "Inter", "SemiBold", 13.0f, 0.0f },
        { "display", display (40.0f, false), "Space Grotesk", "Medium", 40.0f, 0.0f },
        { "display bold", display (40.0f, true), "Space Grotesk", "Bold", 40.0f, 0.0f },
        { "caption", caption (11.0f), "Inter", "SemiBold", 11.0f, 0.1f },
        { "lcdFont", lcdFont (12.0f), "Space Grotesk", "Medium", 12.0f, 0.04f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto typeface = c.font.getTypefacePtr();
        // A null typeface ends the test here, before the next lines use it.
        ASSERT_NE (typeface, nullptr);
        // The names are read from the typeface actually in use, so a system font standing in for
        // an embedded one would be caught.
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        // Kerning is a fraction of the font height: 0.1 at a height of 11 adds 1.1 pixels per
        // character.
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
    }

    // The embedded faces are shared, not made again for every font.
    EXPECT_EQ (body (10.0f, false).getTypefacePtr(), body (20.0f, false).getTypefacePtr());
    // Equal pointers across sizes mean that one typeface serves them all, with the height kept in
    // the font.
    EXPECT_EQ (bodyTypeface(), body (12.0f, false).getTypefacePtr());

    // Text is measured in the font it will be drawn in.
    EXPECT_GT (stringWidth (caption (11.0f), "LOUDNESS"), stringWidth (body (11.0f, false), "LOUDNESS"));
    EXPECT_FLOAT_EQ (stringWidth (body (12.0f, false), ""), 0.0f);
}

TEST (Assets, LookupsByIdentifier)
{
    // The loop below indexes the resource tables up to 5, so a different count has to stop the
    // test first. Adding an asset means extending both lists here, in the tables' order.
    ASSERT_EQ (OVAssets::namedResourceListSize, 6);
    // An identifier is the file name with hyphens dropped and the dot turned into an underscore.
    const char* const identifiers[] = { "brimwelllogo_svg", "InterRegular_ttf", "InterMedium_ttf",
                                        "InterSemiBold_ttf", "SpaceGroteskMedium_ttf", "SpaceGroteskBold_ttf" };
    const char* const files[] = { "brimwell-logo.svg", "Inter-Regular.ttf", "Inter-Medium.ttf",
                                  "Inter-SemiBold.ttf", "SpaceGrotesk-Medium.ttf", "SpaceGrotesk-Bold.ttf" };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (identifiers[i]);
        EXPECT_STREQ (OVAssets::namedResourceList[i], identifiers[i]);
        EXPECT_STREQ (OVAssets::originalFilenames[i], files[i]);
        EXPECT_STREQ (OVAssets::getNamedResourceOriginalFilename (identifiers[i]), files[i]);

        // The -1 is a value no lookup returns, so a call that fails to write the size is noticed.
        int size = -1;
        EXPECT_NE (OVAssets::getNamedResource (identifiers[i], size), nullptr);
        EXPECT_GT (size, 500);
    }

    int size = -1;
    EXPECT_EQ (OVAssets::getNamedResource ("InterRegular_ttf", size), OVAssets::InterRegular_ttf);
    EXPECT_EQ (size, OVAssets::InterRegular_ttfSize);

    // Lookups are case-sensitive, as the last entry shows. The cast gives the null the same type
    // as the strings, which the list needs. An unknown name must set the size to 0 as well as
    // return null.
    for (const char* unknown : { (const char*) nullptr, "", "nothing", "interregular_ttf" })
    {
        size = -1;
        EXPECT_EQ (OVAssets::getNamedResource (unknown, size), nullptr);
        EXPECT_EQ (size, 0);
        // Null is tried on the data lookup alone; the file name lookup is asked for real strings.
        if (unknown != nullptr)
            EXPECT_EQ (OVAssets::getNamedResourceOriginalFilename (unknown), nullptr);
    }
}

TEST (Assets, LogoIsASingleColourDrawingOfTheRightShape)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The length is passed along, so the text is read by its size and not up to a terminator.
    const auto svg = juce::parseXML (juce::String::fromUTF8 (OVAssets::brimwelllogo_svg, OVAssets::brimwelllogo_svgSize));
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 1635 797");

    const auto drawable = juce::Drawable::createFromSVG (*svg);
    ASSERT_NE (drawable, nullptr);

    // At the header's 34 x 20 the mark still covers a good part of its box.
    juce::Image image (juce::Image::ARGB, 34, 20, true);
    {
        // The inner block ends the Graphics object's life before the pixels are read.
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 34.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    int covered = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 34; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Pixels are stored premultiplied by alpha, so colours recovered from faint ones are
            // coarse. Above half coverage the rounding stays within the tolerance of 2 used below.
            if (pixel.getAlpha() > 128)
            {
                ++covered;
                // One colour throughout, up to the rounding of partly covered pixels.
                EXPECT_NEAR (pixel.getRed(), 0xf4, 2) << x << ", " << y;
                EXPECT_NEAR (pixel.getGreen(), 0xf1, 2) << x << ", " << y;
                EXPECT_NEAR (pixel.getBlue(), 0xea, 2) << x << ", " << y;
            }
        }
    // A fifth of the 680 pixels is 136, so a mark shrunk to a speck or lost altogether fails.
    EXPECT_GT (covered, 34 * 20 / 5);
}

TEST (Palettes, BandMixes)
{
    const auto& ember = palettes[0];
    // Silence is expected to show as the mid colour at half brightness, so a quiet passage stays
    // visible.
    const auto halfMid = juce::Colour (ember.mid).withMultipliedBrightness (0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Weights are divided by their sum, so 0.25 and 0.25 mix like 1 and 1. Two weights of 5e-13
    // add up to 1e-12, right on the silence limit. A NaN weight makes the sum NaN, which is never
    // greater than the limit, and is expected to look like silence too.
    const struct
    {
        float low, mid, high;
        juce::Colour expected;
    } cases[] = {
        { 1.0f, 0.0f, 0.0f, juce::Colour (0xffff5a3c) },
        { 0.0f, 0.0f, 1.0f, juce::Colour (0xff7fd8ff) },
        { 1.0f, 1.0f, 0.0f, juce::Colour (0xffff8d4d) },
        { 0.25f, 0.25f, 0.0f, juce::Colour (0xffff8d4d) },       // only the proportions count
        { 0.0f, 0.0f, 0.0f, halfMid },
        { 5.0e-13f, 5.0e-13f, 0.0f, halfMid },                  // at or below 1e-12 is silence
        { nan, 1.0f, 0.0f, halfMid },
        { std::numeric_limits<float>::infinity(), 1.0f, 0.0f, juce::Colour (0xff000000) }, // no channel from inf / inf
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.low << ", " << c.mid << ", " << c.high);
        EXPECT_EQ (ember.bands (c.low, c.mid, c.high), c.expected);
    }

    // Scaling the weights keeps the colour, up to float rounding.
    const auto a = palettes[4].bands (0.2f, 0.5f, 0.3f);
    const auto b = palettes[4].bands (2000.0f, 5000.0f, 3000.0f);
    EXPECT_NEAR (a.getRed(), b.getRed(), 1);
    EXPECT_NEAR (a.getGreen(), b.getGreen(), 1);
    EXPECT_NEAR (a.getBlue(), b.getBlue(), 1);
}

TEST (Palettes, IndicesClampToTheTable)
{
    // The table has ten entries, so -3 lands on index 0 and 14 on index 9.
    const std::pair<int, const char*> cases[] = {
        { -3, "Brimwell Ember" }, { 0, "Brimwell Ember" }, { 5, "Phosphor" }, { 9, "Graphite" }, { 14, "Graphite" },
    };
    for (const auto& [index, name] : cases)
        EXPECT_STREQ (paletteAt (index).name, name) << index;

    for (const auto& palette : palettes)
        for (const auto c : { palette.ramp[0], palette.ramp[4], palette.low, palette.mid, palette.high, palette.accent, palette.bg })
            EXPECT_EQ (c >> 24, 0xffu) << palette.name;
}
