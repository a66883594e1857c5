#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ov
{

/** The meters measure a non-finite sample (NaN or infinity, which a broken plug-in
    earlier in the chain can send) as silence, so that one bad sample cannot poison
    a filter's state for the rest of the session. The audio itself passes untouched. */
inline float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** How many of the samples are not finite: those whose exponent bits are all set
    (NaN and both infinities). Integer arithmetic only, so that the compiler runs the
    loop in vectors: it costs far less than the meters that follow. */
inline int countNonFinite (const float* samples, int numSamples) noexcept
{
    int count = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        count += (bits & 0x7f800000u) == 0x7f800000u ? 1 : 0;
    }
    return count;
}

} // namespace ov
