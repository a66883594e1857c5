#pragma once

#include "ChannelLayouts.h"

#include <limits>

namespace ov
{

/** Sample peak and RMS per channel with the ballistics of a bar meter: a peak bar
    that falls at 24 dB/s, a peak-hold marker that stands 1.5 s and then falls at
    12 dB/s, RMS over a 0.3 s exponential window, the highest peak since the last
    reset and a clip latch for a sample over full scale. Levels in dBFS; -infinity
    is no level. Fed the samples of one interval, then ticked once with its length.
    One thread at a time; nothing allocates. */
class LevelMeter
{
public:
    static constexpr float noLevel = -std::numeric_limits<float>::infinity();

    LevelMeter() noexcept;

    /** The samples of numChannels channels (beyond maxChannels are left out). */
    void feed (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Ends an interval of dt seconds: the peaks fed since the last tick move the bars. */
    void tick (float dt) noexcept;

    float peakBar (int channel) const noexcept { return fall[channel]; }
    float holdMarker (int channel) const noexcept { return hold[channel]; }
    float maximumPeak (int channel) const noexcept { return maxPeak[channel]; }
    float rmsLevel (int channel) const noexcept;
    bool clipLatched (int channel) const noexcept { return clipped[channel]; }

    /** Clears the maximum peaks and the clip latches. */
    void resetPeaks() noexcept;

private:
    float peak[maxChannels] {};
    float fall[maxChannels];
    float hold[maxChannels];
    float holdAge[maxChannels] {};
    float maxPeak[maxChannels];
    double sumSquares[maxChannels] {};
    double meanSquare[maxChannels] {};
    int fedCount = 0;
    bool clipped[maxChannels] {};
};

/** The correlation of two channels (+1 in phase, 0 unrelated, -1 in opposite phase)
    and their mean squares, over a 0.15 s exponential window: the stereo meter's
    statistics. Fed the samples of one interval, then ticked with its length. */
class StereoCorrelation
{
public:
    void feed (const float* left, const float* right, int numSamples) noexcept;
    void tick (float dt) noexcept;

    /** Only when both channels carry signal; 0 otherwise. */
    float correlation() const noexcept { return value; }
    bool valid() const noexcept { return isValid; }
    /** The RMS of the two channels together, as a linear amplitude. */
    float rms() const noexcept;
    /** The largest sample of either channel fed since the last tick (before it: the interval's). */
    float intervalPeak() const noexcept { return lastPeak; }

private:
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
    double meanLL = 0.0, meanRR = 0.0, meanLR = 0.0;
    float peak = 0.0f, lastPeak = 0.0f;
    float value = 0.0f;
    int fedCount = 0;
    bool isValid = false;
};

} // namespace ov
