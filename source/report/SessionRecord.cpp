#include "SessionRecord.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ov::report
{


void SessionRecord::clear()
{
    entries = {};
    span = 1;
    recorded = 0;
    taken = 0;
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
    // The hops' reads happen before the number is read again (as a sequence lock's reader).
    std::atomic_thread_fence (std::memory_order_acquire);
    if (meters.measurementNumber() != before)
        return; // cleared while read: the next round takes the new measurement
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
