#pragma once

#include <algorithm>
#include <cmath>

namespace ov
{

/** The peak bar and hold marker of a bar meter, in dBFS (-infinity for none): the bar
    jumps up to each new peak and falls at 24 dB/s; the marker stands 1.5 s after the
    peaks leave it, then falls at 12 dB/s until a peak reaches it. The levels panel's
    meter and the K meter move theirs alike. */
struct PeakBallistics
{
    static constexpr float barFall = 24.0f;  // dB per second
    static constexpr float holdTime = 1.5f;  // seconds
    static constexpr float holdFall = 12.0f; // dB per second

    /** An interval of dt seconds whose highest peak is p dBFS. */
    static void step (float p, float dt, float& bar, float& hold, float& holdAge) noexcept
    {
        if (std::isfinite (bar))
            bar -= barFall * dt;
        bar = std::max (bar, p);

        if (p < hold && std::isfinite (hold))
        {
            holdAge += dt;
            if (holdAge > holdTime)
                hold -= holdFall * dt;
        }
        else
        {
            hold = p;
            holdAge = 0.0f;
        }
    }
};

} // namespace ov
