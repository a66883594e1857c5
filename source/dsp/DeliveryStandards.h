#pragma once

#include "Readings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov
{

/** A loudness requirement a programme is delivered against: the integrated
    loudness it must reach, the tolerance around it, the highest true peak, and for
    short-form content the highest short-term loudness. */
struct DeliveryStandard
{
    const char* id;            // short name for the command line, e.g. "ebu-r128"
    const char* name;          // as engineers say it, e.g. "EBU R 128"
    const char* document;      // the publication the figures come from
    double lowest;             // LUFS: the quietest accepted integrated loudness
    double highest;            // LUFS: the loudest accepted integrated loudness
    std::optional<double> target; // LUFS a programme is normalised to; none: the nearest edge of the range
    double truePeakLimit;      // dBTP
    std::optional<double> shortTermLimit; // LUFS, the highest short-term loudness (short-form content)
};

/** Every standard Orvane checks against, in the order menus list them. */
const std::vector<DeliveryStandard>& deliveryStandards();

/** The standard with that id (case does not matter), or nullptr. */
const DeliveryStandard* findDeliveryStandard (std::string_view id);

/** The lowest true-peak limit of the table (dBTP): a programme under it passes every
    standard's ceiling. */
double lowestTruePeakLimit();

/** The standard a panel's "Standard" choice names: 0 is none (nullptr), then the
    table's order; a choice beyond the table is none. */
const DeliveryStandard* deliveryStandardAt (int choice);

/** One criterion of a standard judged on its own: what was measured, the limits it
    had to meet and the outcome. */
struct CriterionResult
{
    enum class Criterion { integrated, truePeak, shortTermMax };
    enum class State { noReading, pass, fail };

    Criterion criterion;
    State state;
    double measured;  // as the meters show it, to one decimal; -infinity with no reading
    double lowest;    // the quietest accepted value; -infinity where there is no floor
    double highest;   // the loudest accepted value
    std::string reason;  // one line, in the same words wherever it is shown
};

/** A programme judged against a standard. Figures are compared as the meters show
    them, to one decimal place, so that a reading on the limit passes. Every
    criterion is judged on its own: a true peak over the limit fails whether or not
    there is an integrated loudness yet. */
struct DeliveryVerdict
{
    /** Integrated loudness passes, and nothing fails: a programme without integrated
        loudness does not pass; a true peak or short-term maximum without a reading
        (silence, or shorter than 3 s) does not fail. */
    bool pass = false;
    /** Integrated loudness, true peak, then the short-term maximum where the standard has one. */
    std::vector<CriterionResult> criteria;
    std::vector<std::string> reasons;  // the reasons of the criteria that did not pass, in order
    std::optional<double> gain;        // dB that brings the integrated loudness to the target
    std::optional<double> truePeakAfterGain; // dBTP the true peak would reach after that gain
    bool gainNeedsLimiting = false;    // the gain alone would take the true peak over its limit
};

/** A figure as a verdict compares it with a limit: to the tenth a person reads. */
double asShown (double value) noexcept;

/** The readings judged against a standard: their integrated loudness, true-peak
    maximum and short-term maximum. */
DeliveryVerdict judge (const DeliveryStandard& standard, const Readings& readings);

} // namespace ov
