/*
 * Turns measured results into text: a table or a JSON line for one file, CSV for its hops and
 * bands, a row per file for a batch, and the lists of meters and standards. Readings pass through
 * valueOf, which makes an optional reading a plain number, and then through small helpers that
 * round it and settle how a missing one is shown. Nothing here measures, judges or writes to a
 * file; each function returns its string to the caller. Only formatJson and FileTable cope with a
 * result that has no report.
 */
#include "Reports.h"

#include "FileNames.h"

#include "dsp/ChannelLayouts.h"
#include "report/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace ov::measure
{

namespace
{
const juce::String noValueText { juce::CharPointer_UTF8 (report::noValue) };
constexpr int valueWidth = 12;

using report::hasValue;
using report::jsonNumber;
using report::valueOf;

// The meters' precision, one decimal place, as the window writes it: a number as it
// is, and a level with its plus above zero.
juce::String number (double v)
{
    return report::oneDecimal (v, report::Quantity::ratio).text;
}

juce::String signedNumber (double v)
{
    return report::oneDecimal (v, report::Quantity::level).text;
}

// A level as every line of the reports writes it, with its sign ("+1.5 dBTP", as the
// verdicts' reasons have it); a range in LU has none.
juce::String levelText (double v, bool isRange = false)
{
    // Loudness range, PLR and PSR pass isRange, since they are differences and a plus would read
    // as a level.
    return hasValue (v) ? (isRange ? number (v) : signedNumber (v)) : noValueText;
}

// The unit stays even when the value is missing, unlike in meterText.
juce::String valueWithUnit (double v, const char* unit)
{
    return levelText (v) + " " + unit;
}

// Rounds to whole hertz: 44099.6 becomes "44100".
juce::String rateText (double rate)
{
    return juce::String ((juce::int64) std::llround (rate));
}

// A missing reading leaves the cell empty instead of holding the no-value mark, so a numeric
// column has nothing but numbers in it.
juce::String csvCell (float v)
{
    return hasValue (v) ? number (v) : juce::String();
}

// The gain towards the standard's target and what it would do to the true peak.
juce::String gainText (const DeliveryStandard& standard, const DeliveryVerdict& v)
{
    if (! v.gain)
        return noValueText;
    auto text = signedNumber (*v.gain) + " dB";
    // gainNeedsLimiting must come with a truePeakAfterGain, which is read here without a test.
    // With a gain of 6, a resulting peak of 0.5 and a limit of -1 the text is "+6.0 dB (true peak
    // would reach +0.5 dBTP, over -1.0: limit the peaks)".
    if (v.gainNeedsLimiting)
        text << " (true peak would reach " << signedNumber (*v.truePeakAfterGain) << " dBTP, over "
             << signedNumber (standard.truePeakLimit) << ": limit the peaks)";
    return text;
}

// Pads on the left: numbers line up on their right edge.
juce::String column (const juce::String& text, int width = valueWidth)
{
    // Padding never cuts: a text wider than the column is written whole and pushes the rest of its
    // line to the right.
    return text.paddedLeft (' ', width);
}

// The number alone: "+3.2", "5.3" (a mark has no sign).
juce::String scaleNumber (const ProgrammeMeterKind& kind, float level, double alignment)
{
    // The test for a missing value comes after the conversion, on the scale's own number.
    const double v = onScale (kind, level, alignment);
    return hasValue (v) ? (kind.inMarks() ? number (v) : signedNumber (v)) : noValueText;
}

// A programme meter's reading on its scale: "+3.2 dB", "mark 5.3", "-1.0 VU".
juce::String meterText (const ProgrammeMeterKind& kind, float level, double alignment)
{
    const auto text = scaleNumber (kind, level, alignment);
    // Without a reading the mark stands alone, as "mark" or a unit beside it would suggest a
    // number.
    if (text == noValueText)
        return text;
    return kind.inMarks() ? "mark " + text : text + " " + kind.unit;
}

// The highest of a meter's channels.
float highestOf (const MeterMaximum& m, int channels)
{
    // Starting from noLevel means that a meter with no channels to look at reads as having no
    // level.
    float highest = ProgrammeMeter::noLevel;
    for (int c = 0; c < channels; ++c)
        highest = std::max (highest, m.byChannel[(size_t) c]);
    return highest;
}

// At least two spaces stay in front of the id: one of 11 characters gets a column of 13, a short
// one the usual 12. The heading and the rows must both take their width from here, or the columns
// drift apart.
int meterColumnWidth (const ProgrammeMeterKind& kind)
{
    return std::max (valueWidth, (int) std::strlen (kind.id) + 2);
}
} // namespace

juce::String displayName (const juce::String& name)
{
    return name.isEmpty() ? juce::String ("built-in demo programme") : name == "-" ? juce::String ("standard input")
                                                                                 : printableName (name);
}

// The result must hold a report; the caller deals with files that could not be measured. The lines
// are gathered as pairs of label and value and only joined at the end, so each part can add its
// own.
juce::String formatTable (const FileResult& result, const DeliveryStandard* standard)
{
    const auto& r = *result.report;
    const auto* layout = r.readings.layout;
    // The layout's name is used only when it describes as many channels as the file has; otherwise
    // the bare count is shown, such as "3 channels".
    const auto channels = layout != nullptr && layout->numChannels == r.channels ? juce::String (layout->name)
                                                                                 : juce::String (r.channels) + " channels";
    auto format = rateText (r.sampleRate) + " Hz, " + channels + (r.dualMono ? " measured as dual mono" : "") + ", "
                  + juce::String (r.seconds, 3) + " s";
    if (r.format.isNotEmpty())
        format << " (" << r.format << ")";

    std::vector<std::pair<juce::String, juce::String>> rows = {
        { "File", displayName (r.name) },
        { "Format", format },
        { "Integrated", valueWithUnit (valueOf (r.readings.integrated), "LUFS") },
        { "Loudness range", levelText (valueOf (r.readings.loudnessRange), true) + " LU" },
        { "Momentary max", valueWithUnit (valueOf (r.readings.momentaryMax), "LUFS") },
        { "Short-term max", valueWithUnit (valueOf (r.readings.shortTermMax), "LUFS") },
        { "True peak max", valueWithUnit (valueOf (r.readings.truePeakMax), "dBTP") },
    };
    // Each channel's, with where it lies, where there is more than one.
    if (layout != nullptr && layout->numChannels > 1)
        for (int c = 0; c < layout->numChannels; ++c)
        {
            const auto peak = r.readings.truePeakMaxByChannel[(size_t) c];
            auto text = valueWithUnit (valueOf (peak), "dBTP");
            // The position is kept as a sample index, so sample 72000 at 48000 Hz reads "at 1.500
            // s". A channel without a peak has no position to show.
            if (peak)
                text << " at " << juce::String ((double) r.readings.truePeakMaxAt[(size_t) c] / r.sampleRate, 3) << " s";
            rows.push_back ({ "  " + juce::String (layout->channelNames[(size_t) c]), text });
        }
    rows.push_back ({ "PLR", levelText (valueOf (r.readings.plr()), true) + " dB" });
    rows.push_back ({ "PSR max", levelText (valueOf (r.psrMax), true) + " dB" });
    // Each programme meter's highest reading, and each channel's where there are more.
    for (const auto& m : r.meters)
    {
        // The layout is read here without a test: a report with programme meters must also have a
        // layout.
        auto text = "max " + meterText (*m.kind, highestOf (m, layout->numChannels), r.alignment);
        if (layout->numChannels > 1)
        {
            // The channels give bare numbers because the maximum before them already carries the
            // unit, as in "max +3.2 dB (L +3.2, R +1.0)".
            juce::StringArray byChannel;
            for (int c = 0; c < layout->numChannels; ++c)
                byChannel.add (juce::String (layout->channelNames[(size_t) c]) + " " + scaleNumber (*m.kind, m.byChannel[(size_t) c], r.alignment));
            text << " (" << byChannel.joinIntoString (", ") << ")";
        }
        rows.push_back ({ m.kind->name, text });
    }
    // These two are the readings as they stood when the programme ended, not maxima.
    rows.push_back ({ "Momentary (end)", valueWithUnit (valueOf (r.readings.momentary), "LUFS") });
    rows.push_back ({ "Short-term (end)", valueWithUnit (valueOf (r.readings.shortTerm), "LUFS") });
    for (const auto& warning : r.warnings)
        rows.push_back ({ "Warning", warning });

    // The verdict's rows need both the standard and a verdict in the result; with either missing
    // the table ends at the warnings.
    if (standard != nullptr && result.verdict)
    {
        const auto& v = *result.verdict;
        rows.push_back ({ "Standard", juce::String (standard->name) + " (" + standard->document + ")" });
        rows.push_back ({ "Verdict", v.pass ? "pass" : "FAIL" });
        for (const auto& reason : v.reasons)
            rows.push_back ({ "Reason", reason });
        rows.push_back ({ "Gain to target", gainText (*standard, v) });
    }

    juce::String out;
    // A label of 18 characters or more would run straight into its value, so new labels have to
    // stay shorter.
    for (const auto& [label, value] : rows)
        out << label.paddedRight (' ', 18) << value << "\n";
    return out;
}

// Writes one JSON object on a line of its own, so the lines of several files can follow one
// another. The demo, which has no name, gets null as its file.
juce::String formatJson (const FileResult& result, const DeliveryStandard* standard)
{
    const auto file = result.name.isEmpty() ? juce::String ("null") : jsonString (result.name);
    juce::String out;
    // A file that could not be measured has just these two keys, so a reader should look for
    // "error" before any reading.
    if (! result.report)
    {
        out << "{\"file\": " << file << ", \"error\": " << jsonString (result.error) << "}\n";
        return out;
    }

    const auto& r = *result.report;
    out << "{\"file\": " << file
        << ", \"format\": " << (r.format.isEmpty() ? juce::String ("null") : jsonString (r.format))
        << ", \"sampleRate\": " << rateText (r.sampleRate)
        << ", \"channels\": " << r.channels
        << ", \"seconds\": " << juce::String (r.seconds, 3)
        << ", \"integrated\": " << jsonNumber (valueOf (r.readings.integrated))
        << ", \"loudnessRange\": " << jsonNumber (valueOf (r.readings.loudnessRange))
        << ", \"momentaryMax\": " << jsonNumber (valueOf (r.readings.momentaryMax))
        << ", \"shortTermMax\": " << jsonNumber (valueOf (r.readings.shortTermMax))
        << ", \"truePeakMax\": " << jsonNumber (valueOf (r.readings.truePeakMax))
        << ", \"plr\": " << jsonNumber (valueOf (r.readings.plr()))
        << ", \"psrMax\": " << jsonNumber (valueOf (r.psrMax))
        << ", \"momentary\": " << jsonNumber (valueOf (r.readings.momentary))
        << ", \"shortTerm\": " << jsonNumber (valueOf (r.readings.shortTerm))
        << ", \"nonFiniteSamples\": " << juce::String (r.readings.nonFiniteSamples);

    // The layout, and each channel's true-peak maximum with the sample it lies in.
    if (const auto* layout = r.readings.layout)
    {
        juce::StringArray channels;
        for (int c = 0; c < layout->numChannels; ++c)
        {
            const auto peak = r.readings.truePeakMaxByChannel[(size_t) c];
            const auto at = r.readings.truePeakMaxAt[(size_t) c];
            // Without a peak the stored index means nothing, so both the sample and its time
            // become null instead of a misleading 0.
            channels.add ("{\"channel\": " + jsonString (layout->channelNames[(size_t) c])
                          + ", \"truePeakMax\": " + jsonNumber (valueOf (peak))
                          + ", \"sample\": " + (peak ? juce::String (at) : juce::String ("null"))
                          + ", \"seconds\": " + (peak ? juce::String ((double) at / r.sampleRate, 3) : juce::String ("null")) + "}");
        }
        // The key appears only when it is true; its absence means the file was not measured as
        // dual mono.
        if (r.dualMono)
            out << ", \"dualMono\": true";
        out << ", \"layout\": " << jsonString (layout->name)
            << ", \"truePeakMaxByChannel\": [" << channels.joinIntoString (", ") << "]";
    }
    // The programme meters asked for: each one's highest reading on its scale (at the
    // alignment level every scale but the K meters' follows) and in dB of a sine.
    if (! r.meters.empty())
    {
        juce::StringArray meters;
        for (const auto& m : r.meters)
        {
            // As in formatTable, a report with meters must have a layout.
            const int count = r.readings.layout->numChannels;
            juce::StringArray channels;
            for (int c = 0; c < count; ++c)
                channels.add ("{\"channel\": " + jsonString (r.readings.layout->channelNames[(size_t) c])
                              + ", \"maximum\": " + jsonNumber (onScale (*m.kind, m.byChannel[(size_t) c], r.alignment)) + "}");
            const float highest = highestOf (m, count);
            // "maximum" is the reading on the meter's own scale and "maximumDbfs" the same reading
            // before conversion. A scale that does not follow the alignment level has null for
            // "alignment", as the setting plays no part in its numbers.
            meters.add ("{\"meter\": " + jsonString (m.kind->id) + ", \"name\": " + jsonString (m.kind->name)
                        + ", \"unit\": " + jsonString (m.kind->unit)
                        + ", \"alignment\": " + (m.kind->followsAlignment ? number (r.alignment) : juce::String ("null"))
                        + ", \"maximum\": " + jsonNumber (onScale (*m.kind, highest, r.alignment))
                        + ", \"maximumDbfs\": " + jsonNumber (highest)
                        + ", \"byChannel\": [" + channels.joinIntoString (", ") + "]}");
        }
        out << ", \"meters\": [" << meters.joinIntoString (", ") << "]";
    }
    // The key is left out when no spectrum was taken.
    if (r.bands)
        out << ", \"bands\": " << report::bandsJson (r);
    juce::StringArray warnings;
    for (const auto& warning : r.warnings)
        warnings.add (jsonString (warning));
    // Every measured file has this array, empty when there is nothing to warn about.
    out << ", \"warnings\": [" << warnings.joinIntoString (", ") << "]";

    if (standard != nullptr && result.verdict)
    {
        const auto& v = *result.verdict;
        juce::StringArray reasons;
        for (const auto& reason : v.reasons)
            reasons.add (jsonString (reason));
        // The gain is written with number, not signedNumber, because JSON does not allow a plus in
        // front of a number. Without a standard or a verdict all of these keys are left out, while
        // a verdict that has no gain gives null.
        out << ", \"standard\": " << jsonString (standard->id)
            << ", \"pass\": " << (v.pass ? "true" : "false")
            << ", \"reasons\": [" << reasons.joinIntoString (", ") << "]"
            << ", \"gainToTarget\": " << (v.gain ? number (*v.gain) : juce::String ("null"))
            << ", \"truePeakAfterGain\": " << (v.truePeakAfterGain ? number (*v.truePeakAfterGain) : juce::String ("null"));
    }

    out << "}\n";
    return out;
}

juce::String formatHopsCsv (const Report& r)
{
    juce::String out;
    // An estimate that spares a long programme repeated growth of the string: 24 bytes a row and
    // 32 for the heading, so 600 hops reserve 14432 bytes. A row such as "12.300,-23.1,-22.9" fits
    // with its line end; meter columns can go past the estimate, and the string then grows as
    // usual.
    out.preallocateBytes ((size_t) r.hops.size() * 24 + 32);
    out << "time,momentary,shortTerm";
    for (const auto& m : r.meters)
        out << "," << m.kind->id;
    out << "\n";
    for (const auto& hop : r.hops)
    {
        out << juce::String (hop.time, 3) << "," << csvCell (hop.momentary) << "," << csvCell (hop.shortTerm);
        // Each hop's meter readings are matched to r.meters by position, so they must be stored in
        // that order and be no fewer. This also keeps the cells under the ids in the heading.
        for (size_t m = 0; m < r.meters.size(); ++m)
            out << "," << csvCell ((float) onScale (*r.meters[m].kind, hop.meters[m], r.alignment));
        out << "\n";
    }
    return out;
}

// Without a spectrum the result is the heading alone. A band that was not measured has no row at
// all, so a reader must go by the band's name and not by the row number.
juce::String formatBandsCsv (const Report& r)
{
    juce::String out ("band,midband,lower,upper,level\n");
    if (r.bands)
        for (int b = 0; b < numThirdOctaveBands; ++b)
            if (const auto& level = (*r.bands)[(size_t) b]; level.measured)
            {
                // The measured levels and the table of bands share one index, which is what ties a
                // level to its frequencies.
                const auto& band = thirdOctaveBands()[(size_t) b];
                out << band.nominal << "," << juce::String (band.midband, 1) << "," << juce::String (band.lower, 1) << ","
                    << juce::String (band.upper, 1) << "," << csvCell ((float) level.db) << "\n";
            }
    return out;
}

// The names must be the ones the rows will show, since row does not widen the column later. The
// width starts at 4 to hold "File". The standard and the meter kinds are kept as pointers, so they
// must outlive the table.
FileTable::FileTable (const juce::StringArray& names, const DeliveryStandard* standardToJudge,
                      std::vector<const ProgrammeMeterKind*> metersToShow)
    : nameWidth (4), standard (standardToJudge), meters (std::move (metersToShow))
{
    for (const auto& name : names)
        nameWidth = std::max (nameWidth, displayName (name).length());
}

// Two lines, names above units. The order and widths of the columns must match those in row, where
// they are set out a second time.
juce::String FileTable::heading() const
{
    auto out = juce::String ("File").paddedRight (' ', nameWidth) + column ("Integrated") + column ("Range") + column ("Mom. max")
               + column ("Short max") + column ("True peak");
    for (const auto* kind : meters)
        out << column (kind->id, meterColumnWidth (*kind));
    if (standard != nullptr)
        out << "  " << standard->name;
    out << "\n" << juce::String ().paddedRight (' ', nameWidth) << column ("LUFS") << column ("LU") << column ("LUFS")
        << column ("LUFS") << column ("dBTP");
    for (const auto* kind : meters)
        out << column (kind->unit, meterColumnWidth (*kind));
    out << "\n";
    return out;
}

juce::String FileTable::row (const FileResult& result) const
{
    auto out = displayName (result.name).paddedRight (' ', nameWidth);
    // There are no readings to line up, so the reason takes the place of all the columns.
    if (! result.report)
        return out + "  not measured: " + result.error + "\n";

    const auto& r = *result.report;
    const auto value = [] (double v) { return column (levelText (v)); };
    const auto& m = r.readings;
    out << value (valueOf (m.integrated)) << column (levelText (valueOf (m.loudnessRange), true)) << value (valueOf (m.momentaryMax))
        << value (valueOf (m.shortTermMax)) << value (valueOf (m.truePeakMax));
    // These columns follow the report's own meters, while the heading follows the table's. They
    // line up only if both hold the same kinds in the same order.
    for (const auto& meter : r.meters)
    {
        out << column (scaleNumber (*meter.kind, highestOf (meter, m.layout->numChannels), r.alignment), meterColumnWidth (*meter.kind));
    }

    // The end of the row holds either the verdict or the warnings: where a verdict is shown, the
    // warnings are not. A failed file ends like "FAIL: first reason; second reason; gain -2.0 dB".
    if (standard != nullptr && result.verdict)
    {
        const auto& v = *result.verdict;
        juce::StringArray reasons;
        for (const auto& reason : v.reasons)
            reasons.add (reason);
        out << "  " << (v.pass ? "pass" : "FAIL: " + reasons.joinIntoString ("; "));
        out << "; gain " << gainText (*standard, v);
    }
    else if (! r.warnings.isEmpty())
    {
        out << "  warning: " << r.warnings.joinIntoString ("; ");
    }
    return out + "\n";
}

// A measured file that did not pass counts as failed, and one that could not be measured is
// counted apart. Of 5 results with 4 measured and 3 passed, the line says 3 pass, 1 fail, 1 not
// measured.
juce::String FileTable::summary (const std::vector<FileResult>& results) const
{
    int measured = 0, passed = 0;
    for (const auto& r : results)
    {
        measured += r.report ? 1 : 0;
        passed += r.verdict && r.verdict->pass ? 1 : 0;
    }
    const int failedToMeasure = (int) results.size() - measured;

    juce::String out;
    out << juce::String ((int) results.size()) << " files";
    if (standard != nullptr)
        out << " against " << standard->name << ": " << passed << " pass, " << (measured - passed) << " fail";
    else
        out << ": " << measured << " measured";
    if (failedToMeasure > 0)
        out << ", " << failedToMeasure << " not measured";
    return out + "\n";
}

juce::String formatMeterList()
{
    juce::String out;
    for (const auto& k : programmeMeterKinds())
    {
        const bool marks = k.inMarks();
        // Whole numbers with a plus above zero: 4.0 becomes "+4" and -18.0 becomes "-18".
        const auto whole = [] (double v) { return (v > 0.0 ? "+" : "") + juce::String ((int) std::lround (v)); };
        // The marks are cast to int, which drops a fraction instead of rounding it, so this suits
        // scales that begin and end on whole marks.
        const auto range = marks ? "marks " + juce::String ((int) k.scaleLow) + " to " + juce::String ((int) k.scaleHigh)
                                 : whole (k.scaleLow) + " to " + whole (k.scaleHigh) + " " + k.unit;
        // The reference point that k.zero places is mark 4 on a scale of marks and 0 on the
        // others.
        const auto zero = juce::String (marks ? "mark 4" : "0");
        juce::String where;
        // For a scale that ignores the alignment, k.zero is a level in dBFS. For the others it is
        // an offset from the alignment level, so a value of 4 reads "0 at +4 dB over the alignment
        // level". The level in brackets is the default one, not one chosen for a run.
        if (! k.followsAlignment)
            where = zero + " at " + whole (k.zero) + " dBFS";
        else if (k.zero == 0.0)
            where = zero + " at the alignment level (" + whole (defaultAlignment) + " dBFS)";
        else
            where = zero + " at " + whole (k.zero) + " dB over the alignment level (" + whole (defaultAlignment) + " dBFS)";
        out << juce::String (k.id).paddedRight (' ', 14) << juce::String (k.name).paddedRight (' ', 16) << range << ", " << where << "\n";
    }
    return out;
}

juce::String formatStandardsList()
{
    juce::String out;
    for (const auto& s : deliveryStandards())
    {
        out << juce::String (s.id).paddedRight (' ', 15) << juce::String (s.name).paddedRight (' ', 28)
            << "integrated " << signedNumber (s.lowest) << " to " << signedNumber (s.highest) << " LUFS";
        // The target and the short-term limit are optional, and a standard without one simply has
        // no such phrase in its line.
        if (s.target)
            out << " (target " << signedNumber (*s.target) << ")";
        out << ", true peak <= " << signedNumber (s.truePeakLimit) << " dBTP";
        if (s.shortTermLimit)
            out << ", short-term max <= " << signedNumber (*s.shortTermLimit) << " LUFS";
        out << "; " << s.document << "\n";
    }
    return out;
}

// One object to a line and no array around them, like formatJson. Unlike in the plain list, an
// optional value that is missing keeps its key and is null, so every line has the same keys.
juce::String formatStandardsJson()
{
    juce::String out;
    for (const auto& s : deliveryStandards())
    {
        out << "{\"id\": " << jsonString (s.id) << ", \"name\": " << jsonString (s.name)
            << ", \"document\": " << jsonString (s.document) << ", \"lowest\": " << number (s.lowest)
            << ", \"highest\": " << number (s.highest)
            << ", \"target\": " << (s.target ? number (*s.target) : juce::String ("null"))
            << ", \"truePeakLimit\": " << number (s.truePeakLimit)
            << ", \"shortTermLimit\": " << (s.shortTermLimit ? number (*s.shortTermLimit) : juce::String ("null")) << "}\n";
    }
    return out;
}

} // namespace ov::measure
