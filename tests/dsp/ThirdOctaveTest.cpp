// The long-term third-octave analysis against class 1 of the fractional-octave filter
// standard: tones at the band's own midband, at the points where the acceptance
// limits are given and at the neighbouring bands' midbands, and pink noise, at 44.1,
// 48 and 96 kHz. Every level is taken against the tone's own energy, computed here
// from its samples.

#include "Signals.h"
#include "dsp/ThirdOctave.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace ov;
using namespace ov::test;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

/** Which analysis: the long-term spectrum of a programme, or the live analyser's
    reading at the end of it. */
enum class Analysis { longTerm, live };

std::array<LongTermBands::Level, numThirdOctaveBands> liveBandsOfTone (double rate, double frequency, double& toneDb)
{
    // A steady tone as long as the live analyser's longest frame and more, read once
    // at its end: every frame holds nothing but the tone.
    const int length = (int) (1.5 * rate);
    std::vector<float> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = (float) (0.5 * std::sin (2.0 * pi * frequency * n / rate));
    toneDb = 10.0 * std::log10 (2.0 * 0.125);
    LiveThirdOctave analysis;
    analysis.prepare (rate);
    for (int done = 0; done < length; done += 4096)
        analysis.append (x.data() + done, x.data() + done, std::min (4096, length - done));
    std::array<double, numThirdOctaveBands> power {};
    analysis.analyse (power);
    std::array<LongTermBands::Level, numThirdOctaveBands> levels {};
    for (int b = 0; b < numThirdOctaveBands; ++b)
        levels[(size_t) b] = { analysis.measured (b), power[(size_t) b] > 0.0 ? 10.0 * std::log10 (2.0 * power[(size_t) b]) : -HUGE_VAL };
    return levels;
}

/** A tone of three seconds faded in and out over its first and last second (so that
    its own onset puts nothing into the stopbands), through the analysis: each band's
    level against the tone's mean square, in dB. */
std::array<LongTermBands::Level, numThirdOctaveBands> bandsOfTone (double rate, double frequency, double& toneDb, Analysis which = Analysis::longTerm)
{
    if (which == Analysis::live)
        return liveBandsOfTone (rate, frequency, toneDb);
    const int length = (int) (3.0 * rate), fade = (int) rate;
    std::vector<float> x ((size_t) length);
    double energy = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double edge = std::min (1.0, std::min (n + 0.5, length - n - 0.5) / fade);
        const double envelope = 0.5 - 0.5 * std::cos (pi * edge);
        x[(size_t) n] = (float) (0.5 * envelope * std::sin (2.0 * pi * frequency * n / rate));
        energy += (double) x[(size_t) n] * x[(size_t) n];
    }
    toneDb = 10.0 * std::log10 (2.0 * energy / length);
    LongTermBands analysis;
    analysis.prepare (rate, 1);
    for (int done = 0; done < length; done += 4096)
    {
        const float* channels[] = { x.data() + done };
        analysis.process (channels, 1, std::min (4096, length - done));
    }
    return analysis.finish();
}

/** Class 1's acceptance limits on a third-octave band's response (dB against the
    midband's) at the normalized frequencies where they are given, the upper side;
    the lower side mirrors them at the reciprocal frequencies. */
struct Limit
{
    double omega, lowest, highest;
};
constexpr Limit classOne[] = {
    { 1.0, -0.3, 0.3 },      { 1.02667, -0.4, 0.3 },  { 1.05575, -0.6, 0.3 },   { 1.08746, -1.3, 0.3 }, { 1.12202, -5.0, 0.3 },
    { 1.29437, -HUGE_VAL, -17.5 }, { 1.88173, -HUGE_VAL, -42.0 }, { 3.05365, -HUGE_VAL, -61.0 }, { 5.39195, -HUGE_VAL, -70.0 },
};

/** The upper limit between the given points past the band edge (-2 dB just past it),
    straight in log frequency. */
double highestBetween (double omega)
{
    double fromOmega = 1.12202, fromDb = -2.0;
    for (const auto& l : classOne)
        if (l.omega > 1.12202)
        {
            if (omega <= l.omega)
                return fromDb + (l.highest - fromDb) * std::log (omega / fromOmega) / std::log (l.omega / fromOmega);
            fromOmega = l.omega;
            fromDb = l.highest;
        }
    return -70.0;
}
} // namespace

TEST (ThirdOctave, TheBandsAreTheBaseTenSeriesFrom25HzTo20kHz)
{
    const auto& bands = thirdOctaveBands();
    EXPECT_STREQ (bands.front().nominal, "25");
    EXPECT_STREQ (bands[16].nominal, "1k");
    EXPECT_STREQ (bands.back().nominal, "20k");
    EXPECT_DOUBLE_EQ (bands[16].midband, 1000.0);
    EXPECT_NEAR (bands.front().midband, 25.119, 0.001);
    EXPECT_NEAR (bands.back().midband, 19952.6, 0.1);
    for (size_t b = 0; b + 1 < bands.size(); ++b)
        EXPECT_NEAR (bands[b].upper, bands[b + 1].lower, 1e-9 * bands[b].upper) << "bands meet at their edges";
    EXPECT_NEAR (10.0 * std::log10 (thirdOctaveResponse (bands[16], bands[16].upper)), -3.01, 0.01);
}

TEST (ThirdOctave, EveryBandReadsATonesLevelAtItsMidband)
{
    // Every band at every rate (the 20 kHz band at 44.1 kHz too: its midband is under
    // half the rate), within 0.2 dB; a rate's bands over its half are not measured.
    double worst = 0.0;
    for (const auto which : { Analysis::longTerm, Analysis::live })
        for (const double rate : rates)
            for (int b = 0; b < numThirdOctaveBands; ++b)
            {
                const auto& band = thirdOctaveBands()[(size_t) b];
                double tone = 0.0;
                const auto levels = bandsOfTone (rate, band.midband, tone, which);
                ASSERT_TRUE (levels[(size_t) b].measured) << band.nominal << " at " << rate;
                const double error = levels[(size_t) b].db - tone;
                EXPECT_NEAR (error, 0.0, 0.2) << band.nominal << " at " << rate << " Hz" << (which == Analysis::live ? ", live" : "");
                worst = std::max (worst, std::abs (error));
            }
    if (std::getenv ("ORVANE_PRINT_ACCURACY") != nullptr)
        std::cout << "tones at the midbands: within " << worst << " dB\n";

    LongTermBands low;
    low.prepare (22050.0, 1);
    const auto none = low.finish();
    EXPECT_FALSE (none.back().measured) << "20 kHz at 22.05 kHz";
    EXPECT_TRUE (none.front().measured);
    EXPECT_EQ (none.front().db, -HUGE_VAL) << "no programme: silence";
}

TEST (ThirdOctave, BandShapesKeepWithinClassOneLimitsAndTheNeighboursAreDown)
{
    // The lowest bands (where the bins are fewest), one in the middle and the highest
    // the rate holds, at each point the limits are given on either side and at the
    // neighbouring bands' midbands.
    const double neighbour = std::pow (10.0, 0.1);
    double passMargin = HUGE_VAL, stopMargin = HUGE_VAL;
    for (const auto which : { Analysis::longTerm, Analysis::live })
    for (const double rate : rates)
        // The lowest bands of each of the live analyser's frame lengths too (250 Hz, 2 kHz).
        for (const int b : { 0, 1, 10, 16, 19, 27, 28, 29 })
        {
            const auto& band = thirdOctaveBands()[(size_t) b];
            double centre = 0.0;
            const double atMidband = bandsOfTone (rate, band.midband, centre, which)[(size_t) b].db - centre;
            std::vector<std::pair<double, std::pair<double, double>>> checks;
            for (const auto& l : classOne)
            {
                checks.push_back ({ l.omega, { l.lowest, l.highest } });
                checks.push_back ({ 1.0 / l.omega, { l.lowest, l.highest } });
            }
            checks.push_back ({ neighbour, { -HUGE_VAL, highestBetween (neighbour) } });
            checks.push_back ({ 1.0 / neighbour, { -HUGE_VAL, highestBetween (neighbour) } });
            for (const auto& [omega, limits] : checks)
            {
                const double f = band.midband * omega;
                if (f >= 0.49 * rate)
                    continue;
                double tone = 0.0;
                const double response = bandsOfTone (rate, f, tone, which)[(size_t) b].db - tone - atMidband;
                const auto where = std::string (band.nominal) + " Hz band at " + std::to_string ((int) rate) + " Hz" + (which == Analysis::live ? " (live)" : "")
                                   + ", tone at " + std::to_string (omega) + " of its midband: " + std::to_string (response) + " dB";
                EXPECT_GE (response, limits.first) << where;
                EXPECT_LE (response, limits.second) << where;
                if (omega > 1.2 || omega < 1.0 / 1.2)
                    stopMargin = std::min (stopMargin, limits.second - response);
                else if (omega != 1.0)
                    passMargin = std::min (passMargin, std::min (limits.second - response, response - limits.first));
            }
        }
    if (std::getenv ("ORVANE_PRINT_ACCURACY") != nullptr)
        std::cout << "class 1: the passband within its limits by " << passMargin << " dB at least, the stopband by " << stopMargin << " dB\n";
}

TEST (ThirdOctave, PinkNoiseReadsFlatAcrossTheBands)
{
    // Thirty seconds of pink noise (every component from 10 Hz to half the rate with
    // the power of 1/f, in random phases): every whole band the rate holds within
    // 0.5 dB of their mean.
    for (const double rate : rates)
    {
        const int length = (int) (30.0 * rate);
        std::vector<std::complex<double>> spectrum ((size_t) length / 2 + 1);
        SeededRandom random (7);
        for (size_t k = 1; k < spectrum.size(); ++k)
        {
            const double f = (double) k * rate / length;
            spectrum[k] = f >= 10.0 ? std::polar (1.0 / std::sqrt (f), 2.0 * pi * random.nextDouble()) : 0.0;
        }
        std::vector<double> noise ((size_t) length);
        const auto inverse = fftw_plan_dft_c2r_1d (length, reinterpret_cast<fftw_complex*> (spectrum.data()), noise.data(), FFTW_ESTIMATE);
        fftw_execute (inverse);
        fftw_destroy_plan (inverse);
        double largest = 0.0;
        for (const double v : noise)
            largest = std::max (largest, std::abs (v));
        std::vector<float> samples ((size_t) length);
        for (int n = 0; n < length; ++n)
            samples[(size_t) n] = (float) (0.5 * noise[(size_t) n] / largest);

        LongTermBands analysis;
        analysis.prepare (rate, 2);
        for (int done = 0; done < length; done += 8192)
        {
            const float* channels[] = { samples.data() + done, samples.data() + done };
            analysis.process (channels, 2, std::min (8192, length - done));
        }
        const auto levels = analysis.finish();

        // The live analyser read every 100 ms once its longest frame is full, its band
        // powers averaged over the 30 s.
        LiveThirdOctave live;
        live.prepare (rate);
        std::array<double, numThirdOctaveBands> sum {}, now {};
        int reads = 0;
        const int step = (int) (0.1 * rate);
        for (int done = 0; done + step <= length; done += step)
        {
            live.append (samples.data() + done, samples.data() + done, step);
            if (done >= (int) (1.4 * rate))
            {
                live.analyse (now);
                for (size_t b = 0; b < sum.size(); ++b)
                    sum[b] += now[b];
                ++reads;
            }
        }
        std::array<LongTermBands::Level, numThirdOctaveBands> liveLevels {};
        using Levels = std::array<LongTermBands::Level, numThirdOctaveBands>;
        for (int b = 0; b < numThirdOctaveBands; ++b)
            liveLevels[(size_t) b] = { live.measured (b), 10.0 * std::log10 (2.0 * sum[(size_t) b] / reads) };

        for (const Levels* read : { &levels, (const Levels*) &liveLevels })
        {
            double total = 0.0;
            int whole = 0;
            for (int b = 0; b < numThirdOctaveBands; ++b)
                if (thirdOctaveBands()[(size_t) b].upper < 0.5 * rate)
                {
                    ASSERT_TRUE ((*read)[(size_t) b].measured);
                    total += (*read)[(size_t) b].db;
                    ++whole;
                }
            ASSERT_GE (whole, 29);
            const double mean = total / whole;
            double spread = 0.0;
            for (int b = 0; b < whole; ++b)
            {
                EXPECT_NEAR ((*read)[(size_t) b].db, mean, 0.5) << thirdOctaveBands()[(size_t) b].nominal << " at " << rate << " Hz"
                                                                << (read == &liveLevels ? ", live" : "");
                spread = std::max (spread, std::abs ((*read)[(size_t) b].db - mean));
            }
            if (std::getenv ("ORVANE_PRINT_ACCURACY") != nullptr)
                std::cout << "pink noise at " << rate << " Hz" << (read == &liveLevels ? " (live)" : "") << ": " << whole << " bands within " << spread
                          << " dB of their mean\n";
        }
    }
}
