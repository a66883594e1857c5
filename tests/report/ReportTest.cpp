// A report's hop list as the meter bank measured it, and where its true peak went
// over a limit.
#include "Signals.h"
#include "report/Report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace ov;
using namespace ov::test;

TEST (Report, HopsTakeTheBanksHistoryAndEachChannelsPeaksAndTheOversAreRunsOfHops)
{
    // A -20 dBFS tone with full-scale bursts: the right channel from 2.05 to 2.25 s,
    // the left from 4.42 to 4.46 s. Each burst's hops (a hop ends every 100 ms) are a
    // run over -1 dBTP with the burst's true peak; nothing else is over. Taken every
    // block as the tool does, and once more after the bank's last peaks are read.
    const double rate = 48000.0;
    const auto programme = toneWithBursts (rate);

    auto meters = std::make_unique<MeterBank>();
    meters->prepare (rate, layoutOrStereo (2), 1024);
    meters->measurePsr (true);
    report::Report r;
    report::HopCollector collector;
    for (int done = 0; done < programme.size(); done += 1024)
    {
        const float* channels[] = { programme.left.data() + done, programme.right.data() + done };
        meters->process (channels, 2, std::min (1024, programme.size() - done));
        collector.take (*meters, r);
    }
    EXPECT_LT (r.hopsWithPeaks(), r.hops.size()) << "the last hop's peaks wait for the samples after it";
    meters->flushTruePeak();
    collector.take (*meters, r);

    ASSERT_EQ (r.hops.size(), 60u);
    ASSERT_EQ (r.hopsWithPeaks(), 60u);
    for (std::uint32_t hop = 0; hop < 60; hop += 7)
    {
        EXPECT_EQ (r.hops[hop].shortTerm, meters->historyAt (hop).shortTerm) << hop;
        EXPECT_NEAR (r.hops[hop].time, 0.1 * (hop + 1), 1e-9);
    }
    EXPECT_NEAR (r.hopTruePeak (10, 0), -20.0f, 0.05f) << "the tone's own peak";

    const auto overs = report::truePeakOvers (r, -1.0);
    ASSERT_EQ (overs.size(), 2u);
    EXPECT_EQ (overs[0].channel, 1);
    EXPECT_EQ (overs[0].firstHop, 20u);
    EXPECT_EQ (overs[0].endHop, 23u);
    EXPECT_NEAR (overs[0].highest, 0.0f, 0.05f);
    EXPECT_EQ (overs[1].channel, 0);
    EXPECT_EQ (overs[1].firstHop, 44u);
    EXPECT_EQ (overs[1].endHop, 45u);
    EXPECT_NEAR (overs[1].highest, 0.0f, 0.05f);
    EXPECT_NEAR (overs[0].highest, *meters->readings().truePeakMaxByChannel[1], 0.01f) << "the largest of the hops is the channel's maximum";
    EXPECT_TRUE (report::truePeakOvers (r, 0.1).empty()) << "nothing over a limit above the bursts";
}

TEST (Report, ACurveOfAnyLengthReducesToItsColumnsWithEveryPeakAndDipKept)
{
    // Three hours of hops (none before the first 3 s of short-term loudness), one
    // spike and one dip: 800 columns of even runs, the spike's and the dip's columns
    // holding them; a programme shorter than the columns has a column a hop.
    report::Report r;
    constexpr std::size_t hours3 = 3 * 36000;
    for (std::size_t hop = 0; hop < hours3; ++hop)
    {
        const float m = hop == 54321 ? -3.0f : hop == 99999 ? -60.0f : -23.0f - (float) (hop % 7);
        r.hops.push_back ({ 0.1 * (double) (hop + 1), m, hop < 29 ? -std::numeric_limits<float>::infinity() : -23.0f, {} });
    }
    const auto curve = report::reduceCurve (r, 800);
    ASSERT_EQ (curve.size(), 800u);
    std::size_t covered = 0;
    for (std::size_t i = 0; i < curve.size(); ++i)
    {
        EXPECT_EQ (curve[i].firstHop, covered) << i;
        EXPECT_NEAR ((double) (curve[i].endHop - curve[i].firstHop), (double) hours3 / 800.0, 1.0) << i;
        covered = curve[i].endHop;
    }
    EXPECT_EQ (covered, hours3);
    const auto columnOf = [&] (std::size_t hop) { return curve[hop * 800 / hours3]; };
    EXPECT_EQ (columnOf (54321).momentaryHigh, -3.0f);
    EXPECT_EQ (columnOf (99999).momentaryLow, -60.0f);
    EXPECT_EQ (curve[1].momentaryLow, -29.0f);
    EXPECT_EQ (curve[0].shortTermLow, -23.0f) << "the hops without a value left out";

    r.hops.resize (10);
    const auto short10 = report::reduceCurve (r, 800);
    ASSERT_EQ (short10.size(), 10u);
    EXPECT_EQ (short10[3].momentaryHigh, r.hops[3].momentary);
    EXPECT_FALSE (std::isfinite (short10[3].shortTermHigh));
}
