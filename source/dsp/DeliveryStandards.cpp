/*
 * Holds a fixed table of loudness requirements and judges a programme's readings against one row.
 * A caller picks the row by id or by menu number and hands it to judge, which rounds each reading
 * to a tenth, compares it with the row's limits and words the outcome. The criteria then decide
 * the overall pass, and the gain towards the target is worked out last. The table is the one piece
 * of shared state, and nothing changes it once built.
 */
#include "DeliveryStandards.h"

#include "report/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ov
{

namespace
{

// A level as every verdict writes it, as the window and the reports write levels.
std::string number (double v)
{
    return report::oneDecimal (v, report::Quantity::level).text;
}

bool sameIgnoringCase (std::string_view a, std::string_view b)
{
    // Folds only A to Z, so the match does not depend on the locale.
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return lower (x) == lower (y); });
}
} // namespace


// The meters' precision; a verdict compares what the user reads.
double asShown (double v) noexcept
{
    // Dividing by 10 gives the same double as a limit written with one decimal, so a reading on
    // the limit compares equal: -22.46 becomes -225 / 10 = -22.5 and passes a highest of -22.5.
    return std::round (v * 10.0) / 10.0;
}

const std::vector<DeliveryStandard>& deliveryStandards()
{
    // Built on the first call and kept until the program ends, so pointers to its rows stay valid.
    // The row order sets the numbers deliveryStandardAt takes: a row inserted in front shifts
    // those after it.
    static const std::vector<DeliveryStandard> table = {
        { "ebu-r128", "EBU R 128", "EBU R 128 (2020), Tech 3343", -23.5, -22.5, -23.0, -1.0, {} },
        { "ebu-r128-s1", "EBU R 128 s1 (short-form)", "EBU R 128 s1, short-form content", -23.5, -22.5, -23.0, -1.0, -18.0 },
        { "atsc-a85", "ATSC A/85", "ATSC A/85:2013", -26.0, -22.0, -24.0, -2.0, {} },
        { "aes-streaming", "AES streaming", "AES TD1004.1.15-10", -20.0, -16.0, {}, -1.0, {} },
        { "streaming-14", "Streaming -14 LUFS", "common streaming normalisation level", -15.0, -13.0, -14.0, -1.0, {} },
        { "streaming-16", "Streaming -16 LUFS", "common streaming normalisation level", -17.0, -15.0, -16.0, -1.0, {} },
    };
    return table;
}

double lowestTruePeakLimit()
{
    // Starting at 0 means the result is never above 0 dBTP; with these rows it is -2.0, from ATSC
    // A/85.
    double lowest = 0.0;
    for (const auto& s : deliveryStandards())
        lowest = std::min (lowest, s.truePeakLimit);
    return lowest;
}

const DeliveryStandard* findDeliveryStandard (std::string_view id)
{
    for (const auto& s : deliveryStandards())
        if (sameIgnoringCase (id, s.id))
            return &s;
    return nullptr;
}

const DeliveryStandard* deliveryStandardAt (int choice)
{
    const auto& all = deliveryStandards();
    // Choice 1 is row 0 and choice 6 the last row; 0, 7 or a negative number gives null. The range
    // is tested before the subtraction, so the index cannot wrap.
    return choice >= 1 && choice <= (int) all.size() ? &all[(size_t) choice - 1] : nullptr;
}

DeliveryVerdict judge (const DeliveryStandard& standard, const Readings& readings)
{
    // Below, a reading that is not there is -infinity, which no comparison passes.
    const auto value = [] (std::optional<float> v) { return v ? (double) *v : -std::numeric_limits<double>::infinity(); };
    const struct
    {
        double integrated, truePeakMax, shortTermMax;
    } figures { value (readings.integrated), value (readings.truePeakMax), value (readings.shortTermMax) };

    using Criterion = CriterionResult::Criterion;
    using State = CriterionResult::State;
    constexpr double noFloor = -std::numeric_limits<double>::infinity();

    DeliveryVerdict v;

    // Integrated loudness: within the accepted range.
    {
        CriterionResult r { Criterion::integrated, State::noReading, noFloor, standard.lowest, standard.highest, {} };
        const auto range = number (standard.lowest) + " to " + number (standard.highest) + " LUFS";
        // Catches NaN as well as the -infinity of an absent reading; the state then stays
        // noReading.
        if (! std::isfinite (figures.integrated))
        {
            r.reason = "no integrated loudness (silence, or shorter than 400 ms)";
        }
        else
        {
            r.measured = asShown (figures.integrated);
            const bool inside = r.measured >= standard.lowest && r.measured <= standard.highest;
            r.state = inside ? State::pass : State::fail;
            r.reason = "integrated " + number (r.measured) + " LUFS is " + (inside ? "within " : "outside ") + range;
        }
        v.criteria.push_back (r);
    }

    // A ceiling on a maximum: true peak, and short-term loudness for short-form content.
    const auto ceiling = [&] (Criterion c, double measured, double limit, const char* what, const char* unit,
                              const char* whenNone)
    {
        // Starts as the no-reading result, whose reason is replaced once there is a finite figure.
        CriterionResult r { c, State::noReading, noFloor, noFloor, limit, whenNone };
        if (std::isfinite (measured))
        {
            r.measured = asShown (measured);
            const bool under = r.measured <= limit;
            r.state = under ? State::pass : State::fail;
            r.reason = std::string (what) + " " + number (r.measured) + " " + unit + (under ? " is at most " : " is over ")
                       + number (limit) + " " + unit;
        }
        v.criteria.push_back (r);
    };
    ceiling (Criterion::truePeak, figures.truePeakMax, standard.truePeakLimit, "true peak", "dBTP", "no true peak (silence)");
    if (standard.shortTermLimit)
        ceiling (Criterion::shortTermMax, figures.shortTermMax, *standard.shortTermLimit, "short-term max", "LUFS",
                 "no short-term loudness (shorter than 3 s)");

    v.pass = true;
    for (const auto& r : v.criteria)
    {
        // Only a missing integrated loudness counts against the programme; the other criteria may
        // lack a reading and still let it pass.
        const bool missing = r.state == State::noReading && r.criterion == Criterion::integrated;
        if (r.state == State::fail || missing)
        {
            v.pass = false;
            v.reasons.push_back (r.reason);
        }
    }

    // Without integrated loudness there is nothing to work a gain from, so both optionals stay
    // empty and gainNeedsLimiting stays false.
    if (! std::isfinite (figures.integrated))
        return v;

    // Towards the target, or for a range without one, to its nearest edge.
    const double integrated = asShown (figures.integrated);
    // With a range of -20 to -16 and no target, -24.0 aims at -20.0, a gain of 4.0 dB, while -18.0
    // is its own aim and needs 0.
    const double aim = standard.target ? *standard.target : std::clamp (integrated, standard.lowest, standard.highest);
    v.gain = asShown (aim - integrated);
    if (std::isfinite (figures.truePeakMax))
    {
        // Adds the rounded gain to the unrounded peak and rounds once: a gain of 3.0 on a peak of
        // -3.2 gives -0.2, over a limit of -1.0.
        v.truePeakAfterGain = asShown (figures.truePeakMax + *v.gain);
        v.gainNeedsLimiting = *v.truePeakAfterGain > standard.truePeakLimit;
    }
    return v;
}

} // namespace ov
