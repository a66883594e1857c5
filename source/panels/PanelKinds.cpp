/*
 * Builds a table with one row per kind of panel (its name, its options with their choices and
 * defaults, its sizes and the function that makes it) and answers questions from it. The table is
 * made on the first call to panelKinds() and stays unchanged after that, so the pointers and
 * references handed out here point into it and remain valid. The lookups by type all go through
 * findPanelKind() and differ in what they give for a number without a row: null, the levels row,
 * an empty name or an empty list.
 */
#include "PanelKinds.h"

#include "HistogramPanel.h"
#include "HistoryPanel.h"
#include "LevelsPanel.h"
#include "LoudnessPanel.h"
#include "OscilloscopePanel.h"
#include "SpectrogramPanel.h"
#include "SpectrumPanel.h"
#include "StereoPanel.h"
#include "WaveformPanel.h"
#include "dsp/DeliveryStandards.h"
#include "dsp/ProgrammeMeters.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ov
{

namespace
{
// Each instantiation has the same signature whatever the kind, which lets a table row hold its
// maker as a plain value. The panel keeps the context by reference, so the context must outlive
// it.
template <typename Kind>
std::unique_ptr<Panel> make (Context& context, const juce::ValueTree& node)
{
    return std::make_unique<Kind> (context, node);
}
} // namespace

const std::vector<PanelKind>& panelKinds()
{
    // The lambda runs once, when control first reaches this line; the language makes that
    // initialisation happen once even if two threads arrive together.
    static const std::vector<PanelKind> table = []
    {
        // Shared by the spectrum and the waveform, as slope below is by the spectrum and the
        // spectrogram: a reordering here changes what a choice's index means in both.
        const juce::StringArray colour { "By frequency", "By level", "Accent" };
        const juce::StringArray slope { "4.5 dB/oct", "3 dB/oct", "0 dB/oct" };
        // Names and ids are filled in step, so a choice and its id have the same index. "None"
        // takes index 0, which puts the first delivery standard at 1.
        juce::StringArray standards { "None" }, standardIds { "none" };
        for (const auto& standard : deliveryStandards())
        {
            standards.add (standard.name);
            standardIds.add (standard.id);
        }

        // The levels panel's meters: today's sample peak and RMS, each programme meter,
        // and the true peak; the alignment level by its dBFS.
        juce::StringArray meters { "Sample peak" }, meterIds { "sample-peak" };
        for (const auto& kind : programmeMeterKinds())
        {
            meters.add (kind.name);
            meterIds.add (kind.id);
        }
        // Added after the loop, so its index is one more than the number of programme meters: with
        // 5 of them it is 6, and a sixth would move it to 7. Its id stays the same.
        meters.add ("True peak");
        meterIds.add ("true-peak");
        juce::StringArray alignments, alignmentIds;
        for (const auto& level : alignmentLevels())
        {
            // The cast drops any fraction, so two levels must differ in whole dB to get different
            // ids. A level of -18 with the practice "X" reads "-18 dBFS (X)" and has the id "-18";
            // an empty practice leaves out the brackets.
            const auto dbfs = juce::String ((int) level.dbfs);
            alignments.add (dbfs + " dBFS" + (*level.practice != 0 ? " (" + juce::String (level.practice) + ")" : juce::String()));
            alignmentIds.add (dbfs);
        }

        // The analysis settings, from their tables.
        juce::StringArray fftSizes, fftSizeIds, windows, windowIds, averaging, ranges, rangeIds;
        // The table holds powers of two: order 13 becomes "8192". The text serves as both the
        // choice and its id.
        for (const int order : analysis::fftOrders)
        {
            fftSizes.add (juce::String (1 << order));
            fftSizeIds.add (juce::String (1 << order));
        }
        // The loop is bounded by the names alone, so windowIds needs at least as many entries, in
        // the same order.
        for (size_t w = 0; w < std::size (analysis::windowNames); ++w)
        {
            windows.add (analysis::windowNames[w]);
            windowIds.add (analysis::windowIds[w]);
        }
        const char* const averagingNames[] = { "Fast (80 ms)", "Medium (300 ms)", "Slow (1 s)" };
        // The names follow averagingMs by position and state their times as fixed text, so a
        // change to one of the first three times needs its name changed too. An entry beyond them
        // is labelled from its milliseconds divided by 1000.
        for (size_t a = 0; a < std::size (analysis::averagingMs); ++a)
            averaging.add (a < std::size (averagingNames) ? juce::String (averagingNames[a]) : juce::String (analysis::averagingMs[a] / 1000.0f, 0) + " s");
        // A range from -90 to 0 reads "-90 to 0 dB" and has the id "-90:0".
        for (const auto& range : analysis::levelRanges)
        {
            ranges.add (juce::String ((int) range.bottom) + " to " + juce::String ((int) range.top) + " dB");
            rangeIds.add (juce::String ((int) range.bottom) + ":" + juce::String ((int) range.top));
        }
        // Finds a default by its order rather than its position, so sizes can be added to the
        // table without moving the default. An order that is not in the table gives the table's
        // length, which is no valid choice, so 12 and 13 must stay in it.
        const auto fftSizeIndex = [] (int order) { return (int) (std::find (std::begin (analysis::fftOrders), std::end (analysis::fftOrders), order) - std::begin (analysis::fftOrders)); };

        namespace o = option;
        // In an option, the number after the choices is the index of the default: the loudness
        // target's 1 is "-14 LUFS (Spotify, YouTube)". Where ids are given, they match the choices
        // by position. The order of options matters too: the first one's choice is a panel's
        // default subtitle, and a panel caches its options by their place in this list, with room
        // for 32.
        return std::vector<PanelKind> {
            { PanelType::loudness, "Loudness",
              { { o::loudness::readout, "Readout", { "Short-term", "Momentary", "Integrated" }, 0 },
                { o::loudness::target, "Target", { "None", "-14 LUFS (Spotify, YouTube)", "-16 LUFS (Apple Music)", "-23 LUFS (EBU R128)" }, 1 },
                { o::loudness::standard, "Standard", standards, 0, standardIds, "c" },
                { o::loudness::scale, "Scale", { "LUFS", "EBU +9", "EBU +18" }, 0, { "lufs", "ebu-9", "ebu-18" } },
                { o::loudness::units, "Units", { "LUFS", "LU (against the target)" }, 0, { "lufs", "lu" } },
                { o::loudness::monoBus, "Mono bus", { "Mono", "Dual mono (+3 dB)" }, 0, { "mono", "dual-mono" } } },
              1.15, 100.0, 190.0f, 194.0f, make<LoudnessPanel> },
            // Narrow: bars and their maximum.
            { PanelType::levels, "Levels",
              { { o::levels::meter, "Meter", meters, 0, meterIds },
                { o::levels::show, "Show", { "Peak + RMS", "Peak", "RMS" }, 0 },
                { o::levels::look, "Look", { "LED segments", "Smooth" }, 0 },
                { o::levels::range, "Range", { "60 dB", "48 dB", "24 dB" }, 0 },
                { o::levels::alignment, "Alignment", alignments, 0, alignmentIds } },
              0.55, 48.0, 84.0f, 194.0f, make<LevelsPanel> },
            { PanelType::loudnessHistory, "Loudness history",
              { { o::history::timeSpan, "Time span", { "30 s", "1 min", "3 min", "10 min" }, 1 },
                { o::history::curves, "Curves", { "Short-term + momentary", "Short-term", "Momentary" }, 0 },
                { o::history::psr, "PSR", { "Off", "Line" }, 0, { "off", "line" } } },
              1.6, 90.0, 270.0f, 194.0f, make<HistoryPanel> },
            // Speeds run fast to slow here, the spectrogram's slow to fast.
            { PanelType::spectrum, "Spectrum",
              { { o::spectrum::style, "Style", { "Line", "Filled", "Bars (1/3 octave)", "LED bars" }, 1 },
                { o::spectrum::colour, "Colour", colour, 0 },
                { o::spectrum::averaging, "Averaging", averaging, 1 },
                { o::spectrum::channels, "Channels", { "Stereo", "Mid / Side" }, 0 },
                { o::spectrum::slope, "Slope", slope, 0 },
                { o::spectrum::range, "Range", ranges, 0, rangeIds },
                { o::spectrum::fftSize, "FFT size", fftSizes, fftSizeIndex (13), fftSizeIds },
                { o::spectrum::window, "Window", windows, 0, windowIds },
                { o::spectrum::hold, "Peak hold", { "Off", "Decaying", "Until reset" }, 0, { "off", "decaying", "until-reset" } },
                { o::spectrum::freeze, "Freeze", { "Off", "On" }, 0, { "off", "on" } } },
              2.2, 100.0, 395.0f, 194.0f, make<SpectrumPanel> },
            { PanelType::spectrogram, "Spectrogram",
              { { o::spectrogram::scroll, "Scroll", { "Scrolls left", "Scrolls down" }, 0 },
                { o::spectrogram::speed, "Speed", { "Slow", "Medium", "Fast" }, 1 },
                { o::spectrogram::range, "Range", { "90 dB", "60 dB" }, 0 },
                { o::spectrogram::slope, "Slope", slope, 0 },
                { o::spectrogram::fftSize, "FFT size", fftSizes, fftSizeIndex (12), fftSizeIds },
                { o::spectrogram::window, "Window", windows, 0, windowIds } },
              2.0, 80.0, 341.0f, 194.0f, make<SpectrogramPanel> },
            { PanelType::stereo, "Stereo",
              { { o::stereo::display, "Display", { "Dots", "Lines", "Flower" }, 0 },
                { o::stereo::gain, "Gain", { "Auto", "Fixed" }, 0 },
                { o::stereo::correlation, "Correlation", { "On", "Off" }, 0 } },
              1.0, 70.0, 164.0f, 194.0f, make<StereoPanel> },
            { PanelType::waveform, "Waveform",
              { { o::waveform::colour, "Colour", colour, 0 },
                { o::waveform::layout, "Layout", { "Mono", "Stereo split", "Mirrored" }, 0 },
                { o::waveform::timeSpan, "Time span", { "2 s", "4 s", "8 s", "16 s" }, 1 } },
              2.0, 80.0, 341.0f, 194.0f, make<WaveformPanel> },
            { PanelType::oscilloscope, "Oscilloscope",
              { { o::oscilloscope::window, "Window", { "5 ms", "10 ms", "20 ms", "50 ms" }, 2 },
                { o::oscilloscope::channels, "Channels", { "Mono", "L + R" }, 0 },
                { o::oscilloscope::gain, "Gain", { "Auto", "Fixed" }, 0 } },
              1.4, 80.0, 235.0f, 194.0f, make<OscilloscopePanel> },
            { PanelType::loudnessHistogram, "Loudness histogram",
              { { o::histogram::blocks, "Blocks", { "Short-term", "Momentary" }, 0, { "short-term", "momentary" } } },
              1.4, 110.0, 235.0f, 194.0f, make<HistogramPanel> },
        };
    }();
    return table;
}

// Takes a plain int so that any number can be tried, and compares it with each row's type, so the
// order of the rows need not follow the enum. Null means no such kind.
const PanelKind* findPanelKind (int type)
{
    for (const auto& kind : panelKinds())
        if ((int) kind.type == type)
            return &kind;
    return nullptr;
}

const PanelKind& panelKind (PanelType type)
{
    // A kind from a newer version (or a damaged state): the levels meter stands in.
    const auto* kind = findPanelKind ((int) type);
    // The fallback is dereferenced without a check, so the table must keep its levels row.
    return kind != nullptr ? *kind : *findPanelKind ((int) PanelType::levels);
}

// Searches only the given kind's options, and an unknown kind gives null rather than the levels
// panel's options. Keys are compared by their characters, so key must be a terminated string but
// need not be the option:: constant itself.
const OptionDesc* findOption (PanelType type, const char* key)
{
    if (const auto* kind = findPanelKind ((int) type))
        for (const auto& o : kind->options)
            if (std::strcmp (o.key, key) == 0)
                return &o;
    return nullptr;
}

// An unknown type gives an empty name, not "Levels", so a caller can tell it from a real kind.
juce::String panelName (PanelType type)
{
    const auto* kind = findPanelKind ((int) type);
    return kind != nullptr ? juce::String (kind->name) : juce::String();
}

const std::vector<OptionDesc>& optionsFor (int type)
{
    // Static because the function returns a reference: the empty list has to outlive the call.
    static const std::vector<OptionDesc> none;
    const auto* kind = findPanelKind (type);
    return kind != nullptr ? kind->options : none;
}

} // namespace ov
