#pragma once

#include "TruePeak.h"

namespace ov
{

/** True peak at sample rates below 44.1 kHz.

    The four-times meter's interpolator rolls off near its input's Nyquist
    frequency (-0.4 dB at 0.40 fs, -2 dB at 0.45 fs). At 44.1 kHz and above that only
    touches content above about 17 kHz, but at 8 to 32 kHz it is the audible band,
    and peaks there would read low. Below 44.1 kHz the signal is therefore first
    doubled in rate by a half-band filter (48 taps on the new samples, Kaiser
    window, flat within 0.02 dB to 0.46 fs and more than 65 dB down from 0.55 fs),
    and the four-times meter then works on the doubled signal, where all the
    content lies in its flat region: eight times oversampling in all.

    Audio thread only; fixed storage, no allocation. */
class LowRateTruePeak
{
public:
    static constexpr int taps = 48;    // the non-zero taps that make each new sample
    static constexpr int chunk = 256;  // input samples doubled at a time

    /** Designs the filter; history starts at zero. */
    LowRateTruePeak() noexcept;

    /** Whether a rate needs this front end rather than the four-times meter alone. */
    static bool neededAt (double sampleRate) noexcept { return sampleRate < 44100.0; }

    /** Audio thread: doubles the block's rate and measures it with the four-times
        meter (whose history it then owns). Same contract as TruePeak::process:
        right may be null, non-finite samples are silence, 0 for an empty block.
        The filter delays the signal by 24 input samples, carried over between
        blocks, so the result does not depend on how the host splits them. */
    float process (TruePeak& meter, const float* left, const float* right, int numSamples) noexcept;

    /** Clears the filter's history; the coefficients stay. */
    void clear() noexcept;

    /** coef[j]: weight of the j-th oldest of the last 48 input samples in the new
        sample half-way between the 24th and 25th newest. */
    float coef[taps];

private:
    void doubleRate (int channel, const float* in, int numSamples, float* out) noexcept;

    // Per channel the last 48 input samples, stored twice (at pos and pos + 48) so
    // that the newest 48 always lie contiguous, oldest first, at pos + 1 ... pos + 48.
    float history[2][2 * taps] {};
    int pos[2] {};

    alignas (16) float doubled[2][2 * chunk];
};

} // namespace ov
