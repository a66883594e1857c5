#pragma once

#include "ChannelLayouts.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace ov
{

/** A meter's value as a reading: empty where the meter has none (it holds -infinity). */
inline std::optional<float> readingOf (float value) noexcept
{
    return std::isfinite (value) ? std::optional<float> (value) : std::nullopt;
}

/** What the meters of one bus read at one moment: a plain copy, made by
    MeterBank::readings(), that the window, the host's meter parameters and the
    measuring tool all show. A value without a reading yet (silence, a programme too
    short for its block, a range before its first 3 s) is empty, never a number that
    stands for "none". */
struct Readings
{
    double sampleRate = 48000.0;
    int numChannels = 2;                 // the channels of the bus as the last block brought them
    const ChannelLayout* layout = nullptr;  // what they were measured as (the front pair's
                                            // layout where the count is none), never null
                                            // in a snapshot of MeterBank::readings

    std::optional<float> momentary;      // LUFS, the last 400 ms
    std::optional<float> shortTerm;      // LUFS, the last 3 s
    std::optional<float> integrated;     // LUFS, gated, since the measurement started
    std::optional<double> loudnessRange; // LU
    std::optional<float> momentaryMax;   // LUFS
    std::optional<float> shortTermMax;   // LUFS
    std::optional<float> truePeakMax;    // dBTP, over every channel

    /** The peak-to-loudness ratio, the true-peak maximum over the integrated loudness
        in dB; none until both have a reading. */
    std::optional<float> plr() const noexcept
    {
        return truePeakMax && integrated ? std::optional<float> (*truePeakMax - *integrated) : std::nullopt;
    }

    /** Each measured channel's true-peak maximum in dBTP, in the layout's order, and
        the sample it lies in, counted from the start of the measurement. */
    std::array<std::optional<float>, maxChannels> truePeakMaxByChannel {};
    std::array<std::int64_t, maxChannels> truePeakMaxAt {};

    /** Input samples that were not finite (NaN or infinity) since the measurement
        started; the meters took them as silence. */
    std::int64_t nonFiniteSamples = 0;

    /** Whether the measurement is held (see MeterBank::setPaused). */
    bool paused = false;

    /** 100 ms hops measured since the measurement started: the length of the
        loudness history, MeterBank::historyAt reads its entries. */
    std::uint32_t hops = 0;
};

} // namespace ov
