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

TEST (CrossCheck, SurroundAgreesWithLibebur128AndItsChannelMap)
{
    // Six or eight channels of the dynamic programme, each with its own level and
    // delay, so that no two channels carry the same signal.
    const struct { juce::AudioChannelSet bus; std::vector<int> map; } layouts[] = {
        { juce::AudioChannelSet::create5point1(),
          { EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND } },
        // By position: the sides at 90 degrees weigh 1.41, the rears at 135 weigh 1.0.
        { juce::AudioChannelSet::create7point1(),
          { EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_Mp090, EBUR128_Mm090,
            EBUR128_Mp135, EBUR128_Mm135 } },
        { juce::AudioChannelSet::create7point0(),
          { EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_Mp090, EBUR128_Mm090, EBUR128_Mp135, EBUR128_Mm135 } },
    };

    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto programme = dynamicProgramme (rate);
        for (const auto& layout : layouts)
        {
            const int numChannels = layout.bus.size();
            Channels channels;
            for (int c = 0; c < numChannels; ++c)
            {
                const auto& source = c % 2 == 0 ? programme.left : programme.right;
                const int delay = 997 * c;
                const float gain = 1.0f - 0.09f * (float) c;
                std::vector<float> x (source.size(), 0.0f);
                for (size_t n = (size_t) delay; n < source.size(); ++n)
                    x[n] = gain * source[n - (size_t) delay];
                channels.push_back (std::move (x));
            }

            Processor p;
            prepare (p, rate, layout.bus);
            playChannels (p, channels, { 512 });

            ebur128_state* reference = ebur128_init ((unsigned) numChannels, (unsigned long) rate,
                                                     EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
            for (int c = 0; c < numChannels; ++c)
                ebur128_set_channel (reference, (unsigned) c, layout.map[(size_t) c]);
            std::vector<float> interleaved (channels[0].size() * (size_t) numChannels);
            for (size_t n = 0; n < channels[0].size(); ++n)
                for (int c = 0; c < numChannels; ++c)
                    interleaved[n * (size_t) numChannels + (size_t) c] = channels[(size_t) c][n];
            ebur128_add_frames_float (reference, interleaved.data(), channels[0].size());

            double integrated = 0, range = 0, shortTerm = 0, peak = 0;
            ebur128_loudness_global (reference, &integrated);
            ebur128_loudness_range (reference, &range);
            ebur128_loudness_shortterm (reference, &shortTerm);
            for (int c = 0; c < numChannels; ++c)
            {
                double channelPeak = 0;
                ebur128_true_peak (reference, (unsigned) c, &channelPeak);
                peak = std::max (peak, channelPeak);
            }
            ebur128_destroy (&reference);

            const auto what = layout.bus.getDescription() + " at " + juce::String (rate);
            EXPECT_NEAR (p.meters.loudnessMeter().integrated(), integrated, 0.05) << what;
            EXPECT_NEAR (p.meters.loudnessMeter().shortTerm.load(), shortTerm, 0.01) << what;
            EXPECT_NEAR (p.meters.loudnessMeter().loudnessRange(), range, 1.0) << what;
            expectTruePeakAtOrAboveFourTimes (20.0 * std::log10 (truePeakAmplitude (p)), 20.0 * std::log10 (peak), 0.05, what);
        }
    }
}
