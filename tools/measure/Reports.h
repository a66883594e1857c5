#pragma once

#include "Measurement.h"

#include "dsp/DeliveryStandards.h"

namespace ov::measure
{

/** One file's outcome: its report, or why it could not be measured, and with a
    delivery standard the verdict. */
struct FileResult
{
    juce::String name;
    std::optional<Report> report;
    juce::String error;
    std::optional<DeliveryVerdict> verdict;
    juce::String reportProblem; // why its --report page could not be written
    juce::String bandsProblem;  // why its --bands CSV could not be written
};

/** How a report names what was measured: the file as given, "standard input" for -,
    "built-in demo programme" for none. */
juce::String displayName (const juce::String& name);

using report::judgeReport;

/** One file: a label and value per line. */
juce::String formatTable (const FileResult& result, const DeliveryStandard* standard);

/** One file: one JSON object on one line ({"file", "error"} when it could not be measured). */
juce::String formatJson (const FileResult& result, const DeliveryStandard* standard);

/** The 100 ms loudness history: time, momentary and short-term loudness, and each
    programme meter's reading at the end of the hop on its scale (a column each, named
    by its id). */
juce::String formatHopsCsv (const Report& report);

/** The long-term third-octave spectrum as CSV: band (its nominal name), midband,
    lower and upper edge (Hz), level (dB of a full-scale sine; empty for silence), a
    row for each band the rate holds. */
juce::String formatBandsCsv (const Report& report);

/** Many files: a heading, then a row per file, then a summary of them all. */
class FileTable
{
public:
    FileTable (const juce::StringArray& names, const DeliveryStandard* standard,
               std::vector<const ProgrammeMeterKind*> meters = {});

    juce::String heading() const;
    juce::String row (const FileResult& result) const;
    juce::String summary (const std::vector<FileResult>& results) const;

private:
    int nameWidth;
    const DeliveryStandard* standard;
    std::vector<const ProgrammeMeterKind*> meters;
};

/** The programme meters --meter takes, one per line with its scale. */
juce::String formatMeterList();

/** The standards --standard takes, one per line with their figures. */
juce::String formatStandardsList();

/** The same as JSON: one object per standard and line, with its id, name, document,
    accepted range (lowest, highest, target) and limits (LUFS and dBTP, null for none). */
juce::String formatStandardsJson();

} // namespace ov::measure
