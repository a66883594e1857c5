// The meters of one bus as one object: what its readings say before, during and after
// a programme, and that the audio side costs nothing but arithmetic.

#include "AllocationCounter.h"
#include "Signals.h"
#include "dsp/MeterBank.h"

#include <gtest/gtest.h>

#include <array>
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
