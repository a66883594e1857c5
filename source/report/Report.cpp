#include "Report.h"

namespace ov::report
{

DeliveryVerdict judgeReport (const DeliveryStandard& standard, const Report& r)
{
    auto v = judge (standard, r.readings);
    if (! r.warnings.isEmpty())
    {
        v.pass = false;
        for (const auto& warning : r.warnings)
            v.reasons.push_back (warning.toStdString());
    }
    return v;
}

} // namespace ov::report
