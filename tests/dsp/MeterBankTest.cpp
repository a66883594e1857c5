// The meters of one bus as one object: what its readings say before, during and after
// a programme, and that the audio side costs nothing but arithmetic; the window's own
// level and correlation meters.

#include "AllocationCounter.h"
#include "Signals.h"
#include "dsp/LevelMeter.h"
#include "dsp/MeterBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <memory>

using namespace ov;
using namespace ov::test;

namespace
{
// Plays channels through the meters in blocks of the given size.
void playBlocks (MeterBank& meters, const Channels& channels, int blockSize)
{
    const int length = (int) channels.front().size();
    std::array<const float*, maxChannels> pointers {};
    for (int done = 0; done < length; done += blockSize)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + done;
        meters.process (pointers.data(), (int) channels.size(), std::min (blockSize, length - done));
    }
}
} // namespace

TEST (MeterBank, ReadingsAreEmptyUntilTheirBlockIsFullAndAgainAfterAReset)
{
    auto meters = std::make_unique<MeterBank>();
    meters->prepare (48000.0, *layoutWithChannels (2), 512);

    const auto fresh = meters->readings();
    EXPECT_FALSE (fresh.momentary || fresh.shortTerm || fresh.integrated || fresh.loudnessRange
                  || fresh.momentaryMax || fresh.shortTermMax || fresh.truePeakMax);
    EXPECT_EQ (fresh.hops, 0u);
    EXPECT_EQ (fresh.numChannels, 2);

    // One second of a -23 dBFS tone: momentary and integrated read, short-term (3 s)
    // and the range do not yet.
    playBlocks (*meters, tonesDb ({ -23.0, -23.0 }, 1.0, 48000.0), 512);
    auto r = meters->readings();
    ASSERT_TRUE (r.momentary && r.integrated && r.momentaryMax && r.truePeakMax);
    EXPECT_NEAR (*r.integrated, -23.0f, 0.1f);
    EXPECT_NEAR (*r.truePeakMax, -23.0f, 0.1f);
    EXPECT_FALSE (r.shortTerm || r.shortTermMax || r.loudnessRange);
    EXPECT_EQ (r.hops, 10u);
    EXPECT_NEAR (meters->historyAt (9).momentary, -23.0f, 0.1f);

    // Three more seconds bring the short-term reading and a range.
    playBlocks (*meters, tonesDb ({ -23.0, -23.0 }, 3.0, 48000.0), 512);
    r = meters->readings();
    EXPECT_TRUE (r.shortTerm && r.shortTermMax && r.loudnessRange);

    // A reset takes effect with the next block: everything starts again.
    meters->reset();
    playBlocks (*meters, tonesDb ({ -HUGE_VAL, -HUGE_VAL }, 0.01, 48000.0), 480);
    r = meters->readings();
    EXPECT_FALSE (r.momentary || r.integrated || r.momentaryMax || r.truePeakMax || r.loudnessRange);
    EXPECT_EQ (r.hops, 0u);
}

TEST (MeterBank, NonFiniteSamplesAreCountedAndMeasuredAsSilence)
{
    auto programme = tonesDb ({ -20.0, -20.0, -20.0, -20.0, -20.0, -20.0 }, 1.0, 44100.0);
    auto silenced = programme;
    for (const auto [channel, sample, value] : { std::tuple { 3, 100, std::numeric_limits<float>::quiet_NaN() },
                                                 std::tuple { 5, 200, std::numeric_limits<float>::infinity() },
                                                 std::tuple { 0, 300, -std::numeric_limits<float>::infinity() } })
    {
        programme[(size_t) channel][(size_t) sample] = value;
        silenced[(size_t) channel][(size_t) sample] = 0.0f;
    }

    const auto measure = [] (const Channels& channels)
    {
        auto meters = std::make_unique<MeterBank>();
        meters->prepare (44100.0, *layoutWithChannels (6), 64);
        playBlocks (*meters, channels, 64);
        return meters->readings();
    };
    const auto broken = measure (programme), clean = measure (silenced);
    EXPECT_EQ (broken.nonFiniteSamples, 3);
    EXPECT_EQ (clean.nonFiniteSamples, 0);
    EXPECT_EQ (broken.numChannels, 6);
    EXPECT_EQ (broken.integrated, clean.integrated);
    EXPECT_EQ (broken.momentaryMax, clean.momentaryMax);
    EXPECT_EQ (broken.truePeakMax, clean.truePeakMax);
    EXPECT_TRUE (broken.integrated && broken.truePeakMax);
}

TEST (MeterBank, TheAudioSideAllocatesAndLocksNothing)
{
    auto meters = std::make_unique<MeterBank>();
    const auto programme = tonesDb ({ -20.0, -20.0, -20.0, -20.0, -20.0, -20.0, -20.0, -20.0 }, 4.0, 22050.0);
    ScopedAllocationCounter counter;
    meters->prepare (22050.0, *layoutWithChannels (8), 256);
    playBlocks (*meters, programme, 256);
    meters->setPaused (true);
    meters->reset();
    playBlocks (*meters, programme, 100);
    meters->flushTruePeak();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}

TEST (LevelMeter, PeaksFallAndHoldAsABarMeterDoesAndRmsReadsTheMeanSquare)
{
    LevelMeter meter;
    const std::vector<float> full (800, 0.5f), quiet (800, 0.0f);
    const float* loud[] = { full.data(), quiet.data() };
    meter.feed (loud, 2, 800);
    meter.tick (1.0f / 60.0f);
    const float level = 20.0f * std::log10 (0.5f);
    EXPECT_FLOAT_EQ (meter.peakBar (0), level);
    EXPECT_EQ (meter.peakBar (1), LevelMeter::noLevel);

    // Silence: the bar falls at 24 dB/s at once, the hold marker stands 1.5 s, then falls at 12 dB/s.
    const float* silent[] = { quiet.data(), quiet.data() };
    for (int tick = 0; tick < 90; ++tick)
    {
        meter.feed (silent, 2, 800);
        meter.tick (1.0f / 60.0f);
    }
    EXPECT_NEAR (meter.peakBar (0), level - 24.0f * 1.5f, 1e-3f);
    EXPECT_FLOAT_EQ (meter.holdMarker (0), level);
    EXPECT_FLOAT_EQ (meter.maximumPeak (0), level);
    EXPECT_FALSE (meter.clipLatched (0));

    // A steady 0.5 reads its mean square, -6 dB, after a few 0.3 s time constants; one
    // sample over full scale latches the clip light until the peaks are reset.
    auto hot = full;
    hot[400] = 1.5f;
    const float* steady[] = { hot.data(), full.data() };
    for (int tick = 0; tick < 180; ++tick)
    {
        meter.feed (steady, 2, 800);
        meter.tick (1.0f / 60.0f);
    }
    EXPECT_NEAR (meter.rmsLevel (1), level, 0.01f);
    EXPECT_TRUE (meter.clipLatched (0));
    meter.resetPeaks();
    EXPECT_FALSE (meter.clipLatched (0));
    EXPECT_EQ (meter.maximumPeak (0), LevelMeter::noLevel);
}

TEST (StereoCorrelation, InPhaseOppositeUnrelatedAndOneSilentChannel)
{
    std::vector<float> left (4800), right (4800), noise2 (4800);
    SeededRandom random (3);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) (random.nextDouble() - 0.5);
        noise2[i] = (float) (random.nextDouble() - 0.5);
    }
    const std::vector<float> silence (4800, 0.0f);
    struct Case
    {
        const char* name;
        std::vector<float> right;
        bool valid;
        float correlation, tolerance;
    };
    auto opposite = left;
    for (auto& x : opposite)
        x = -x;
    const Case cases[] = {
        { "in phase", left, true, 1.0f, 1e-5f },
        { "opposite", opposite, true, -1.0f, 1e-5f },
        { "unrelated", noise2, true, 0.0f, 0.05f },
        { "one silent channel", silence, false, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        StereoCorrelation statistics;
        for (int tick = 0; tick < 6; ++tick)
        {
            statistics.feed (left.data() + tick * 800, c.right.data() + tick * 800, 800);
            statistics.tick (1.0f / 60.0f);
        }
        EXPECT_EQ (statistics.valid(), c.valid) << c.name;
        EXPECT_NEAR (statistics.correlation(), c.correlation, c.tolerance) << c.name;
    }
}

TEST (MeterBank, APeakIsJudgedByWhenItCameNotWhenItIsRead)
{
    // A true peak is read up to TruePeak::latency samples after its sample: one that
    // came just before a hold counts though read during it, one that came during a
    // hold counts for nothing though read after it.
    const auto clickAt = [] (int sample, float level, int length)
    {
        Channels c (2, std::vector<float> ((size_t) length, 0.0f));
        c[0][(size_t) sample] = c[1][(size_t) sample] = level;
        return c;
    };
    auto meters = std::make_unique<MeterBank>();
    meters->prepare (48000.0, *layoutWithChannels (2), 512);
    playBlocks (*meters, clickAt (4000, 0.25f, 4096), 512);   // 96 samples before the hold
    meters->setPaused (true);
    playBlocks (*meters, clickAt (4000, 0.5f, 4096), 512);    // 96 samples before the hold ends
    meters->setPaused (false);
    playBlocks (*meters, clickAt (0, 0.0f, 4096), 512);
    const auto r = meters->readings();
    ASSERT_TRUE (r.truePeakMaxByChannel[0].has_value());
    EXPECT_NEAR (*r.truePeakMaxByChannel[0], 20.0f * std::log10 (0.25f), 0.01f);
    EXPECT_EQ (r.truePeakMaxAt[0], 4000);
    EXPECT_EQ (r.truePeakMax, r.truePeakMaxByChannel[0]);
}

TEST (MeterBank, DualMonoCountsTheChannelTwiceAsAStereoPairOfIt)
{
    // A mono programme measured as dual mono reads what the stereo meter reads with
    // the channel on both sides, bit for bit: 3.01 dB over the mono reading; the true
    // peak is the channel's own. A stereo bus is not affected.
    const auto s = noise (0.3, 12 * 48000, 5);
    auto mono = std::make_unique<MeterBank>(), dual = std::make_unique<MeterBank>(), pair = std::make_unique<MeterBank>();
    mono->prepare (48000.0, layoutOrStereo (1), 512);
    dual->prepare (48000.0, layoutOrStereo (1), 512);
    pair->prepare (48000.0, layoutOrStereo (2), 512);
    dual->setDualMono (true);
    for (int done = 0; done < s.size(); done += 512)
    {
        const float* channels[] = { s.left.data() + done, s.left.data() + done };
        const int n = std::min (512, s.size() - done);
        mono->process (channels, 1, n);
        dual->process (channels, 1, n);
        pair->process (channels, 2, n);
    }
    const auto m = mono->readings(), d = dual->readings(), p = pair->readings();
    ASSERT_TRUE (m.integrated && d.integrated && p.integrated);
    EXPECT_EQ (*d.integrated, *p.integrated);
    EXPECT_EQ (*d.shortTermMax, *p.shortTermMax);
    EXPECT_NEAR (*d.integrated - *m.integrated, 3.0103, 0.001);
    EXPECT_EQ (d.truePeakMax, m.truePeakMax);

    pair->setDualMono (true);
    pair->reset();
    const float* channels[] = { s.left.data(), s.left.data() };
    pair->process (channels, 2, 4 * 48000);
    auto fresh = std::make_unique<MeterBank>();
    fresh->prepare (48000.0, layoutOrStereo (2), 512);
    fresh->process (channels, 2, 4 * 48000);
    EXPECT_EQ (pair->readings().integrated, fresh->readings().integrated);
}
