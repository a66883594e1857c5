#pragma once

#include "dsp/DeliveryStandards.h"
#include "dsp/ProgrammeMeters.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ov::measure
{

/** Exit status of orvane-measure. */
enum ExitCode
{
    exitMeasured = 0,        // every file measured (and passed the standard, if one was given)
    exitNotMeasured = 1,     // a file could not be measured, or an output could not be written
    exitUsage = 2,           // wrong options; nothing was measured
    exitFailsStandard = 3    // every file measured, and at least one fails the standard
};

/** What the command line asks for. */
struct Options
{
    juce::StringArray files;             // "-": standard input; empty only with the demo
    juce::String hops;                   // CSV of the loudness history, "-" for standard output
    juce::String png;
    juce::String report;                 // --report: the page (FILE.html) or the folder of pages (DIR/)
    juce::String bands;                  // --bands: the third-octave spectrum's CSV (FILE.csv, "-"), or a folder of them (DIR/)
    juce::String layout;
    std::optional<juce::Point<int>> size;
    std::optional<int> zoom;
    bool json = false;
    bool demo = false;                   // --demo: the built-in demo programme
    bool dualMono = false;               // --dual-mono: a mono file's channel counted twice
    double alignment = defaultAlignment; // --alignment: where PPM 4, 0 dB EBU and 0 VU sit, dBFS
    int block = 512;
    int jobs = 0;                        // cores put to work; 0: all of them
    const DeliveryStandard* standard = nullptr;
    std::vector<const ProgrammeMeterKind*> meters; // --meter, in the order given, each once
};

/** Reads the arguments into options; returns an exit status when the run ends here
    (help, the list of standards, or a usage error, which is printed). */
std::optional<int> parseCommandLine (const juce::StringArray& args, Options& options);

/** Why an output file cannot be written (an empty string when it can), checked before
    anything is measured. */
juce::String outputProblem (const juce::String& path);

/** A path given on the command line, relative to the working folder. */
juce::File fileFromArgument (const juce::String& path);

} // namespace ov::measure
