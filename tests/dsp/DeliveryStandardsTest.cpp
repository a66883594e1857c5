/*
 * Checks the delivery-standard lookup and the verdicts built on it against figures written out by
 * hand. The first test pins the table itself; the other two send rows of measurements through the
 * lookup and then judge. One looks at the overall verdict with its reasons and gain, the other at
 * the state of each criterion. Cases share no state, so rows can be added or reordered freely.
 */
#include "dsp/DeliveryStandards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace ov;

namespace
{
constexpr double none = -std::numeric_limits<double>::infinity();

// Integrated loudness, true-peak maximum and short-term maximum; none is no reading.
struct Figures
{
    double integrated, truePeakMax, shortTermMax;

    Readings readings() const
    {
        // Infinity and NaN both become an empty optional. Finite figures narrow to float, so
        // -22.54 reaches judge as the nearest float, not as the double written in the row.
        const auto reading = [] (double v) { return std::isfinite (v) ? std::optional<float> ((float) v) : std::nullopt; };
        Readings r;
        r.integrated = reading (integrated);
        r.truePeakMax = reading (truePeakMax);
        r.shortTermMax = reading (shortTermMax);
        return r;
    }
};

// The id must be in the table, because the result is dereferenced. Returning a reference rather
// than a copy lets a test compare the addresses of entries.
const DeliveryStandard& standard (const char* id)
{
    const auto* s = findDeliveryStandard (id);
    EXPECT_NE (s, nullptr) << id;
    return *s;
}
} // namespace

TEST (DeliveryStandards, TheTableHoldsThePublishedFigures)
{
    struct Row { const char* id; double lowest, highest, truePeak; };
    const Row rows[] = {
        { "ebu-r128", -23.5, -22.5, -1.0 },    { "ebu-r128-s1", -23.5, -22.5, -1.0 }, { "atsc-a85", -26.0, -22.0, -2.0 },
        { "aes-streaming", -20.0, -16.0, -1.0 }, { "streaming-14", -15.0, -13.0, -1.0 }, { "streaming-16", -17.0, -15.0, -1.0 },
    };
    // Rows are looked up by id, so only this size check catches a table entry that has no row
    // here.
    ASSERT_EQ (deliveryStandards().size(), std::size (rows));
    for (const auto& r : rows)
    {
        const auto& s = standard (r.id);
        EXPECT_EQ (s.lowest, r.lowest) << r.id;
        EXPECT_EQ (s.highest, r.highest) << r.id;
        EXPECT_EQ (s.truePeakLimit, r.truePeak) << r.id;
    }
    EXPECT_EQ (standard ("ebu-r128-s1").shortTermLimit, -18.0);
    // Comparing pointers shows that lookup ignores case and that both spellings reach the same
    // entry. The next check shows that part of an id is not enough.
    EXPECT_EQ (findDeliveryStandard ("EBU-R128"), &standard ("ebu-r128"));
    EXPECT_EQ (findDeliveryStandard ("r128"), nullptr);
}

TEST (DeliveryStandards, VerdictsReasonsAndGain)
{
    struct Case
    {
        const char* id;
        Figures figures;
        bool pass;
        // One fragment per expected reason, in the order judge reports them; the count is compared
        // too, so an extra reason fails the case.
        std::vector<const char*> reasonsContain;
        // The gain starts from the rounded reading: -22.54 counts as -22.5, and reaching -23.0
        // takes -0.5. A pass can still carry a gain, as -25.9 does with 1.9 towards -24.0.
        std::optional<double> gain;
        // Depends on the peak after the gain: -4.0 raised by 5.0 gives +1.0, over -1.0. A peak of
        // -0.5 fails as it stands, yet a gain of -3.0 brings it to -3.5, so no limiting is needed.
        bool needsLimiting;
    };

    const Case cases[] = {
        { "ebu-r128", { -23.0, -3.0, -20.0 }, true, {}, 0.0, false },
        // Compared as shown: -22.54 reads -22.5, on the edge, and passes; -22.56 reads -22.6.
        { "ebu-r128", { -22.54, -1.04, -20.0 }, true, {}, -0.5, false },
        { "ebu-r128", { -22.44, -1.04, -20.0 }, false, { "integrated -22.4 LUFS is outside -23.5 to -22.5" }, -0.6, false },
        { "ebu-r128", { -20.0, -0.5, -15.0 }, false, { "integrated -20.0", "true peak -0.5 dBTP is over -1.0" }, -3.0, false },
        // Too quiet, and the gain that fixes it would push the peaks over the limit.
        { "ebu-r128", { -28.0, -4.0, -25.0 }, false, { "integrated -28.0" }, 5.0, true },
        { "ebu-r128-s1", { -23.0, -3.0, -17.0 }, false, { "short-term max -17.0 LUFS is over -18.0" }, 0.0, false },
        { "atsc-a85", { -25.9, -5.0, -20.0 }, true, {}, 1.9, false },
        // A range without a single target: the gain reaches its nearest edge.
        { "aes-streaming", { -23.0, -6.0, -20.0 }, false, { "integrated -23.0" }, 3.0, false },
        { "aes-streaming", { -18.2, -6.0, -15.0 }, true, {}, 0.0, false },
        { "streaming-14", { -9.0, 0.2, -7.0 }, false, { "integrated -9.0", "true peak +0.2" }, -5.0, false },
        { "ebu-r128", { none, none, none }, false, { "no integrated loudness" }, std::nullopt, false },
        // A true peak over the limit fails before there is any integrated loudness.
        { "ebu-r128", { none, 0.0, none }, false, { "no integrated loudness", "true peak 0.0 dBTP is over -1.0" }, std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        const auto v = judge (standard (c.id), c.figures.readings());
        const auto where = std::string (c.id) + " at " + std::to_string (c.figures.integrated);
        EXPECT_EQ (v.pass, c.pass) << where;
        EXPECT_EQ (v.reasons.size(), c.reasonsContain.size()) << where << ": " << testing::PrintToString (v.reasons);
        // The size check above does not stop the test, so the shorter length keeps the indexing in
        // bounds when the counts differ.
        for (size_t i = 0; i < std::min (c.reasonsContain.size(), v.reasons.size()); ++i)
            EXPECT_NE (v.reasons[i].find (c.reasonsContain[i]), std::string::npos) << where << ": " << v.reasons[i];
        // Must be an ASSERT, since the comparison below dereferences both optionals.
        ASSERT_EQ (v.gain.has_value(), c.gain.has_value()) << where;
        if (c.gain)
            EXPECT_NEAR (*v.gain, *c.gain, 1e-9) << where;
        EXPECT_EQ (v.gainNeedsLimiting, c.needsLimiting) << where;
    }
}

TEST (DeliveryStandards, EachCriterionIsJudgedOnItsOwn)
{
    using C = CriterionResult::Criterion;
    using S = CriterionResult::State;
    struct Case
    {
        const char* id;
        Figures figures;
        // In the order judge lists them. The short-term entry appears only where the standard
        // limits it: plain ebu-r128 yields two criteria even with a short-term maximum of -10.0.
        std::vector<std::pair<C, S>> expected;
    };
    const Case cases[] = {
        { "ebu-r128", { none, none, none }, { { C::integrated, S::noReading }, { C::truePeak, S::noReading } } },
        { "ebu-r128", { none, 0.0, none }, { { C::integrated, S::noReading }, { C::truePeak, S::fail } } },
        { "ebu-r128", { -23.0, -1.0, -10.0 }, { { C::integrated, S::pass }, { C::truePeak, S::pass } } },
        { "ebu-r128-s1", { -23.0, -1.0, none }, { { C::integrated, S::pass }, { C::truePeak, S::pass }, { C::shortTermMax, S::noReading } } },
        { "ebu-r128-s1", { none, -6.0, -17.0 }, { { C::integrated, S::noReading }, { C::truePeak, S::pass }, { C::shortTermMax, S::fail } } },
    };

    for (const auto& c : cases)
    {
        const auto v = judge (standard (c.id), c.figures.readings());
        ASSERT_EQ (v.criteria.size(), c.expected.size()) << c.id;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (v.criteria[i].criterion, c.expected[i].first) << c.id << " " << i;
            EXPECT_EQ (v.criteria[i].state, c.expected[i].second) << c.id << " " << i << ": " << v.criteria[i].reason;
            // Passing criteria carry a text as well, unlike the verdict's own reasons, which stay
            // empty on a pass.
            EXPECT_FALSE (v.criteria[i].reason.empty());
        }
        // Nothing passes without an integrated loudness; a short-term maximum still to come fails nothing.
        const bool anyFail = std::any_of (v.criteria.begin(), v.criteria.end(), [] (auto& r) { return r.state == S::fail; });
        // Index 0 is the integrated criterion in each row. With -23.0, -1.0 and no short-term
        // reading, ebu-r128-s1 therefore passes.
        EXPECT_EQ (v.pass, ! anyFail && v.criteria[0].state == S::pass) << c.id;
    }
}
