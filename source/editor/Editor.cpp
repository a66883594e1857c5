#include "Editor.h"

#include "processor/Processor.h"

namespace ov
{

namespace
{
juce::String lufsText (float value, const char* unit)
{
    return value > -200.0f ? juce::String (value, 1) + " " + unit : juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
}
} // namespace

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    const auto layout = processor.copyLayout();
    setResizable (true, true);
    setResizeLimits (420, 130, 3200, 1600);
    setSize (layout.getProperty ("w", 1280), layout.getProperty ("h", 260));
    startTimerHz (10);
}

Editor::~Editor()
{
    stopTimer();
}

void Editor::timerCallback()
{
    // The panel grid is not here yet: keep the FIFO drained so it does not sit full.
    auto& fifo = processor.fifo.abstractFifo;
    fifo.finishedRead (fifo.getNumReady());
    repaint();
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colour (0xfff4f1ea));

    auto area = getLocalBounds().reduced (24);
    g.setFont (22.0f);
    g.drawText ("Orvane", area.removeFromTop (32), juce::Justification::centredLeft);

    const auto& l = processor.loudness;
    const float peak = processor.truePeakMax.load();
    const std::pair<const char*, juce::String> rows[] = {
        { "Momentary", lufsText (l.momentary.load(), "LUFS") },
        { "Short-term", lufsText (l.shortTerm.load(), "LUFS") },
        { "Integrated", lufsText (l.integrated(), "LUFS") },
        { "Loudness range", juce::String (l.loudnessRange(), 1) + " LU" },
        { "Momentary max", lufsText (l.momentaryMax.load(), "LUFS") },
        { "True peak max", lufsText (peak > 0.0f ? juce::Decibels::gainToDecibels (peak, -300.0f) : -300.0f, "dBTP") },
    };

    g.setFont (15.0f);
    for (const auto& [label, value] : rows)
    {
        auto row = area.removeFromTop (22);
        g.setColour (juce::Colour (0xff9a9ca3));
        g.drawText (label, row.removeFromLeft (140), juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xfff4f1ea));
        g.drawText (value, row, juce::Justification::centredLeft);
    }
}

} // namespace ov
