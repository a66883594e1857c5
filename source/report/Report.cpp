#include "Report.h"
#include "JsonText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov::report
{

std::uint64_t LoudnessDistribution::total() const noexcept
{
    std::uint64_t n = 0;
    for (const auto b : blocks)
        n += b;
    return n;
}

juce::String nonFiniteWarning (std::int64_t samples)
{
    return juce::String (samples) + (samples == 1 ? " sample is" : " samples are") + " not finite (NaN or infinity) and measured as silence";
}

void takeLoudnessShape (const MeterBank& meters, Report& report)
{
    const auto& loudness = meters.loudnessMeter();
    double low = 0.0, high = 0.0;
    if (loudness.loudnessRangeEnds (low, high))
        report.rangeEnds = std::pair<double, double> (low, high);

    // The meter's 0.1 LU bins gathered into whole LU from the quietest to the loudest
    // block: its edges fall on whole LUFS, as a loudness scale's marks do.
    const auto& histogram = loudness.shortTermHistogram();
    constexpr int perBin = (int) Histogram::binsPerLu;
    const int used = std::min (histogram.used.load (std::memory_order_acquire), Histogram::numBins);
    int first = 0;
    while (first < used && histogram.count[(size_t) first].load (std::memory_order_relaxed) == 0)
        ++first;
    auto& d = report.shortTermBlocks;
    d = {};
    if (first >= used)
        return;
    first -= first % perBin;
    d.lowest = Histogram::lowestLufs + first / Histogram::binsPerLu;
    d.binWidth = 1.0;
    for (int b = first; b < used; ++b)
    {
        if ((b - first) % perBin == 0)
            d.blocks.push_back (0);
        d.blocks.back() += histogram.count[(size_t) b].load (std::memory_order_relaxed);
    }
}

void HopCollector::take (const MeterBank& meters, Report& report)
{
    const auto count = meters.historyHops();
    const auto hopSeconds = meters.hopSeconds();
    for (loudnessHops = std::max (loudnessHops, count > (std::uint32_t) MeterBank::historyLength ? count - (std::uint32_t) MeterBank::historyLength : 0u);
         loudnessHops < count; ++loudnessHops)
    {
        const auto entry = meters.historyAt (loudnessHops);
        report.hops.push_back ({ (loudnessHops + 1) * hopSeconds, entry.momentary, entry.shortTerm, {} });
    }

    const int channels = meters.measuredLayout().numChannels;
    if (report.peakChannels != channels && ! report.hopTruePeaks.empty())
        return; // the bus changed under the list: its peaks stop where they were
    report.peakChannels = channels;
    for (const auto ready = meters.hopsWithTruePeaks(); peakHops < ready; ++peakHops)
        for (int c = 0; c < channels; ++c)
            report.hopTruePeaks.push_back (meters.hopTruePeak (peakHops, c));
}

void OverRuns::add (std::size_t hop, int channel, float peak)
{
    cover (hop + 1);
    if (channel < 0 || channel >= maxChannels || ! std::isfinite (peak) || asShown (peak) <= limit)
        return;
    auto& end = lastEnd[(size_t) channel];
    auto& index = growing[(size_t) channel];
    if (end != 0 && end == hop)
    {
        if (index > 0)
        {
            auto& run = kept[index - 1];
            run.endHop = hop + 1;
            run.highest = std::max (run.highest, peak);
        }
    }
    else if (kept.size() < room)
    {
        kept.push_back ({ channel, hop, hop + 1, peak });
        index = kept.size();
    }
    else
    {
        ++beyond;
        index = 0;
    }
    end = hop + 1;
}

OverRuns truePeakOvers (const Report& report, double limit)
{
    for (const auto& recorded : report.recordedOvers)
        if (recorded.limit == limit)
            return recorded;
    OverRuns overs (limit);
    const auto hops = report.hopsWithPeaks();
    for (std::size_t hop = 0; hop < hops; ++hop)
        for (int c = 0; c < report.peakChannels; ++c)
            overs.add (hop, c, report.hopTruePeak (hop, c));
    overs.cover (hops);
    return overs;
}

std::size_t Report::curveHops() const noexcept
{
    return ! hops.empty() ? hops.size() : recordedCurve.empty() ? 0 : recordedCurve.back().endHop;
}

namespace
{
constexpr float noLoudness = -std::numeric_limits<float>::infinity();

void widen (CurveColumn& column, float momentaryLow, float momentaryHigh, float shortTermLow, float shortTermHigh)
{
    column.momentaryLow = lowerLoudness (column.momentaryLow, momentaryLow);
    column.momentaryHigh = std::max (column.momentaryHigh, momentaryHigh);
    column.shortTermLow = lowerLoudness (column.shortTermLow, shortTermLow);
    column.shortTermHigh = std::max (column.shortTermHigh, shortTermHigh);
}
} // namespace

float lowerLoudness (float a, float b) noexcept
{
    return ! std::isfinite (a) ? b : ! std::isfinite (b) ? a : std::min (a, b);
}

std::vector<CurveColumn> reduceCurve (const Report& report, int columns)
{
    const auto hops = report.curveHops();
    const auto& recorded = report.recordedCurve;
    // The units to share out: hops one by one, or the recorded runs whole.
    const auto units = report.hops.empty() ? recorded.size() : hops;
    const auto runs = std::min (units, (std::size_t) std::max (columns, 1));
    std::vector<CurveColumn> curve;
    curve.reserve (runs);
    for (std::size_t i = 0; i < runs; ++i)
    {
        const auto from = i * units / runs, to = (i + 1) * units / runs;
        if (report.hops.empty())
        {
            CurveColumn column { recorded[from].firstHop, recorded[to - 1].endHop, noLoudness, noLoudness, noLoudness, noLoudness };
            for (auto r = from; r < to; ++r)
                widen (column, recorded[r].momentaryLow, recorded[r].momentaryHigh, recorded[r].shortTermLow, recorded[r].shortTermHigh);
            curve.push_back (column);
            continue;
        }
        CurveColumn column { from, to, noLoudness, noLoudness, noLoudness, noLoudness };
        for (auto hop = from; hop < to; ++hop)
        {
            const auto& h = report.hops[hop];
            widen (column, h.momentary, h.momentary, h.shortTerm, h.shortTerm);
        }
        curve.push_back (column);
    }
    return curve;
}

DeliveryVerdict judgeReport (const DeliveryStandard& standard, const Report& r)
{
    auto v = judge (standard, r.readings);
    if (! r.warnings.isEmpty())
    {
        v.pass = false;
        for (const auto& warning : r.warnings)
            v.reasons.push_back (warning.toStdString());
    }
    return v;
}

juce::String bandsJson (const Report& report)
{
    if (! report.bands)
        return "null";
    juce::StringArray bands;
    for (int b = 0; b < numThirdOctaveBands; ++b)
        if (const auto& level = (*report.bands)[(size_t) b]; level.measured)
        {
            const auto& band = thirdOctaveBands()[(size_t) b];
            bands.add ("{\"band\": " + jsonString (band.nominal) + ", \"midband\": " + jsonNumber (band.midband) + ", \"level\": "
                       + jsonNumber (level.db) + "}");
        }
    return "[" + bands.joinIntoString (", ") + "]";
}

} // namespace ov::report
