// Synthesisable test signals of EBU Tech 3341 (loudness, true peak) and Tech 3342
// (loudness range), run through the processor as a host would, with the
// standards' tolerances.
#include "TestSignals.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace
{
// One steady stretch of tone. A case plays its segments back to back, so a level change falls
// exactly where one segment ends.
struct Segment
{
    double dbfs, seconds;
};

// The EveryHop checks compare each stored history entry rather than the final reading, so a value
// that wavers during the programme fails even if it ends up right.
enum class Check { integrated, shortTermEveryHop, momentaryEveryHop, loudnessRange };

struct LoudnessCase
{
    const char* name;
    std::vector<Segment> segments;
    // Repeats the whole segment list, not each segment: 1.34 s and 1.66 s five times over make 15
    // s of alternating levels.
    int repeats;
    Check check;
    // Both tolerances are positive distances from the expected value: -23.0 with 0.1 and 0.1
    // accepts -23.1 to -22.9.
    double expected, below, above;
};

// The levels are chosen so that a wrong gate or window shows. In 3341-3 the ungated mean is about
// -24.2, which puts the relative gate near -34.2 and drops the -36 stretches, leaving -23. In
// 3341-9 the two segments last 3 s together, one short-term window, so every window position holds
// the same mix, about -23.
const LoudnessCase loudnessCases[] = {
    { "3341-1 -23 dBFS", { { -23, 20 } }, 1, Check::integrated, -23.0, 0.1, 0.1 },
    { "3341-1 -23 dBFS short-term", { { -23, 20 } }, 1, Check::shortTermEveryHop, -23.0, 0.1, 0.1 },
    { "3341-1 -23 dBFS momentary", { { -23, 20 } }, 1, Check::momentaryEveryHop, -23.0, 0.1, 0.1 },
    { "3341-2 -33 dBFS", { { -33, 20 } }, 1, Check::integrated, -33.0, 0.1, 0.1 },
    { "3341-3 relative gate", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, 1, Check::integrated, -23.0, 0.1, 0.1 },
    { "3341-4 absolute and relative gate", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, 1, Check::integrated, -23.0, 0.1, 0.1 },
    { "3341-5 level steps", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, 1, Check::integrated, -23.0, 0.1, 0.1 },
    { "3341-9 short-term constancy", { { -20, 1.34 }, { -30, 1.66 } }, 5, Check::shortTermEveryHop, -23.0, 0.1, 0.1 },
    { "3341-12 momentary constancy", { { -20, 0.18 }, { -30, 0.22 } }, 25, Check::momentaryEveryHop, -23.0, 0.1, 0.1 },
    { "3342-1 LRA 10", { { -20, 20 }, { -30, 20 } }, 1, Check::loudnessRange, 10.0, 1.0, 1.0 },
    { "3342-2 LRA 5", { { -20, 20 }, { -15, 20 } }, 1, Check::loudnessRange, 5.0, 1.0, 1.0 },
    { "3342-3 LRA 20", { { -40, 20 }, { -20, 20 } }, 1, Check::loudnessRange, 20.0, 1.0, 1.0 },
    { "3342-4 LRA 15", { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, 1, Check::loudnessRange, 15.0, 1.0, 1.0 },
};

class EbuConformance : public testing::TestWithParam<double>
{
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the cast drops
// the decimal point: 44100.0 becomes 44100Hz.
std::string label (const testing::TestParamInfo<double>& info)
{
    return std::to_string ((int) info.param) + "Hz";
}
} // namespace

TEST_P (EbuConformance, Loudness)
{
    const double rate = GetParam();

    for (const auto& c : loudnessCases)
    {
        Signal s;
        for (int r = 0; r < c.repeats; ++r)
            for (const auto& segment : c.segments)
                s.append (toneDb (segment.dbfs, segment.seconds, rate));

        // A new processor for each case, so no history or gated blocks carry over from the one
        // before.
        Processor p;
        prepare (p, rate, true);
        play (p, s, 512);
        const auto& l = p.meters.loudnessMeter();

        auto expectWithin = [&] (double value, const std::string& what)
        {
            EXPECT_GE (value, c.expected - c.below) << c.name << " " << what;
            EXPECT_LE (value, c.expected + c.above) << c.name << " " << what;
        };

        switch (c.check)
        {
            case Check::integrated:
                expectWithin (l.integrated(), "integrated");
                break;

            case Check::loudnessRange:
                expectWithin (l.loudnessRange(), "loudness range");
                break;

            case Check::shortTermEveryHop:
            case Check::momentaryEveryHop:
            {
                // After one window (plus a hop for the filters to settle) every hop must agree.
                const bool shortTerm = c.check == Check::shortTermEveryHop;
                // Hops last 100 ms, so a 3 s window fills at entry 29 and a 400 ms window at entry
                // 3; starting at 30 and 10 skips the partly filled ones.
                const std::uint32_t first = shortTerm ? 30 : 10;
                const auto count = l.historyCount.load();
                // With too short a history the loop below would check nothing and pass. A failure
                // here also ends the remaining cases at this rate.
                ASSERT_GT (count, first) << c.name;
                for (auto k = first; k < count; ++k)
                    expectWithin (shortTerm ? l.historyShortTermAt (k) : l.historyMomentaryAt (k), "hop " + std::to_string (k));
                break;
            }
        }
    }
}

TEST_P (EbuConformance, TruePeak)
{
    const double rate = GetParam();
    const double pi = juce::MathConstants<double>::pi;
    const double minus6 = std::pow (10.0, -6.0 / 20.0);

    // 3341 cases 15 to 19: sines whose peaks fall between samples. Expected within +0.2 / -0.4 dB.
    const struct { const char* name; double frequencyOverRate, amplitude, phaseDegrees, expectedDb; } cases[] = {
        { "15 fs/4 0 deg", 0.25, minus6, 0.0, -6.0 },
        { "16 fs/4 45 deg", 0.25, minus6, 45.0, -6.0 },
        { "17 fs/6 60 deg", 1.0 / 6.0, minus6, 60.0, -6.0 },
        { "18 fs/8 67.5 deg", 0.125, minus6, 67.5, -6.0 },
        { "19 fs/4 45 deg, sample peak 0 dBFS", 0.25, std::sqrt (2.0), 45.0, 3.0 },
    };

    // In case 19 the samples land at 45 degrees, where 1.414 times 0.707 gives 1.0: a plain sample
    // peak would read 0 dB and miss the expected 3 dB.
    for (const auto& c : cases)
    {
        Processor p;
        prepare (p, rate, true);
        // A 20 ms fade-in: the meter should see the steady sine, not the overshoot that
        // any interpolator shows on a signal switched on at full level.
        auto s = sine (c.frequencyOverRate * rate, c.amplitude, rate, (int) rate, c.phaseDegrees * pi / 180.0);
        const int fade = (int) (0.02 * rate);
        // The right channel is scaled first and its result copied to the left, so both carry the
        // same faded sine.
        for (int n = 0; n < fade; ++n)
            s.left[(size_t) n] = s.right[(size_t) n] *= (float) (0.5 - 0.5 * std::cos (pi * n / fade));
        play (p, s, 512);
        const double dbtp = 20.0 * std::log10 (truePeakAmplitude (p));
        EXPECT_GE (dbtp, c.expectedDb - 0.4) << c.name;
        EXPECT_LE (dbtp, c.expectedDb + 0.2) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EbuConformance, testing::Values (44100.0, 48000.0), label);
