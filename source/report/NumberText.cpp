#include "NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ov::report
{

bool hasValue (double value) noexcept
{
    return std::isfinite (value) && value > -200.0;
}

Decimal oneDecimal (double value, Quantity quantity) noexcept
{
    Decimal d;
    std::snprintf (d.text, sizeof d.text, "%.1f", value);
    if (std::strcmp (d.text, "-0.0") == 0)
        std::strcpy (d.text, "0.0");
    else if (quantity == Quantity::level && value > 0.0 && std::strcmp (d.text, "0.0") != 0)
        std::snprintf (d.text, sizeof d.text, "+%.1f", value);
    return d;
}

} // namespace ov::report
