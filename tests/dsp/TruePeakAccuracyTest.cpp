// The true-peak maximum against the exact band-limited reconstruction of the samples,
// on a table of signals at every rate the meters take.
//
// Every signal here is one period of a periodic sequence. Its band-limited
// reconstruction is then its trigonometric interpolation, which a zero-padded inverse
// transform evaluates exactly at 64 points per sample; a parabola through the largest
// point and its neighbours takes the last 0.003 dB of grid error away. The meters hear
// the sequence repeated: one period to settle (held, so that it counts for nothing),
// then one period measured, and played on until its last peaks are read.

#include "Signals.h"
#include "dsp/MeterBank.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

using namespace ov;
using namespace ov::test;

namespace
{
// One period: 0.25, 0.4 and 0.45 of the rate are whole numbers of cycles in it.
constexpr int period = 4000;
constexpr int oversampling = 64;

using Sequence = std::vector<double>;

/** The bins 0 ... size / 2 of a real sequence of size samples. */
using Spectrum = std::vector<std::complex<double>>;

fftw_complex* bins (Spectrum& s)
{
    return reinterpret_cast<fftw_complex*> (s.data());
}

// A period of any even length: the transforms take it from the sequence.
Spectrum forward (Sequence x)
{
    Spectrum s (x.size() / 2 + 1);
    const auto plan = fftw_plan_dft_r2c_1d ((int) x.size(), x.data(), bins (s), FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    return s;
}

Sequence inverse (Spectrum s, int size) // by value: the transform overwrites its input
{
    Sequence x ((size_t) size);
    const auto plan = fftw_plan_dft_c2r_1d (size, bins (s), x.data(), FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    for (auto& v : x)
        v /= (double) (s.size() - 1) * 2.0; // the period's length
    return x;
}

/** The band-limited reconstruction of a period at oversampling points a sample. */
Sequence reconstruction (const Sequence& x)
{
    const auto s = forward (x);
    const auto length = x.size();
    const auto size = (int) length * oversampling;
    Spectrum padded ((size_t) (size / 2 + 1));
    for (size_t k = 0; k <= length / 2; ++k) // the Nyquist bin splits between +- half the rate
        padded[k] = s[k] * (k == length / 2 ? 0.5 : 1.0);
    auto fine = inverse (padded, size);
    for (auto& v : fine)
        v *= (double) size / (double) length; // inverse() divided by the padded length
    return fine;
}

/** The largest absolute value of a reconstruction from its point first up to end. */
double largestOf (const Sequence& fine, size_t first, size_t end)
{
    const auto size = fine.size();
    size_t best = first;
    for (auto i = first + 1; i < end; ++i)
        if (std::abs (fine[i]) > std::abs (fine[best]))
            best = i;
    const double a = std::abs (fine[(best + size - 1) % size]);
    const double b = std::abs (fine[best]);
    const double c = std::abs (fine[(best + 1) % size]);
    const double curvature = a - 2.0 * b + c;
    return curvature < 0.0 ? b - 0.125 * (a - c) * (a - c) / curvature : b;
}

/** The largest absolute value of the band-limited reconstruction of a period. */
double exactPeak (const Sequence& x)
{
    const auto fine = reconstruction (x);
    return largestOf (fine, 0, fine.size());
}

/** The sequence with every component above fraction of the rate removed. */
Sequence bandLimited (const Sequence& x, double fraction)
{
    auto s = forward (x);
    for (int k = 0; k <= period / 2; ++k)
        if (k > fraction * period)
            s[(size_t) k] = 0.0;
    return inverse (s, period);
}

Sequence clipped (Sequence x, double limit)
{
    for (auto& v : x)
        v = std::clamp (v, -limit, limit);
    return x;
}

Sequence scaledToPeak (Sequence x, double peak)
{
    const double largest = std::abs (*std::max_element (x.begin(), x.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); }));
    for (auto& v : x)
        v *= peak / largest;
    return x;
}

Sequence tone (double fraction, double amplitude, double phase)
{
    Sequence x (period);
    for (int n = 0; n < period; ++n)
        x[(size_t) n] = amplitude * std::cos (2.0 * pi * fraction * n + phase);
    return x;
}

/** A Hann-shaped burst of a tone, length samples long, in a silent period. */
Sequence burst (double fraction, int length, double phase)
{
    Sequence x (period);
    for (int n = 0; n < length; ++n)
        x[(size_t) (1000 + n)] = 0.8 * std::sin (pi * (n + 0.5) / length) * std::sin (pi * (n + 0.5) / length)
                                 * std::cos (2.0 * pi * fraction * n + phase);
    return x;
}

Sequence samplesAt (std::initializer_list<std::pair<int, double>> values)
{
    Sequence x (period);
    for (const auto& [n, v] : values)
        x[(size_t) n] = v;
    return x;
}

Sequence gaussianNoise (int seed, int length = period)
{
    SeededRandom random (seed);
    Sequence x ((size_t) length);
    for (auto& v : x)
    {
        const double u = std::max (1e-12, random.nextDouble()), w = random.nextDouble();
        v = std::sqrt (-2.0 * std::log (u)) * std::cos (2.0 * pi * w);
    }
    return x;
}

/** A stand-in for a mixed programme: components from 40 Hz up to 18 kHz (or 0.45
    of the rate, whichever is lower) falling at 3 dB per octave, in random phases,
    peaking at -1 dBFS; loud is the same pushed 4 dB into a digital clipper. */
Sequence programme (double rate, int seed, bool loud, int length = period)
{
    SeededRandom random (seed);
    Spectrum s ((size_t) length / 2 + 1);
    for (int k = 0; k <= length / 2; ++k)
    {
        const double frequency = k * rate / length;
        const bool inBand = frequency >= 40.0 && frequency <= std::min (18000.0, 0.45 * rate);
        const double magnitude = inBand ? 1.0 / std::sqrt (frequency) : 0.0;
        const double phase = 2.0 * pi * random.nextDouble();
        s[(size_t) k] = std::polar (magnitude, phase);
    }
    const auto x = scaledToPeak (inverse (s, length), std::pow (10.0, -1.0 / 20.0));
    return loud ? clipped (scaledToPeak (x, std::pow (10.0, 3.0 / 20.0)), std::pow (10.0, -1.0 / 20.0)) : x;
}

/** The meters' true-peak maximum over one period of the repeated sequence, in dBTP. */
double metersTruePeak (const Sequence& x, double rate)
{
    auto meters = std::make_unique<MeterBank>();
    meters->prepare (rate, *layoutWithChannels (2), 512);

    std::vector<float> block (512);
    int position = 0;
    const auto play = [&] (int numSamples)
    {
        for (int done = 0; done < numSamples; done += (int) block.size())
        {
            const int n = std::min ((int) block.size(), numSamples - done);
            for (int k = 0; k < n; ++k, position = (position + 1) % period)
                block[(size_t) k] = (float) x[(size_t) position];
            const float* channels[] = { block.data(), block.data() };
            meters->process (channels, 2, n);
        }
    };

    meters->setPaused (true);
    play (period);
    meters->setPaused (false);
    play (period + TruePeak::latency + 512);
    return meters->readings().truePeakMax.value_or (-HUGE_VAL);
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

constexpr double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
} // namespace

TEST (TruePeakReference, IsTheAnalyticPeakOfTonesAndImpulses)
{
    for (const double fraction : { 0.25, 0.4, 0.45 })
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (decibels (exactPeak (tone (fraction, 0.5, k * pi / 7.0))), decibels (0.5), 0.0001) << fraction;
    EXPECT_NEAR (exactPeak (samplesAt ({ { 7, 0.9 } })), 0.9, 1e-9);
}

TEST (TruePeakAccuracy, WithinATenthOfADecibelOfTheExactPeakOnEverySignalAtEveryRate)
{
    struct Case
    {
        std::string name;
        Sequence samples;
        double exact = 0.0;
    };

    // Signals whose samples fall the same way at every rate.
    std::vector<Case> fixed;
    for (const double fraction : { 0.25, 0.4, 0.45 })
        for (int k = 0; k < 8; ++k) // the crests anywhere between the samples
            fixed.push_back ({ "tone at " + std::to_string (fraction) + " of the rate, phase " + std::to_string (k) + "/16 pi",
                               tone (fraction, 0.5, k * pi / 16.0) });
    for (const int length : { 48, 200 })
        for (int k = 0; k < 4; ++k)
            fixed.push_back ({ "burst of " + std::to_string (length) + " at 0.45 of the rate, phase " + std::to_string (k),
                               burst (0.45, length, k * pi / 4.0) });
    fixed.push_back ({ "impulse", samplesAt ({ { 100, 0.9 } }) });
    fixed.push_back ({ "doublet", samplesAt ({ { 100, 0.7 }, { 101, 0.7 } }) });
    fixed.push_back ({ "doublet with a gap", samplesAt ({ { 100, 0.7 }, { 102, 0.7 } }) });
    fixed.push_back ({ "opposite doublet", samplesAt ({ { 100, 0.7 }, { 101, -0.7 } }) });
    for (int seed = 1; seed <= 3; ++seed)
    {
        // Noise that went through a converter's band limit, then a digital clipper:
        // a quarter and half of its samples at the limit.
        const auto band = scaledToPeak (bandLimited (gaussianNoise (seed), 0.45), 1.0);
        fixed.push_back ({ "clipped noise " + std::to_string (seed), clipped (band, 0.3) });
        fixed.push_back ({ "hard-clipped noise " + std::to_string (seed), clipped (band, 0.15) });
    }
    for (auto& c : fixed)
        c.exact = exactPeak (c.samples);

    std::map<double, std::pair<double, double>> range; // per rate: lowest and highest error in dB
    for (const double rate : rates)
    {
        auto cases = fixed;
        for (int seed = 1; seed <= 2; ++seed)
            for (const bool loud : { false, true })
            {
                Case c { std::string (loud ? "loud " : "") + "programme " + std::to_string (seed), programme (rate, seed, loud) };
                c.exact = exactPeak (c.samples);
                cases.push_back (c);
            }

        auto& [lowest, highest] = range[rate];
        lowest = highest = 0.0;
        for (const auto& c : cases)
        {
            const double error = metersTruePeak (c.samples, rate) - decibels (c.exact);
            EXPECT_GE (error, -0.1) << c.name << " at " << rate << " Hz";
            EXPECT_LE (error, 0.05) << c.name << " at " << rate << " Hz";
            lowest = std::min (lowest, error);
            highest = std::max (highest, error);
        }
    }

    if (std::getenv ("ORVANE_PRINT_ACCURACY") != nullptr)
        for (const auto& [rate, errors] : range)
            std::cout << rate << " Hz: " << errors.first << " to " << errors.second << " dB\n";
}

TEST (TruePeakAccuracy, NoiseThatFillsTheBandUpToNyquist)
{
    // White noise, and white noise pushed into a clipper, at the rates whose band the
    // programme fills: content right up to Nyquist, where the samples barely tell the
    // reconstruction and only a long filter comes near it. The same bounds.
    double lowest = 0.0, highest = 0.0;
    for (const double rate : { 44100.0, 48000.0 })
        for (int seed = 11; seed <= 30; ++seed)
        {
            const auto white = scaledToPeak (gaussianNoise (seed), 0.5);
            for (const auto& [name, x] : { std::pair<std::string, Sequence> { "white noise", white },
                                           { "clipped white noise", clipped (scaledToPeak (white, 1.0), 0.25) } })
            {
                const double error = metersTruePeak (x, rate) - decibels (exactPeak (x));
                EXPECT_GE (error, -0.1) << name << " " << seed << " at " << rate << " Hz";
                EXPECT_LE (error, 0.05) << name << " " << seed << " at " << rate << " Hz";
                lowest = std::min (lowest, error);
                highest = std::max (highest, error);
            }
        }
    if (std::getenv ("ORVANE_PRINT_ACCURACY") != nullptr)
        std::cout << "noise filling the band: " << lowest << " to " << highest << " dB\n";
}

TEST (TruePeakAccuracy, EveryChannelOfAnImmersiveBusAndWhereItLies)
{
    // 7.1.4, each channel noise that fills the band at a level of its own: each
    // channel's maximum against its own exact reconstruction, the quiet channels' as
    // exactly as the loud ones' (their meters share nothing), and the same readings
    // and times whatever the blocks.
    const auto& layout = *layoutWithChannels (12);
    const double rate = 48000.0;
    std::vector<Sequence> channels;
    for (int c = 0; c < layout.numChannels; ++c)
        channels.push_back (scaledToPeak (gaussianNoise (40 + c), std::pow (10.0, -1.5 * c / 20.0)));

    const auto measure = [&] (std::initializer_list<int> blocks)
    {
        auto meters = std::make_unique<MeterBank>();
        meters->prepare (rate, layout, 4096);
        std::vector<std::vector<float>> block ((size_t) layout.numChannels, std::vector<float> (4096));
        int position = 0, next = 0;
        const auto play = [&] (int numSamples)
        {
            for (int done = 0; done < numSamples;)
            {
                const int n = std::min (*(blocks.begin() + next++ % (int) blocks.size()), numSamples - done);
                const float* bus[maxChannels];
                for (int c = 0; c < layout.numChannels; ++c)
                {
                    for (int k = 0; k < n; ++k)
                        block[(size_t) c][(size_t) k] = (float) channels[(size_t) c][(size_t) ((position + k) % period)];
                    bus[c] = block[(size_t) c].data();
                }
                meters->process (bus, layout.numChannels, n);
                position += n;
                done += n;
            }
        };
        meters->setPaused (true);
        play (period);
        meters->setPaused (false);
        play (period + TruePeak::latency + 512);
        return meters->readings();
    };

    const auto whole = measure ({ 512 });
    for (int c = 0; c < layout.numChannels; ++c)
    {
        ASSERT_TRUE (whole.truePeakMaxByChannel[(size_t) c].has_value()) << layout.channelNames[(size_t) c];
        const double error = *whole.truePeakMaxByChannel[(size_t) c] - decibels (exactPeak (channels[(size_t) c]));
        EXPECT_GE (error, -0.1) << layout.channelNames[(size_t) c];
        EXPECT_LE (error, 0.05) << layout.channelNames[(size_t) c];
        // Within the measured period (the first was held).
        EXPECT_GE (whole.truePeakMaxAt[(size_t) c], period) << layout.channelNames[(size_t) c];
        EXPECT_LT (whole.truePeakMaxAt[(size_t) c], 2 * period + TruePeak::latency + 512) << layout.channelNames[(size_t) c];
    }

    const auto split = measure ({ 1, 7, 500, 4096, 13 });
    EXPECT_EQ (split.truePeakMaxByChannel, whole.truePeakMaxByChannel);
    EXPECT_EQ (split.truePeakMaxAt, whole.truePeakMaxAt);
    EXPECT_EQ (split.truePeakMax, whole.truePeakMax);
}

TEST (TruePeakAccuracy, EveryHopThatReachesTheFloorReadsItsExactPeak)
{
    // The places a report lists over a limit come from each 100 ms hop's largest true
    // peak: every hop that reaches the floor must read its own exact peak, however far
    // under the channel's maximum it lies (a hop of +1 dBTP comes first), both where the
    // PSR reads every hop too (the tool) and where only the floor is kept (the plug-in).
    // Eight hops a period, each a Hann-shaped swell (its crest well inside the hop) at
    // a level of its own, of noise that fills the band up to Nyquist and of a programme;
    // each hop against the exact reconstruction of its own samples.
    constexpr float floor = -2.0f;
    constexpr int hopsAPeriod = 8;
    const double swells[hopsAPeriod] = { 1.0, -6.0, -3.2, -2.7, -2.2, -1.7, -1.3, -0.9 }; // each hop's largest sample, dBFS

    double lowest = 0.0, highest = 0.0;
    int reachingFloor = 0;
    for (const double rate : { 44100.0, 48000.0 })
        for (int seed = 1; seed <= 3; ++seed)
            for (const bool white : { true, false })
            {
                const int hopLength = (int) std::lround (0.1 * rate);
                const int length = hopsAPeriod * hopLength;
                const auto swelling = [&] (Sequence x)
                {
                    for (int h = 0; h < hopsAPeriod; ++h)
                    {
                        double largest = 0.0;
                        for (int k = 0; k < hopLength; ++k)
                        {
                            auto& v = x[(size_t) (h * hopLength + k)];
                            v *= std::pow (std::sin (pi * (k + 0.5) / hopLength), 2.0);
                            largest = std::max (largest, std::abs (v));
                        }
                        for (int k = 0; k < hopLength; ++k)
                            x[(size_t) (h * hopLength + k)] *= std::pow (10.0, swells[h] / 20.0) / largest;
                    }
                    return x;
                };
                const auto source = [&] (int s) { return white ? gaussianNoise (s, length) : programme (rate, s, false, length); };
                const Sequence channels[2] = { swelling (source (seed)), swelling (source (seed + 100)) };

                std::vector<double> exact[2];
                for (int c = 0; c < 2; ++c)
                {
                    const auto fine = reconstruction (channels[c]);
                    for (int h = 0; h < hopsAPeriod; ++h)
                        exact[c].push_back (decibels (largestOf (fine, (size_t) (h * hopLength * oversampling), (size_t) ((h + 1) * hopLength * oversampling))));
                }

                for (const bool psr : { true, false })
                {
                    auto meters = std::make_unique<MeterBank>();
                    meters->measurePsr (psr);
                    meters->keepHopTruePeaks (floor);
                    meters->prepare (rate, *layoutWithChannels (2), 512);
                    std::vector<float> block[2] = { std::vector<float> (512), std::vector<float> (512) };
                    // The period twice (the second is judged: its reconstruction is the
                    // periodic one) and on until its last peaks are read.
                    for (int position = 0; position < 2 * length + TruePeak::latency + 512;)
                    {
                        for (int c = 0; c < 2; ++c)
                            for (int k = 0; k < 512; ++k)
                                block[c][(size_t) k] = (float) channels[c][(size_t) ((position + k) % length)];
                        const float* bus[] = { block[0].data(), block[1].data() };
                        meters->process (bus, 2, 512);
                        position += 512;
                    }
                    ASSERT_GE (meters->hopsWithTruePeaks(), 2 * hopsAPeriod);

                    for (int c = 0; c < 2; ++c)
                        for (int h = 0; h < hopsAPeriod; ++h)
                        {
                            const double e = exact[c][(size_t) h];
                            const double read = meters->hopTruePeak (hopsAPeriod + h, c);
                            const auto where = std::string (white ? "white noise " : "programme ") + std::to_string (seed) + " at " + std::to_string ((int) rate)
                                               + " Hz, channel " + std::to_string (c) + ", hop " + std::to_string (h) + (psr ? " with the PSR" : "")
                                               + ": exact " + std::to_string (e) + ", read " + std::to_string (read);
                            if (e >= floor)
                            {
                                ++reachingFloor;
                                EXPECT_GE (read - e, -0.1) << where;
                                EXPECT_LE (read - e, 0.05) << where;
                                lowest = std::min (lowest, read - e);
                                highest = std::max (highest, read - e);
                            }
                            else if (e < floor - 0.1)
                            {
                                EXPECT_LT (read, floor) << where << ": a hop under the floor never reads as reaching it";
                            }
                        }
                }
            }
    EXPECT_GT (reachingFloor, 50) << "the swells must put many hops over the floor";
    if (std::getenv ("ORVANE_PRINT_ACCURACY") != nullptr)
        std::cout << reachingFloor << " hops reaching the floor: " << lowest << " to " << highest << " dB\n";
}
