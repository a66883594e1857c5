/*
 * Checks the true-peak filter on its own: its coefficients, its delay, its response to known
 * signals and the history it carries from block to block. Each process call returns the largest
 * absolute filter output of that block as a linear amplitude, while the history runs on into the
 * next call. Tests therefore use a new meter wherever earlier samples would disturb the result. A
 * null right pointer means mono.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace ov;
using namespace ov::test;

TEST (TruePeak, PhaseTapSums)
{
    TruePeak tp;
    const double expected[] = { 1.0, 1.00033, 1.00069, 1.00033 };

    for (int p = 0; p < TruePeak::phases; ++p)
    {
        // The sum of a phase's taps is its gain for a constant signal, so the phases between
        // samples read up to 0.07 % high. Starting from 0.0 makes the sum run in double precision.
        const double sum = std::accumulate (std::begin (tp.coef[p]), std::end (tp.coef[p]), 0.0);
        EXPECT_NEAR (sum, expected[p], 2e-5) << "phase " << p;
        if (p > 0)
            EXPECT_EQ (tp.coef[p][12], 0.0f);
    }
    // With its centre tap at exactly 1, phase 0 can hand on a sample's own value, six samples
    // late.
    EXPECT_EQ (tp.coef[0][6], 1.0f);
}

TEST (TruePeak, ImpulseAppearsAfterSixSamplesWithItsRingingBefore)
{
    TruePeak tp;
    float one = 1.0f, zero = 0.0f;
    // Blocks of one sample make peaks[k] the largest absolute tap k over the phases. peaks[6] is
    // therefore phase 0's centre tap, and peaks[5] the interpolated value just before it.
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
    const double pi = juce::MathConstants<double>::pi;

    Signal step;
    step.left.assign (64, 0.0f);
    // resize fills only the new elements, so 64 zeros are followed by 64 samples of 0.5.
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

    // Takes a copy of the whole right history, so that a write anywhere in it during the mono
    // block would show.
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
    // The reference has a plain zero where the bad sample goes. A NaN let into the history would
    // spoil each sum until it moved out of the filter's reach.
    clean.left[700] = clean.right[700] = 0.0f;
    const float expected = reference.process (clean.left.data(), clean.right.data(), clean.size());

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        s.left[700] = s.right[700] = bad;
        TruePeak tp;
        EXPECT_EQ (tp.process (s.left.data(), s.right.data(), s.size()), expected) << bad;
    }
}

TEST (TruePeak, MatchesThePlainPolyphaseSumBitForBit)
{
    // The straightforward form of the meter: each phase summed in single precision
    // from the newest sample back. Any faster form must give exactly these numbers.
    const auto s = noise (0.9, 3000, 11);
    TruePeak tp;
    std::vector<float> recent[2] = { std::vector<float> (TruePeak::taps), std::vector<float> (TruePeak::taps) };
    int done = 0;

    // The sizes add up to exactly the 3000 samples of s.
    for (const int block : { 1, 2, 13, 64, 500, 7, 2413 })
    {
        // Starts afresh for each block because process returns a peak per call, whereas recent
        // carries on across blocks as the meter's history does.
        float expected = 0.0f;
        for (int k = done; k < done + block; ++k)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto& h = recent[c]; // newest first
                h.insert (h.begin(), (c == 0 ? s.left : s.right)[(size_t) k]);
                h.pop_back();
                for (int p = 0; p < TruePeak::phases; ++p)
                {
                    float y = 0.0f;
                    // The order of these additions is part of what is tested: float sums depend on
                    // it, and the comparison below allows no tolerance.
                    for (int t = 0; t < TruePeak::taps; ++t)
                        y += tp.coef[p][t] * h[(size_t) t];
                    expected = std::max (expected, std::abs (y));
                }
            }
        }

        EXPECT_EQ (tp.process (s.left.data() + done, s.right.data() + done, block), expected) << "block of " << block;
        done += block;
    }
}
