// Writes theme-gallery.png: every drawing primitive and every styled widget in
// one picture, for a person to look at after a change to the look; and checks what
// a broken look would lose: a widget or element that draws nothing, a palette whose
// swatches are not its colours.
#include "theme/Colours.h"
#include "theme/Fonts.h"
#include "theme/LookAndFeel.h"
#include "theme/Palettes.h"
#include "theme/Primitives.h"

#include "OVAssets.h"

#include <gtest/gtest.h>

using namespace ov::theme;

namespace
{
// The widgets and the hand-drawn elements share one fixed plan of 1100 x 720 pixels. The
// constructor fills the widget arrays, resized places them and paint draws the rest around them.
// The test below repeats several of paint's coordinates, so an element moved in paint has to be
// moved there too.
class Gallery final : public juce::Component
{
public:
    Gallery()
    {
        // The array owns the button, while the component's child list holds just a pointer.
        // "primary" travels as a component property because TextButton has no such setting; the
        // look-and-feel reads it when it draws.
        const auto addButton = [this] (const char* text, bool on, bool primary, bool enabled)
        {
            auto& b = *buttons.add (new juce::TextButton (text));
            b.setClickingTogglesState (true);
            b.setToggleState (on, juce::dontSendNotification);
            b.getProperties().set ("primary", primary);
            b.setEnabled (enabled);
            addAndMakeVisible (b);
        };
        addButton ("+ PANEL", false, false, true);
        addButton ("GLOW ON", true, false, true);
        addButton ("APPLY", false, true, true);
        addButton ("DISABLED", true, false, false);

        for (const auto& [text, on] : { std::pair { "Reset on play", false }, { "Glow", true } })
        {
            auto& t = *toggles.add (new juce::ToggleButton (text));
            t.setToggleState (on, juce::dontSendNotification);
            addAndMakeVisible (t);
        }

        combo.addItemList ({ "Line", "Filled", "Third-octave bars", "LED bars" }, 1);
        // Item ids count from 1 here, as JUCE keeps 0 for "nothing selected", so id 3 shows
        // "Third-octave bars".
        combo.setSelectedId (3, juce::dontSendNotification);
        addAndMakeVisible (combo);

        addAndMakeVisible (editor);

        // A null property name gives the plain knob. The range set below runs from 0 to 1, so each
        // value is also the fraction of the knob's travel: 0.3 on the bipolar one lies left of the
        // middle.
        const struct { const char* prop; double value; } knobs[] = { { nullptr, 0.65 }, { "dim", 0.4 }, { "bipolar", 0.3 } };
        for (const auto& k : knobs)
        {
            auto& s = *sliders.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow));
            s.setRange (0.0, 1.0, 0.01);
            s.setValue (k.value, juce::dontSendNotification);
            if (k.prop != nullptr)
                s.getProperties().set (k.prop, true);
            addAndMakeVisible (s);
        }

        logo = juce::Drawable::createFromImageData (OVAssets::brimwelllogo_svg, OVAssets::brimwelllogo_svgSize);

        // Set last: JUCE tells the children of a change of look-and-feel, not of a new parent,
        // and the sliders make their text boxes when told.
        setLookAndFeel (&lookAndFeel);
        editor.setText ("-23.0 LUFS", false); // typed text takes the colour in force when it is typed
        // setSize calls resized at once, so it has to follow the creation of the widgets; earlier,
        // the loops in resized would find empty arrays and the widgets would keep empty bounds.
        setSize (1100, 720);
    }

    // The members are destroyed before the Component base, so the base would be left pointing at a
    // dead look-and-feel if it were not detached first.
    ~Gallery() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        // Buttons are 96 wide with a gap of 10, so the four start at 20, 126, 232 and 338 and
        // leave x at 444, where the toggles carry on in the same row.
        int x = 20;
        for (auto* b : buttons)
        {
            b->setBounds (x, 40, 96, 28);
            x += 106;
        }
        for (auto* t : toggles)
        {
            t->setBounds (x, 40, 120, 28);
            x += 124;
        }
        combo.setBounds (20, 110, 190, 28);
        editor.setBounds (20, 150, 190, 28);
        // The sliders start at 240, 340 and 440, and the last ends at 530, clear of the hovered
        // knob that paint draws at 560.
        x = 240;
        for (auto* s : sliders)
        {
            s->setBounds (x, 100, 90, 110);
            x += 100;
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colour::bg);
        caption (g, "Buttons and toggles", 20, 14);
        caption (g, "Combo box, text editor, knobs: plain, dim, bipolar; hover and small", 20, 84);

        // Knobs the sliders cannot show without a mouse: hovered, dim and hovered, small.
        drawKnob3D (g, { 560.0f, 100.0f, 90.0f, 88.0f }, 0.65f, -2.4f, 2.4f, colour::accent, true, false, false);
        // The last three arguments are hovered, dim and bipolar, in that order.
        drawKnob3D (g, { 660.0f, 100.0f, 90.0f, 88.0f }, 0.65f, -2.4f, 2.4f, colour::accent, true, true, false);
        // At 30 pixels a knob is drawn as arcs without a cap, which is why this size is shown
        // apart from the large ones.
        drawKnob3D (g, { 770.0f, 130.0f, 30.0f, 30.0f }, 0.8f, -2.4f, 2.4f, colour::accent, false, false, false);
        drawKnob3D (g, { 820.0f, 130.0f, 30.0f, 30.0f }, 0.2f, -2.4f, 2.4f, colour::accent, false, false, true);

        caption (g, "Popup menu, tooltip, corner resizer", 20, 230);
        {
            // The menu drawing works from its own top left corner, so the origin is moved first
            // and the clip is then given in the moved coordinates. Leaving the block restores both
            // for what follows.
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (20, 250);
            g.reduceClipRegion (0, 0, 220, 124);
            lookAndFeel.drawPopupMenuBackground (g, 220, 124);
            const struct { const char* text; bool highlighted, ticked, separator; } items[] = {
                { "Spectrum", false, false, false }, { "Spectrogram", true, false, false },
                { "", false, false, true }, { "Reset loudness now", false, true, false },
            };
            // Three items of 26 and a separator of 10 take the rows from 4 down to 92, within the
            // background's height of 124.
            int y = 4;
            for (const auto& item : items)
            {
                const int h = item.separator ? 10 : 26;
                lookAndFeel.drawPopupMenuItem (g, { 0, y, 220, h }, item.separator, true, item.highlighted, item.ticked,
                                               false, item.text, {}, nullptr, nullptr);
                y += h;
            }
        }
        {
            const juce::String tip ("Drag a title bar to move a panel; drag a gap to resize");
            // The second argument stands for the mouse position. At x = 260 it is in the left half
            // of the picture, so the tip opens to the right and below, 18 pixels away on both
            // axes, at 278, 268.
            const auto bounds = lookAndFeel.getTooltipBounds (tip, { 260, 250 }, getLocalBounds());
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (bounds.getPosition());
            g.reduceClipRegion (bounds.withZeroOrigin());
            lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        }
        for (const bool over : { false, true })
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (over ? 640 : 600, 330);
            g.setColour (colour::lcd);
            g.fillRect (0, 0, 24, 24);
            lookAndFeel.drawCornerResizer (g, 24, 24, over, false);
        }

        caption (g, "Plate, screws, engraving, LCD, scan lines, section title, LEDs", 20, 400);
        const juce::Rectangle<float> plate (20.0f, 425.0f, 520.0f, 150.0f);
        drawPlate (g, plate, 6.0f);
        // Each screw sits 12 pixels in from a corner of the plate: 20 + 12 = 32 and 540 - 12 = 528
        // across, 437 and 563 down. The angles differ so that the slots don't line up.
        for (const auto& [cx, cy, angle] : { std::tuple { 32.0f, 437.0f, 0.3f }, { 528.0f, 437.0f, 1.2f },
                                             { 32.0f, 563.0f, 2.0f }, { 528.0f, 563.0f, -0.6f } })
            drawScrew (g, { cx, cy }, 6.0f, angle);
        drawEngraved (g, "Integrated", { 50.0f, 440.0f, 200.0f, 16.0f }, juce::Justification::centredLeft, 11.0f);
        const juce::Rectangle<float> lcdArea (50.0f, 462.0f, 220.0f, 56.0f);
        // The order matters here: the LCD ground first, then the digits, then the scan lines,
        // which have to cross the digits as well as the ground.
        drawLcd (g, lcdArea, 4.0f);
        g.setColour (colour::amber);
        g.setFont (lcdFont (34.0f));
        g.drawText ("-23.0", lcdArea.reduced (10.0f, 0.0f), juce::Justification::centredRight);
        drawScanlines (g, lcdArea, 4.0f);
        drawSectionTitle (g, "Loudness", { 290.0f, 450.0f, 230.0f, 24.0f });

        const juce::Colour ledColours[] = { colour::amber, juce::Colour (0xff3cff8a), juce::Colour (0xffff4d5e), colour::focus };
        // The LED columns stand at 310, 360, 410 and 460, with the lit LED of each colour at y =
        // 500 and the unlit one below it at 530.
        float ledX = 310.0f;
        for (const auto c : ledColours)
        {
            drawLed (g, { ledX, 500.0f }, 4.5f, c, true);
            drawLed (g, { ledX, 530.0f }, 4.5f, c, false);
            ledX += 50.0f;
        }
        drawFocusRing (g, { 560.0f, 440.0f, 100.0f, 40.0f }, 4.0f);

        caption (g, "Logo at 34 x 20 and large; fonts; palettes", 20, 595);
        g.setColour (colour::lcd);
        g.fillRect (20, 615, 34, 20);
        logo->drawWithin (g, { 20.0f, 615.0f, 34.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);
        logo->drawWithin (g, { 70.0f, 612.0f, 190.0f, 92.0f }, juce::RectanglePlacement::centred, 1.0f);

        g.setColour (colour::text);
        g.setFont (display (30.0f, true));
        g.drawText ("ORVANE", 280, 612, 200, 34, juce::Justification::centredLeft);
        g.setFont (display (24.0f, false));
        g.drawText ("-14.5 LUFS", 280, 648, 200, 28, juce::Justification::centredLeft);
        g.setColour (colour::textDim);
        g.setFont (body (14.0f, false));
        g.drawText ("Add a panel with + PANEL", 280, 678, 250, 20, juce::Justification::centredLeft);
        g.setFont (body (14.0f, true));
        g.drawText ("Body medium", 280, 698, 250, 20, juce::Justification::centredLeft);

        for (int p = 0; p < numPalettes; ++p)
        {
            const auto& palette = palettes[p];
            // Palettes fill a column of five before the next one starts. Palette 7 has row 2 and
            // column 1, so it goes to y = 612 + 42 = 654 and x0 = 560 + 270 = 830.
            const int y = 612 + (p % 5) * 21, x0 = 560 + (p / 5) * 270;
            g.setColour (colour::textDim);
            g.setFont (body (12.0f, false));
            g.drawText (palette.name, x0, y, 110, 18, juce::Justification::centredLeft);
            int x = x0 + 112;
            // The test finds a swatch by its place in this list: the first ramp colour is number 0
            // and the accent number 8, so a change of order or of the 16-pixel step has to be made
            // there as well.
            for (const auto c : { palette.ramp[0], palette.ramp[1], palette.ramp[2], palette.ramp[3], palette.ramp[4],
                                  palette.low, palette.mid, palette.high, palette.accent })
            {
                g.setColour (juce::Colour (c));
                g.fillRect (x, y + 2, 14, 14);
                x += 16;
            }
        }
    }

private:
    void caption (juce::Graphics& g, const juce::String& text, int x, int y)
    {
        g.setColour (colour::textFaint);
        // The qualified name is needed because this method hides the theme's font function of the
        // same name.
        g.setFont (ov::theme::caption (10.5f));
        g.drawText (text.toUpperCase(), x, y, 900, 16, juce::Justification::centredLeft);
    }

    // Declared before the widgets so that it is destroyed after them, as they use it through their
    // parent until they are gone.
    LookAndFeel lookAndFeel;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::Slider> sliders;
    juce::ComboBox combo;
    juce::TextEditor editor;
    std::unique_ptr<juce::Drawable> logo;
};
} // namespace

namespace
{
// Pixels of an area that are not the gallery's background.
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // Any difference from the background counts, even a faint smoothed edge. The area has to lie
    // inside the image, because JUCE returns transparent black for pixels outside it and those
    // would count as drawn.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y) != juce::Colour (colour::bg) ? 1 : 0;
    return count;
}
} // namespace

TEST (Gallery, WritesEveryPrimitiveAndWidgetToOnePicture)
{
    // JUCE's message manager has to exist before the first component is made and outlive the last
    // one, so this stays the first local.
    juce::ScopedJuceInitialiser_GUI gui;
    Gallery gallery;
    // The snapshot paints the component and its children without a window, at a scale of 1, so
    // positions in the image are the same as those in the gallery.
    const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds());

    // Every widget, and every element painted by hand, leaves a mark of its own.
    for (auto* child : gallery.getChildren())
        EXPECT_GT (drawnPixels (image, child->getBounds()), child->getWidth() * child->getHeight() / 20)
            << child->getComponentID() << " at " << child->getBounds().toString();
    // These areas are copied from paint. An element passes with more than a twentieth of its
    // pixels changed, which is 45 for the small knob's 900.
    const struct { const char* what; juce::Rectangle<int> area; } elements[] = {
        { "hovered knob", { 560, 100, 90, 88 } },   { "small knob", { 770, 130, 30, 30 } },
        { "popup menu", { 20, 250, 220, 124 } },    { "plate", { 20, 425, 520, 150 } },
        { "LEDs", { 300, 490, 200, 50 } },          { "large logo", { 70, 612, 190, 92 } },
        { "display font", { 280, 612, 200, 34 } },
    };
    for (const auto& e : elements)
        EXPECT_GT (drawnPixels (image, e.area), e.area.getWidth() * e.area.getHeight() / 20) << e.what;

    // The swatches are the palettes' own colours, in the table's order.
    for (int p = 0; p < numPalettes; ++p)
    {
        // This aims at the middle of a 14-pixel swatch: 7 across, and 2 + 7 = 9 down because
        // swatches start 2 below their row. For palette 7 that gives x0 = 949 and y = 663, with
        // the accent at 949 + 128 = 1077.
        const int y = 612 + (p % 5) * 21 + 9, x0 = 560 + (p / 5) * 270 + 112 + 7;
        EXPECT_EQ (image.getPixelAt (x0, y), juce::Colour (palettes[p].ramp[0])) << palettes[p].name;
        EXPECT_EQ (image.getPixelAt (x0 + 8 * 16, y), juce::Colour (palettes[p].accent)) << palettes[p].name;
    }

    const auto png = juce::File::getCurrentWorkingDirectory().getChildFile ("theme-gallery.png");
    // JUCE's FileOutputStream appends to a file that exists, so without this the new picture would
    // land behind the old one.
    png.deleteFile();
    juce::FileOutputStream out (png);
    ASSERT_TRUE (out.openedOk());
    // The checks above are EXPECTs, which let the test run on, so the picture is still written
    // when one of them fails and can be used to see why.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
