// The frame every panel shares: options, the options menu, mouse routing, the factory.
#include "Gui.h"
#include "Signals.h"

#include "panels/LevelsPanel.h"
#include "panels/LoudnessPanel.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace
{
struct PanelFixture : testing::Test
{
    Processor processor;
    PanelCommands commands { processor };
    Context ctx { processor.meters, &commands };

    std::unique_ptr<Panel> make (int type, std::initializer_list<std::pair<const char*, int>> options = {})
    {
        auto node = ov::layout::makePanel ((PanelType) type, 1.0);
        node.setProperty ("type", type, nullptr);
        for (const auto& [key, value] : options)
            setOption (node, key, value);

        auto panel = createPanel (ctx, node);
        panel->setBounds (0, 0, 240, 200);
        return panel;
    }
};

struct Recorder
{
    std::vector<int> phases;
    int removals = 0;

    void attach (Panel& panel)
    {
        panel.onDrag = [this] (Panel&, const juce::MouseEvent&, int phase) { phases.push_back (phase); };
        panel.onRemove = [this] (Panel&) { ++removals; };
    }
};

const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
} // namespace

TEST_F (PanelFixture, FactoryMakesTheKindTheNodeNamesAndLevelsForUnknownTypes)
{
    EXPECT_NE (dynamic_cast<LoudnessPanel*> (make (0).get()), nullptr);
    EXPECT_NE (dynamic_cast<LevelsPanel*> (make (1).get()), nullptr);

    const auto unknown = make (12);
    EXPECT_NE (dynamic_cast<LevelsPanel*> (unknown.get()), nullptr);
    // A kind outside the catalogue has no options: no subtitle, and every key reads 0.
    EXPECT_EQ (unknown->subtitle(), "");
    EXPECT_EQ (unknown->opt ("a"), 0);
}

TEST_F (PanelFixture, OptionsAreClampedOnEveryReadAndTheMenuTicksTheClampedChoice)
{
    auto panel = make (1, { { "a", -1 }, { "c", 7 } });

    EXPECT_EQ (panel->opt ("a"), 0);
    EXPECT_EQ (panel->opt ("b"), 0);
    EXPECT_EQ (panel->opt ("c"), 2);
    EXPECT_EQ (panel->opt ("z"), 0);
    EXPECT_EQ ((int) panel->node.getProperty ("c"), 7) << "the stored value stays until the user picks";
    EXPECT_EQ (panel->subtitle(), "Peak + RMS");

    // Option k, choice i is id 1000 + 32 k + i.
    EXPECT_EQ (tickedIds (panel->buildMenu()), (std::vector<int> { 1000, 1032, 1064, 1098, 1128 }));
}

TEST_F (PanelFixture, MenuResultsAreDecodedByNumber)
{
    auto panel = make (1);
    Recorder recorder;
    recorder.attach (*panel);

    panel->handleMenu (1066); // option 2 ("b"), choice 2: beyond "Look"'s two choices, clamped
    EXPECT_EQ ((int) panel->node.getProperty ("b"), 1);
    EXPECT_EQ (panel->opt ("b"), 1);
    EXPECT_EQ (commands.optionChanges, 1);

    panel->handleMenu (1097); // "c" = 1
    EXPECT_EQ (panel->opt ("c"), 1);
    EXPECT_EQ (commands.optionChanges, 2);

    const auto before = panel->node.createCopy();
    for (const int ignored : { 0, -1, 2, 99, 500, 1000 + 32 * 5, 1000 + 32 * 7 + 1 })
        panel->handleMenu (ignored);
    EXPECT_TRUE (panel->node.isEquivalentTo (before));
    EXPECT_EQ (commands.optionChanges, 2);

    panel->handleMenu (1);
    EXPECT_EQ (recorder.removals, 0) << "removal is posted, never done inside the menu callback";
    pumpMessages();
    EXPECT_EQ (recorder.removals, 1);
}

TEST_F (PanelFixture, PressesAreRoutedByWhereTheyLand)
{
    struct Case
    {
        const char* what;
        bool hovered;
        juce::Point<float> at;
        juce::ModifierKeys mods;
        std::vector<int> phases;
        int removals;
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const Case cases[] = {
        { "close box, hovered", true, { 228, 9 }, left, {}, 1 },
        { "close box before any hover: a title-bar drag", false, { 228, 9 }, left, { 0, 1, 2 }, 0 },
        { "title bar", true, { 60, 9 }, left, { 0, 1, 2 }, 0 },
        { "menu box", true, { 210, 9 }, left, {}, 0 },
        { "right click in the title bar", true, { 60, 9 }, rightButton, {}, 0 },
        { "content", true, { 120, 120 }, left, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto panel = make (1);
        Recorder recorder;
        recorder.attach (*panel);

        if (c.hovered)
            panel->mouseMove (mouseAt (*panel, c.at));

        panel->mouseDown (mouseAt (*panel, c.at, c.mods));
        panel->mouseDrag (mouseAt (*panel, c.at + juce::Point<float> (5, 5), c.mods));
        panel->mouseUp (mouseAt (*panel, c.at + juce::Point<float> (5, 5), c.mods));
        pumpMessages();

        EXPECT_EQ (recorder.phases, c.phases);
        EXPECT_EQ (recorder.removals, c.removals);
    }
}

TEST_F (PanelFixture, AReleaseWithoutATitleBarPressSendsNoPhase)
{
    auto panel = make (1);
    Recorder recorder;
    recorder.attach (*panel);

    panel->mouseUp (mouseAt (*panel, { 60, 9 }));
    panel->mouseDrag (mouseAt (*panel, { 60, 9 }));
    EXPECT_TRUE (recorder.phases.empty());
}

TEST_F (PanelFixture, ADeferredRemovalOfAPanelAlreadyGoneDoesNothing)
{
    auto panel = make (1);
    Recorder recorder;
    recorder.attach (*panel);

    panel->mouseMove (mouseAt (*panel, { 228, 9 }));
    panel->mouseDown (mouseAt (*panel, { 228, 9 }));
    panel.reset();
    pumpMessages();
    EXPECT_EQ (recorder.removals, 0);
}

TEST_F (PanelFixture, TitleShowsTheKindAndFirstOptionAndGlyphsOnlyWhileHovered)
{
    auto panel = make (1);
    const auto quiet = snapshot (*panel);

    panel->mouseEnter (mouseAt (*panel, { 100, 100 }));
    const auto hovered = snapshot (*panel);

    // The close cross at x = W - 12 and the menu dots appear; nothing else of the frame changes
    // but the title's brightness.
    const auto changed = [&] (int x, int y) { return quiet.getPixelAt (x, y) != hovered.getPixelAt (x, y); };
    EXPECT_TRUE (changed (228, 9));
    EXPECT_TRUE (changed (210, 9));
    EXPECT_FALSE (changed (120, 120));

    // The title is drawn brighter while hovered.
    float quietInk = 0.0f, hoveredInk = 0.0f;
    for (int x = 8; x < 100; ++x)
        for (int y = 0; y < 18; ++y)
        {
            quietInk = std::max (quietInk, quiet.getPixelAt (x, y).getBrightness());
            hoveredInk = std::max (hoveredInk, hovered.getPixelAt (x, y).getBrightness());
        }
    EXPECT_GT (hoveredInk, quietInk + 0.2f);
}

namespace
{
// A kind whose picture is whatever the test says, counting how often it is drawn.
struct CountingPanel final : Panel
{
    CountingPanel (Context& context) : Panel (context, ov::layout::makePanel (PanelType::levels, 1.0)) {}

    int drawn = 0, picture = 0;
    juce::Colour colour { 0xff3080c0 };

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override
    {
        ++drawn;
        g.setColour (colour);
        g.fillRect (area.reduced (10.0f));
    }
    void addPictureState (PictureKey& key) const override { key.add (picture); }
};
} // namespace

TEST_F (PanelFixture, APanelIsComposedAgainOnlyWhenItsPictureOrItsPlaceChanges)
{
    // The window composes each panel into its own picture; a panel whose picture key,
    // static layer and place are as before is left as it is there (its corners aside).
    CountingPanel panel (ctx);
    panel.setBounds (0, 0, 200, 120);
    juce::Image window (juce::Image::RGB, 400, 200, true);

    juce::Point<int> place { 10, 20 };
    const struct
    {
        const char* change;
        std::function<void()> make;
        int drawnAfter;
    } steps[] = {
        { "first", [] {}, 1 },
        { "nothing", [] {}, 1 },
        { "the picture", [&] { panel.picture = 1; }, 2 },
        { "nothing again", [] {}, 2 },
        { "the place", [&] { place = { 30, 40 }; }, 3 },
        { "the palette (static layer)", [&] { ctx.palette = 2; }, 4 },
    };
    for (const auto& step : steps)
    {
        step.make();
        panel.compose (window, place, nullptr, 1.0f);
        EXPECT_EQ (panel.drawn, step.drawnAfter) << step.change;
    }

    // What was composed is where the panel is: its content's colour inside, and the
    // window's pixels untouched outside it.
    EXPECT_EQ (window.getPixelAt (place.x + 100, place.y + 60), panel.colour);
    EXPECT_EQ (window.getPixelAt (place.x + 205, place.y + 60), juce::Colour (0xff000000));
}

TEST_F (PanelFixture, EveryKindLooksTheSameComposedInAWindowAndDrawnAlone)
{
    // The window's one picture and a panel's own image go through the same composing:
    // inside the rounded corners the pixels are the same, at 100 % and at 200 %. The
    // window's panel is composed as it plays, every few frames (a picture that moves
    // on from the one before), the lone one drawn once at the end.
    for (const int zoom : { 1, 2 })
    {
        for (int type = 0; type < (int) panelKinds().size(); ++type)
        {
            auto composed = make (type); // into a window's picture, as the window does
            auto painted = make (type);  // on its own, as a lone component
            composed->composeInWindow();
            juce::Image window (juce::Image::RGB, 300 * zoom, 260 * zoom, true);
            for (int i = 0; i < 30; ++i)
            {
                const auto block = noise (0.25, 800, i + 1);
                for (auto* panel : { composed.get(), painted.get() })
                {
                    feedPanel (*panel, block);
                    panel->tick (1.0f / 60.0f);
                }
                if (i % 4 == 1)
                    composed->compose (window, juce::Point<int> (20, 30) * zoom, nullptr, (float) zoom);
            }

            composed->compose (window, juce::Point<int> (20, 30) * zoom, nullptr, (float) zoom);
            juce::Image own (juce::Image::RGB, 240 * zoom, 200 * zoom, true);
            {
                juce::Graphics g (own);
                g.addTransform (juce::AffineTransform::scale ((float) zoom));
                painted->paintEntireComponent (g, true);
            }

            // (An edge's coverage may round one level apart where it lands at another place.)
            const auto apart = [] (juce::Colour a, juce::Colour b)
            {
                return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                   std::abs (a.getBlue() - b.getBlue()) }) > 2;
            };
            int different = 0;
            for (int y = 8 * zoom; y < 192 * zoom; ++y)
                for (int x = 8 * zoom; x < 232 * zoom; ++x)
                    different += apart (window.getPixelAt (x + 20 * zoom, y + 30 * zoom), own.getPixelAt (x, y));
            EXPECT_EQ (different, 0) << panelName ((PanelType) type) << " at " << zoom * 100 << " %";
        }
    }
}
