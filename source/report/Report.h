#pragma once

#include "dsp/DeliveryStandards.h"
#include "dsp/MeterBank.h"
#include "dsp/ProgrammeMeters.h"
#include "dsp/Readings.h"
#include "dsp/ThirdOctave.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

/** A loudness report: what was measured, what the meters read, and the judgement of a
    delivery standard on it. The model every report is made of, whether the tool
    measured a file or the window a session; no drawing and no reading of files here. */
namespace ov::report
{

/** One 100 ms hop of the loudness history; -infinity stands for "no value". */
struct Hop
{
    double time;       // end of the hop, seconds from the start of the programme
    float momentary;   // LUFS
    float shortTerm;   // LUFS
    /** Each programme meter's reading at the end of the hop (the highest of the
        channels), in dB of a sine, in the order they were asked for. */
    std::array<float, numProgrammeMeterKinds> meters {};
};

/** A programme meter's highest reading over the programme, in dB of a sine, per channel
    of the measured layout. */
struct MeterMaximum
{
    const ProgrammeMeterKind* kind;
    std::array<float, maxChannels> byChannel;
};

/** The short-term loudness of a programme (its 3 s blocks, one every 100 ms, above the
    absolute gate: the blocks its loudness range is read from), counted in bins. */
struct LoudnessDistribution
{
    double lowest = 0.0;   // LUFS: the lower edge of the first bin
    double binWidth = 1.0; // LU
    std::vector<std::uint64_t> blocks; // per bin, from the quietest bin holding any to the loudest
    std::uint64_t total() const noexcept;
};

/** A run of neighbouring hops of a loudness curve reduced to what a page can show:
    the lowest and highest momentary and short-term loudness among its hops (LUFS;
    -infinity where none of them has one). */
struct CurveColumn
{
    std::size_t firstHop, endHop; // the hops [firstHop, endHop)
    float momentaryLow, momentaryHigh;
    float shortTermLow, shortTermHigh;
};

/** The lower of two loudness values where -infinity stands for none: none only where
    both are (a run's lowest is the lowest of its values, not its silence). */
float lowerLoudness (float a, float b) noexcept;

/** Where the true peak went over a limit: a channel's run of neighbouring hops whose
    peak, as the reports write it (to a tenth), is over it, and the highest of them. */
struct TruePeakOver
{
    int channel;
    std::size_t firstHop, endHop; // the hops [firstHop, endHop): from firstHop * 0.1 s to endHop * 0.1 s
    float highest;                // dBTP
};

/** The runs over one limit (dBTP), made hop by hop: each hop's peaks given in order of
    hops, a hop's channels in order, so that the runs come in the order they start,
    channel by channel where two start together. The first `kept` runs are kept whole
    and the rest counted (a run already kept still grows). */
class OverRuns
{
public:
    explicit OverRuns (double overLimit, std::size_t runsKept = std::numeric_limits<std::size_t>::max()) : limit (overLimit), room (runsKept) {}

    /** A channel's largest true peak of a hop (dBTP, -infinity for none). */
    void add (std::size_t hop, int channel, float peak);
    /** The hops whose peaks have been given: [0, hops) (a measurement held stops them). */
    void cover (std::size_t hops) noexcept { covered = std::max (covered, hops); }

    double limit;
    const std::vector<TruePeakOver>& runs() const noexcept { return kept; }
    std::size_t count() const noexcept { return kept.size() + beyond; }
    std::size_t hopsCovered() const noexcept { return covered; }
    std::size_t bytes() const noexcept { return kept.capacity() * sizeof (TruePeakOver); }

private:
    std::size_t room;
    std::vector<TruePeakOver> kept;
    std::size_t beyond = 0, covered = 0;
    // Per channel: where its latest run ends (0: none yet), and that run's index + 1
    // among those kept (0: counted only).
    std::array<std::size_t, maxChannels> lastEnd {}, growing {};
};

/** What the meters read at the end of the programme, and what was played. */
struct Report
{
    juce::String name;
    juce::String format;
    /** The file the programme was read from, where there is one: its size in bytes and
        the SHA-256 of those bytes in lowercase hex (empty where none was taken). */
    std::optional<juce::int64> fileBytes;
    juce::String sha256;
    double alignment = defaultAlignment; // the programme meters' alignment level, dBFS
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 samples = 0;   // per channel, as played
    double seconds = 0.0;
    Readings readings;
    /** What the file got wrong and what the meters met that could not be trusted, one
        line each (the file's own, then samples that were not finite). A file with any
        never passes a standard. */
    juce::StringArray warnings;
    std::vector<Hop> hops;
    double hopSeconds = 0.1; // the length of a hop at the programme's rate
    /** Where the hops were not kept one by one (the window's record of a long session),
        the loudness curve already in runs of hops, oldest first; empty where the hop
        list holds the curve. */
    std::vector<CurveColumn> recordedCurve;
    /** The hops the curve covers, from the hop list or the recorded curve. */
    std::size_t curveHops() const noexcept;
    /** Each hop's largest true peak of each channel (dBTP, -infinity for none), hop
        after hop, peakChannels to a hop; as many hops as the hop list has, or fewer
        where the last peaks were not read. */
    std::vector<float> hopTruePeaks;
    int peakChannels = 0;
    std::size_t hopsWithPeaks() const noexcept { return peakChannels > 0 ? hopTruePeaks.size() / (std::size_t) peakChannels : 0; }
    float hopTruePeak (std::size_t hop, int channel) const noexcept { return hopTruePeaks[hop * (std::size_t) peakChannels + (std::size_t) channel]; }
    /** Where the hops' peaks were not kept one by one (the window's record of a
        session), the runs over each limit a page may list them against. */
    std::vector<OverRuns> recordedOvers;
    /** Whether the true peak is known hop by hop (from the hop list or the record). */
    bool peaksHopByHop() const noexcept { return hopsWithPeaks() > 0 || ! recordedOvers.empty(); }
    std::vector<MeterMaximum> meters; // the programme meters asked for, in that order
    /** The largest peak-to-short-term-loudness ratio (the 3 s window's true peak over
        its short-term loudness, every 100 ms), dB; none before 3 s or on silence. */
    std::optional<float> psrMax;
    bool dualMono = false;            // a mono programme measured as dual mono
    /** The loudness range's ends, the 10th and 95th percentiles of the short-term
        loudness above the relative gate (LUFS); none without a range. */
    std::optional<std::pair<double, double>> rangeEnds;
    LoudnessDistribution shortTermBlocks;
    /** The long-term third-octave spectrum (the energy of each band over the whole
        programme, the mean of the channels), where it was measured. */
    std::optional<std::array<LongTermBands::Level, numThirdOctaveBands>> bands;
};

/** The warning of a measurement that met samples that were not finite, in every
    report's words. */
juce::String nonFiniteWarning (std::int64_t samples);

/** Takes what only the loudness meter itself knows at the end of a measurement into a
    report: the loudness range's ends and the short-term distribution in 1 LU bins.
    Reads the meter as the message thread does. */
void takeLoudnessShape (const MeterBank& meters, Report& report);

/** Takes what a meter bank has measured since the last call into a report's hop
    list: each new hop's momentary and short-term loudness from the bank's history,
    and each channel's largest true peak of every hop whose peaks the bank has all
    read (with its PSR measured, MeterBank::measurePsr). Call it at least every few
    seconds of programme: the bank keeps ten minutes of loudness history and a few
    seconds of hop peaks. */
class HopCollector
{
public:
    void take (const MeterBank& meters, Report& report);

private:
    std::uint32_t loudnessHops = 0;
    std::int64_t peakHops = 0;
};

/** Every run over the limit (dBTP), from the hop list's peaks or the recorded runs
    over it; none where the report has neither. */
OverRuns truePeakOvers (const Report& report, double limit);


/** The report's hops (or its recorded curve) in at most `columns` runs as even as
    whole hops allow (one hop a run where there are fewer hops than columns; a
    recorded run is never split), every run's peaks and dips kept: a programme of any
    length draws in the same few hundred points. */
std::vector<CurveColumn> reduceCurve (const Report& report, int columns);

/** The long-term third-octave spectrum as JSON, every band the rate holds, low to
    high: [{"band": "25", "midband": 25.1, "level": -43.2}, ...], a silent band's level
    null; null where the spectrum was not measured. */
juce::String bandsJson (const Report& report);

/** Judges a report against a standard: the standard's criteria on its readings, and
    no pass for a report with warnings (a file cut short, samples that were not
    numbers), which no criterion covers but no verdict can stand on. */
DeliveryVerdict judgeReport (const DeliveryStandard& standard, const Report& report);

} // namespace ov::report
