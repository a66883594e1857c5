// What hosts do that a well-behaved test would not: blocks of any size, any sample
// rate, broken audio from earlier in the chain and a transport that never settles.
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <ebur128.h>

using namespace ov;
using namespace ov::test;

namespace
{
float decibels (float gain)
{
    return 20.0f * std::log10 (gain);
}

// A meter reading is either "no value" or a finite number, and the maximum is never below the reading.
void expectSaneReadings (const Processor& p, const std::string& where)
{
    const auto& l = p.meters.loudnessMeter();
    for (const float v : { l.momentary.load(), l.shortTerm.load(), l.momentaryMax.load(), l.integrated() })
        EXPECT_TRUE (std::isfinite (v) || v == Loudness::noValue) << where << ": " << v;
    EXPECT_TRUE (l.momentaryMax.load() >= l.momentary.load()) << where;
    EXPECT_TRUE (std::isfinite (l.loudnessRange()) && l.loudnessRange() >= 0.0) << where;
    EXPECT_TRUE (std::isfinite (truePeakAmplitude (p)) && truePeakAmplitude (p) >= 0.0f) << where;
}

void processBuffer (Processor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (HostileHost, BlocksFromNothingToSixtyFourThousandSamples)
{
    const auto s = noise (0.4, 300000, 5);

    Processor reference;
    prepare (reference, 48000.0, true, 512);
    play (reference, s, 512);

    // Hosts may pass blocks larger than they announced; every sample is measured even
    // when the editor's FIFO cannot take the whole block.
    for (const std::vector<int>& splits : std::vector<std::vector<int>> { { 0, 1, 0, 3, 0 }, { 65536 }, { 1, 65535, 7, 4097, 0 }, { 4093 } })
    {
        Processor p;
        prepare (p, 48000.0, true, 512);
        playSplits (p, s, splits);
        EXPECT_EQ (p.meters.loudnessMeter().momentary.load(), reference.meters.loudnessMeter().momentary.load()) << splits.size();
        EXPECT_EQ (p.meters.loudnessMeter().integrated(), reference.meters.loudnessMeter().integrated());
        EXPECT_EQ (truePeakAmplitude (p), truePeakAmplitude (reference));
        expectSaneReadings (p, "splits");
    }
}

TEST (HostileHost, EveryRateFrom8To384Kilohertz)
{
    // A -20 dBFS 997 Hz tone on both channels reads -20 LUFS and -20 dBTP at every
    // rate a host may run at, and agrees with libebur128 on the loudness.
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0,
                               64000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        const auto tone = sine (997.0, 0.1, rate, (int) (4.0 * rate));

        Processor p;
        prepare (p, rate, true, 1024);
        play (p, tone, 1021);
        expectSaneReadings (p, std::to_string (rate));
        EXPECT_EQ (p.meters.loudnessMeter().hopSize, (int) std::lround (0.1 * rate)) << rate;

        ebur128_state* reference = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_S);
        std::vector<float> interleaved ((size_t) tone.size() * 2);
        for (int n = 0; n < tone.size(); ++n)
            interleaved[(size_t) n * 2] = interleaved[(size_t) n * 2 + 1] = tone.left[(size_t) n];
        ebur128_add_frames_float (reference, interleaved.data(), (size_t) tone.size());
        double shortTerm = 0.0;
        ebur128_loudness_shortterm (reference, &shortTerm);
        ebur128_destroy (&reference);

        EXPECT_NEAR (p.meters.loudnessMeter().shortTerm.load(), shortTerm, 0.01) << rate;
        EXPECT_NEAR (p.meters.loudnessMeter().shortTerm.load(), -20.0, 0.1) << rate;
        EXPECT_NEAR (decibels (truePeakAmplitude (p)), -20.0, 0.1) << rate;
    }
}

TEST (HostileHost, BrokenAudioPassesThroughAndMetersAsSilence)
{
    // NaN, both infinities and ordinary samples in one block, between two tones: the
    // block passes through untouched and the meters read exactly what they read when
    // the bad samples are silence.
    juce::AudioBuffer<float> broken (2, 512), silenced (2, 512);
    for (int n = 0; n < 512; ++n)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.25f };
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = bad[(n + ch) % 4];
            broken.setSample (ch, n, x);
            silenced.setSample (ch, n, std::isfinite (x) ? x : 0.0f);
        }
    }

    const auto tone = sine (997.0, 0.5, 48000.0, 48000);
    auto run = [&] (juce::AudioBuffer<float>& block)
    {
        auto p = std::make_unique<Processor>();
        prepare (*p, 48000.0, true);
        play (*p, tone, 512);
        processBuffer (*p, block);
        play (*p, tone, 512);
        return p;
    };

    const juce::AudioBuffer<float> original (broken);
    const auto withBroken = run (broken);
    const auto withSilence = run (silenced);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (broken.getReadPointer (ch), original.getReadPointer (ch), 512 * sizeof (float)), 0);

    expectSaneReadings (*withBroken, "after NaN");
    const auto& a = withBroken->meters.loudnessMeter();
    const auto& b = withSilence->meters.loudnessMeter();
    EXPECT_EQ (a.momentary.load(), b.momentary.load());
    EXPECT_EQ (a.momentaryMax.load(), b.momentaryMax.load());
    EXPECT_EQ (a.integrated(), b.integrated());
    EXPECT_EQ (truePeakAmplitude (*withBroken), truePeakAmplitude (*withSilence));
}

TEST (HostileHost, DenormalInputMeasuresLikeSilence)
{
    // The audio thread runs with denormals flushed, so a tail of denormal samples (a
    // reverb dying away) costs nothing extra and leaves the meters exactly as zeros would.
    auto run = [] (float fill)
    {
        auto p = std::make_unique<Processor>();
        prepare (*p, 48000.0, true);
        Signal quiet;
        quiet.left.assign (48000, fill);
        quiet.right.assign (48000, -fill);
        auto s = sine (997.0, 0.3, 48000.0, 24000);
        s.append (quiet);
        s.append (sine (440.0, 0.2, 48000.0, 48000));
        play (*p, s, 480);
        return p;
    };

    const auto zeros = run (0.0f);
    const auto denormals = run (std::numeric_limits<float>::denorm_min() * 1000.0f);
    EXPECT_EQ (zeros->meters.loudnessMeter().momentary.load(), denormals->meters.loudnessMeter().momentary.load());
    EXPECT_EQ (zeros->meters.loudnessMeter().integrated(), denormals->meters.loudnessMeter().integrated());
    EXPECT_EQ (truePeakAmplitude (*zeros), truePeakAmplitude (*denormals));
}

TEST (HostileHost, TransportTogglingEveryBlock)
{
    const auto s = noise (0.3, 48000 * 6, 11);

    Processor steady;
    prepare (steady, 48000.0, true);
    play (steady, s, 256);

    for (const bool resetOnPlay : { false, true })
    {
        Processor p;
        prepare (p, 48000.0, true);
        auto doc = p.copyLayout();
        doc.setProperty ("resetOnPlay", resetOnPlay, nullptr);
        p.setLayout (doc, false);

        TestPlayHead head;
        p.setPlayHead (&head);
        juce::AudioBuffer<float> buffer (2, 256);
        for (int done = 0; done < s.size(); done += 256)
        {
            head.playing = ! head.playing;
            head.hasPosition = (done / 256) % 7 != 0;
            buffer.copyFrom (0, 0, s.left.data() + done, 256);
            buffer.copyFrom (1, 0, s.right.data() + done, 256);
            processBuffer (p, buffer);
            expectSaneReadings (p, "toggling");
        }
        p.setPlayHead (nullptr);

        if (resetOnPlay)
        {
            // Every start restarts the measurement, so only a few blocks are ever measured.
            EXPECT_EQ (p.meters.loudnessMeter().momentary.load(), Loudness::noValue);
        }
        else
        {
            EXPECT_EQ (p.meters.loudnessMeter().momentary.load(), steady.meters.loudnessMeter().momentary.load());
            EXPECT_EQ (p.meters.loudnessMeter().integrated(), steady.meters.loudnessMeter().integrated());
        }
    }
}
