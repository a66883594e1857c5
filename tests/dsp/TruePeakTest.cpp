#include "Signals.h"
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

TEST (TruePeak, AnImpulseReadsItsHeightWithinTheLatency)
{
    // Its reconstruction peaks at the sample itself; the reading comes once the fine
    // stage has the samples after it, no later than the silence a flush gives.
    TruePeak tp;
    float one = 1.0f, zero = 0.0f;
    float peak = tp.process (&one, nullptr, 1);
    for (int waited = 0; waited < TruePeak::latency; ++waited)
        peak = std::max (peak, tp.process (&zero, nullptr, 1));

    EXPECT_EQ (peak, 1.0f);
}

namespace
{
// A raised-cosine fade over the first and last samples: a sine switched on or off
// abruptly is not band-limited, and its reconstruction rings above its amplitude there.
double fade (double k, int numSamples, int length = 400)
{
    const double edge = std::min (k, numSamples - 1 - k);
    return edge >= length ? 1.0 : 0.5 - 0.5 * std::cos (pi * edge / length);
}

Signal faded (Signal s)
{
    for (int k = 0; k < s.size(); ++k)
    {
        s.left[(size_t) k] *= (float) fade (k, s.size());
        if (s.stereo())
            s.right[(size_t) k] *= (float) fade (k, s.size());
    }
    return s;
}
} // namespace

TEST (TruePeak, KnownSignals)
{
    struct Case { const char* name; Signal signal; float expected; float tolerance; };

    const Case cases[] = {
        // The four-times points alone read 1.012 here.
        { "fs/4 with samples at 0.7071", faded (sine (12000.0, 1.0, 48000.0, 4800, pi / 4.0)), 1.0f, 0.0005f },
        { "fs/4 with samples at 0 and 1", faded (sine (12000.0, 1.0, 48000.0, 4800)), 1.0f, 0.0005f },
        { "997 Hz full scale", faded (sine (997.0, 1.0, 48000.0, 48000)), 1.0f, 0.0005f },
    };

    for (const auto& c : cases)
    {
        TruePeak tp;
        const int n = c.signal.size();
        float peak = tp.process (c.signal.left.data(), c.signal.right.data(), n);
        const std::vector<float> silence (TruePeak::latency);
        peak = std::max (peak, tp.process (silence.data(), silence.data(), TruePeak::latency));
        EXPECT_NEAR (peak, c.expected, c.tolerance) << c.name;
    }
}

TEST (TruePeak, MonoAndEmptyBlocksLeaveTheOtherSamplesWhereTheyWere)
{
    // A burst on the right crosses the blocks; mono blocks in between (a quiet left)
    // and empty blocks must neither feed nor move the right channel, so its crest
    // reads as it does with no such blocks.
    auto s = noise (0.05, 3000, 3);
    for (int k = 900; k < 1300; ++k)
        s.right[(size_t) k] = 0.9f * (float) std::sin (pi * (k - 900) / 400.0) * (k % 2 == 0 ? 1.0f : -1.0f);

    const auto measure = [&] (bool interrupted)
    {
        TruePeak tp;
        float peak = 0.0f;
        for (int done = 0; done < s.size(); done += 100)
        {
            peak = std::max (peak, tp.process (s.left.data() + done, s.right.data() + done, 100));
            if (interrupted)
            {
                EXPECT_EQ (tp.process (s.left.data(), s.right.data(), 0), 0.0f);
                tp.process (s.left.data() + done, nullptr, 7);
            }
        }
        return peak;
    };

    EXPECT_GT (measure (false), 0.85f);
    EXPECT_EQ (measure (true), measure (false));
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

TEST (TruePeak, EveryKernelReadsThePeaksOfThePlainLoopBitForBit)
{
    // The plain loop marks the points; any faster form must mark the same points with
    // the same values, so that the fine stage reads the same peaks in the same blocks.
    auto s = noise (0.9, 20000, 11);
    for (int k = 3000; k < 3400; ++k) // a burst near Nyquist, where the marks are dense
        s.left[(size_t) k] = s.right[(size_t) k] = (k % 2 == 0 ? 0.95f : -0.95f) * (float) std::sin (pi * (k - 3000) / 400.0);

    for (const bool stereo : { true, false })
    {
        std::vector<float> expected;
        std::uint64_t expectedSearches = 0;
        for (const auto kernel : kernelsHere())
        {
            TruePeak tp;
            tp.kernel = kernel;
            std::vector<float> peaks;
            int done = 0;
            for (const int block : splits)
            {
                // A floor in some blocks, so that the gate moves.
                const float floor = done > 5000 ? 0.5f : 0.0f;
                peaks.push_back (tp.process (s.left.data() + done, stereo ? s.right.data() + done : nullptr, block, floor));
                done += block;
            }

            if (kernel == TruePeak::Kernel::portable)
            {
                expected = peaks;
                expectedSearches = tp.fineSearches;
                EXPECT_GT (expectedSearches, 100u);
            }
            EXPECT_EQ (peaks, expected) << "kernel " << (int) kernel << (stereo ? ", stereo" : ", mono");
            EXPECT_EQ (tp.fineSearches, expectedSearches) << "kernel " << (int) kernel << (stereo ? ", stereo" : ", mono");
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
double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// The true-peak maximum the meters read for a signal played at a rate in blocks of
// the given sizes (in turn), then flushed, in dBTP.
float metersTruePeak (const Signal& signal, double rate, std::initializer_list<int> blocks = { 512 })
{
    auto meters = std::make_unique<MeterBank>();
    meters->prepare (rate, *layoutWithChannels (signal.stereo() ? 2 : 1), 512);
    auto block = blocks.begin();
    for (int done = 0; done < signal.size();)
    {
        const int n = std::min (*block, signal.size() - done);
        const float* channels[] = { signal.left.data() + done, signal.stereo() ? signal.right.data() + done : nullptr };
        meters->process (channels, signal.stereo() ? 2 : 1, n);
        done += n;
        if (++block == blocks.end())
            block = blocks.begin();
    }
    meters->flushTruePeak();
    return meters->readings().truePeakMax.value();
}

// A band-limited signal: the sum of sines at the given fractions of the rate, its
// true peak found on the continuous signal itself, evaluated 64 times per sample.
struct SumOfSines
{
    Signal samples;
    double truePeak = 0.0;
};

SumOfSines sumOfSines (const std::vector<std::pair<double, double>>& fractionsAndPhases, double amplitude, int numSamples)
{
    auto value = [&] (double t)
    {
        double v = 0.0;
        for (const auto& [fraction, phase] : fractionsAndPhases)
            v += amplitude * std::sin (2.0 * pi * fraction * t + phase);
        return v * fade (t, numSamples);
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

TEST (TruePeak, FollowsAToneNearNyquistAsItFadesIn)
{
    // Sines at 0.40 and 0.45 of the rate whose samples fall at every distance from
    // their crests, and mixtures up to 0.47 of the rate, rising from silence: every
    // crest stands above the ones before, while the four-times points read it low.
    std::vector<std::vector<std::pair<double, double>>> signals = {
        { { 0.43, 0.3 }, { 0.47, 1.9 } },
        { { 0.38, 0.0 }, { 0.41, 2.2 }, { 0.46, 4.0 } },
        { { 0.449, 0.7 } },
    };
    for (int k = 0; k < 8; ++k)
        for (const double fraction : { 0.40, 0.45 })
            signals.push_back ({ { fraction, k * pi / 8.0 } });

    for (const double rate : { 8000.0, 22050.0, 44100.0, 96000.0 })
        for (const auto& components : signals)
        {
            const auto s = sumOfSines (components, 0.3, 2000);
            const double error = metersTruePeak (s.samples, rate) - decibels (s.truePeak);
            EXPECT_GT (error, -0.1) << rate << " Hz, " << components.size() << " sines at " << components[0].first;
            EXPECT_LT (error, 0.05) << rate << " Hz, " << components.size() << " sines at " << components[0].first;
        }
}

TEST (TruePeak, TheMaximumDoesNotDependOnHowTheBlocksAreSplit)
{
    // Which points are marked depends on the maximum found before them, and so on the
    // blocks; the maximum must not. Noise whose level rises and falls, with bursts.
    auto s = noise (0.2, 60000, 21);
    for (int k = 0; k < s.size(); ++k)
    {
        const float level = 1.0f + 3.0f * (float) std::abs (std::sin (k * 0.0002));
        s.left[(size_t) k] *= level;
        s.right[(size_t) k] *= (k / 7000) % 2 == 0 ? level : 1.0f;
    }

    for (const double rate : { 22050.0, 48000.0 })
    {
        const float whole = metersTruePeak (s, rate, { 60000 });
        EXPECT_EQ (metersTruePeak (s, rate, { 1 }), whole) << rate;
        EXPECT_EQ (metersTruePeak (s, rate, { 7, 500, 13, 4096, 3 }), whole) << rate;
    }
}
