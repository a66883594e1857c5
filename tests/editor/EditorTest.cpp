// The plug-in window: construction, the timer step, the header menus, restoring
// state, and pictures of the whole window.
#include "AllocationCounter.h"
#include "Gui.h"
#include "panels/SpectrumPanel.h"

#include "editor/Editor.h"
#include "editor/SessionReport.h"
#include "panels/LevelsPanel.h"
#include "panels/LoudnessPanel.h"
#include "panels/WaveformPanel.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace
{
struct EditorFixture : testing::Test
{
    Processor processor;
    std::unique_ptr<Editor> editor;

    void SetUp() override { prepare (processor, 48000.0, true); }

    Editor& open (std::optional<juce::ValueTree> layout = {})
    {
        if (layout)
            processor.setLayout (*layout, false);
        editor = std::make_unique<Editor> (processor);
        return *editor;
    }

    std::vector<int> types() const
    {
        std::vector<int> t;
        for (const auto& panel : editor->getPanels())
            t.push_back (panel->node.getProperty ("type"));
        return t;
    }
};

// How many pixels of the area differ clearly from the colour at its top-left corner.
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto ground = image.getPixelAt (area.getX(), area.getY());
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += std::abs (image.getPixelAt (x, y).getBrightness() - ground.getBrightness()) > 0.2f;
    return ink;
}
} // namespace

TEST_F (EditorFixture, OpensTheStoredLayoutAtItsSizeWithTheHeaderButtonsInPlace)
{
    open();
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 260);
    EXPECT_EQ (types(), (std::vector<int> { 1, 0, 6, 3, 5 }));

    EXPECT_EQ (editor->getAddButton().getBounds(), juce::Rectangle<int> (988, 5, 72, 20));
    EXPECT_EQ (editor->getPaletteButton().getBounds(), juce::Rectangle<int> (1066, 5, 148, 20));
    EXPECT_EQ (editor->getViewButton().getBounds(), juce::Rectangle<int> (1220, 5, 54, 20));
    EXPECT_EQ (editor->getAddButton().getButtonText(), "+ PANEL");
    EXPECT_EQ (editor->getAddButton().getTooltip(), "Add a meter panel");
    EXPECT_EQ (editor->getPaletteButton().getTooltip(), "Colour palette");

    // Narrow: the palette button gives way first, then the others are cut to what is left.
    editor->setSize (420, 130);
    EXPECT_EQ (editor->getPaletteButton().getWidth(), 148);
    EXPECT_EQ (editor->getAddButton().getX(), 420 - 6 - 54 - 6 - 148 - 6 - 72);

    // At 420 pixels the five default panels need two rows, and two rows need the window
    // to be 224 high: the smallest height follows. Every resize is stored at once.
    EXPECT_EQ (editor->getHeight(), 224);
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("w"), 420);
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("h"), 224);
}

TEST_F (EditorFixture, StepDrainsTheFifoAndFeedsEveryPanel)
{
    open (layoutOf ({ { PanelType::levels, 1.0 } }, 0, 800, 300));
    juce::AudioBuffer<float> buffer (2, 4800);
    for (int i = 0; i < 4800; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, -0.25f);
    }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    ASSERT_EQ (processor.fifo.ready(), 4800);

    editor->step (0.02f);
    EXPECT_EQ (processor.fifo.ready(), 0);

    auto* levels = dynamic_cast<LevelsPanel*> (editor->getPanels()[0].get());
    ASSERT_NE (levels, nullptr);
    EXPECT_FLOAT_EQ (levels->maximumPeak (0), 20.0f * std::log10 (0.5f));
    EXPECT_FLOAT_EQ (levels->maximumPeak (1), 20.0f * std::log10 (0.25f));

    // No panels: the FIFO is still drained, so nothing piles up.
    editor->removePanel (0);
    processor.processBlock (buffer, midi);
    editor->step (0.02f);
    EXPECT_EQ (processor.fifo.ready(), 0);
}

TEST_F (EditorFixture, PanelsRestOnAStillSilentWindowAndWakeAtTheFirstSound)
{
    // Once the picture has stood still on digital silence, the panels that draw only
    // what they are fed take no more of it; by then a peak's hold has fallen off the
    // scale rather than frozen where it stood. The first sound wakes them.
    open (layoutOf ({ { PanelType::levels, 1.0 }, { PanelType::waveform, 1.0 } }, 0, 800, 300));
    auto* levels = dynamic_cast<LevelsPanel*> (editor->getPanels()[0].get());
    auto* waveform = dynamic_cast<WaveformPanel*> (editor->getPanels()[1].get());
    ASSERT_TRUE (levels != nullptr && waveform != nullptr);

    playWithEditor (processor, *editor, toneDb (-3.0, 0.5, 48000.0));
    const Signal second { std::vector<float> (48000), std::vector<float> (48000) };
    int seconds = 0;
    for (; seconds < 120 && ! editor->panelsRest(); ++seconds)
        playWithEditor (processor, *editor, second);
    ASSERT_TRUE (editor->panelsRest()) << "the panels still take silence after " << seconds << " s of it";
    EXPECT_LT (levels->holdMarker (0), -60.0f) << "the hold froze on the scale (60 dB range)";

    const int column = waveform->writeIndex;
    playWithEditor (processor, *editor, second);
    EXPECT_EQ (waveform->writeIndex, column) << "a resting waveform takes no silence";

    playWithEditor (processor, *editor, toneDb (-3.0, 0.1, 48000.0));
    EXPECT_FALSE (editor->panelsRest());
    EXPECT_NE (waveform->writeIndex, column);
    EXPECT_GT (levels->peakBar (0), -10.0f);
}

TEST_F (EditorFixture, GlowFollowsTheMomentaryLoudness)
{
    open();
    editor->step (0.1f);
    EXPECT_EQ (editor->getGlowLevel(), 0.0f) << "silence";

    playWithEditor (processor, *editor, toneDb (-3.0, 1.5, 48000.0)); // well above -6 LUFS
    const float rising = editor->getGlowLevel();
    EXPECT_GT (rising, 0.9f);

    // Each step closes 8 dt of the gap to the target.
    processor.meters.loudnessMeter().momentary.store (-21.0f); // target 0.5
    const float before = editor->getGlowLevel();
    // The step reads the published value; keep the audio thread out of it for this check.
    editor->step (1.0f / 60.0f);
    EXPECT_NEAR (editor->getGlowLevel(), before + (8.0f / 60.0f) * (0.5f - before), 1e-5f);
}

TEST_F (EditorFixture, GlowRingsFollowTheLevelTheSwitchAndThePanels)
{
    open();
    const auto ringPixel = [this]
    {
        const auto& first = *editor->getPanels()[0];
        return snapshot (*editor).getPixelAt (first.getRight() + 1, first.getBottom() - 40);
    };

    const auto dark = ringPixel();
    playWithEditor (processor, *editor, toneDb (-3.0, 1.5, 48000.0));
    const auto lit = ringPixel();
    EXPECT_GT (lit.getBrightness(), dark.getBrightness());

    auto layout = editor->getLayout(); // shares the editor's document
    layout.setProperty ("glow", false, nullptr);
    EXPECT_EQ (ringPixel(), dark) << "switched off";
    layout.setProperty ("glow", true, nullptr);
    EXPECT_EQ (ringPixel(), lit);

    // The rings move with the panels: around the new first panel once the old one is gone.
    editor->removePanel (0);
    const auto movedLit = ringPixel();
    layout.setProperty ("glow", false, nullptr);
    EXPECT_NE (movedLit, ringPixel());
    layout.setProperty ("glow", true, nullptr);

    // Silence: the glow fades and the rings with it.
    const std::vector<float> quiet (3 * 48000, 0.0f);
    playWithEditor (processor, *editor, { quiet, quiet });
    EXPECT_LT (editor->getGlowLevel(), 0.01f);
    layout.setProperty ("glow", false, nullptr);
    const auto off = ringPixel();
    layout.setProperty ("glow", true, nullptr);
    EXPECT_EQ (ringPixel(), off);
}

TEST_F (EditorFixture, ASteadyStepAllocatesNothing)
{
    // Every kind: draining the FIFO, feeding, analysing and rendering the scopes.
    auto layout = layoutOf ({ { PanelType::loudness, 1.0 }, { PanelType::levels, 1.0 }, { PanelType::loudnessHistory, 1.0 },
                              { PanelType::spectrum, 1.0 }, { PanelType::spectrogram, 1.0 }, { PanelType::stereo, 1.0 },
                              { PanelType::waveform, 1.0 }, { PanelType::oscilloscope, 1.0 } },
                            0, 1280, 720);
    open (layout);
    playWithEditor (processor, *editor, noise (0.3, 96000, 8));

    juce::AudioBuffer<float> block (2, 800);
    juce::MidiBuffer midi;
    for (int frame = 0; frame < 5; ++frame)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 800; ++i)
                block.setSample (c, i, 0.2f * std::sin (0.05f * (float) (i + 800 * frame) + (float) c));
        processor.processBlock (block, midi);

        ScopedAllocationCounter counter;
        editor->step (1.0f / 60.0f);
        EXPECT_EQ (counter.allocations(), 0u) << "frame " << frame;
    }
}

TEST_F (EditorFixture, ARestoredStateRebuildsThePanelsAndTheSizeAtTheNextStep)
{
    open();
    auto* first = editor->getPanels()[0].get();

    Processor other;
    other.setLayout (layoutOf ({ { PanelType::loudness, 1.0 }, { PanelType::loudness, 2.0 } }, 1, 900, 400), false);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (editor->getPanels()[0].get(), first) << "nothing happens before the timer";
    editor->step (0.01f);
    EXPECT_EQ (types(), (std::vector<int> { 0, 0 }));
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_EQ ((int) editor->getLayout().getProperty ("rows"), 1);
}

TEST_F (EditorFixture, AddAndPaletteMenusChangeTheLayoutAndSave)
{
    open();
    editor->addMenuResult (4);
    EXPECT_EQ (types().back(), 3);
    const auto saved = processor.copyLayout();
    EXPECT_EQ (saved.getNumChildren(), 6);
    EXPECT_EQ ((double) saved.getChild (5).getProperty ("weight"), 2.2);

    editor->addMenuResult (0);
    editor->addMenuResult (-1);
    EXPECT_EQ (editor->getPanels().size(), 6u);

    // The header button keeps its picture between frames; a new palette redraws it.
    const auto& button = editor->getPaletteButton();
    const auto stripPixel = [&] { return snapshot (*editor).getPixelAt (button.getX() + 20, button.getBounds().getCentreY()); };
    const auto before = stripPixel();
    editor->paletteMenuResult (4);
    EXPECT_EQ (editor->getContext().palette, 3);
    EXPECT_EQ (editor->getPaletteButton().palette, 3);
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("palette"), 3);
    EXPECT_NE (stripPixel(), before);

    const auto menu = editor->buildPaletteMenu();
    int items = 0;
    for (const auto& item : menuEntries (menu))
    {
        if (item.id <= 0)
            continue;
        EXPECT_EQ (item.text, theme::palettes[item.id - 1].name);
        EXPECT_TRUE (item.hasImage) << "each palette shows its swatch";
        ++items;
    }
    EXPECT_EQ (items, 10);
    EXPECT_EQ (tickedIds (menu), (std::vector<int> { 4 }));
}

// "Export report…" writes the page and its twin for the measurement since the reset:
// named after the host's track where it says one, judged by the window's standard,
// with the whole measurement's curve from the processor's record.
TEST_F (EditorFixture, ExportsTheReportOfTheMeasurementSinceTheReset)
{
    auto layout = ov::layout::defaults();
    ov::layout::setStandard (layout, findDeliveryStandard ("ebu-r128"));
    open (layout);
    bool offered = false;
    const auto viewMenu = editor->buildViewMenu();
    for (juce::PopupMenu::MenuItemIterator items (viewMenu); items.next();)
        offered = offered || items.getItem().text == juce::String (juce::CharPointer_UTF8 ("Export report\xe2\x80\xa6"));
    EXPECT_TRUE (offered);

    play (processor, toneWithBursts (48000.0), 512);
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto page = folder.getFile().getChildFile ("session.html");
    ASSERT_EQ (editor->exportReportTo (page), juce::String());
    auto twin = juce::JSON::parse (page.withFileExtension (".json"));
    ASSERT_TRUE (twin.isObject());
    EXPECT_TRUE (twin["programme"]["title"].toString().startsWith ("Orvane report ")) << "no track named";
    EXPECT_EQ ((int) twin["curve"]["hops"], 60);
    EXPECT_EQ ((double) twin["programme"]["seconds"], 6.0);
    EXPECT_EQ (twin["standard"].toString(), "ebu-r128");
    EXPECT_EQ ((double) twin["figures"]["integrated"], std::round (*processor.meters.readings().integrated * 10.0) / 10.0);
    EXPECT_NEAR ((double) twin["figures"]["truePeakByChannel"][1]["seconds"], 2.05, 0.001) << "the right channel's burst";
    // The places over the limit hop by hop, as the tool lists them for the same bursts.
    const auto& overs = twin["truePeakOvers"];
    EXPECT_TRUE ((bool) overs["measured"]);
    EXPECT_EQ ((double) overs["upToSeconds"], 5.9) << "the last hop's peaks wait for the samples after it";
    ASSERT_EQ ((int) overs["count"], 2);
    EXPECT_EQ (overs["listed"][0]["channel"].toString() + " " + overs["listed"][0]["from"].toString() + " " + overs["listed"][0]["to"].toString(),
               "R 00:00:02.000 00:00:02.300");
    EXPECT_EQ (overs["listed"][1]["channel"].toString() + " " + overs["listed"][1]["from"].toString() + " " + overs["listed"][1]["to"].toString(),
               "L 00:00:04.400 00:00:04.500");
    EXPECT_EQ ((double) overs["listed"][0]["highest"], 0.0);
    const auto html = page.loadFileAsString();
    EXPECT_TRUE (html.contains ("<span class=\"badge fail\">FAIL</span>"));
    EXPECT_TRUE (html.contains ("00:00:02.000</td><td class=\"num\">00:00:02.300</td><td>R</td><td class=\"num fail\">0.0"));
    EXPECT_FALSE (html.contains ("Known hop by hop up to"));
    page.copyFileTo (juce::File::getCurrentWorkingDirectory().getChildFile ("report-session.html")); // for a person to look at

    // A new measurement, and a track the host names.
    processor.updateTrackProperties ({ "Dialogue / stem", juce::Colours::transparentBlack });
    processor.requestReset();
    play (processor, toneDb (-23.0, 1.0, 48000.0), 512);
    // Held for half a second, then on: the places over the limit are known up to the
    // hold, and the page says so.
    processor.setPaused (true);
    play (processor, toneDb (-23.0, 0.5, 48000.0), 512);
    processor.setPaused (false);
    play (processor, toneDb (-23.0, 1.0, 48000.0), 512);
    ASSERT_EQ (editor->exportReportTo (page), juce::String());
    twin = juce::JSON::parse (page.withFileExtension (".json"));
    EXPECT_EQ (twin["programme"]["title"].toString(), "Dialogue / stem");
    EXPECT_EQ ((int) twin["curve"]["hops"], 20) << "the hold took nothing in";
    EXPECT_EQ ((double) twin["truePeakOvers"]["upToSeconds"], 1.0);
    EXPECT_TRUE (page.loadFileAsString().contains ("Known hop by hop up to 00:00:01.000, where the measurement was held"));
    EXPECT_EQ (sessionReportFile ("Dialogue / stem").getFileName(), "Dialogue - stem.html");
    EXPECT_NE (editor->exportReportTo (folder.getFile().getChildFile ("twin.json")), juce::String());
}

// The one test of the view menu's item numbers: each item carries out its command.
TEST_F (EditorFixture, ViewMenuSetsRowsGlowAndResets)
{
    auto layout = ov::layout::defaults();
    layout.setProperty ("palette", 6, nullptr);
    open (layout);
    editor->setSize (1000, 700);

    editor->viewMenuResult (12);
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("rows"), 2);
    editor->viewMenuResult (10);
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("rows"), 0);
    EXPECT_EQ (editor->rowCount(), 3) << "automatic rows follow the height";

    // A layout without the flags: absent reads as on, so the first toggle turns it off.
    auto working = editor->getLayout(); // a handle to the editor's own copy
    working.removeProperty ("glow", nullptr);
    working.removeProperty ("resetOnPlay", nullptr);
    editor->viewMenuResult (20);
    editor->viewMenuResult (21);
    EXPECT_FALSE ((bool) processor.copyLayout().getProperty ("glow"));
    EXPECT_FALSE (processor.resetOnPlay.load());

    editor->viewMenuResult (22);
    EXPECT_TRUE (processor.meters.resetPending());

    for (const int ignored : { 0, 14, 24, 31 })
        editor->viewMenuResult (ignored);
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("rows"), 0);

    editor->removePanel (0);
    editor->viewMenuResult (30);
    const auto reset = processor.copyLayout();
    EXPECT_EQ (reset.getNumChildren(), 5);
    EXPECT_EQ ((int) reset.getProperty ("palette"), 6);
    EXPECT_TRUE ((bool) reset.getProperty ("glow"));
    EXPECT_TRUE ((bool) reset.getProperty ("resetOnPlay"));
    EXPECT_EQ ((int) reset.getProperty ("w"), 1000);
    EXPECT_EQ ((int) reset.getProperty ("h"), 700);
}

TEST_F (EditorFixture, PausedMeasurementIsHeldFromTheMenuOrThePanelAndStored)
{
    open();
    editor->setPaused (true);
    EXPECT_TRUE (processor.isPaused());
    EXPECT_TRUE ((bool) processor.copyLayout().getProperty ("paused"));
    const auto ticked = tickedIds (editor->buildViewMenu());
    EXPECT_NE (std::find (ticked.begin(), ticked.end(), 23), ticked.end());

    // Reset layout keeps the measurement held; a restored project comes back held.
    editor->restoreDefaultLayout();
    EXPECT_TRUE ((bool) processor.copyLayout().getProperty ("paused"));
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    Processor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (reopened.isPaused());

    // The loudness panel's own item resumes it, and says so in the layout.
    Panel* loudness = nullptr;
    for (const auto& panel : editor->getPanels())
        if (panel->getType() == PanelType::loudness)
            loudness = panel.get();
    ASSERT_NE (loudness, nullptr);
    loudness->handleMenu (101);
    EXPECT_FALSE (processor.isPaused());
    EXPECT_FALSE ((bool) processor.copyLayout().getProperty ("paused"));
}

TEST_F (EditorFixture, ViewMenuTicksWhatTheLayoutSays)
{
    auto layout = ov::layout::defaults();
    layout.setProperty ("rows", 3, nullptr);
    layout.setProperty ("glow", false, nullptr);
    layout.setProperty ("zoom", 150, nullptr);
    open (layout);

    EXPECT_EQ (tickedIds (editor->buildViewMenu()), (std::vector<int> { 13, 42, 21 }));
}

TEST_F (EditorFixture, ZoomScalesTheWholeWindowWithTheHostsScaleAndIsStored)
{
    open();
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform());

    // 150 %: the window's own transform, its logical size unchanged.
    editor->setZoom (150);
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("zoom"), 150);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f) << "never the process-wide scale";

    // A host on a high-density screen: its scale and the zoom multiply.
    editor->setScaleFactor (2.0f);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (3.0f));
    editor->setZoom (100);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (2.0f));

    // Reset layout keeps the zoom, as it keeps the palette; a new window opens at it.
    editor->setZoom (200);
    editor->restoreDefaultLayout();
    EXPECT_EQ ((int) processor.copyLayout().getProperty ("zoom"), 200);
    editor.reset();
    open (processor.copyLayout());
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (2.0f));
}

TEST_F (EditorFixture, EditsSurviveSavingAndRestoringIntoANewProcessor)
{
    open();
    editor->setSize (1100, 480);
    editor->addPanel (PanelType::loudness);
    editor->movePanel (5, 0);
    editor->setRows (2);
    editor->setPalette (7);
    editor->setOption (*editor->getPanels()[0], option::loudness::readout, 2); // integrated
    ASSERT_TRUE (editor->dragDivider (0, 40.0f));
    editor->mouseUp (mouseAt (*editor, { 0.0f, 0.0f })); // no divider was pressed: nothing saved here
    editor->save();
    const auto expected = editor->getLayout().createCopy();

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    editor.reset();

    Processor restored;
    Editor reopened (restored);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    reopened.step (0.01f);

    EXPECT_TRUE (reopened.getLayout().isEquivalentTo (expected))
        << reopened.getLayout().toXmlString() << expected.toXmlString();
    EXPECT_EQ (reopened.getWidth(), 1100);
    EXPECT_EQ (reopened.getHeight(), 480);
    EXPECT_EQ (reopened.getContext().palette, 7);
    ASSERT_EQ (reopened.getPanels().size(), 6u);
    EXPECT_EQ (reopened.getPanels()[0]->opt ("a"), 2);
    EXPECT_NE (dynamic_cast<LoudnessPanel*> (reopened.getPanels()[0].get()), nullptr);
}

//==============================================================================
// Pictures: written into the build folder for a person to look at.

TEST_F (EditorFixture, SpectrumCursorHoldAndFreezePictures)
{
    // The default window with a second spectrum in third-octave bars where the
    // waveform was; both with their hold on, frozen on a tone at 1 kHz with noise, then
    // live on a louder tone at 3.5 kHz with other noise, the cursor on that peak of the
    // filled one: at the smallest window, the default, full screen and at 200 %.
    struct Size
    {
        const char* name;
        int width, height, zoom;
    };
    for (const auto& size : { Size { "smallest", 420, 130, 100 }, Size { "default", 1280, 260, 100 }, Size { "full-screen", 1920, 1080, 100 },
                              Size { "200", 1280, 260, 200 } })
    {
        auto layout = ov::layout::defaults();
        layout.setProperty ("zoom", size.zoom, nullptr);
        for (int i = 0; i < layout.getNumChildren(); ++i)
            if ((int) layout.getChild (i).getProperty ("type") == (int) PanelType::waveform)
            {
                auto bars = ov::layout::makePanel (PanelType::spectrum, (double) layout.getChild (i).getProperty ("weight", 2.0));
                bars.setProperty (option::spectrum::style, 2, nullptr);
                layout.removeChild (i, nullptr);
                layout.addChild (bars, i, nullptr);
            }
        open (layout);
        editor->setSize (size.width, size.height);
        Panel* spectrum = nullptr;
        std::vector<Panel*> spectra;
        for (const auto& panel : editor->getPanels())
            if (panel->getType() == PanelType::spectrum)
            {
                spectra.push_back (panel.get());
                if (panel->opt (option::spectrum::style) < 2)
                    spectrum = panel.get();
            }
        ASSERT_NE (spectrum, nullptr);
        ASSERT_EQ (spectra.size(), 2u);
        auto& commands = *editor->getContext().commands;
        for (auto* s : spectra)
            commands.setOption (*s, option::spectrum::hold, 1);

        const auto mixed = [] (Signal a, const Signal& b)
        {
            for (size_t i = 0; i < a.left.size(); ++i)
                a.left[i] += b.left[i], a.right[i] += b.right[i];
            return a;
        };
        playWithEditor (processor, *editor, mixed (toneDb (-24.0, 1.0, 48000.0), noise (0.05, 48000, 3)));
        for (auto* s : spectra)
            commands.setOption (*s, option::spectrum::freeze, 1);
        const auto after = mixed (sine (3500.0, std::pow (10.0, -12.0 / 20.0), 48000.0, 48000), noise (0.02, 48000, 4));
        playWithEditor (processor, *editor, after);

        auto& panel = dynamic_cast<SpectrumPanel&> (*spectrum);
        const auto plot = panel.content();
        const float x = plot.getX() + 26.0f * panel.scale()
                        + (plot.getWidth() - 26.0f * panel.scale()) * (float) (std::log (3500.0 / 20.0) / std::log (20000.0 / 20.0));
        panel.mouseMove (mouseAt (panel, { x + 2.0f, plot.getCentreY() }));
        playWithEditor (processor, *editor, Signal { { after.left.begin(), after.left.begin() + 4800 }, { after.right.begin(), after.right.begin() + 4800 } });
        const auto reading = panel.readingAt ({ x + 2.0f, plot.getCentreY() });
        if (plot.getWidth() > 200.0f)
        {
            ASSERT_TRUE (reading.has_value()) << size.name;
            EXPECT_TRUE (reading->snapped) << size.name;
            EXPECT_NEAR (reading->frequency, 3500.0, 35.0) << size.name;
        }
        EXPECT_FALSE (panel.frozen.empty()) << size.name;
        writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) size.zoom / 100.0f),
                  juce::String ("spectrum-tools-") + size.name + ".png");
    }
}

TEST_F (EditorFixture, DefaultLayoutPicture)
{
    open();
    Signal programme = toneDb (-16.0, 3.0, 48000.0);
    programme.append (noise (0.3, 48000));
    playWithEditor (processor, *editor, programme);

    const auto image = snapshot (*editor);
    writePng (image, "editor-default.png");

    // The logo and title are drawn; the glow rings show in the gaps between panels.
    EXPECT_GT (inkIn (image, { 10, 5, 34, 20 }), 40);
    EXPECT_GT (inkIn (image, { 50, 5, 80, 20 }), 40);
    const auto& first = *editor->getPanels()[0];
    const auto ring = image.getPixelAt (first.getRight() + 1, first.getBottom() - 40);
    const auto gapFarFromPanels = image.getPixelAt (first.getRight() + 3, first.getBottom() - 40);
    EXPECT_GT (editor->getGlowLevel(), 0.5f);
    EXPECT_NE (ring, gapFarFromPanels);
}

TEST_F (EditorFixture, ThreeRowPicture)
{
    // One panel of every kind.
    auto layout = layoutOf ({ { PanelType::loudness, 1.15 }, { PanelType::levels, 0.55 }, { PanelType::loudnessHistory, 1.6 },
                              { PanelType::spectrum, 2.2 }, { PanelType::spectrogram, 2.0 }, { PanelType::stereo, 1.0 },
                              { PanelType::waveform, 2.0 }, { PanelType::oscilloscope, 1.6 } },
                            0, 1280, 720);
    layout.setProperty ("palette", 1, nullptr);
    open (layout);
    EXPECT_EQ (editor->rowCount(), 3);
    Signal programme = toneDb (-20.0, 2.0, 48000.0);
    programme.append (noise (0.25, 48000, 3));
    playWithEditor (processor, *editor, programme);
    const auto image = snapshot (*editor);
    writePng (image, "editor-three-rows.png");

    for (const auto& panel : editor->getPanels())
        EXPECT_GT (inkIn (image, panel->getBounds().reduced (10, 24)), 200) << (int) panel->node.getProperty ("type");
}

TEST_F (EditorFixture, EmptyStatePicture)
{
    open (layoutOf ({}, 0, 1280, 260));
    playWithEditor (processor, *editor, toneDb (-3.0, 1.0, 48000.0));
    const auto image = snapshot (*editor);
    writePng (image, "editor-empty.png");

    // The hint in the middle of the grid, and no glow anywhere though the audio is loud.
    EXPECT_GT (inkIn (image, { 540, 135, 200, 20 }), 100);
    EXPECT_EQ (inkIn (image, { 6, 40, 400, 200 }), 0);
}

TEST_F (EditorFixture, ASilentSteadyWindowHasNothingToDrawAgain)
{
    // Every kind, fed a programme and then silence: once the silence has settled (the
    // peaks fallen, the analysers and the pictures dark), no panel's picture changes
    // from one step to the next, so none is drawn again; sound changes them all back.
    std::initializer_list<std::pair<PanelType, double>> kinds = {
        { PanelType::loudness, 1.0 }, { PanelType::levels, 1.0 }, { PanelType::loudnessHistory, 1.0 }, { PanelType::spectrum, 1.0 },
        { PanelType::spectrogram, 1.0 }, { PanelType::stereo, 1.0 }, { PanelType::waveform, 1.0 }, { PanelType::oscilloscope, 1.0 } };
    open (layoutOf (kinds, 2, 1600, 600));
    playWithEditor (processor, *editor, noise (0.3, 48000 * 2));
    playWithEditor (processor, *editor, noise (0.0, 48000 * 70)); // longer than every span shown (a minute of history)

    std::vector<std::uint64_t> settled;
    for (const auto& panel : editor->getPanels())
        settled.push_back (panel->pictureKey());
    playWithEditor (processor, *editor, noise (0.0, 48000));
    for (size_t i = 0; i < settled.size(); ++i)
        EXPECT_EQ (editor->getPanels()[i]->pictureKey(), settled[i]) << panelName (editor->getPanels()[i]->getType());

    playWithEditor (processor, *editor, toneDb (-12.0, 1.0, 48000.0));
    for (size_t i = 0; i < settled.size(); ++i)
        EXPECT_NE (editor->getPanels()[i]->pictureKey(), settled[i]) << panelName (editor->getPanels()[i]->getType());
}
