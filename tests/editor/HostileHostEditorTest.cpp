// The window under what hosts do: opened before the processor is prepared, a new
// sample rate while it is open, broken audio, menus outliving it and states
// restored in the middle of a gesture.
#include "Gui.h"

#include "editor/Editor.h"
#include "panels/LoudnessPanel.h"
#include "panels/SpectrumPanel.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace
{
juce::ValueTree everyKind (int width, int height)
{
    auto layout = layoutOf ({}, 2, width, height);
    for (int type = 0; type < (int) panelKinds().size(); ++type)
        layout.appendChild (ov::layout::makePanel ((PanelType) type, 1.0), nullptr);
    return layout;
}

// A processor and its open window, as a host holds them.
struct Hosted
{
    Processor processor;
    std::unique_ptr<Editor> editor;

    explicit Hosted (const juce::ValueTree& layout, double rate = 48000.0)
    {
        prepare (processor, rate, true);
        processor.setLayout (layout, false);
        editor = std::make_unique<Editor> (processor);
    }
};

// Pixels whose colours differ by more than the tolerance in any channel.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0, juce::Rectangle<int> except = {})
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (except.contains (x, y))
                continue;
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            count += std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                     || std::abs (p.getBlue() - q.getBlue()) > tolerance;
        }
    return count;
}

Signal filled (float value, int numSamples)
{
    Signal s;
    s.left.assign ((size_t) numSamples, value);
    s.right.assign ((size_t) numSamples, value);
    return s;
}
} // namespace

TEST (HostileHostEditor, BrokenAudioLeavesEveryPanelAsSilenceWould)
{
    // Two windows of every panel kind hear the same programme, except that one gets a
    // stretch of NaN and infinity where the other gets silence. Afterwards they must
    // look the same: nothing poisoned a panel's smoothing, history or scaling. Only the
    // loudness panel differs: it says that it met samples that were not numbers.
    Hosted clean (everyKind (1600, 600));
    Hosted broken (everyKind (1600, 600));

    auto before = sine (997.0, 0.4, 48000.0, 48000);
    before.append (noise (0.2, 24000, 3));
    playWithEditor (clean.processor, *clean.editor, before);
    playWithEditor (broken.processor, *broken.editor, before);

    auto bad = filled (std::numeric_limits<float>::quiet_NaN(), 4800);
    for (size_t i = 0; i < bad.right.size(); i += 3)
        bad.right[i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
    playWithEditor (clean.processor, *clean.editor, filled (0.0f, 4800));
    playWithEditor (broken.processor, *broken.editor, bad);

    const auto after = sine (220.0, 0.3, 48000.0, 96000, 0.5);
    playWithEditor (clean.processor, *clean.editor, after);
    playWithEditor (broken.processor, *broken.editor, after);

    const auto a = snapshot (*clean.editor);
    const auto b = snapshot (*broken.editor);
    const auto saysSo = [] (const Editor& editor)
    {
        for (const auto& panel : editor.getPanels())
            for (const auto& box : panel->textBoxes())
                if (box.text == "NaN/INF IN INPUT")
                    return true;
        return false;
    };
    EXPECT_TRUE (saysSo (*broken.editor));
    EXPECT_FALSE (saysSo (*clean.editor));

    juce::Rectangle<int> loudnessPanel;
    for (const auto& panel : broken.editor->getPanels())
        if (dynamic_cast<LoudnessPanel*> (panel.get()) != nullptr)
            loudnessPanel = broken.editor->getLocalArea (panel.get(), panel->getLocalBounds());
    EXPECT_EQ (differingPixels (a, b, 0, loudnessPanel), 0);
    writePng (b, "hostile-after-nan.png");
}

TEST (HostileHostEditor, OpenedBeforePrepareAndFollowingANewRate)
{
    // Some hosts open the window of a plug-in that has never been prepared.
    Processor processor;
    auto layout = layoutOf ({ { PanelType::spectrum, 1.0 }, { PanelType::oscilloscope, 1.0 }, { PanelType::levels, 1.0 } }, 0, 900, 300);
    layout.getChild (0).setProperty (option::spectrum::style, 2, nullptr); // the third-octave bars
    processor.setLayout (layout, false);
    auto editor = std::make_unique<Editor> (processor);
    editor->step (1.0f / 60.0f);
    snapshot (*editor);

    prepare (processor, 48000.0, true);
    playWithEditor (processor, *editor, noise (0.3, 48000, 9));

    // The host switches to 96 kHz with the window open (prepareToPlay comes while
    // the audio is stopped). From then on the panels must show what a window opened
    // at 96 kHz shows for the same audio: the oscilloscope and the levels alike (their
    // level followers still differ in the last digits), the spectrum its tone in the
    // same band (its slow averaging still holds a trace of the noise, as it should).
    prepare (processor, 96000.0, true);
    Hosted fresh (processor.copyLayout(), 96000.0);
    const auto tone = sine (1000.0, 0.5, 96000.0, 96000 * 3);
    playWithEditor (processor, *editor, tone);
    playWithEditor (fresh.processor, *fresh.editor, tone);
    EXPECT_EQ (editor->getContext().sampleRate, 96000.0);

    const auto a = snapshot (*editor), b = snapshot (*fresh.editor);
    for (size_t i = 1; i < 3; ++i)
    {
        const auto area = editor->getPanels()[i]->getBounds();
        EXPECT_EQ (differingPixels (a.getClippedImage (area), b.getClippedImage (area), 12), 0) << i;
    }

    const auto loudest = [] (const Editor& e)
    {
        const auto& bands = dynamic_cast<const SpectrumPanel&> (*e.getPanels()[0]).bands;
        const auto top = std::max_element (bands.begin(), bands.end(), [] (auto& x, auto& y) { return x.db < y.db; });
        return *top;
    };
    EXPECT_LT (loudest (*editor).lo, 1000.0f);
    EXPECT_GT (loudest (*editor).hi, 1000.0f);
    EXPECT_NEAR (loudest (*editor).db, loudest (*fresh.editor).db, 0.1f);
}

TEST (HostileHostEditor, MenusOutlivingTheirWindowDoNothing)
{
    // A host may close the window while a header or panel menu is still open; the
    // menu's answer then arrives for a window that is gone. Menus open only on a
    // display: the suite runs this case once more under a virtual X server.
    const bool display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    Processor processor;
    prepare (processor, 48000.0, true);
    const auto stored = processor.copyLayout();

    for (int which = 0; which < 4; ++which)
    {
        auto editor = std::make_unique<Editor> (processor);
        switch (which)
        {
            case 0: editor->showAddMenu(); break;
            case 1: editor->showPaletteMenu(); break;
            case 2: editor->showViewMenu(); break;
            default: editor->getPanels()[0]->showMenu(); break;
        }
        pumpMessages();
        if (display)
            EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << which;
        editor.reset();

        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
    }

    EXPECT_TRUE (processor.copyLayout().isEquivalentTo (stored));
}

TEST (HostileHostEditor, AStateRestoredMidDragEndsTheDrag)
{
    Processor processor;
    prepare (processor, 48000.0, true);
    processor.setLayout (layoutOf ({ { PanelType::levels, 4.0 }, { PanelType::loudness, 4.0 }, { PanelType::waveform, 4.0 } }, 0, 1000, 260), false);
    Editor editor (processor);
    const auto gap = editor.getDividers()[0].area.getCentre();

    Processor other;
    other.setLayout (layoutOf ({ { PanelType::spectrum, 1.0 }, { PanelType::stereo, 3.0 } }, 1, 1000, 260), false);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    // The user is dragging the first gap when the host restores a state of two panels.
    editor.mouseDown (mouseAt (editor, gap));
    editor.mouseDrag (mouseAt (editor, gap - juce::Point<float> (50.0f, 0.0f)));
    processor.setStateInformation (state.getData(), (int) state.getSize());
    editor.step (1.0f / 60.0f);
    editor.mouseDrag (mouseAt (editor, gap - juce::Point<float> (300.0f, 0.0f)));
    editor.mouseUp (mouseAt (editor, gap - juce::Point<float> (300.0f, 0.0f)));
    snapshot (editor);

    // The restored document stands as it was restored.
    EXPECT_TRUE (processor.copyLayout().isEquivalentTo (other.copyLayout()));
    EXPECT_TRUE (editor.getLayout().isEquivalentTo (other.copyLayout()));
}
