/*
 * Supplies the display text for panels: a name for a panel type, and the list of options that a
 * panel of that type offers. The names come from a plain switch, while the options sit in a table
 * built once on first use and then handed out by reference. The two lookups are independent, but
 * both answer an unknown type with an empty result instead of failing.
 */
#include "PanelCatalogue.h"
#include "dsp/DeliveryStandards.h"

namespace ov
{

juce::String panelName (PanelType type)
{
    // With no default label, a compiler that checks switches over enums can point out a PanelType
    // that has no name here.
    switch (type)
    {
        case PanelType::loudness:        return "Loudness";
        case PanelType::levels:          return "Levels";
        case PanelType::loudnessHistory: return "Loudness history";
        case PanelType::spectrum:        return "Spectrum";
        case PanelType::spectrogram:     return "Spectrogram";
        case PanelType::stereo:          return "Stereo";
        case PanelType::waveform:        return "Waveform";
        case PanelType::oscilloscope:    return "Oscilloscope";
    }

    // Reached only by a value that matches no case, such as an out-of-range integer cast to
    // PanelType.
    return {};
}

const std::vector<OptionDesc>& optionsFor (int type)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<OptionDesc> none;

    // The lambda runs on the first call only, so the delivery standards are read once and later
    // calls return the same rows.
    static const std::vector<std::vector<OptionDesc>> table = []
    {
        // Shared by the spectrum and waveform rows, so an edit here changes both.
        const juce::StringArray colour { "By frequency", "By level", "Accent" };
        // "None" takes index 0, which puts the standard at position i of deliveryStandards() at
        // choice i + 1.
        juce::StringArray standards { "None" };
        for (const auto& standard : deliveryStandards())
            standards.add (standard.name);
        const juce::StringArray slope { "4.5 dB/oct", "3 dB/oct", "0 dB/oct" };

        // Rows are picked by the integer value of the type, so their order must follow PanelType,
        // with a row for every value below numPanelTypes.
        return std::vector<std::vector<OptionDesc>> {
            // Loudness
            { { "a", "Readout", { "Short-term", "Momentary", "Integrated" }, 0 },
              { "b", "Target", { "None", "-14 LUFS (Spotify, YouTube)", "-16 LUFS (Apple Music)", "-23 LUFS (EBU R128)" }, 1 },
              // After the first two, so that stored panels keep their meaning.
              { "c", "Standard", standards, 0 } },
            // Levels
            { { "a", "Show", { "Peak + RMS", "Peak", "RMS" }, 0 },
              { "b", "Look", { "LED segments", "Smooth" }, 0 },
              { "c", "Range", { "60 dB", "48 dB", "24 dB" }, 0 } },
            // Loudness history
            { { "a", "Time span", { "30 s", "1 min", "3 min", "10 min" }, 1 },
              { "b", "Curves", { "Short-term + momentary", "Short-term", "Momentary" }, 0 } },
            // Spectrum: speeds run fast to slow, the spectrogram's slow to fast
            { { "a", "Style", { "Line", "Filled", "Bars (1/3 octave)", "LED bars" }, 1 },
              { "b", "Colour", colour, 0 },
              { "c", "Speed", { "Fast", "Medium", "Slow" }, 1 },
              { "d", "Channels", { "Stereo", "Mid / Side" }, 0 },
              { "e", "Slope", slope, 0 } },
            // Spectrogram
            { { "a", "Scroll", { "Scrolls left", "Scrolls down" }, 0 },
              { "b", "Speed", { "Slow", "Medium", "Fast" }, 1 },
              { "c", "Range", { "90 dB", "60 dB" }, 0 },
              { "d", "Slope", slope, 0 } },
            // Stereo
            { { "a", "Display", { "Dots", "Lines", "Flower" }, 0 },
              { "b", "Gain", { "Auto", "Fixed" }, 0 },
              { "c", "Correlation", { "On", "Off" }, 0 } },
            // Waveform
            { { "a", "Colour", colour, 0 },
              { "b", "Layout", { "Mono", "Stereo split", "Mirrored" }, 0 },
              { "c", "Time span", { "2 s", "4 s", "8 s", "16 s" }, 1 } },
            // Oscilloscope
            { { "a", "Window", { "5 ms", "10 ms", "20 ms", "50 ms" }, 2 },
              { "b", "Channels", { "Mono", "L + R" }, 0 },
              { "c", "Gain", { "Auto", "Fixed" }, 0 } },
        };
    }();

    // Checked before the cast below, which would turn -1 into a huge index; operator[] does no
    // range check of its own.
    if (type < 0 || type >= numPanelTypes)
        return none;

    return table[(size_t) type];
}

} // namespace ov
