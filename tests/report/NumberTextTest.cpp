// How every display writes a number: the window, the tool's tables and the verdicts.
#include "dsp/DeliveryStandards.h"
#include "report/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace ov;
using report::Quantity;

TEST (NumberText, OneDecimalSignsLevelsAboveZeroAndNothingThatRoundsToZero)
{
    struct Case
    {
        double value;
        const char *level, *ratio;
    };
    const Case cases[] = {
        { -23.04, "-23.0", "-23.0" },
        { 1.5, "+1.5", "1.5" },
        { 0.05, "+0.1", "0.1" },       // just over a half of the last place: rounds up
        { 0.04, "0.0", "0.0" },        // no "+0.0"
        { -0.04, "0.0", "0.0" },       // no "-0.0"
        { 0.0, "0.0", "0.0" },
        { 12.96, "+13.0", "13.0" },
        { 800.0, "+800.0", "800.0" },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ (report::oneDecimal (c.value, Quantity::level).text, c.level) << c.value;
        EXPECT_STREQ (report::oneDecimal (c.value, Quantity::ratio).text, c.ratio) << c.value;
    }

    // The meters' "none": not finite, or at -200 and below.
    for (const double none : { -std::numeric_limits<double>::infinity(), std::nan (""), -200.0, -1000.0 })
        EXPECT_FALSE (report::hasValue (none)) << none;
    EXPECT_TRUE (report::hasValue (-199.9));
}

TEST (NumberText, AVerdictsReasonsWriteTheirLevelsTheSameWay)
{
    // A true peak just under full scale is over a -1 dBTP limit; the reason says
    // "0.0 dBTP", not "-0.0" as it once did.
    Readings r;
    r.integrated = -23.0f;
    r.truePeakMax = -0.04f;
    const auto v = judge (*findDeliveryStandard ("ebu-r128"), r);
    ASSERT_FALSE (v.pass);
    bool said = false;
    for (const auto& reason : v.reasons)
        said = said || (reason.find ("true peak 0.0 dBTP") != std::string::npos && reason.find ("-0.0") == std::string::npos);
    EXPECT_TRUE (said) << testing::PrintToString (v.reasons);
}
