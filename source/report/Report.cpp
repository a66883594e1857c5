#include "Report.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov::report
{

void HopCollector::take (const MeterBank& meters, Report& report)
{
    const auto count = meters.readings().hops;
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

std::vector<TruePeakOver> truePeakOvers (const Report& report, double limit)
{
    std::vector<TruePeakOver> overs;
    const auto hops = report.hopsWithPeaks();
    for (int c = 0; c < report.peakChannels; ++c)
        for (std::size_t hop = 0; hop < hops; ++hop)
        {
            const float peak = report.hopTruePeak (hop, c);
            if (! std::isfinite (peak) || asShown (peak) <= limit)
                continue;
            if (! overs.empty() && overs.back().channel == c && overs.back().endHop == hop)
            {
                overs.back().endHop = hop + 1;
                overs.back().highest = std::max (overs.back().highest, peak);
            }
            else
            {
                overs.push_back ({ c, hop, hop + 1, peak });
            }
        }
    std::stable_sort (overs.begin(), overs.end(), [] (const auto& a, const auto& b) { return a.firstHop < b.firstHop; });
    return overs;
}

std::vector<CurveColumn> reduceCurve (const Report& report, int columns)
{
    constexpr float none = -std::numeric_limits<float>::infinity();
    const auto hops = report.hops.size();
    const auto runs = std::min (hops, (std::size_t) std::max (columns, 1));
    std::vector<CurveColumn> curve;
    curve.reserve (runs);
    for (std::size_t i = 0; i < runs; ++i)
    {
        CurveColumn column { i * hops / runs, (i + 1) * hops / runs, none, none, none, none };
        const auto lower = [] (float& low, float v) { low = ! std::isfinite (low) || v < low ? v : low; };
        for (auto hop = column.firstHop; hop < column.endHop; ++hop)
        {
            const auto& h = report.hops[hop];
            if (std::isfinite (h.momentary))
            {
                lower (column.momentaryLow, h.momentary);
                column.momentaryHigh = std::max (column.momentaryHigh, h.momentary);
            }
            if (std::isfinite (h.shortTerm))
            {
                lower (column.shortTermLow, h.shortTerm);
                column.shortTermHigh = std::max (column.shortTermHigh, h.shortTerm);
            }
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

} // namespace ov::report
