#pragma once

#include <cmath>

namespace ov
{

/** The meters measure a non-finite sample (NaN or infinity, which a broken plug-in
    earlier in the chain can send) as silence, so that one bad sample cannot poison
    a filter's state for the rest of the session. The audio itself passes untouched. */
inline float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

} // namespace ov
