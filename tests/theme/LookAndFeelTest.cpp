// The look-and-feel's geometry, and the primitives' pixels where a fault would show.
#include "theme/Colours.h"
#include "theme/Fonts.h"
#include "theme/LookAndFeel.h"
#include "theme/Primitives.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ov::theme;

namespace
{
// GoogleTest builds a new fixture for each test, so no look-and-feel state passes from one to the
// next. The member order keeps JUCE initialised for the whole life of the look-and-feel.
struct LookAndFeelTest : testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    LookAndFeel lookAndFeel;
};

// The image starts out cleared and the default ground is transparent, so a pixel the drawing
// leaves alone keeps alpha 0. Pass an opaque ground to test something that darkens what is beneath
// it.
juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& draw, juce::Colour ground = {})
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (ground);
    draw (g);
    return image;
}

// This needs no window, but the component must have its size already, since its local bounds set
// the size of the image.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds());
}

int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += test (image.getPixelAt (x, y));
    return n;
}
} // namespace

TEST_F (LookAndFeelTest, TextButtonFontFollowsTheHeightUpToThirteen)
{
    juce::TextButton button ("PANEL");
    // The size is 0.48 of the button height until the cap: 20 gives 9.6, 27 gives 12.96, and 40
    // would give 19.2 but stops at 13.
    for (const auto& [height, size] : { std::pair { 20, 9.6f }, { 27, 12.96f }, { 40, 13.0f } })
    {
        const auto font = lookAndFeel.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), size) << height;
        // Comparing pointers shows that the very same shared typeface is used, which a matching
        // name would not prove.
        EXPECT_EQ (font.getTypefacePtr(), uiBold (size).getTypefacePtr());
    }
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (*std::make_unique<juce::ComboBox>()).getExtraKerningFactor(), 0.04f);
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 12.0f);
}

TEST_F (LookAndFeelTest, SliderLayoutPutsAnLcdBoxUnderTheKnob)
{
    // At 100 x 60 the box is inset 12 on both sides and ends 1 above the bottom, so it starts at
    // 39, and the knob keeps the 36 rows that end 3 above it. A height of 10 cannot hold the box,
    // which then sticks out by 5 at top and bottom while the knob's height stops at 0. At a width
    // of 50 the inset is dropped.
    const struct
    {
        int w, h;
        juce::Rectangle<int> textBox, slider;
    } cases[] = {
        { 100, 60, { 12, 39, 76, 20 }, { 0, 0, 100, 36 } },
        { 100, 10, { 12, -5, 76, 20 }, { 0, 0, 100, 0 } },
        { 50, 23, { 0, 2, 50, 20 }, { 0, 0, 50, 0 } },
    };
    for (const auto& c : cases)
    {
        // A default slider asks for its text box on the left, yet the layout is expected to put it
        // underneath.
        juce::Slider slider;
        slider.setBounds (0, 0, c.w, c.h);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.textBox) << c.w << " x " << c.h;
        EXPECT_EQ (layout.sliderBounds, c.slider) << c.w << " x " << c.h;
    }
}

TEST_F (LookAndFeelTest, TooltipBoundsWrapAtThreeHundredAndStayInside)
{
    const juce::Rectangle<int> parent (0, 0, 800, 600);
    const juce::String shortText ("Reset loudness");
    // The expected width is measured because it depends on the font. The cast drops the fraction,
    // and the table's widths are built on that whole number.
    const int shortWidth = (int) stringWidth (body (12.5f, false), shortText);

    juce::String longText;
    // Over 600 pixels the text cannot fit two lines of 300, and the assertion below keeps it under
    // the 900 that three lines hold, so the expected three lines don't hang on exact glyph widths.
    while (stringWidth (body (12.5f, false), longText) < 650.0f)
        longText << "Loudness range ";
    ASSERT_LT (stringWidth (body (12.5f, false), longText), 900.0f);

    // Boxes are the text width plus 20, and 17 per line plus 10 high: 27 for one line, 61 for
    // three, 78 for four. Near the bottom, 590 + 18 = 608 is pulled up to 600 - 27 = 573. In the
    // narrow parent, the pointer at 150 is past the middle, so the box would start left of the
    // parent and is brought back to 40.
    const struct
    {
        const char* what;
        juce::String text;
        juce::Point<int> mouse;
        juce::Rectangle<int> parent, expected;
    } cases[] = {
        { "left half: right of the pointer", shortText, { 100, 100 }, parent, { 118, 118, shortWidth + 20, 27 } },
        { "right half: right edge 12 left of the pointer", shortText, { 780, 100 }, parent, { 768 - shortWidth - 20, 118, shortWidth + 20, 27 } },
        { "long text: three lines of 300", longText, { 100, 100 }, parent, { 118, 118, 320, 61 } },
        { "near the bottom: moved up inside", shortText, { 100, 590 }, parent, { 118, 573, shortWidth + 20, 27 } },
        { "narrow parent: shrunk, left edge wins", longText, { 150, 10 }, { 40, 0, 200, 600 }, { 40, 28, 200, 61 } },
        { "lines of its own: one row each, as wide as the widest", shortText + "\n" + shortText + " now\n" + shortText, { 100, 100 }, parent,
          { 118, 118, (int) stringWidth (body (12.5f, false), shortText + " now") + 20, 61 } },
        { "a long line among short ones wraps on its own", shortText + "\n" + longText, { 100, 100 }, parent, { 118, 118, 320, 78 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTooltipBounds (c.text, c.mouse, c.parent), c.expected) << c.what;
}

TEST_F (LookAndFeelTest, SmallKnobsDrawOnlyTheirArcs)
{
    const auto knob = [] (int size)
    {
        return render (size, size, [size] (juce::Graphics& g)
                       { drawKnob3D (g, juce::Rectangle<int> (size, size).toFloat(), 0.7f, -2.4f, 2.4f, colour::accent, false, false, false); });
    };

    // The centre of a 30-pixel knob stays empty (no cap), a 60-pixel knob has one.
    EXPECT_EQ (knob (30).getPixelAt (15, 15).getAlpha(), 0);
    // Full opacity in the middle can only come from the cap, as the arcs run near the rim and the
    // ground is transparent.
    EXPECT_EQ (knob (60).getPixelAt (30, 30).getAlpha(), 255);

    // Track and value arc are there in both.
    for (const int size : { 30, 60 })
        EXPECT_GT (countPixels (knob (size), [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 140 && c.getAlpha() > 200; }), 10) << size;
}

TEST_F (LookAndFeelTest, KnobValueArcRunsFromTheRightOrigin)
{
    // Sample the arc at the angle between two ends: lit only where the value arc passes.
    const float a0 = -2.4f, a1 = 2.4f;
    // Angles run clockwise from the top, hence sine for x and minus cosine for y. An angle of -1
    // on the 25.5 radius reads pixel (9, 16). The radius has to follow the one drawKnob3D uses, or
    // the sample misses the arc.
    const auto arcLitAt = [&] (float position, bool bipolar, float angle)
    {
        const auto image = render (60, 60, [&] (juce::Graphics& g)
                                   { drawKnob3D (g, { 0.0f, 0.0f, 60.0f, 60.0f }, position, a0, a1, juce::Colour (0xff00ff00), false, false, bipolar); });
        const float rt = 28.0f - 2.5f;
        const auto pixel = image.getPixelAt ((int) std::round (30.0f + rt * std::sin (angle)), (int) std::round (30.0f - rt * std::cos (angle)));
        // The value arc is drawn in pure green, so high green with low red tells it from the track
        // and from empty ground.
        return pixel.getGreen() > 200 && pixel.getRed() < 80;
    };

    // The middle of the travel is angle 0. At 0.5 a unipolar arc therefore covers -2.4 to 0, which
    // lights -1 but not 1, while a bipolar arc has no length there.
    const struct
    {
        const char* what;
        float position;
        bool bipolar;
        float angle;
        bool lit;
    } cases[] = {
        { "unipolar at the start: no arc", 0.0f, false, -2.0f, false },
        { "unipolar at 0.5: from the start", 0.5f, false, -1.0f, true },
        { "unipolar at 0.5: not past the value", 0.5f, false, 1.0f, false },
        { "bipolar at the middle: no arc", 0.5f, true, -0.3f, false },
        { "bipolar at 0: from the start to the middle", 0.0f, true, -1.0f, true },
        { "bipolar at 1: from the middle to the end", 1.0f, true, 1.0f, true },
        { "bipolar at 1: nothing left of the middle", 1.0f, true, -1.0f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (arcLitAt (c.position, c.bipolar, c.angle), c.lit) << c.what;
}

TEST_F (LookAndFeelTest, ScanlinesSkipAnAreaOnePixelHigh)
{
    // On white ground a scan line shows as a loss of brightness.
    const auto lines = [] (float height)
    {
        return render (20, 12, [height] (juce::Graphics& g) { drawScanlines (g, { 0.0f, 4.0f, 20.0f, height }, 0.0f); },
                       juce::Colours::white);
    };

    // An area of height 1 covers row 4 alone. The first line belongs one row further down, so
    // drawing it would mark row 5, outside the area.
    EXPECT_EQ (lines (1.0f).getPixelAt (10, 4), juce::Colours::white);
    EXPECT_EQ (lines (1.0f).getPixelAt (10, 5), juce::Colours::white);
    EXPECT_LT (lines (4.0f).getPixelAt (10, 5).getBrightness(), 0.9f);   // the line at y + 1
    EXPECT_EQ (lines (4.0f).getPixelAt (10, 7), juce::Colours::white);     // outside the area
}

TEST_F (LookAndFeelTest, PlateGrainIsAlignedToTheOriginNotThePlate)
{
    // Two plates 13 pixels apart horizontally: the body gradient is vertical, so
    // only the texture could make their common pixels differ.
    const auto plateAt = [] (float x)
    {
        return render (300, 120, [x] (juce::Graphics& g) { drawPlate (g, { x, 10.0f, 200.0f, 100.0f }, 6.0f); });
    };
    // The third image repeats the first, to show that the grain comes out the same each time and
    // differences below are due to position.
    const auto a = plateAt (20.0f), b = plateAt (33.0f), again = plateAt (20.0f);

    int same = 0, differentFromPlateAligned = 0, total = 0;
    // This window of 140 x 60 lies well inside both plates, away from their edges and corners.
    // Shifted by 13 it reaches x = 212, still inside the second plate, which ends at 233.
    for (int y = 30; y < 90; ++y)
        for (int x = 60; x < 200; ++x)
        {
            ++total;
            same += a.getPixelAt (x, y) == b.getPixelAt (x, y);
            differentFromPlateAligned += a.getPixelAt (x, y) != b.getPixelAt (x + 13, y);
            EXPECT_EQ (a.getPixelAt (x, y), again.getPixelAt (x, y));
        }
    // A texture anchored to the plate would make the shifted comparison match everywhere.
    EXPECT_EQ (same, total);
    // At least some of the grain must differ between matching points of the two plates, here over
    // 420 of 8400 pixels; a plate without grain would pass the first check but not this one.
    EXPECT_GT (differentFromPlateAligned, total / 20);
}

TEST_F (LookAndFeelTest, TextButtonStatesShowInTheirPixels)
{
    const auto button = [this] (bool on, bool primary, bool enabled)
    {
        auto b = std::make_unique<juce::TextButton> ("MMMMMM");
        b->setLookAndFeel (&lookAndFeel);
        b->setBounds (0, 0, 120, 30);
        b->setClickingTogglesState (true);
        b->setToggleState (on, juce::dontSendNotification);
        b->setEnabled (enabled);
        // The colour is stored as a 64-bit integer because 0xff00ff00 is too large for a signed
        // 32-bit one.
        b->getProperties().set ("tint", (juce::int64) 0xff00ff00);
        b->getProperties().set ("primary", primary);
        auto image = snapshot (*b);
        // The button is detached once its picture is taken, so it never outlives its link to the
        // look-and-feel.
        b->setLookAndFeel (nullptr);
        return image;
    };
    // All three channels must be high, so the pure green tint is not taken for text.
    const auto whiteText = [] (juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240; };
    // The sample is halfway across and near the bottom of the 30-pixel button, where the bar runs.
    // The exact match needs the bar to be opaque there.
    const auto tintBar = [] (const juce::Image& image) { return image.getPixelAt (60, 25) == juce::Colour (0xff00ff00); };

    EXPECT_GT (countPixels (button (true, false, true), whiteText), 20);
    EXPECT_EQ (countPixels (button (true, false, false), whiteText), 0);   // disabled: faint text even when on
    EXPECT_TRUE (tintBar (button (true, false, true)));
    EXPECT_FALSE (tintBar (button (false, false, true)));
    EXPECT_FALSE (tintBar (button (true, true, true)));                     // primary buttons never show the bar
}
