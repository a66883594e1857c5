#pragma once

#include <algorithm>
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

/** Whether a sample's bits are those of a value that is not finite: all exponent
    bits set (NaN and both infinities). The loops below test the bits in integer
    arithmetic only, so that the compiler runs them in vectors. */
inline bool nonFiniteBits (std::uint32_t bits) noexcept
{
    return (bits & 0x7f800000u) == 0x7f800000u;
}

/** How many of the samples are not finite; it costs far less than the meters that
    follow. */
inline int countNonFinite (const float* samples, int numSamples) noexcept
{
    int count = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        count += nonFiniteBits (bits) ? 1 : 0;
    }
    return count;
}

/** The largest magnitude of the samples, those that are not finite taken as silence.
    It compares the magnitudes' bits as integers (for finite values their order is
    the values' own), so that the compiler runs it in vectors. */
inline float largestFiniteMagnitude (const float* samples, int numSamples) noexcept
{
    std::int32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        const auto magnitude = (std::int32_t) (bits & 0x7fffffffu);
        largest = std::max (largest, nonFiniteBits (bits) ? 0 : magnitude);
    }
    float magnitude;
    std::memcpy (&magnitude, &largest, sizeof (magnitude));
    return magnitude;
}

/** Copies the samples, each as finiteOrSilence gives it. */
inline void copyFiniteOrSilence (const float* samples, float* destination, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        bits = nonFiniteBits (bits) ? 0u : bits;
        std::memcpy (destination + i, &bits, sizeof (bits));
    }
}

} // namespace ov
