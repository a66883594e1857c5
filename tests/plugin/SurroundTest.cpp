// Surround buses: BS.1770's channel weights, the LFE left out of loudness, the true
// peak of every channel, and holding the measurement.
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::test;

namespace
{
using Set = juce::AudioChannelSet;
constexpr double silent = -HUGE_VAL;

class SurroundRates : public testing::TestWithParam<double>
{
};

std::string label (const testing::TestParamInfo<double>& info)
{
    return std::to_string ((int) info.param) + "Hz";
}
} // namespace

TEST_P (SurroundRates, WeightedSumOfTheChannelsWithoutTheLfe)
{
    const double rate = GetParam();
    // 7.x: sides (weight 1.41) at -33.01 dBFS carry half the weighted energy of two
    // surrounds at -30, and the rears (weight 1.0) the other half at -31.52.
    const double side = -30.0 - 10.0 * std::log10 (2.0);
    const double rear = -30.0 + 10.0 * std::log10 (1.41 / 2.0);
    const struct { const char* name; Set bus; std::vector<double> dbfs; } cases[] = {
        { "Tech 3341 case 6 (5.0)", Set::create5point0(), { -28, -28, -24, -30, -30 } },
        { "5.1 with the LFE at full scale", Set::create5point1(), { -28, -28, -24, 0, -30, -30 } },
        { "7.0", Set::create7point0(), { -28, -28, -24, side, side, rear, rear } },
        { "7.1 with the LFE at -6 dBFS", Set::create7point1(), { -28, -28, -24, -6, side, side, rear, rear } },
        { "5.1 front pair alone (Tech 3341 case 1)", Set::create5point1(), { -23, -23, silent, silent, silent, silent } },
    };

    for (const auto& c : cases)
    {
        Processor p;
        prepare (p, rate, c.bus);
        playChannels (p, tonesDb (c.dbfs, 20.0, rate), { 512 });
        EXPECT_NEAR (p.meters.loudnessMeter().integrated(), -23.0, 0.1) << c.name;
        EXPECT_NEAR (p.meters.loudnessMeter().shortTerm.load(), -23.0, 0.1) << c.name;
        EXPECT_NEAR (p.meters.loudnessMeter().momentary.load(), -23.0, 0.1) << c.name;
    }
}

TEST_P (SurroundRates, TruePeakOfEveryChannel)
{
    const double rate = GetParam();
    const double pi = juce::MathConstants<double>::pi;

    // Tech 3341 case 16 (fs/4 at 45 degrees: samples at -9 dBFS, true peak -6 dBTP) in one
    // channel of the bus, the others silent: every channel, LFE and odd last ones included.
    for (const auto& bus : { Set::create5point0(), Set::create5point1(), Set::create7point0(), Set::create7point1() })
    {
        for (int channel = 0; channel < bus.size(); ++channel)
        {
            Channels c ((size_t) bus.size(), std::vector<float> ((size_t) rate / 2, 0.0f));
            auto s = sine (rate / 4.0, std::pow (10.0, -6.0 / 20.0), rate, (int) rate / 2, pi / 4.0, false);
            const int fade = (int) (0.02 * rate);
            for (int n = 0; n < fade; ++n)
                s.left[(size_t) n] *= (float) (0.5 - 0.5 * std::cos (pi * n / fade));
            c[(size_t) channel] = s.left;

            Processor p;
            prepare (p, rate, bus);
            playChannels (p, c, { 512 });
            const double dbtp = 20.0 * std::log10 (truePeakAmplitude (p));
            EXPECT_GE (dbtp, -6.4) << bus.getDescription() << " channel " << channel;
            EXPECT_LE (dbtp, -5.8) << bus.getDescription() << " channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, SurroundRates, testing::Values (22050.0, 44100.0, 48000.0), label);

TEST (Surround, StereoWeightsGiveTheTwoChannelMeter)
{
    const auto s = noise (0.5, 5 * 48000, 11);
    const float* channels[] = { s.left.data(), s.right.data() };
    const double weights[] = { 1.0, 1.0 };

    Loudness pair, weighted;
    pair.process (s.left.data(), s.right.data(), s.size());
    weighted.process (channels, weights, 2, s.size());

    EXPECT_EQ (weighted.integrated(), pair.integrated());
    EXPECT_EQ (weighted.momentary.load(), pair.momentary.load());
    EXPECT_EQ (weighted.shortTerm.load(), pair.shortTerm.load());
}

TEST (Surround, PlainAndVectorKernelsAgreeExactly)
{
    // Every width the kernels have a path for: one group of four, the fifth channel
    // alone, two groups, and three or four groups of a bed wider than 7.1.
    const auto s = noise (0.5, 3 * 48000 + 5, 13);
    for (const int width : { 6, 7, 8, 10, 12, 13, 16 })
    {
        const float* channels[maxChannels];
        double weights[maxChannels];
        for (int c = 0; c < width; ++c)
        {
            channels[c] = (c % 2 == 0 ? s.left : s.right).data();
            weights[c] = c == 3 ? 0.0 : (c % 3 == 1 ? 1.41 : 1.0);
        }

        Loudness plain, vector;
        plain.vectorKernel = false;
        for (auto* meter : { &plain, &vector })
            for (int done = 0; done < s.size(); done += 1001)
            {
                const float* block[maxChannels];
                for (int c = 0; c < width; ++c)
                    block[c] = channels[c] + done;
                meter->process (block, weights, width, std::min (1001, s.size() - done));
            }

        EXPECT_EQ (plain.integrated(), vector.integrated()) << width << " channels";
        EXPECT_EQ (plain.momentary.load(), vector.momentary.load()) << width << " channels";
        EXPECT_EQ (plain.hopEnergy, vector.hopEnergy) << width << " channels";
    }
}

TEST (Surround, EveryChannelOfTheWidestBusCounts)
{
    // Sixteen channels, each a tone at its own level and weight: the bus's momentary
    // loudness is BS.1770's sum of each channel's weighted energy, each channel
    // measured alone as a mono meter (the LFE-like channel of weight 0 adds nothing).
    const int rate = 48000, length = rate / 2;
    std::vector<std::vector<float>> tones;
    const float* channels[maxChannels];
    double weights[maxChannels];
    double energy = 0.0;
    for (int c = 0; c < maxChannels; ++c)
    {
        tones.push_back (sine (997.0 + 50.0 * c, 0.02 + 0.03 * c, rate, length).left);
        channels[c] = tones.back().data();
        weights[c] = c == 3 ? 0.0 : (c % 4 == 1 ? 1.41 : 1.0);

        Loudness alone;
        alone.process (channels[c], nullptr, length);
        if (weights[c] > 0.0)
            energy += weights[c] * std::pow (10.0, (alone.momentary.load() + 0.691) / 10.0);
    }

    for (const bool vectorKernel : { false, true })
    {
        Loudness bus;
        bus.vectorKernel = vectorKernel && bus.vectorKernel;
        bus.process (channels, weights, maxChannels, length);
        EXPECT_NEAR (bus.momentary.load(), -0.691 + 10.0 * std::log10 (energy), 0.001) << (vectorKernel ? "vector" : "plain");
    }
}

TEST (Surround, EveryLayoutIsJucesBusPlacedByLoudspeaker)
{
    // The table's layouts are JUCE's named buses; each bus is placed by its channel
    // types whatever their order, a bus of unnamed channels by its count in a file's
    // order, and BS.1770 weighs 1.41 exactly the channels at ear height 60 to 120
    // degrees to a side (the 5.x surrounds, the 7.x sides, the 9.x wides).
    const struct { const char* name; Set bus; } cases[] = {
        { "mono", Set::mono() }, { "stereo", Set::stereo() }, { "5.0", Set::create5point0() }, { "5.1", Set::create5point1() },
        { "7.0", Set::create7point0() }, { "7.1", Set::create7point1() }, { "5.1.2", Set::create5point1point2() },
        { "7.0.2", Set::create7point0point2() }, { "5.1.4", Set::create5point1point4() }, { "7.1.2", Set::create7point1point2() },
        { "7.0.4", Set::create7point0point4() }, { "7.1.4", Set::create7point1point4() }, { "7.1.6", Set::create7point1point6() },
        { "9.1.6", Set::create9point1point6() },
    };
    ASSERT_EQ (std::size (cases), channelLayouts().size());

    for (const auto& c : cases)
    {
        const auto order = busOrderOf (c.bus);
        ASSERT_NE (order.layout, nullptr) << c.name;
        EXPECT_STREQ (order.layout->name, c.name);
        EXPECT_EQ (channelSetOf (*order.layout), c.bus) << c.name;
        for (int p = 0; p < order.layout->numChannels; ++p)
        {
            const auto name = juce::String (order.layout->channelNames[(size_t) p]);
            const auto type = c.bus.getTypeOfChannel (order.busChannel[(size_t) p]);
            const bool wide = name == "Ls" || name == "Rs" || name == "Lss" || name == "Rss" || name == "Lw" || name == "Rw";
            EXPECT_EQ (order.layout->weights[(size_t) p], type == Set::LFE ? 0.0 : wide ? 1.41 : 1.0) << c.name << " " << name;
        }

        // Found by its loudspeakers in any order, and only by all of them.
        auto speakers = order.layout->speakers;
        const int n = order.layout->numChannels;
        std::reverse (speakers.begin(), speakers.begin() + n);
        EXPECT_EQ (layoutWithSpeakers (speakers.data(), n), order.layout) << c.name;
        if (n > 1)
        {
            speakers[0] = speakers[1];
            EXPECT_EQ (layoutWithSpeakers (speakers.data(), n), nullptr) << c.name << ", one twice";
            EXPECT_EQ (layoutWithSpeakers (order.layout->speakers.data(), n - 1), nullptr) << c.name << ", one short";
        }
    }

    // A count alone: the first layout with it, its channels as a WAV file orders them.
    const struct { int channels; const char* name; std::vector<const char*> arriving; } counts[] = {
        { 6, "5.1", { "L", "R", "C", "LFE", "Ls", "Rs" } },
        { 8, "7.1", { "L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss" } },
        { 12, "7.1.4", { "L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss", "Ltf", "Rtf", "Ltr", "Rtr" } },
    };
    for (const auto& c : counts)
    {
        const auto order = busOrderOf (Set::discreteChannels (c.channels));
        ASSERT_NE (order.layout, nullptr) << c.channels;
        EXPECT_STREQ (order.layout->name, c.name);
        for (int p = 0; p < c.channels; ++p)
            EXPECT_STREQ (c.arriving[(size_t) order.busChannel[(size_t) p]], order.layout->channelNames[(size_t) p]) << c.name << " " << p;
    }
    for (const int none : { 3, 4, 13, 17 })
        EXPECT_EQ (busOrderOf (Set::discreteChannels (none)).layout, nullptr) << none;
}

TEST (Surround, PausedMeasurementHoldsAndCarriesOn)
{
    const double rate = 48000.0;
    Processor p;
    prepare (p, rate, Set::create5point1());
    const auto quiet = tonesDb ({ -28, -28, -24, silent, -30, -30 }, 10.0, rate);  // -23 LUFS
    const auto loud = tonesDb ({ -18, -18, -14, silent, -20, -20 }, 10.0, rate);   // -13 LUFS

    playChannels (p, quiet, { 512 });
    const auto hops = p.meters.loudnessMeter().historyCount.load();
    const float peak = truePeakAmplitude (p);

    p.setPaused (true);
    playChannels (p, loud, { 512 });
    // The readings follow the programme; nothing accumulates.
    EXPECT_NEAR (p.meters.loudnessMeter().momentary.load(), -13.0, 0.1);
    EXPECT_NEAR (p.meters.loudnessMeter().shortTerm.load(), -13.0, 0.1);
    EXPECT_NEAR (p.meters.loudnessMeter().integrated(), -23.0, 0.1);
    EXPECT_NEAR (p.meters.loudnessMeter().momentaryMax.load(), -23.0, 0.1);
    EXPECT_EQ (p.meters.loudnessMeter().historyCount.load(), hops);
    // The quiet programme's last peaks, read after the hold began, still count; none
    // of the loud programme's (the centre's tone at -14 dBFS) does.
    EXPECT_GE (truePeakAmplitude (p), peak);
    EXPECT_NEAR (20.0 * std::log10 (truePeakAmplitude (p)), -24.0, 0.05);

    p.setPaused (false);
    playChannels (p, quiet, { 512 });
    // The same measurement goes on: twice the quiet programme, and the history grows again.
    EXPECT_NEAR (p.meters.loudnessMeter().integrated(), -23.0, 0.1);
    EXPECT_NEAR (p.meters.loudnessMeter().loudnessRange(), 0.0, 0.1);
    EXPECT_GT (p.meters.loudnessMeter().historyCount.load(), hops + 90);
}

TEST (Surround, EveryLayoutReadsTheSameWhateverTheBlocks)
{
    // Each layout's bus, each channel noise of its own level: the loudness, and every
    // channel's true peak and where it lies, the same in blocks of 512 as in blocks
    // of 1 to 4096 samples.
    for (const auto& layout : channelLayouts())
    {
        Channels channels;
        for (int c = 0; c < layout.numChannels; ++c)
            channels.push_back (noise (0.5 - 0.02 * c, 96000, 70 + c).left);

        const auto measure = [&] (const std::vector<int>& blocks)
        {
            Processor p;
            prepare (p, 48000.0, channelSetOf (layout), 4096);
            playChannels (p, channels, blocks);
            p.meters.flushTruePeak();
            return p.meters.readings();
        };
        const auto whole = measure ({ 512 }), split = measure ({ 1, 7, 500, 4096, 13 });
        EXPECT_EQ (whole.layout, &layout);
        ASSERT_TRUE (whole.integrated && whole.truePeakMaxByChannel[(size_t) layout.numChannels - 1]) << layout.name;
        EXPECT_EQ (split.integrated, whole.integrated) << layout.name;
        EXPECT_EQ (split.momentaryMax, whole.momentaryMax) << layout.name;
        EXPECT_EQ (split.truePeakMaxByChannel, whole.truePeakMaxByChannel) << layout.name;
        EXPECT_EQ (split.truePeakMaxAt, whole.truePeakMaxAt) << layout.name;
    }
}
