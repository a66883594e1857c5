// The FFT analyser behind the spectrum and spectrogram: its level scale, its point
// mapping, the level smoothing and when that restarts.
#include "AllocationCounter.h"
#include "Signals.h"

#include "dsp/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ov;
using namespace ov::test;

namespace
{
// Tests the level, frequency and smoothing behaviour of Spectrum against values worked out
// independently. Each test builds a View from the plain one, appends a generated signal, calls
// compute with a point count and a time step, then reads the public result fields. Samples must be
// appended before the compute that should see them, and a Spectrum keeps its smoothing state
// between computes, so cases that must not influence each other use a fresh one. The small helpers
// restate the axis and tilt formulas, so the expected values do not come from the analyser itself.
View plainView (double rate = 48000.0)
{
    View v;
    v.order = 13;
    v.sampleRate = rate;
    v.minHz = 20.0f;
    v.maxHz = 20000.0f;
    return v;
}

void append (Spectrum& s, const Signal& signal)
{
    // A mono signal is sent as two identical channels, so its stereo mean equals the left channel.
    s.append (signal.left.data(), (signal.stereo() ? signal.right : signal.left).data(), signal.size());
}

// Points are spaced by a constant ratio, with k = 0 on minHz and k = points - 1 on maxHz. It
// divides by points - 1, so points must be at least 2.
double pointHz (const View& v, int points, int k)
{
    return v.minHz * std::pow ((double) v.maxHz / v.minHz, (double) k / (points - 1));
}

// The tilt in dB pivots on 1 kHz: a slope of 4.5 gives 0 there and 4.5 * log2(0.02) = -25.4 at 20
// Hz.
float tilt (const View& v, double hz)
{
    return (float) (v.slope * std::log2 (hz / 1000.0));
}
} // namespace

TEST (Spectrum, FullScaleSineReadsZeroDecibelsAtItsFrequencyAndOneSidedThreeDecibelsLower)
{
    const auto v = plainView();
    const double binHz = 48000.0 / 8192.0;
    const double hz = 171 * binHz; // on a bin centre: no scalloping loss

    struct Case
    {
        bool oneSided;
        float expected;
    };
    // With one channel silent the mean of the two powers halves, and 10 * log10(0.5) = -3.0103.
    for (const auto& c : { Case { false, 0.0f }, Case { true, -3.0103f } })
    {
        Spectrum s;
        auto tone = sine (hz, 1.0, 48000.0, 8192);
        if (c.oneSided)
            std::fill (tone.right.begin(), tone.right.end(), 0.0f);
        append (s, tone);
        s.compute (v, 1000, 1.0f / 60.0f);

        const auto& db = s.db[0];
        const auto peak = std::max_element (db.begin(), db.end());
        EXPECT_NEAR (*peak, c.expected, 0.01f) << "one-sided " << c.oneSided;
        // Neighbouring points near 1 kHz lie about 6.9 Hz apart, so the nearest is at most about
        // 3.5 Hz away, inside the one-bin tolerance of 5.86 Hz.
        EXPECT_NEAR (pointHz (v, 1000, (int) (peak - db.begin())), hz, binHz);
        EXPECT_EQ (s.channels, 1);
    }
}

TEST (Spectrum, SilenceReadsMinusTwoHundredPlusTheTilt)
{
    Spectrum s;
    auto v = plainView();
    v.slope = 4.5f;
    // Putting the first point on the tilt's pivot leaves the bare floor to be read, whatever the
    // slope.
    v.minHz = 1000.0f;
    s.compute (v, 300, 0.016f);
    EXPECT_FLOAT_EQ (s.db[0][0], -200.0f);

    v.minHz = 20.0f;
    s.compute (v, 300, 0.016f);
    EXPECT_NEAR (s.db[0][0], -225.4f, 0.05f);
    for (int k = 0; k < 300; ++k)
        ASSERT_NEAR (s.db[0][(size_t) k], -200.0f + tilt (v, pointHz (v, 300, k)), 1e-3f);
}

TEST (Spectrum, PointCountBelowTwoAndTheOrderAreClamped)
{
    struct Case
    {
        int order, points, expectedOrder;
        size_t expectedPoints;
    };
    // Orders 9 and 16 land on the limits 10 and 15, and 0 or 1 points become 2; the last case is
    // in range and must pass unchanged.
    for (const auto& c : { Case { 9, 0, 10, 2 }, Case { 16, 1, 15, 2 }, Case { 12, 7, 12, 7 } })
    {
        Spectrum s;
        auto v = plainView();
        v.order = c.order;
        s.compute (v, c.points, 0.016f);
        EXPECT_EQ (s.order, c.expectedOrder);
        EXPECT_EQ (s.window.size(), (size_t) 1 << c.expectedOrder);
        EXPECT_EQ (s.db[0].size(), c.expectedPoints);
        EXPECT_EQ (s.db[1].size(), c.expectedPoints);
    }

    // Two points sit on the two ends of the axis: a full-scale 20 kHz tone shows in the last.
    Spectrum s;
    append (s, sine (20000.0, 1.0, 48000.0, 8192));
    s.compute (plainView(), 1, 0.016f);
    EXPECT_GT (s.db[0][1], -3.0f);
    EXPECT_LT (s.db[0][0], -60.0f);
}

TEST (Spectrum, SmoothingFollowsTheTimeConstantAndRestartsOnOrderOrPointChange)
{
    auto v = plainView();
    v.speedMs = 1000.0f;
    // 32768 samples fill even the longest frame, order 15, so the silence appended later pushes
    // the whole tone out.
    const auto tone = sine (171 * 48000.0 / 8192.0, 1.0, 48000.0, 32768);
    const Signal silence { std::vector<float> (32768, 0.0f), std::vector<float> (32768, 0.0f) };

    const auto loudestAfterSilence = [&] (auto change)
    {
        Spectrum s;
        append (s, tone);
        // The first compute has to show the tone at full level at once, because the decay expected
        // below is measured from 0 dB.
        s.compute (v, 400, 0.1f);
        append (s, silence);
        auto next = v;
        int points = 400;
        change (next, points);
        s.compute (next, points, 0.1f);
        return *std::max_element (s.db[0].begin(), s.db[0].end());
    };

    // Unchanged set-up: the power decays by exp(-0.1) per 0.1 s, far from silence.
    const float kept = loudestAfterSilence ([] (View&, int&) {});
    // 0.1 s against a 1000 ms time constant leaves exp(-0.1) = 0.905 of the power, which is -0.43
    // dB.
    EXPECT_NEAR (kept, 10.0f * std::log10 (std::exp (-0.1f)), 0.02f);

    // No smoothing, a new order or a new point count: the silent frame shows at once.
    EXPECT_FLOAT_EQ (loudestAfterSilence ([] (View& next, int&) { next.speedMs = 0.0f; }), -200.0f);
    EXPECT_FLOAT_EQ (loudestAfterSilence ([] (View& next, int&) { next.order = 12; }), -200.0f);
    EXPECT_FLOAT_EQ (loudestAfterSilence ([] (View&, int& points) { points = 401; }), -200.0f);
}

TEST (Spectrum, MidSideOfIdenticalChannelsLeavesTheSideSilent)
{
    auto v = plainView();
    v.midSide = 1;
    v.slope = 3.0f;
    Spectrum s;
    append (s, noise (0.5, 8192, 7));
    auto mono = noise (0.5, 8192, 7);
    mono.right = mono.left;
    // These 8192 samples fill the order 13 frame exactly and displace the earlier noise; any of it
    // left over could show up in the side.
    append (s, mono);
    s.compute (v, 200, 0.016f);

    EXPECT_EQ (s.channels, 2);
    for (int k = 0; k < 200; ++k)
        ASSERT_NEAR (s.db[1][(size_t) k], -200.0f + tilt (v, pointHz (v, 200, k)), 1e-3f);
    EXPECT_GT (*std::max_element (s.db[0].begin(), s.db[0].end()), -60.0f);
}

TEST (Spectrum, NarrowPointsInterpolateAndWidePointsTakeTheMaximumOrTheMeanOfTheirBins)
{
    for (const float octaves : { 0.0f, 1.0f / 6.0f })
    {
        auto v = plainView();
        v.smoothOctaves = octaves;
        Spectrum s;
        append (s, noise (0.5, 8192, 3));
        const int points = 120;
        s.compute (v, points, 0.016f);

        const double binHz = 48000.0 / 8192.0;
        const auto& power = s.powerA;
        const auto level = [] (double m) { return (float) (10.0 * std::log10 (std::max (m, 1e-20))); };

        int narrow = 0, wide = 0;
        for (int k = 0; k < points; ++k)
        {
            const double f = pointHz (v, points, k);
            // Each point covers half a step either side of its frequency. The 1000 is maxHz /
            // minHz of the plain view and must change with it.
            double lo = pointHz (v, points, k) * std::pow (1000.0, -0.5 / (points - 1));
            double hi = pointHz (v, points, k) * std::pow (1000.0, 0.5 / (points - 1));
            if (octaves > 0.0f)
            {
                // Octave smoothing can only widen the range, never make it narrower than the
                // point's own step.
                lo = std::min (lo, f / std::pow (2.0, octaves / 2));
                hi = std::max (hi, f * std::pow (2.0, octaves / 2));
            }

            double expected;
            // With 120 points and no smoothing, a step is about 5.8 % of the frequency, so points
            // below roughly 101 Hz span less than one bin.
            if ((hi - lo) / binHz < 1.0)
            {
                ++narrow;
                // At 20 Hz q is 3.41, so bin 3 weighs 0.59 and bin 4 weighs 0.41.
                const double q = f / binHz;
                const int i0 = (int) q;
                expected = (1.0 - (q - i0)) * power[(size_t) i0] + (q - i0) * power[(size_t) i0 + 1];
            }
            else
            {
                ++wide;
                // Only bins whose centres lie within the range count. A range at least one bin
                // wide holds at least one centre, so the mean never divides by zero.
                const int first = (int) std::ceil (lo / binHz), last = (int) std::floor (hi / binHz);
                double sum = 0.0, largest = 0.0;
                for (int i = first; i <= last; ++i)
                {
                    sum += power[(size_t) i];
                    largest = std::max (largest, power[(size_t) i]);
                }
                expected = octaves > 0.0f ? sum / (last - first + 1) : largest;
            }
            ASSERT_NEAR (s.db[0][(size_t) k], level (expected), 1e-3f) << "point " << k << " octaves " << octaves;
        }
        // Both branches must have run, or the comparison would have proved only one of the two
        // rules.
        EXPECT_GT (narrow, 0);
        EXPECT_GT (wide, 0);
    }
}

TEST (Spectrum, BinPowersMatchADirectTransformInDoublePrecision)
{
    // Whichever FFT engine the build links, the powers are those of the windowed frame.
    auto v = plainView();
    v.order = 10;
    Spectrum s;
    const auto programme = noise (0.5, 1024, 11);
    append (s, programme);
    s.compute (v, 64, 0.016f);

    const int n = 1024;
    // A sine of amplitude 1 on a bin centre sums to windowSum / 2, so this factor brings it to a
    // power of 1, or 0 dB.
    const double scale = 2.0 / s.windowSum;
    double largest = 0.0;
    std::vector<double> expected (n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = (double) programme.left[(size_t) i] * s.window[(size_t) i];
            re += x * std::cos (2.0 * M_PI * k * i / n);
            im -= x * std::sin (2.0 * M_PI * k * i / n);
        }
        expected[(size_t) k] = (re * re + im * im) * scale * scale;
        // The tolerance is a fraction of the strongest bin, since single-precision rounding error
        // does not shrink with the weak bins.
        largest = std::max (largest, expected[(size_t) k]);
    }

    // Channel A before the stereo mean: recompute it from the mean and channel B.
    for (int k = 0; k <= n / 2; ++k)
        ASSERT_NEAR (2.0 * s.powerA[(size_t) k] - s.powerB[(size_t) k], expected[(size_t) k], largest * 1e-5) << "bin " << k;
}

TEST (Spectrum, ComputeAllocatesNothingOnceSetUp)
{
    auto v = plainView();
    v.smoothOctaves = 1.0f / 6.0f;
    v.speedMs = 300.0f;
    Spectrum s;
    append (s, noise (0.5, 8192, 2));
    s.compute (v, 500, 0.016f);

    // A new tilt or speed takes effect without a new set-up.
    v.slope = 3.0f;
    v.speedMs = 80.0f;
    // Counting starts after the first compute, which is allowed to allocate; order, point count
    // and octave smoothing then stay the same.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 3; ++i)
        s.compute (v, 500, 0.016f);
    EXPECT_EQ (counter.allocations(), 0u);
}
