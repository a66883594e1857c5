#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ov
{

class Processor;

/** The plug-in window. For now a plain read-out of the loudness meter at the
    stored editor size; the panel grid replaces it. */
class Editor final : public juce::AudioProcessorEditor,
                     private juce::Timer
{
public:
    explicit Editor (Processor& processor);
    ~Editor() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    Processor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace ov
