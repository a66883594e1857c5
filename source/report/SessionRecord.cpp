#include "SessionRecord.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ov::report
{

namespace
{
/** Every limit a page may list the overs against: each standard's (the lowest among them). */
std::vector<OverRuns> runsOverEachLimit()
{
    std::vector<OverRuns> runs;
    for (const auto& s : deliveryStandards())
        if (std::none_of (runs.begin(), runs.end(), [&s] (const OverRuns& r) { return r.limit == s.truePeakLimit; }))
            runs.emplace_back (s.truePeakLimit, SessionRecord::runsKept);
    return runs;
}
} // namespace

SessionRecord::SessionRecord (std::size_t maximumEntries)
    : capacity (std::max<std::size_t> (2, maximumEntries & ~(std::size_t) 1)), overRuns (runsOverEachLimit())
{
}

std::size_t SessionRecord::bytes() const noexcept
{
    std::size_t n = entries.capacity() * sizeof (Entry);
    for (const auto& r : overRuns)
        n += r.bytes();
    return n;
}

std::vector<OverRuns> SessionRecord::overs() const
{
    return peaksKept ? overRuns : std::vector<OverRuns> {};
}

void SessionRecord::clear()
{
    entries = {};
    span = 1;
    recorded = 0;
    taken = 0;
    overRuns = runsOverEachLimit();
    peaksTaken = 0;
    peaksKept = false;
}

void SessionRecord::add (float momentary, float shortTerm)
{
    if (recorded % span == 0)
    {
        if (entries.size() == capacity)
        {
            // Full: each two neighbours become one, and each entry holds twice the hops.
            for (std::size_t i = 0; i < capacity / 2; ++i)
            {
                const auto& a = entries[2 * i];
                const auto& b = entries[2 * i + 1];
                entries[i] = { lowerLoudness (a.momentaryLow, b.momentaryLow), std::max (a.momentaryHigh, b.momentaryHigh),
                               lowerLoudness (a.shortTermLow, b.shortTermLow), std::max (a.shortTermHigh, b.shortTermHigh) };
            }
            entries.resize (capacity / 2);
            span *= 2;
        }
        if (recorded % span == 0)
        {
            // Room an hour at a time, doubling, never past the record's limit.
            if (entries.size() == entries.capacity())
                entries.reserve (std::min (capacity, std::max<std::size_t> (36000, 2 * entries.size())));
            entries.push_back ({ momentary, momentary, shortTerm, shortTerm });
            ++recorded;
            return;
        }
    }
    auto& e = entries.back();
    e = { lowerLoudness (e.momentaryLow, momentary), std::max (e.momentaryHigh, momentary), lowerLoudness (e.shortTermLow, shortTerm),
          std::max (e.shortTermHigh, shortTerm) };
    ++recorded;
}

void SessionRecord::take (const MeterBank& meters)
{
    const auto before = meters.measurementNumber();
    if (before % 2 != 0)
        return; // being cleared
    if (before != measurement)
    {
        clear();
        measurement = before;
    }
    const auto count = meters.historyHops();
    const auto kept = (std::uint32_t) MeterBank::historyLength;
    const auto first = std::max (taken, count > kept ? count - kept : 0u);
    std::vector<MeterBank::HistoryEntry> fresh;
    for (auto hop = first; hop < count; ++hop)
        fresh.push_back (meters.historyAt (hop));

    // The hops' true peaks the bank has filed since the last round, from the oldest it
    // still keeps.
    const auto filed = meters.hopsWithTruePeaks();
    const int channels = std::min (meters.measuredLayout().numChannels, maxChannels);
    const auto firstPeaks = std::max (peaksTaken, filed - (std::int64_t) MeterBank::hopPeaksKept);
    std::vector<float> peaks;
    for (auto hop = firstPeaks; hop < filed; ++hop)
        for (int c = 0; c < channels; ++c)
            peaks.push_back (meters.hopTruePeak (hop, c));

    // The hops' reads happen before the number is read again (as a sequence lock's reader).
    std::atomic_thread_fence (std::memory_order_acquire);
    if (meters.measurementNumber() != before)
        return; // cleared while read: the next round takes the new measurement
    // Peaks the bank wrote over while they were read are left out, as those it no
    // longer kept are.
    const auto stillKept = meters.hopsWithTruePeaks() - (std::int64_t) MeterBank::hopPeaksKept + 1;
    for (auto hop = firstPeaks; hop < filed; ++hop)
        if (hop >= stillKept)
            for (int c = 0; c < channels; ++c)
                for (auto& runs : overRuns)
                    runs.add ((std::size_t) hop, c, peaks[(size_t) ((hop - firstPeaks) * channels + c)]);
    if (filed > peaksTaken)
    {
        peaksTaken = filed;
        peaksKept = true;
        for (auto& runs : overRuns)
            runs.cover ((std::size_t) filed);
    }
    // Hops the bank no longer held (left untaken for over ten minutes) stand empty, so
    // that every later hop keeps its time.
    for (auto hop = taken; hop < first; ++hop)
        add (Loudness::noValue, Loudness::noValue);
    for (const auto& entry : fresh)
        add (entry.momentary, entry.shortTerm);
    taken = count;
}

std::vector<CurveColumn> SessionRecord::curve() const
{
    std::vector<CurveColumn> runs;
    runs.reserve (entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        const auto first = (std::size_t) (i * span);
        runs.push_back ({ first, (std::size_t) std::min<std::uint64_t> (first + span, recorded), e.momentaryLow, e.momentaryHigh,
                          e.shortTermLow, e.shortTermHigh });
    }
    return runs;
}

} // namespace ov::report
