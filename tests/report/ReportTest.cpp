// A report's hop list as the meter bank measured it, and where its true peak went
// over a limit.
#include "Signals.h"
#include "report/Report.h"
#include "report/SessionRecord.h"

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

    const auto runs = report::truePeakOvers (r, -1.0);
    const auto& overs = runs.runs();
    EXPECT_EQ (runs.hopsCovered(), 60u);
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
    EXPECT_EQ (report::truePeakOvers (r, 0.1).count(), 0u) << "nothing over a limit above the bursts";

    // Room for one run: the first is kept whole however long it grows, the others
    // only counted, each once however long.
    report::OverRuns one (-1.0, 1);
    for (std::size_t hop = 0; hop < 10; ++hop)
        for (int c = 0; c < 2; ++c)
            one.add (hop, c, c == 0 ? (hop < 6 ? 0.0f : -3.0f) : (hop % 3 != 2 ? -0.5f : -0.96f));
    ASSERT_EQ (one.runs().size(), 1u);
    EXPECT_EQ (one.runs()[0].endHop, 6u);
    EXPECT_EQ (one.count(), 5u) << "the right channel's runs: hops 0-1, 3-4, 6-7, 9 (-0.96 is shown as -1.0, not over)";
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

TEST (SessionRecord, KeepsEveryHopBeyondTheBanksHistoryJoinsNeighboursWhenFullAndStartsAgainWithTheMeasurement)
{
    // Eleven minutes (more than the bank's ten of history) of a tone whose level
    // steps every 700 ms, with a one-hop dip to silence every 37 hops, and a hop near
    // full scale now and then (over -1 dBTP on the left, over -2 only on the right).
    // One record is taken every second of programme and holds at most 1000 entries,
    // so it joins its neighbours three times (8 hops an entry); one is taken once, at
    // the end.
    const double rate = 22050.0;
    auto meters = std::make_unique<MeterBank>();
    meters->keepHopTruePeaks (-2.0f);
    meters->prepare (rate, layoutOrStereo (2), 2205);
    report::SessionRecord often (1000), once;
    report::Report all;
    report::HopCollector collector;
    std::vector<float> left (2205), right (2205);
    const int hops = 11 * 60 * 10;
    for (int hop = 0; hop < hops; ++hop)
    {
        const double gain = hop % 37 == 0 ? 0.0 : std::pow (10.0, (-30.0 + (hop / 7) % 20) / 20.0);
        const double leftGain = hop % 53 == 5 ? std::pow (10.0, -0.5 / 20.0) : gain;
        const double rightGain = hop % 71 == 3 || hop % 71 == 4 ? std::pow (10.0, -1.5 / 20.0) : gain;
        for (int i = 0; i < 2205; ++i)
        {
            const double wave = std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (hop * 2205 + i) / rate);
            left[(size_t) i] = (float) (leftGain * wave);
            right[(size_t) i] = (float) (rightGain * wave);
        }
        const float* channels[] = { left.data(), right.data() };
        meters->process (channels, 2, 2205);
        collector.take (*meters, all);
        if (hop % 10 == 9)
            often.take (*meters);
    }
    once.take (*meters);
    ASSERT_EQ (all.hops.size(), (size_t) hops);

    // Every entry of the record is its hops' lowest and highest, as the bank read them.
    EXPECT_EQ (often.hops(), (std::uint64_t) hops);
    const auto runs = often.curve();
    ASSERT_EQ (runs.size(), (size_t) (hops + 7) / 8);
    for (const auto& run : runs)
    {
        ASSERT_EQ (run.endHop - run.firstHop, std::min<size_t> (8, hops - run.firstHop));
        float mLow = INFINITY, mHigh = -INFINITY, sLow = INFINITY, sHigh = -INFINITY;
        for (auto h = run.firstHop; h < run.endHop; ++h)
        {
            const auto& hop = all.hops[h];
            if (std::isfinite (hop.momentary))
                mLow = std::min (mLow, hop.momentary), mHigh = std::max (mHigh, hop.momentary);
            if (std::isfinite (hop.shortTerm))
                sLow = std::min (sLow, hop.shortTerm), sHigh = std::max (sHigh, hop.shortTerm);
        }
        EXPECT_EQ (run.momentaryHigh, mHigh) << run.firstHop;
        EXPECT_EQ (run.momentaryLow, std::isfinite (mLow) ? mLow : -INFINITY) << run.firstHop;
        EXPECT_EQ (run.shortTermHigh, sHigh) << run.firstHop;
        EXPECT_EQ (run.shortTermLow, std::isfinite (sLow) ? sLow : -INFINITY) << run.firstHop;
    }

    // Taken once: the minute the bank no longer held stands empty, the rest whole.
    EXPECT_EQ (once.hops(), (std::uint64_t) hops);
    const auto whole = once.curve();
    ASSERT_EQ (whole.size(), (size_t) hops);
    const auto lost = (size_t) hops - (size_t) MeterBank::historyLength;
    EXPECT_FALSE (std::isfinite (whole[lost - 1].momentaryHigh));
    for (size_t h = lost; h < whole.size(); h += 13)
        EXPECT_EQ (whole[h].momentaryHigh, all.hops[h].momentary) << h;

    // The page draws the record's runs as it draws hops: the same columns either way.
    report::Report recorded;
    recorded.recordedCurve = whole;
    for (const int columns : { 720, 7 })
    {
        const auto fromRecord = report::reduceCurve (recorded, columns);
        const auto fromHops = report::reduceCurve (all, columns);
        ASSERT_EQ (fromRecord.size(), fromHops.size());
        for (size_t i = 0; i < fromRecord.size(); ++i)
            if (fromRecord[i].firstHop >= lost)
                EXPECT_EQ (fromRecord[i].shortTermHigh, fromHops[i].shortTermHigh) << i;
    }

    // The places over each limit of the table are those of the hop list's peaks; taken
    // once, those of the bank's last minute of peaks.
    const auto overs = often.overs(), lateOvers = once.overs();
    ASSERT_EQ (overs.size(), 2u) << "-1 and -2 dBTP";
    const auto firstKept = (size_t) hops - (size_t) MeterBank::hopPeaksKept;
    for (const auto& recorded : overs)
    {
        const auto listed = report::truePeakOvers (all, recorded.limit);
        EXPECT_GE (recorded.count(), (size_t) (recorded.limit == -1.0 ? 125 : 125 + 93)) << "a run at least for each loud hop";
        ASSERT_EQ (recorded.count(), listed.count()) << recorded.limit;
        for (size_t i = 0; i < listed.runs().size(); ++i)
        {
            const auto& a = recorded.runs()[i];
            const auto& b = listed.runs()[i];
            EXPECT_EQ (std::tie (a.channel, a.firstHop, a.endHop, a.highest), std::tie (b.channel, b.firstHop, b.endHop, b.highest)) << i;
        }
        EXPECT_GE (recorded.hopsCovered(), (size_t) hops - 1);

        const auto& late = lateOvers[(size_t) (&recorded - overs.data())];
        const auto lateCount = (size_t) std::count_if (listed.runs().begin(), listed.runs().end(), [&] (const auto& o) { return o.firstHop >= firstKept; });
        EXPECT_EQ (late.count(), lateCount) << recorded.limit;
        ASSERT_GT (late.count(), 0u);
        EXPECT_EQ (late.runs()[0].firstHop, std::find_if (listed.runs().begin(), listed.runs().end(), [&] (const auto& o) { return o.firstHop >= firstKept; })->firstHop);
    }

    // A new measurement, however soon it is looked at, starts the record again.
    meters->reset();
    const float* channels[] = { left.data(), right.data() };
    meters->process (channels, 2, 2205);
    often.take (*meters);
    EXPECT_EQ (often.hops(), 1u);
    EXPECT_EQ (often.curve().size(), 1u);
    EXPECT_TRUE (often.overs().empty()) << "no hop's peaks read yet";
}
