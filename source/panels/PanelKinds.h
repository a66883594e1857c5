#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace ov
{

class Panel;
struct Context;

/** The panel kinds, as the layout document stores them (its "type"). */
enum class PanelType
{
    loudness = 0,
    levels = 1,
    loudnessHistory = 2,
    spectrum = 3,
    spectrogram = 4,
    stereo = 5,
    waveform = 6,
    oscilloscope = 7,
    loudnessHistogram = 8
};

/** One option of a panel kind: a choice among fixed texts, kept in the panel's node
    under key. It is stored as the index of the choice, or, where the option has ids,
    as the id of the choice, so that a list that grows keeps every stored choice
    (a layout that stored the option as an index under legacyKey reads as before). */
struct OptionDesc
{
    const char* key;
    const char* label;
    juce::StringArray choices;
    int defaultIndex;
    juce::StringArray ids = {};          // one per choice, or none: stored as the index
    const char* legacyKey = nullptr;     // where older layouts kept the index
};

/** Everything about one kind of panel. Adding a kind is an entry in panelKinds()
    and the kind's own files. */
struct PanelKind
{
    PanelType type;
    const char* name;                    // the menu's and the title bar's name
    std::vector<OptionDesc> options;     // in menu order; the first one's choice is the title's subtitle
    double defaultWeight;                // a new panel's share of its row
    double minimumWidth;                 // the narrowest it is laid out: what shows its main reading
    /** The content it has in the default window (1280 x 260, five panels; the kinds not
        in it as they would be at their default weights): there its type is drawn at
        scale 1, and larger or smaller as the panel grows or shrinks from it. */
    float contentWidth, contentHeight;
    std::unique_ptr<Panel> (*make) (Context&, const juce::ValueTree& node);
};

/** Every kind, in the order of PanelType and of the "+ PANEL" menu. Any thread; the
    table never changes. */
const std::vector<PanelKind>& panelKinds();

/** The kind with the stored type, or null for a type this version does not know. */
const PanelKind* findPanelKind (int type);

/** The kind, as panelKinds() holds it (the levels meter for a type it does not know). */
const PanelKind& panelKind (PanelType type);

/** The option under key of a kind, or null when the kind has none. */
const OptionDesc* findOption (PanelType type, const char* key);

/** Display name of a kind; empty for a type this version does not know. */
juce::String panelName (PanelType type);

/** The options of a kind in menu order; empty for a type this version does not know. */
const std::vector<OptionDesc>& optionsFor (int type);

/** The options' keys by kind: code names every option through these. */
namespace option
{
namespace loudness
{
    inline constexpr const char* readout = "a";
    inline constexpr const char* target = "b";
    inline constexpr const char* standard = "standard"; // a delivery standard's id, or "none"
    inline constexpr const char* scale = "scale";       // the bars' and the history's: LUFS, EBU +9, EBU +18
    inline constexpr const char* units = "units";       // read-outs in LUFS, or in LU against the target
    inline constexpr const char* monoBus = "monoBus";   // a mono bus measured as mono or as dual mono
}
namespace levels
{
    inline constexpr const char* show = "a";
    inline constexpr const char* look = "b";
    inline constexpr const char* range = "c";
    inline constexpr const char* meter = "meter";         // sample peak, a programme meter's id, or true peak
    inline constexpr const char* alignment = "alignment"; // the level a line-up tone reads at, in dBFS
}
namespace history
{
    inline constexpr const char* timeSpan = "a";
    inline constexpr const char* curves = "b";
    inline constexpr const char* psr = "psr";   // the PSR as a line on a scale of its own, or none
}
namespace spectrum
{
    inline constexpr const char* style = "a";
    inline constexpr const char* colour = "b";
    inline constexpr const char* averaging = "c";   // the levels' time constant (the "Speed" of older layouts)
    inline constexpr const char* channels = "d";
    inline constexpr const char* slope = "e";
    inline constexpr const char* range = "range";     // the level scale's bottom and top
    inline constexpr const char* fftSize = "fftSize"; // the transform's length in samples
    inline constexpr const char* window = "window";   // the analysis window
    inline constexpr const char* hold = "peakHold";   // a second line: the peaks held, decaying or until reset
    inline constexpr const char* freeze = "freeze";   // a copy of the curve kept under the live one
}
namespace spectrogram
{
    inline constexpr const char* scroll = "a";
    inline constexpr const char* speed = "b";
    inline constexpr const char* range = "c";
    inline constexpr const char* slope = "d";
    inline constexpr const char* fftSize = spectrum::fftSize; // the same analysis settings as the spectrum's
    inline constexpr const char* window = spectrum::window;
}
namespace stereo
{
    inline constexpr const char* display = "a";
    inline constexpr const char* gain = "b";
    inline constexpr const char* correlation = "c";
}
namespace waveform
{
    inline constexpr const char* colour = "a";
    inline constexpr const char* layout = "b";
    inline constexpr const char* timeSpan = "c";
}
namespace histogram
{
    inline constexpr const char* blocks = "blocks"; // short-term or momentary
}
namespace oscilloscope
{
    inline constexpr const char* window = "a";
    inline constexpr const char* channels = "b";
    inline constexpr const char* gain = "c";
}
} // namespace option

} // namespace ov
