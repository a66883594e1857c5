#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ov
{

/** The eight panel kinds; stored in the layout document as their integer value. */
enum class PanelType
{
    loudness = 0,
    levels = 1,
    loudnessHistory = 2,
    spectrum = 3,
    spectrogram = 4,
    stereo = 5,
    waveform = 6,
    oscilloscope = 7
};

constexpr int numPanelTypes = 8;

/** One option of one panel kind. A panel node stores the chosen choice index under key. */
struct OptionDesc
{
    const char* key;
    const char* label;
    juce::StringArray choices;
    int defaultIndex;
};

/** Display name of a kind; empty outside 0 to 7. */
juce::String panelName (PanelType type);

/** The options of a kind in catalogue order (keys "a", "b", ...); an empty list outside 0 to 7.
    Thread-safe; the lists never change, so the reference stays valid. */
const std::vector<OptionDesc>& optionsFor (int type);

} // namespace ov
