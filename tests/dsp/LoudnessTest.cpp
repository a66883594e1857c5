#include "Signals.h"
#include "dsp/Loudness.h"
#include "dsp/Simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace ov;
using namespace ov::test;

namespace
{
// Pass-through filters turn the meter into a plain mean-square meter, so a
// constant input gives a known loudness in every block.
void bypassKWeighting (Loudness& l)
{
    for (auto* b : { &l.shelf[0], &l.shelf[1], &l.highPass[0], &l.highPass[1] })
        *b = Biquad {};
}

void feed (Loudness& l, const Signal& s, int block = 480)
{
    for (int done = 0; done < s.size(); done += block)
    {
        const int n = std::min (block, s.size() - done);
        l.process (s.left.data() + done, s.stereo() ? s.right.data() + done : nullptr, n);
    }
}

Signal constant (float value, int numSamples, bool stereo = true)
{
    Signal s;
    s.left.assign ((size_t) numSamples, value);
    if (stereo)
        s.right = s.left;
    return s;
}
} // namespace

TEST (Loudness, KWeightingMatchesTheBs1770TablesAt48k)
{
    Loudness l;
    l.prepare (48000.0);
    const auto& s = l.shelf[0];
    const auto& h = l.highPass[0];

    EXPECT_NEAR (s.b0, 1.53512486, 1e-8);
    EXPECT_NEAR (s.b1, -2.69169619, 1e-8);
    EXPECT_NEAR (s.b2, 1.19839281, 1e-8);
    EXPECT_NEAR (s.a1, -1.69065929, 1e-8);
    EXPECT_NEAR (s.a2, 0.73248077, 1e-8);
    EXPECT_EQ (h.b0, 1.0);
    EXPECT_EQ (h.b1, -2.0);
    EXPECT_EQ (h.b2, 1.0);
    EXPECT_NEAR (h.a1, -1.99004745, 1e-8);
    EXPECT_NEAR (h.a2, 0.99007225, 1e-8);
}

TEST (Loudness, HopIsATenthOfASecondAndNeverZero)
{
    const std::pair<double, int> cases[] = { { 48000.0, 4800 }, { 44100.0, 4410 }, { 96000.0, 9600 },
                                             { 22050.0, 2205 }, { 384000.0, 38400 }, { 10.0, 1 }, { 1.0, 1 } };
    Loudness l;
    for (const auto& [rate, hop] : cases)
    {
        l.prepare (rate);
        EXPECT_EQ (l.hopSize, hop) << rate;
    }
}

TEST (Loudness, FullScale997HzSineReadsZeroLufsStereoAndMinus3Mono)
{
    struct Case { double rate; bool stereo; float expected; };
    const Case cases[] = { { 48000.0, true, 0.0f }, { 44100.0, true, 0.0f },
                           { 48000.0, false, -3.01f }, { 44100.0, false, -3.01f } };

    for (const auto& c : cases)
    {
        Loudness l;
        l.prepare (c.rate);
        feed (l, sine (997.0, 1.0, c.rate, (int) (2.0 * c.rate), 0.0, c.stereo));
        EXPECT_NEAR (l.momentary.load(), c.expected, 0.01f) << c.rate << (c.stereo ? " stereo" : " mono");
    }
}

TEST (Loudness, ValuesAppearAfterFourAndThirtyHops)
{
    Loudness l;
    l.prepare (48000.0);
    const auto tone = constant (0.5f, 4800);

    for (int hop = 1; hop <= 31; ++hop)
    {
        feed (l, tone);
        const bool hasMomentary = hop >= 4;
        const bool hasShortTerm = hop >= 30;
        EXPECT_EQ (std::isfinite (l.momentary.load()), hasMomentary) << hop;
        EXPECT_EQ (std::isfinite (l.shortTerm.load()), hasShortTerm) << hop;
        EXPECT_EQ (std::isfinite (l.historyMomentaryAt ((std::uint32_t) hop - 1)), hasMomentary) << hop;
        EXPECT_EQ (std::isfinite (l.historyShortTermAt ((std::uint32_t) hop - 1)), hasShortTerm) << hop;
    }
    EXPECT_EQ (l.historyCount.load(), 31u);
}

TEST (Loudness, OneLevelGivesItsOwnIntegratedValueAndNoRange)
{
    Loudness l;
    bypassKWeighting (l);
    feed (l, constant (0.1f, 48000 * 5));

    // Mean square of one channel 0.01, two channels 0.02.
    const double expected = 10.0 * std::log10 (2.0 * 0.1f * 0.1f) - 0.691;
    EXPECT_NEAR (l.integrated(), expected, 1e-4);
    EXPECT_NEAR (l.momentary.load(), expected, 1e-4);
    EXPECT_EQ (l.loudnessRange(), 0.0);
}

TEST (Loudness, RelativeGateDropsQuietBlocks)
{
    // 10 s at one level and 10 s 30 dB lower: the quiet part falls below the
    // -10 LU gate. The three blocks straddling the change still count and pull
    // the result down by about 0.07 LU.
    Loudness l;
    bypassKWeighting (l);
    feed (l, constant (0.1f, 480000));
    feed (l, constant (0.1f * 0.0316227766f, 480000));

    const double loud = 10.0 * std::log10 (2.0 * 0.1f * 0.1f) - 0.691;
    EXPECT_NEAR (l.integrated(), loud - 0.066, 0.01);
}

TEST (Loudness, SilenceGivesNoValuesButKeepsTheMaximumAndIntegrated)
{
    // As in processBlock: the filters' tail decays to exactly zero instead of
    // lingering as denormals.
    const ScopedNoDenormals noDenormals;
    Loudness l;
    l.prepare (48000.0);
    feed (l, sine (997.0, 0.5, 48000.0, 48000 * 4));
    feed (l, constant (0.0f, 48000 * 6));
    const float max = l.momentaryMax.load();
    const float integrated = l.integrated();
    ASSERT_TRUE (std::isfinite (max));

    feed (l, constant (0.0f, 48000 * 4));
    EXPECT_EQ (l.momentary.load(), Loudness::noValue);
    EXPECT_EQ (l.shortTerm.load(), Loudness::noValue);
    EXPECT_EQ (l.momentaryMax.load(), max);
    EXPECT_EQ (l.integrated(), integrated);
}

TEST (Loudness, EmptyMeterHasNoIntegratedValueAndZeroRange)
{
    Loudness l;
    EXPECT_EQ (l.integrated(), Loudness::noValue);
    EXPECT_EQ (l.loudnessRange(), 0.0);
}

TEST (Loudness, ProgrammeFarOverFullScaleKeepsItsIntegratedValueAndRange)
{
    // Float files can go far over full scale. A programme of 10-second steps from
    // -30 to -10 LUFS, played as it is and raised by whole amounts up to +600 dB,
    // must read the same range and its integrated value raised by the same amount.
    Signal programme;
    for (int step = 0; step < 5; ++step)
    {
        const auto level = (float) std::pow (10.0, (-30.0 + 5.0 * step + 0.691) / 20.0) / std::sqrt (2.0f);
        const auto part = constant (level, 48000 * 10);
        programme.left.insert (programme.left.end(), part.left.begin(), part.left.end());
        programme.right.insert (programme.right.end(), part.right.begin(), part.right.end());
    }

    Loudness reference;
    bypassKWeighting (reference);
    feed (reference, programme);
    ASSERT_GT (reference.loudnessRange(), 10.0);

    for (const double raise : { 20.0, 40.0, 100.0, 600.0 })
    {
        auto raised = programme;
        const auto gain = (float) std::pow (10.0, raise / 20.0);
        for (auto* channel : { &raised.left, &raised.right })
            for (auto& x : *channel)
                x *= gain;

        Loudness l;
        bypassKWeighting (l);
        feed (l, raised);
        EXPECT_NEAR (l.integrated(), reference.integrated() + raise, 0.11) << raise;
        EXPECT_NEAR (l.loudnessRange(), reference.loudnessRange(), 0.11) << raise;
        EXPECT_NEAR (l.momentaryMax.load(), reference.momentaryMax.load() + raise, 1e-3) << raise;
    }
}

TEST (Loudness, HistoryWrapsAfterTenMinutes)
{
    // At 10 Hz one hop is one sample, so 6001 samples give 6001 hops.
    Loudness l;
    l.prepare (10.0);
    bypassKWeighting (l);

    Signal ramp;
    for (int k = 0; k < 6001; ++k)
        ramp.left.push_back (0.5f + 0.0001f * (float) k);
    ramp.right = ramp.left;
    feed (l, ramp, 1000);

    EXPECT_EQ (l.historyCount.load(), 6001u);
    EXPECT_EQ (l.historyMomentary[0].load(), l.historyMomentaryAt (6000));
    EXPECT_NE (l.historyMomentary[0].load(), l.historyMomentary[1].load());
    EXPECT_GT (l.historyMomentary[0].load(), l.historyMomentary[5999].load()); // hop 6000 is the loudest
}

TEST (Loudness, ResetRequestClearsEverythingAtTheNextBlock)
{
    Loudness l;
    l.prepare (48000.0);
    feed (l, sine (997.0, 0.5, 48000.0, 48000 * 4));
    l.resetRequested.store (true);

    EXPECT_TRUE (std::isfinite (l.momentary.load())); // nothing happens until the audio thread runs
    float one = 0.0f;
    l.process (&one, &one, 1);

    EXPECT_FALSE (l.resetRequested.load());
    EXPECT_EQ (l.momentary.load(), Loudness::noValue);
    EXPECT_EQ (l.momentaryMax.load(), Loudness::noValue);
    EXPECT_EQ (l.integrated(), Loudness::noValue);
    EXPECT_EQ (l.historyCount.load(), 0u);
    EXPECT_EQ (l.hopSamples, 1);
}

TEST (Loudness, NonFiniteSamplesAreMeasuredAsSilence)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    auto clean = sine (997.0, 0.5, 48000.0, 48000 * 4);
    clean.left[30000] = clean.right[30000] = 0.0f;

    Loudness reference;
    feed (reference, clean);

    for (float value : bad)
    {
        auto poisoned = clean;
        poisoned.left[30000] = value;
        poisoned.right[30000] = value;

        Loudness l;
        feed (l, poisoned);
        EXPECT_EQ (l.momentary.load(), reference.momentary.load()) << value;
        EXPECT_EQ (l.shortTerm.load(), reference.shortTerm.load()) << value;
        EXPECT_EQ (l.integrated(), reference.integrated()) << value;
    }
}

TEST (Loudness, StereoFiltersMatchTwoPlainBiquadsBitForBit)
{
    // The stereo filters run both channels in one vector; the energy must be that of
    // two plain filters, summed left square plus right square, sample by sample.
    const auto s = noise (0.8, 4000, 21);
    auto meter = std::make_unique<Loudness>();
    Biquad shelf[2] = { meter->shelf[0], meter->shelf[1] }, highPass[2] = { meter->highPass[0], meter->highPass[1] };

    double energy = 0.0;
    for (int k = 0; k < s.size(); ++k)
    {
        const double l = highPass[0].process (shelf[0].process ((double) s.left[(size_t) k]));
        const double r = highPass[1].process (shelf[1].process ((double) s.right[(size_t) k]));
        energy += l * l + r * r;
    }

    meter->process (s.left.data(), s.right.data(), s.size());
    EXPECT_EQ (meter->hopEnergy, energy);
}

namespace
{
// BS.1770's K-weighting at 48 kHz from the standard's own tables, written out plainly
// so that the meter is checked against something it does not share.
std::vector<double> kWeighted (const std::vector<double>& x)
{
    struct Section { double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0; };
    Section stages[] = { { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
                         { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 } };
    std::vector<double> y (x);
    for (auto& s : stages)
        for (auto& v : y)
        {
            const double out = s.b0 * v + s.z1;
            s.z1 = s.b1 * v - s.a1 * out + s.z2;
            s.z2 = s.b2 * v - s.a2 * out;
            v = out;
        }
    return y;
}

// Sums of a * b over each 100 ms hop at 48 kHz.
std::vector<double> hopSums (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> sums (a.size() / 4800, 0.0);
    for (size_t h = 0; h < sums.size(); ++h)
        for (size_t k = h * 4800; k < (h + 1) * 4800; ++k)
            sums[h] += a[k] * b[k];
    return sums;
}

double lufsOf (double meanSquare) { return 10.0 * std::log10 (meanSquare) - 0.691; }

// Integrated loudness and loudness range straight from the blocks, as BS.1770 and
// EBU Tech 3342 define them: every block above a gate counts, the percentiles are
// read from the sorted list of short-term values. Also each measure's gate and the
// loudness of its last block.
struct Direct
{
    double integrated, integratedGate, lastMomentary;
    double range, rangeGate, lastShortTerm;
};

Direct directMeasurement (const std::vector<double>& hopMeanSquare)
{
    const auto blocks = [&] (size_t hops)
    {
        std::vector<double> ms;
        for (size_t end = hops; end <= hopMeanSquare.size(); ++end)
        {
            double sum = 0.0;
            for (size_t h = end - hops; h < end; ++h)
                sum += hopMeanSquare[h];
            ms.push_back (sum / (double) hops);
        }
        return ms;
    };
    const auto gateOf = [] (const std::vector<double>& ms, double relative)
    {
        double sum = 0.0;
        int n = 0;
        for (double m : ms)
            if (lufsOf (m) > -70.0)
                sum += m, ++n;
        return lufsOf (sum / n) + relative;
    };

    Direct d {};
    const auto momentary = blocks (4);
    d.integratedGate = gateOf (momentary, -10.0);
    double sum = 0.0;
    int n = 0;
    for (double m : momentary)
        if (lufsOf (m) > d.integratedGate)
            sum += m, ++n;
    d.integrated = lufsOf (sum / n);
    d.lastMomentary = lufsOf (momentary.back());

    const auto shortTerm = blocks (30);
    d.rangeGate = gateOf (shortTerm, -20.0);
    std::vector<double> counted;
    for (double m : shortTerm)
        if (lufsOf (m) > d.rangeGate)
            counted.push_back (lufsOf (m));
    std::sort (counted.begin(), counted.end());
    const auto percentile = [&] (double p) { return counted[(size_t) std::floor (p * (double) (counted.size() - 1))]; };
    d.range = percentile (0.95) - percentile (0.10);
    d.lastShortTerm = lufsOf (shortTerm.back());
    return d;
}
} // namespace

TEST (Loudness, EveryBlockAboveTheGateCountsHoweverClose)
{
    // Ten seconds of a 1 kHz tone, then ten seconds of it quieter, the quiet level
    // chosen so that the quiet blocks sit a given distance above or below the
    // relative gate of integrated loudness (-10 LU) or of the loudness range
    // (-20 LU). Counting them or not moves the result by LUs, so each distance
    // must land on the right side of the gate.
    constexpr int half = 48000 * 10;
    constexpr double loud = 0.1;
    const auto tone = [] (int from, int to)
    {
        std::vector<double> x (2 * half, 0.0);
        for (int k = from; k < to; ++k)
            x[(size_t) k] = std::sin (2.0 * pi * 1000.0 * k / 48000.0);
        return kWeighted (x);
    };
    const auto y1 = tone (0, half), y2 = tone (half, 2 * half);
    const auto a = hopSums (y1, y1), b = hopSums (y1, y2), c = hopSums (y2, y2);
    const auto hopsFor = [&] (double quiet)
    {
        std::vector<double> ms (a.size());
        for (size_t h = 0; h < ms.size(); ++h)
            ms[h] = (loud * loud * a[h] + 2.0 * loud * quiet * b[h] + quiet * quiet * c[h]) / 4800.0;
        return ms;
    };

    for (const bool rangeGate : { false, true })
    {
        const auto distance = [&] (const Direct& d)
        {
            return rangeGate ? d.lastShortTerm - d.rangeGate : d.lastMomentary - d.integratedGate;
        };

        for (const double wanted : { 0.001, 0.01, 0.04, 0.15, 0.3, -0.001, -0.01, -0.04, -0.15, -0.3 })
        {
            // The quiet blocks rise against the gate as the quiet level rises.
            double low = -40.0, high = 0.0;
            for (int step = 0; step < 60; ++step)
            {
                const double mid = 0.5 * (low + high);
                (distance (directMeasurement (hopsFor (loud * std::pow (10.0, mid / 20.0)))) < wanted ? low : high) = mid;
            }
            const double quiet = loud * std::pow (10.0, low / 20.0);

            std::vector<float> samples (2 * half);
            std::vector<double> asDouble (2 * half);
            for (int k = 0; k < 2 * half; ++k)
            {
                samples[(size_t) k] = (float) ((k < half ? loud : quiet) * std::sin (2.0 * pi * 1000.0 * k / 48000.0));
                asDouble[(size_t) k] = samples[(size_t) k];
            }
            const auto y = kWeighted (asDouble);
            auto hops = hopSums (y, y);
            for (auto& h : hops)
                h /= 4800.0;
            const auto expected = directMeasurement (hops);
            const std::string what = (rangeGate ? "range gate, " : "integrated gate, ") + std::to_string (wanted) + " LU";
            ASSERT_NEAR (distance (expected), wanted, 1e-4) << what;

            Loudness l;
            l.process (samples.data(), nullptr, (int) samples.size());
            EXPECT_NEAR (l.integrated(), expected.integrated, 0.002) << what;
            EXPECT_NEAR (l.loudnessRange(), expected.range, 0.002) << what;
        }
    }
}
