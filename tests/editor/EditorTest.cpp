// The plug-in window, built and drawn without a display.
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

using namespace ov;
using namespace ov::test;

TEST (Editor, OpensAtTheStoredSizeAndDrawsTheReadings)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor p;
    auto layout = p.copyLayout();
    layout.setProperty ("w", 640, nullptr);
    layout.setProperty ("h", 220, nullptr);
    p.setLayout (layout, false);

    prepare (p, 48000.0, true);
    play (p, toneDb (-23.0, 5.0, 48000.0), 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 220);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto png = juce::File::getCurrentWorkingDirectory().getChildFile ("editor.png");
    png.deleteFile();
    juce::FileOutputStream out (png);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    // Text was drawn in the light ink over the dark background.
    const auto background = image.getPixelAt (2, 2);
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getBrightness() > background.getBrightness() + 0.5f;
    EXPECT_GT (inked, 200);

    editor.reset();
}
