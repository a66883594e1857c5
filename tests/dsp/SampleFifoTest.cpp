// The window's sample FIFO: every channel of every position arrives once and in
// order, across the end of the ring, and what does not fit is the end of a block.

#include "dsp/SampleFifo.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

using namespace ov;

namespace
{
// Sample k of channel c: a value no other position or channel has.
float sampleAt (std::int64_t k, int c)
{
    return (float) (k % 100000) + 0.01f * (float) c;
}

void pushCounting (SampleFifo& fifo, std::int64_t& next, int channels, int n)
{
    std::vector<std::vector<float>> block ((size_t) channels, std::vector<float> ((size_t) n));
    std::vector<const float*> pointers;
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < n; ++i)
            block[(size_t) c][(size_t) i] = sampleAt (next + i, c);
        pointers.push_back (block[(size_t) c].data());
    }
    next += fifo.push (pointers.data(), channels, n);
}
} // namespace

TEST (SampleFifo, PositionsArriveInOrderAcrossTheRingAndAFullFifoDropsTheEnd)
{
    constexpr int channels = 16;
    SampleFifo fifo (1000);
    std::int64_t written = 0, read = 0;
    std::vector<std::vector<float>> out (channels, std::vector<float> (1000));
    std::array<float*, channels> destinations {};
    for (int c = 0; c < channels; ++c)
        destinations[(size_t) c] = out[(size_t) c].data();

    // Blocks and reads of sizes that meet the ring's end at every offset.
    for (const auto [pushes, pull] : { std::pair { 333, 170 }, { 999, 1000 }, { 7, 3 }, { 1000, 999 }, { 640, 512 } })
        for (int round = 0; round < 20; ++round)
        {
            const auto before = written;
            const int waiting = fifo.ready();
            pushCounting (fifo, written, channels, pushes);
            // What fits is the start of the block; the rest is dropped, never overwriting.
            EXPECT_EQ (written - before, std::min (pushes, 1000 - waiting));
            const int n = fifo.pop (destinations.data(), channels, pull);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (out[(size_t) c][(size_t) i], sampleAt (read + i, c)) << "position " << read + i << ", channel " << c;
            read += n;
        }
}

TEST (SampleFifo, DiscardDropsWhatWaitsAndKeepsWhatFollows)
{
    SampleFifo fifo (64);
    std::int64_t next = 0;
    pushCounting (fifo, next, 2, 40);
    fifo.discard();
    EXPECT_EQ (fifo.ready(), 0);
    pushCounting (fifo, next, 2, 10);
    EXPECT_EQ (fifo.ready(), 10);

    std::vector<float> left (64), right (64);
    float* destinations[] = { left.data(), right.data() };
    ASSERT_EQ (fifo.pop (destinations, 2, 64), 10);
    EXPECT_EQ (left[0], sampleAt (40, 0));
    EXPECT_EQ (right[9], sampleAt (49, 1));
    // Free again for a whole ring.
    pushCounting (fifo, next, 2, 64);
    EXPECT_EQ (fifo.ready(), 64);
}

TEST (SampleFifo, AProducerAndAConsumerOnTheirOwnThreads)
{
    // Run to counts, not to a time: the consumer checks every position it gets.
    SampleFifo fifo (4096);
    constexpr std::int64_t total = 2'000'000;
    std::thread producer ([&fifo] {
        std::int64_t next = 0;
        while (next < total)
        {
            const auto before = next;
            pushCounting (fifo, next, 3, (int) std::min<std::int64_t> (257, total - next));
            if (next == before)
                std::this_thread::yield();
        }
    });

    std::vector<std::vector<float>> out (3, std::vector<float> (4096));
    float* destinations[] = { out[0].data(), out[1].data(), out[2].data() };
    std::int64_t read = 0, wrong = 0;
    while (read < total)
    {
        const int n = fifo.pop (destinations, 3, 1000);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                wrong += out[(size_t) c][(size_t) i] != sampleAt (read + i, c) ? 1 : 0;
        read += n;
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ (wrong, 0);
}
