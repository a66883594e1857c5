/*
 * Judges measured loudness figures against a delivery standard. The standard comes from one
 * constant table, by id or by number; judge then compares the figures with its limits, collects a
 * reason for each one missed and works out the gain towards the target. Figures are rounded to one
 * decimal before they are compared.
 */
#include "DeliveryStandards.h"

#include <cmath>

namespace ov
{

namespace
{
// The meters' precision; a verdict compares what the user reads.
double shown (double v)
{
    // -22.46 becomes -22.5 and still meets an upper edge of -22.5, while -22.44 becomes -22.4 and
    // misses it.
    return std::round (v * 10.0) / 10.0;
}

juce::String number (double v)
{
    return (v > 0.0 ? "+" : "") + juce::String (shown (v), 1);
}
} // namespace

const std::vector<DeliveryStandard>& deliveryStandards()
{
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

const DeliveryStandard* findDeliveryStandard (const juce::String& id)
{
    for (const auto& s : deliveryStandards())
        if (id.equalsIgnoreCase (s.id))
            return &s;
    return nullptr;
}

const DeliveryStandard* deliveryStandardAt (int choice)
{
    const auto& all = deliveryStandards();
    // Choices count from 1, so 1 is the first row; 0, negative numbers and numbers past the end
    // give null.
    return choice >= 1 && choice <= (int) all.size() ? &all[(size_t) choice - 1] : nullptr;
}

DeliveryVerdict judge (const DeliveryStandard& standard, const LoudnessFigures& figures)
{
    DeliveryVerdict v;

    // Without a finite integrated value there is nothing to aim from, so this returns before any
    // gain is set.
    if (! std::isfinite (figures.integrated))
    {
        v.reasons.add ("no integrated loudness (silence, or shorter than 400 ms)");
        return v;
    }

    const double integrated = shown (figures.integrated);
    if (integrated < standard.lowest || integrated > standard.highest)
        v.reasons.add ("integrated " + number (integrated) + " LUFS is outside " + number (standard.lowest) + " to "
                       + number (standard.highest) + " LUFS");

    const bool hasPeak = std::isfinite (figures.truePeakMax);
    if (hasPeak && shown (figures.truePeakMax) > standard.truePeakLimit)
        v.reasons.add ("true peak " + number (figures.truePeakMax) + " dBTP is over " + number (standard.truePeakLimit) + " dBTP");

    if (standard.shortTermLimit && std::isfinite (figures.shortTermMax) && shown (figures.shortTermMax) > *standard.shortTermLimit)
        v.reasons.add ("short-term max " + number (figures.shortTermMax) + " LUFS is over " + number (*standard.shortTermLimit) + " LUFS");

    // Settled before the gain is worked out: a gain that needs limiting adds no reason and does
    // not fail the verdict.
    v.pass = v.reasons.isEmpty();

    // Towards the target, or for a range without one, to its nearest edge.
    const double aim = standard.target ? *standard.target : juce::jlimit (standard.lowest, standard.highest, integrated);
    // For the range -20 to -16 without a target, -23.0 aims at -20 and gives +3.0, while -18.0 is
    // already inside and gives 0.
    v.gain = shown (aim - integrated);
    if (hasPeak)
    {
        // A peak of -2.0 dBTP with a gain of +3.0 lands at +1.0, which is over a limit of -1.0 and
        // needs limiting.
        v.truePeakAfterGain = shown (figures.truePeakMax + *v.gain);
        v.gainNeedsLimiting = *v.truePeakAfterGain > standard.truePeakLimit;
    }
    return v;
}

} // namespace ov
