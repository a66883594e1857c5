#pragma once

namespace ov
{

/** One second-order filter section in double precision, transposed direct form II.
    Coefficients are normalised so that a0 = 1. Used by the loudness meter's
    K-weighting and by the waveform panel's band split. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    /** Filters one sample; call from one thread only. */
    inline double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Clears the filter memory and keeps the coefficients. */
    void clearState() noexcept { z1 = z2 = 0.0; }
};

} // namespace ov
