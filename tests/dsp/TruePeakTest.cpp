#include "Signals.h"
#include "dsp/LowRateTruePeak.h"
#include "dsp/MeterBank.h"
#include "dsp/TruePeak.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

using namespace ov;
using namespace ov::test;

TEST (TruePeak, PhaseTapSums)
{
    TruePeak tp;
    const double expected[] = { 1.0, 1.00033, 1.00069, 1.00033 };

    for (int p = 0; p < TruePeak::phases; ++p)
    {
        const double sum = std::accumulate (std::begin (tp.coef[p]), std::end (tp.coef[p]), 0.0);
        EXPECT_NEAR (sum, expected[p], 2e-5) << "phase " << p;
        if (p > 0)
            EXPECT_EQ (tp.coef[p][12], 0.0f);
    }
    EXPECT_EQ (tp.coef[0][6], 1.0f);
}

TEST (TruePeak, ImpulseAppearsAfterSixSamplesWithItsRingingBefore)
{
    TruePeak tp;
    float one = 1.0f, zero = 0.0f;
    std::vector<float> peaks { tp.process (&one, nullptr, 1) };
    for (int k = 0; k < 8; ++k)
        peaks.push_back (tp.process (&zero, nullptr, 1));

    EXPECT_NEAR (peaks[5], 0.897f, 0.001f);
    EXPECT_EQ (peaks[6], 1.0f);
    EXPECT_LT (peaks[7], 1.0f);
}

TEST (TruePeak, KnownSignals)
{
    struct Case { const char* name; Signal signal; float expected; float tolerance; };

    Signal step;
    step.left.assign (64, 0.0f);
    step.left.resize (128, 0.5f);
    step.right = step.left;

    const Case cases[] = {
        { "step to 0.5 overshoots", step, 0.563f, 0.001f },
        { "fs/4 with samples at 0.7071", sine (12000.0, 1.0, 48000.0, 4800, pi / 4.0), 1.012f, 0.001f },
        { "997 Hz full scale", sine (997.0, 1.0, 48000.0, 48000), 1.0005f, 0.0005f },
    };

    for (const auto& c : cases)
    {
        TruePeak tp;
        EXPECT_NEAR (tp.process (c.signal.left.data(), c.signal.right.data(), c.signal.size()), c.expected, c.tolerance) << c.name;
    }
}

TEST (TruePeak, MonoLeavesTheRightHistoryAlone)
{
    TruePeak tp;
    const auto s = noise (0.5, 40, 3);
    tp.process (s.left.data(), s.right.data(), s.size());

    float right[2 * TruePeak::taps];
    std::copy (std::begin (tp.history[1]), std::end (tp.history[1]), right);
    tp.process (s.left.data(), nullptr, 7);

    EXPECT_TRUE (std::equal (std::begin (right), std::end (right), std::begin (tp.history[1])));
}

TEST (TruePeak, EmptyBlockChangesNothing)
{
    TruePeak tp;
    const auto s = noise (0.5, 5);
    tp.process (s.left.data(), s.right.data(), s.size());
    const int pos = tp.pos;

    EXPECT_EQ (tp.process (s.left.data(), s.right.data(), 0), 0.0f);
    EXPECT_EQ (tp.pos, pos);
}

TEST (TruePeak, NonFiniteSamplesAreMeasuredAsSilence)
{
    auto s = sine (997.0, 0.5, 48000.0, 2000);
    TruePeak reference;
    auto clean = s;
    clean.left[700] = clean.right[700] = 0.0f;
    const float expected = reference.process (clean.left.data(), clean.right.data(), clean.size());

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        s.left[700] = s.right[700] = bad;
        TruePeak tp;
        EXPECT_EQ (tp.process (s.left.data(), s.right.data(), s.size()), expected) << bad;
    }
}

namespace
{
// The kernels this processor can run; each must give the numbers of the plain loop.
std::vector<TruePeak::Kernel> kernelsHere()
{
    std::vector<TruePeak::Kernel> kernels { TruePeak::Kernel::portable };
    const auto widest = TruePeak().kernel;
    if (widest != TruePeak::Kernel::portable)
        kernels.push_back (TruePeak::Kernel::sse2);
    if (widest == TruePeak::Kernel::avx)
        kernels.push_back (TruePeak::Kernel::avx);
    return kernels;
}

// Block sizes that cross the 64-sample chunks, the 13-sample history and, at
// 48 kHz, the 4800-sample loudness hops at odd places.
constexpr int splits[] = { 1, 2, 13, 64, 65, 500, 7, 2413, 4800, 5001, 3, 12 };
} // namespace

TEST (TruePeak, EveryKernelMatchesThePlainPolyphaseSumBitForBit)
{
    // The straightforward form of the meter: each phase summed in single precision
    // from the newest sample back. Any faster form must give exactly these numbers.
    const auto s = noise (0.9, 20000, 11);

    for (const auto kernel : kernelsHere())
        for (const bool stereo : { true, false })
        {
            TruePeak tp;
            tp.kernel = kernel;
            std::vector<float> recent[2] = { std::vector<float> (TruePeak::taps), std::vector<float> (TruePeak::taps) };
            int done = 0;

            for (const int block : splits)
            {
                float expected = 0.0f;
                for (int k = done; k < done + block; ++k)
                {
                    for (int c = 0; c < (stereo ? 2 : 1); ++c)
                    {
                        auto& h = recent[c]; // newest first
                        h.insert (h.begin(), (c == 0 ? s.left : s.right)[(size_t) k]);
                        h.pop_back();
                        for (int p = 0; p < TruePeak::phases; ++p)
                        {
                            float y = 0.0f;
                            for (int t = 0; t < TruePeak::taps; ++t)
                                y += tp.coef[p][t] * h[(size_t) t];
                            expected = std::max (expected, std::abs (y));
                        }
                    }
                }

                EXPECT_EQ (tp.process (s.left.data() + done, stereo ? s.right.data() + done : nullptr, block), expected)
                    << "kernel " << (int) kernel << (stereo ? ", stereo" : ", mono") << ", block of " << block;
                done += block;
            }
        }
}

TEST (TruePeak, OnePassWithTheLoudnessMeterGivesTheSeparateResultsBitForBit)
{
    // The processor runs both meters in one loop; every number must be the one the
    // two meters give on their own, on every kernel, with resets and hops anywhere.
    auto s = noise (0.7, 250000, 5);
    s.left[3000] = std::numeric_limits<float>::quiet_NaN();
    s.right[9000] = std::numeric_limits<float>::infinity();

    for (const auto kernel : kernelsHere())
        for (const bool stereo : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "kernel " << (int) kernel << (stereo ? ", stereo" : ", mono"));
            auto separate = std::make_unique<Loudness>();
            auto together = std::make_unique<Loudness>();
            TruePeak alone, fused;
            alone.kernel = fused.kernel = kernel;

            int done = 0, round = 0;
            while (done + 5001 <= s.size())
            {
                const int block = splits[(size_t) round % std::size (splits)];
                if (++round == 9)
                    separate->resetRequested = together->resetRequested = true;

                const float* right = stereo ? s.right.data() + done : nullptr;
                separate->process (s.left.data() + done, right, block);
                const float peakAlone = alone.process (s.left.data() + done, right, block);
                const float peakFused = fused.process (s.left.data() + done, right, block, *together);
                done += block;

                ASSERT_EQ (peakFused, peakAlone) << "after " << done;
                ASSERT_EQ (together->hopEnergy, separate->hopEnergy) << "after " << done;
                ASSERT_EQ (together->hopSamples, separate->hopSamples) << "after " << done;
                for (int c = 0; c < 2; ++c)
                {
                    ASSERT_EQ (together->shelf[c].z1, separate->shelf[c].z1);
                    ASSERT_EQ (together->shelf[c].z2, separate->shelf[c].z2);
                    ASSERT_EQ (together->highPass[c].z1, separate->highPass[c].z1);
                    ASSERT_EQ (together->highPass[c].z2, separate->highPass[c].z2);
                }
            }

            ASSERT_EQ (together->historyCount.load(), separate->historyCount.load());
            ASSERT_GT (separate->historyCount.load(), 30u);
            for (std::uint32_t hop = 0; hop < separate->historyCount.load(); ++hop)
            {
                EXPECT_EQ (together->historyMomentaryAt (hop), separate->historyMomentaryAt (hop)) << hop;
                EXPECT_EQ (together->historyShortTermAt (hop), separate->historyShortTermAt (hop)) << hop;
            }
        }
}

namespace
{
constexpr double lowRates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0 };

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// A raised-cosine fade over the first samples: a sine switched on abruptly is not
// band-limited, and its reconstruction rings above its amplitude at the onset.
double fadeIn (double k, int length)
{
    return k >= length ? 1.0 : 0.5 - 0.5 * std::cos (pi * k / length);
}

// The true-peak maximum the meters read for a signal played at a rate, in dBTP.
float metersTruePeak (const Signal& signal, double rate)
{
    auto meters = std::make_unique<MeterBank>();
    meters->prepare (rate, *layoutWithChannels (signal.stereo() ? 2 : 1), 512);
    for (int done = 0; done < signal.size(); done += 512)
    {
        const int n = std::min (512, signal.size() - done);
        const float* channels[] = { signal.left.data() + done, signal.stereo() ? signal.right.data() + done : nullptr };
        meters->process (channels, signal.stereo() ? 2 : 1, n);
    }
    return meters->readings().truePeakMax.value();
}

// A band-limited signal: the sum of sines at the given fractions of the rate, its
// true peak found on the continuous signal itself, evaluated 64 times per sample.
struct SumOfSines
{
    Signal samples;
    double truePeak = 0.0;
};

SumOfSines sumOfSines (const std::vector<std::pair<double, double>>& fractionsAndPhases, double amplitude, double rate, int numSamples)
{
    auto value = [&] (double t)
    {
        double v = 0.0;
        for (const auto& [fraction, phase] : fractionsAndPhases)
            v += amplitude * std::sin (2.0 * pi * fraction * t + phase);
        return v * fadeIn (t, 400);
    };

    SumOfSines s;
    for (int k = 0; k < numSamples; ++k)
    {
        s.samples.left.push_back ((float) value (k));
        for (int sub = 0; sub < 64; ++sub)
            s.truePeak = std::max (s.truePeak, std::abs (value (k + sub / 64.0)));
    }
    s.samples.right = s.samples.left;
    return s;
}
} // namespace

TEST (TruePeakAtLowRates, MatchesTheContinuousSignalNearNyquist)
{
    // Sines at 0.40 and 0.45 of the rate whose samples fall at every distance from
    // their crests, and mixtures up to 0.47 of the rate.
    std::vector<std::vector<std::pair<double, double>>> signals = {
        { { 0.43, 0.3 }, { 0.47, 1.9 } },
        { { 0.38, 0.0 }, { 0.41, 2.2 }, { 0.46, 4.0 } },
        { { 0.449, 0.7 } },
    };
    for (int k = 0; k < 8; ++k)
        for (const double fraction : { 0.40, 0.45 })
            signals.push_back ({ { fraction, k * pi / 8.0 } });

    for (const double rate : lowRates)
        for (const auto& components : signals)
        {
            const auto s = sumOfSines (components, 0.3, rate, 2000);
            const double error = metersTruePeak (s.samples, rate) - decibels (s.truePeak);
            EXPECT_GT (error, -0.15) << rate << " Hz, " << components.size() << " sines";
            EXPECT_LT (error, 0.05) << rate << " Hz, " << components.size() << " sines";
        }
}

TEST (TruePeakAtLowRates, FromFortyFourOneUpTheFourTimesMeterAloneBitForBit)
{
    const auto programme = noise (0.5, 20000, 3);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        TruePeak alone;
        EXPECT_EQ (metersTruePeak (programme, rate), 20.0f * std::log10 (alone.process (programme.left.data(), programme.right.data(), programme.size()))) << rate;
    }
}
