#pragma once

#include "Report.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ov::report
{

/** The loudness of a whole measurement in the window, for its report: every 100 ms
    hop since the measurement started (the meter bank itself keeps ten minutes), each
    entry with the lowest and highest momentary and short-term loudness of the hops
    it holds. Each entry holds one hop for the first twelve hours; when a measurement
    outgrows that, every two neighbouring entries are joined (as a page reduces its
    curve, peaks and dips kept), so the record never grows past its entries (about
    7 MB for twelve hours) however long it runs.

    With the bank's hop peaks kept (MeterBank::keepHopTruePeaks), the record keeps
    the places where the true peak went over each limit of the table, from every
    hop's peaks (the bank keeps a minute of them).

    Taken off the audio thread (take() reads the bank as the message thread does);
    one thread at a time. */
class SessionRecord
{
public:
    /** Twelve hours of 100 ms hops: the entries a record keeps unless told otherwise. */
    static constexpr std::size_t twelveHours = 12 * 60 * 60 * 10;

    /** A record of at most maximumEntries entries (an even number, at least 2). */
    explicit SessionRecord (std::size_t maximumEntries = twelveHours);

    /** Takes the hops the bank has measured since the last call, starting afresh when
        the bank's measurement started again. Call it at least every ten minutes of
        programme (the bank's history); a round in which the bank is cleared takes
        nothing and is made good by the next. */
    void take (const MeterBank& meters);

    /** The hops recorded since the measurement started. */
    std::uint64_t hops() const noexcept { return recorded; }

    /** The record as runs of neighbouring hops, oldest first. */
    std::vector<CurveColumn> curve() const;

    /** The places over each distinct true-peak limit of the table, in the order of the
        limits; each keeps its first runsKept runs and counts the rest. Empty where the
        bank keeps no hop peaks. */
    static constexpr std::size_t runsKept = 10000;
    std::vector<OverRuns> overs() const;

    /** The memory the record holds, in bytes (at most its entries' and runs' worth). */
    std::size_t bytes() const noexcept;

    /** Empties the record (a new measurement will be taken whole). */
    void clear();

private:
    struct Entry
    {
        float momentaryLow, momentaryHigh, shortTermLow, shortTermHigh;
    };
    void add (float momentary, float shortTerm);

    std::size_t capacity;
    std::vector<Entry> entries;
    std::uint64_t span = 1;      // hops an entry holds
    std::uint64_t recorded = 0;  // hops in the record
    std::uint32_t taken = 0;     // the bank's hops taken so far
    std::uint32_t measurement = 1; // the bank's measurement they belong to (odd: none yet)
    std::vector<OverRuns> overRuns;  // one per limit
    std::int64_t peaksTaken = 0;     // the bank's hops of peaks taken so far
    bool peaksKept = false;          // whether the bank has filed any
};

} // namespace ov::report
