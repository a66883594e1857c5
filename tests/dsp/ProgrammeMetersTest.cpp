#include "Signals.h"
#include "dsp/ProgrammeMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ov;
using namespace ov::test;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

// A tone of peak level dbfs for the given seconds, then silence for the rest.
std::vector<float> burst (double frequency, double dbfs, double seconds, double total, double rate)
{
    std::vector<float> x ((size_t) std::lround (total * rate));
    const auto on = (size_t) std::lround (seconds * rate);
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    for (size_t n = 0; n < std::min (on, x.size()); ++n)
        x[n] = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) n / rate));
    return x;
}

// Feeds a meter a mono signal in blocks of the given sizes, in turn, calling look
// after each block with the samples fed so far.
template <typename Meter, typename Look>
void play (Meter& meter, const std::vector<float>& x, std::initializer_list<int> blocks, Look&& look)
{
    size_t done = 0;
    for (auto size = blocks.begin(); done < x.size(); ++size)
    {
        if (size == blocks.end())
            size = blocks.begin();
        const int n = (int) std::min (x.size() - done, (size_t) *size);
        const float* channel = x.data() + done;
        meter.process (&channel, 1, n);
        done += (size_t) n;
        look (done);
    }
}
} // namespace

TEST (PeakProgrammeMeter, EachTypeToItsStandard)
{
    // Per type and rate: a steady 5 kHz tone reads its level; a burst as long as the
    // integration time reads 2 dB under it; after the tone stops the reading falls the
    // return's decibels in the return's time.
    using T = PeakProgrammeMeter::Type;
    for (const auto type : { T::typeIDin, T::typeINordic, T::typeII })
        for (const double rate : rates)
        {
            const auto b = PeakProgrammeMeter::ballisticsOf (type);
            PeakProgrammeMeter ppm;
            ppm.prepare (rate, type);
            play (ppm, burst (5000.0, -18.0, 1.0, 1.0, rate), { 512 }, [] (size_t) {});
            const float steady = ppm.level (0);
            EXPECT_NEAR (steady, -18.0, 0.05) << (int) type << " at " << rate;

            // The return, from the steady reading, read every sample.
            const auto silence = std::vector<float> ((size_t) std::lround ((b.returnTime + 0.1) * rate));
            double fallen = -1.0;
            play (ppm, silence, { 1 }, [&] (size_t done)
            {
                if (fallen < 0.0 && ppm.level (0) <= steady - (float) b.returnDecibels)
                    fallen = (double) done / rate;
            });
            EXPECT_NEAR (fallen, b.returnTime, 0.01 * b.returnTime) << (int) type << " at " << rate;

            ppm.reset();
            play (ppm, burst (5000.0, -18.0, b.integrationTime, 0.1, rate), { 64 }, [] (size_t) {});
            EXPECT_NEAR (ppm.maximum (0) - steady, -2.0, 0.1) << (int) type << " at " << rate;
        }
}

TEST (PeakProgrammeMeter, ShortBurstsReadAsTheStandardsTable)
{
    // Tone bursts of other lengths, each read against the same tone held steady: type
    // II's line-up sequence (10 ms half a mark under, 5 ms a mark, 1.5 ms 2 1/4 marks,
    // 0.5 ms of 10 kHz 4 1/4 marks: -2, -4, -9, -17.5 dB) and type I's 10 ms at -1 dB,
    // each within its tolerance.
    using T = PeakProgrammeMeter::Type;
    struct Case
    {
        T type;
        double frequency, seconds, expected, tolerance;
    };
    const Case cases[] = {
        { T::typeII, 5000.0, 0.010, -2.0, 0.5 },     { T::typeII, 5000.0, 0.005, -4.0, 0.75 },
        { T::typeII, 5000.0, 0.0015, -9.0, 1.0 },    { T::typeII, 10000.0, 0.0005, -17.5, 2.0 },
        { T::typeIDin, 5000.0, 0.010, -1.0, 0.5 },   { T::typeINordic, 5000.0, 0.010, -1.0, 0.5 },
    };
    for (const auto& c : cases)
        for (const double rate : rates)
        {
            PeakProgrammeMeter ppm;
            ppm.prepare (rate, c.type);
            play (ppm, burst (c.frequency, -18.0, 0.5, 0.5, rate), { 512 }, [] (size_t) {});
            const float steady = ppm.maximum (0);
            ppm.reset();
            play (ppm, burst (c.frequency, -18.0, c.seconds, 0.1, rate), { 64 }, [] (size_t) {});
            EXPECT_NEAR (ppm.maximum (0) - steady, c.expected, c.tolerance)
                << (int) c.type << ", " << c.seconds * 1000.0 << " ms at " << rate;
        }
}

TEST (VuMeter, ASteadyToneReadsItsLevel)
{
    // The 0 VU line-up tone: 1 kHz at -18 dBFS, and a louder and a quieter one.
    for (const double rate : rates)
        for (const double dbfs : { -18.0, -6.0, -38.0 })
        {
            VuMeter vu;
            vu.prepare (rate);
            play (vu, burst (1000.0, dbfs, 3.0, 3.0, rate), { 512 }, [] (size_t) {});
            EXPECT_NEAR (vu.level (0), dbfs, 0.02) << rate << " Hz, " << dbfs << " dBFS";
        }
}

TEST (VuMeter, RisesToNinetyNinePercentIn300MsAndOvershootsByOneToOneAndAHalfPercent)
{
    // The needle's way after a tone starts (its position, as the standard measures it):
    // first at 99 % of where it comes to rest after 300 ms, and its highest between
    // 1 and 1.5 % above that. Read every sample.
    for (const double rate : rates)
    {
        VuMeter vu;
        vu.prepare (rate);
        const auto x = burst (1000.0, -18.0, 3.0, 3.0, rate);
        double first99 = -1.0, highest = 0.0;
        const double rest = std::pow (10.0, -18.0 / 20.0);
        play (vu, x, { 1 }, [&] (size_t done)
        {
            const double d = vu.deflection (0);
            if (first99 < 0.0 && d >= 0.99 * rest)
                first99 = (double) done / rate;
            highest = std::max (highest, d);
        });
        EXPECT_NEAR (first99, 0.300, 0.003) << rate;
        EXPECT_GE (highest / rest - 1.0, 0.010) << rate;
        EXPECT_LE (highest / rest - 1.0, 0.015) << rate;
    }
}

TEST (KMeter, ASineReadsItsPeakLevelAndTheRmsIsFlatOver600Ms)
{
    // AES17: a steady sine reads its peak level (its RMS + 3.01 dB), whatever its
    // frequency; a tone of 300 ms reads 3 dB under it at its end (half the 600 ms
    // window), one of 600 ms the full level, and 600 ms after a tone the window is
    // empty again.
    for (const double rate : rates)
        for (const double frequency : { 1000.0, 100.0, 10000.0 })
        {
            KMeter k;
            k.prepare (rate);
            play (k, burst (frequency, -20.0, 2.0, 2.0, rate), { 512 }, [] (size_t) {});
            EXPECT_NEAR (k.rms (0), -20.0, 0.01) << rate << " Hz rate, " << frequency << " Hz";
            EXPECT_NEAR (k.maximumPeak (0), -20.0, frequency > 5000.0 ? 0.2 : 0.01) << rate;
        }

    for (const double rate : rates)
        for (const auto& [seconds, expected] : { std::pair { 0.3, -23.0103 }, { 0.6, -20.0 } })
        {
            KMeter k;
            k.prepare (rate);
            play (k, burst (1000.0, -20.0, seconds, 1.3, rate), { 512 }, [] (size_t) {});
            EXPECT_NEAR (k.maximumRms (0), expected, 0.05) << rate << " Hz, " << seconds << " s";
            EXPECT_EQ (k.rms (0), KMeter::noLevel) << rate;
        }
}

TEST (ProgrammeMeters, ReadTheSameWhateverTheBlocks)
{
    // A programme with loud and quiet passages, in one sample at a time, in blocks
    // of odd sizes and in large ones: every reading the same, bit for bit, at every
    // 10 ms step of the K meter.
    const double rate = 48000.0;
    auto x = burst (440.0, -10.0, 0.7, 2.5, rate);
    const auto quiet = noise (0.05, (int) x.size(), 7);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] += quiet.left[n];

    struct Trace
    {
        std::vector<float> values;
    };
    const auto trace = [&] (std::initializer_list<int> blocks)
    {
        VuMeter vu;
        KMeter k;
        PeakProgrammeMeter ppm;
        vu.prepare (rate);
        k.prepare (rate);
        ppm.prepare (rate, PeakProgrammeMeter::Type::typeIDin);
        Trace t;
        size_t done = 0;
        for (auto size = blocks.begin(); done < x.size(); ++size)
        {
            if (size == blocks.end())
                size = blocks.begin();
            // Each block also ends where a step ends, so the readings can be compared there.
            const int n = (int) std::min ({ x.size() - done, (size_t) *size, 480 - done % 480 });
            const float* channel = x.data() + done;
            vu.process (&channel, 1, n);
            k.process (&channel, 1, n);
            ppm.process (&channel, 1, n);
            done += (size_t) n;
            if (done % 480 == 0)
                t.values.insert (t.values.end(), { vu.level (0), k.rms (0), k.peakBar (0), k.holdMarker (0), ppm.level (0) });
        }
        t.values.insert (t.values.end(), { vu.maximum (0), k.maximumRms (0), k.maximumPeak (0), ppm.maximum (0) });
        return t;
    };

    const auto reference = trace ({ 480 });
    for (const auto& blocks : { std::initializer_list<int> { 1 }, { 7, 1000, 33 }, { 4800 } })
    {
        const auto other = trace (blocks);
        ASSERT_EQ (other.values.size(), reference.values.size());
        for (size_t i = 0; i < reference.values.size(); ++i)
            ASSERT_EQ (other.values[i], reference.values[i]) << "value " << i;
    }
}

TEST (ProgrammeMeters, PpmTypesJoinedReadAsEachAlone)
{
    // The PPM types asked for together run as lanes of one pass: each reads, bit for
    // bit, what a meter of its type alone reads, on every channel of an odd count
    // (the last channel in a pair of its own), joined two or three at a time.
    const double rate = 48000.0;
    auto x = burst (440.0, -10.0, 0.7, 2.5, rate);
    const auto other = noise (0.3, (int) x.size(), 3);
    const float* channels[] = { x.data(), other.left.data(), other.right.data() };
    const auto* din = programmeMeterKind ("ppm-i-din");
    const auto* nordic = programmeMeterKind ("ppm-i-nordic");
    const auto* iib = programmeMeterKind ("ppm-iib");
    for (const auto& together : { std::vector { din, iib }, std::vector { din, nordic, iib } })
    {
        ProgrammeMeter joined;
        joined.prepare (rate, *together[0]);
        for (size_t t = 1; t < together.size(); ++t)
            ASSERT_TRUE (joined.join (*together[t]));
        joined.prepare (rate);
        for (size_t done = 0; done < x.size(); done += 1000)
        {
            const float* from[] = { channels[0] + done, channels[1] + done, channels[2] + done };
            joined.process (from, 3, (int) std::min<size_t> (1000, x.size() - done));
        }
        for (const auto* kind : together)
        {
            ProgrammeMeter alone;
            alone.prepare (rate, *kind);
            alone.process (channels, 3, (int) x.size());
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_EQ (joined.level (c, kind), alone.level (c)) << kind->id << " channel " << c << " of " << together.size();
                EXPECT_EQ (joined.maximum (c, kind), alone.maximum (c)) << kind->id << " channel " << c << " of " << together.size();
            }
        }
    }
}
