#pragma once

#include <limits>
#include <optional>

namespace ov::report
{

/** How Orvane writes a number for a person, in every display: the window, the tool's
    tables and its reports. One place, so that a reading reads the same wherever it
    is shown. Plain characters, no allocation: a panel writes its numbers every frame. */

/** Whether a meter's value is a reading to write: finite and above -200, below which
    the meters hold "none". */
bool hasValue (double value) noexcept;

/** What a number is, which decides its sign. A level (LUFS, LU against a target, dBTP,
    dBFS, a gain in dB) above zero carries its plus, so that one over its reference
    never reads like one under it; a ratio or a range (LRA, PLR, PSR, a share) is
    written as it is. */
enum class Quantity
{
    level,
    ratio
};

/** A number with one decimal place: rounded as the C library rounds it, and one that
    rounds to zero reads "0.0", never "-0.0" or "+0.0". */
struct Decimal
{
    char text[48];
};
Decimal oneDecimal (double value, Quantity quantity) noexcept;

/** A reading as the writers take it: -infinity where there is none. */
template <typename T>
double valueOf (const std::optional<T>& reading) noexcept
{
    return reading ? (double) *reading : -std::numeric_limits<double>::infinity();
}

/** What is written where a value has none: an em dash. */
inline constexpr const char* noValue = "\xe2\x80\x94";

} // namespace ov::report
