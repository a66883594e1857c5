// Orvane's readings against libebur128, an independent BS.1770 / R128 implementation,
// on a programme with real dynamics rather than steady tones.
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <ebur128.h>

using namespace ov;
using namespace ov::test;

namespace
{
// Noise through a level envelope with loud, quiet and silent stretches, 40 s long.
Signal dynamicProgramme (double rate)
{
    auto s = noise (1.0, (int) (40.0 * rate), 3341);
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < s.size(); ++n)
    {
        const double t = n / rate;
        const double level = t < 8 ? 0.3 : t < 14 ? 0.02 : t < 15 ? 0.0 : t < 30 ? 0.5 * (1.0 + std::sin (t)) : 0.1;
        l += 0.2f * (s.left[(size_t) n] - l);
        r += 0.2f * (s.right[(size_t) n] - r);
        s.left[(size_t) n] = (float) (level * l);
        s.right[(size_t) n] = (float) (level * (0.7f * r + 0.3f * l));
    }
    return s;
}
} // namespace

TEST (CrossCheck, AgreesWithLibebur128)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto s = dynamicProgramme (rate);

        Processor p;
        prepare (p, rate, true);

        ebur128_state* reference = ebur128_init (2, (unsigned long) rate,
                                                 EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        std::vector<float> interleaved;
        double momentaryMax = -HUGE_VAL;

        // Hop by hop, so the largest momentary value can be compared too.
        const int hop = p.meters.loudnessMeter().hopSize;
        for (int done = 0; done + hop <= s.size(); done += hop)
        {
            Signal block;
            block.left.assign (s.left.begin() + done, s.left.begin() + done + hop);
            block.right.assign (s.right.begin() + done, s.right.begin() + done + hop);
            play (p, block, hop);

            interleaved.resize ((size_t) hop * 2);
            for (int n = 0; n < hop; ++n)
            {
                interleaved[(size_t) n * 2] = block.left[(size_t) n];
                interleaved[(size_t) n * 2 + 1] = block.right[(size_t) n];
            }
            ebur128_add_frames_float (reference, interleaved.data(), (size_t) hop);

            double m = 0.0;
            if (done + hop >= 4 * hop && ebur128_loudness_momentary (reference, &m) == EBUR128_SUCCESS)
                momentaryMax = std::max (momentaryMax, m);
        }

        double integrated = 0, range = 0, shortTerm = 0, peakL = 0, peakR = 0;
        ebur128_loudness_global (reference, &integrated);
        ebur128_loudness_range (reference, &range);
        ebur128_loudness_shortterm (reference, &shortTerm);
        ebur128_true_peak (reference, 0, &peakL);
        ebur128_true_peak (reference, 1, &peakR);
        ebur128_destroy (&reference);

        const auto& l = p.meters.loudnessMeter();
        // Orvane gates on 0.1 LU histogram bins; the integrated value moves by at most a few hundredths.
        EXPECT_NEAR (l.integrated(), integrated, 0.05) << rate;
        EXPECT_NEAR (l.shortTerm.load(), shortTerm, 0.01) << rate;
        EXPECT_NEAR (l.momentaryMax.load(), momentaryMax, 0.01) << rate;
        // libebur128 takes a short-term block for the range every second, Orvane every
        // 100 ms, so the two sets of blocks differ: agree within Tech 3342's 1 LU.
        EXPECT_NEAR (l.loudnessRange(), range, 1.0) << rate;
        expectTruePeakAtOrAboveFourTimes (20.0 * std::log10 (truePeakAmplitude (p)), 20.0 * std::log10 (std::max (peakL, peakR)), 0.05, juce::String (rate));
    }
}

namespace
{
// Where libebur128 places a bus's channel, and the channel's name in Orvane's
// readings, from JUCE's channel type alone: the reference knows nothing of Orvane's
// table, so a channel weighed, named or placed wrongly shows.
struct Placed
{
    int position;
    const char* name;
};

Placed placedByType (juce::AudioChannelSet::ChannelType type)
{
    using T = juce::AudioChannelSet::ChannelType;
    switch (type)
    {
        case T::left:              return { EBUR128_LEFT, "L" };
        case T::right:             return { EBUR128_RIGHT, "R" };
        case T::centre:            return { EBUR128_CENTER, "C" };
        case T::LFE:               return { EBUR128_UNUSED, "LFE" };
        case T::leftSurround:      return { EBUR128_Mp110, "Ls" };
        case T::rightSurround:     return { EBUR128_Mm110, "Rs" };
        case T::leftSurroundSide:  return { EBUR128_Mp090, "Lss" };
        case T::rightSurroundSide: return { EBUR128_Mm090, "Rss" };
        case T::leftSurroundRear:  return { EBUR128_Mp135, "Lrs" };
        case T::rightSurroundRear: return { EBUR128_Mm135, "Rrs" };
        case T::wideLeft:          return { EBUR128_Mp060, "Lw" };
        case T::wideRight:         return { EBUR128_Mm060, "Rw" };
        case T::topFrontLeft:      return { EBUR128_Up045, "Ltf" };
        case T::topFrontRight:     return { EBUR128_Um045, "Rtf" };
        case T::topSideLeft:       return { EBUR128_Up090, "Lts" };
        case T::topSideRight:      return { EBUR128_Um090, "Rts" };
        case T::topRearLeft:       return { EBUR128_Up135, "Ltr" };
        case T::topRearRight:      return { EBUR128_Um135, "Rtr" };
        default:                   break;
    }
    return { EBUR128_UNUSED, "?" };
}
} // namespace

class EveryLayout : public testing::TestWithParam<double>
{
};

TEST_P (EveryLayout, AgreesWithLibebur128ChannelByChannel)
{
    // Every bus Orvane takes, as JUCE orders it (for 7.1.4 the heights before the
    // rears), each channel the dynamic programme at its own level and delay, so that
    // no two channels carry the same signal and a swap moves the loudness or a
    // channel's true peak.
    using Set = juce::AudioChannelSet;
    const Set buses[] = { Set::create5point0(), Set::create5point1(), Set::create7point0(), Set::create7point1(),
                          Set::create5point1point2(), Set::create7point0point2(), Set::create5point1point4(),
                          Set::create7point1point2(), Set::create7point0point4(), Set::create7point1point4(),
                          Set::create7point1point6(), Set::create9point1point6() };

    // The programme's first 20 s: loud, quiet, silent and swelling stretches.
    const double rate = GetParam();
    {
        auto programme = dynamicProgramme (rate);
        programme.left.resize ((size_t) (20.0 * rate));
        programme.right.resize ((size_t) (20.0 * rate));
        for (const auto& bus : buses)
        {
            const int numChannels = bus.size();
            Channels channels;
            for (int c = 0; c < numChannels; ++c)
            {
                const auto& source = c % 2 == 0 ? programme.left : programme.right;
                const int delay = 997 * c;
                const float gain = 1.0f - 0.05f * (float) c;
                std::vector<float> x (source.size(), 0.0f);
                for (size_t n = (size_t) delay; n < source.size(); ++n)
                    x[n] = gain * source[n - (size_t) delay];
                channels.push_back (std::move (x));
            }

            Processor p;
            prepare (p, rate, bus);
            playChannels (p, channels, { 512 });

            ebur128_state* reference = ebur128_init ((unsigned) numChannels, (unsigned long) rate,
                                                     EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
            for (int c = 0; c < numChannels; ++c)
                ebur128_set_channel (reference, (unsigned) c, placedByType (bus.getTypeOfChannel (c)).position);
            std::vector<float> interleaved (channels[0].size() * (size_t) numChannels);
            for (size_t n = 0; n < channels[0].size(); ++n)
                for (int c = 0; c < numChannels; ++c)
                    interleaved[n * (size_t) numChannels + (size_t) c] = channels[(size_t) c][n];
            ebur128_add_frames_float (reference, interleaved.data(), channels[0].size());

            double integrated = 0, range = 0, shortTerm = 0;
            ebur128_loudness_global (reference, &integrated);
            ebur128_loudness_range (reference, &range);
            ebur128_loudness_shortterm (reference, &shortTerm);

            const auto what = bus.getDescription() + " at " + juce::String (rate);
            EXPECT_NEAR (p.meters.loudnessMeter().integrated(), integrated, 0.05) << what;
            EXPECT_NEAR (p.meters.loudnessMeter().shortTerm.load(), shortTerm, 0.01) << what;
            EXPECT_NEAR (p.meters.loudnessMeter().loudnessRange(), range, 1.0) << what;

            // Each channel's true peak under its own name, the programme's last samples
            // read as a file's are.
            p.meters.flushTruePeak();
            const auto readings = p.meters.readings();
            ASSERT_EQ (readings.layout->numChannels, numChannels) << what;
            for (int c = 0; c < numChannels; ++c)
            {
                double channelPeak = 0;
                ebur128_true_peak (reference, (unsigned) c, &channelPeak);
                const auto name = placedByType (bus.getTypeOfChannel (c)).name;
                const auto* names = readings.layout->channelNames.data();
                const auto at = std::find_if (names, names + numChannels, [name] (const char* n) { return juce::String (n) == name; }) - names;
                ASSERT_LT (at, numChannels) << what << " " << name;
                ASSERT_TRUE (readings.truePeakMaxByChannel[(size_t) at].has_value()) << what << " " << name;
                // Exactly what a meter of that channel alone reads: a loud channel beside it
                // leaves none of its peaks unread.
                TruePeak alone;
                alone.prepare (rate);
                const std::vector<float> silence (TruePeak::latency, 0.0f);
                const float lone = alone.process (channels[(size_t) c].data(), nullptr, (int) channels[(size_t) c].size());
                const float flushed = alone.process (silence.data(), nullptr, TruePeak::latency);
                EXPECT_EQ (*readings.truePeakMaxByChannel[(size_t) at], 20.0f * std::log10 (std::max (lone, flushed))) << what << " " << name;
                // libebur128's four-times reading misses crests and its filter overshoots
                // a little (up to 0.12 dB over the exact reconstruction on this programme).
                expectTruePeakAtOrAboveFourTimes (*readings.truePeakMaxByChannel[(size_t) at], 20.0 * std::log10 (channelPeak), 0.15,
                                                  what + " " + name);
            }
            ebur128_destroy (&reference);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (CrossCheck, EveryLayout, testing::Values (44100.0, 48000.0),
                          [] (const testing::TestParamInfo<double>& info) { return std::to_string ((int) info.param) + "Hz"; });
