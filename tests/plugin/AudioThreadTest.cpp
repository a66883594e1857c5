#include "AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

// The audio thread must never allocate or lock: either can block behind another
// thread and make the host miss its deadline.
TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocks)
{
    // 22.05 kHz: below 44.1 kHz the true-peak meter runs behind its own oversampling filter.
    using Set = juce::AudioChannelSet;
    const struct { Set bus; double rate; } configurations[] = {
        { Set::stereo(), 48000.0 }, { Set::mono(), 44100.0 }, { Set::stereo(), 192000.0 }, { Set::stereo(), 22050.0 },
        { Set::create5point1(), 48000.0 }, { Set::create7point0(), 22050.0 },
    };

    for (const auto& config : configurations)
    {
        Processor p;
        prepare (p, config.rate, config.bus, 4096);
        TestPlayHead head;
        p.setPlayHead (&head);

        const int channels = config.bus.size();
        // A little more than the largest block, so the test's own buffer can change size
        // without reallocating; only the processor's allocations should count.
        juce::AudioBuffer<float> buffer (channels, 4200);
        juce::MidiBuffer midi;
        juce::Random random (42);
        const auto audio = noise (0.8, 4096, 5);

        std::size_t allocations = 0, locks = 0;
        {
            ScopedAllocationCounter counter;
            for (int block = 0; block < 5000; ++block)
            {
                const int n = random.nextInt (4097); // includes empty blocks
                buffer.setSize (channels, n, false, false, true);
                for (int ch = 0; ch < channels; ++ch)
                    buffer.copyFrom (ch, 0, audio.left.data(), n);

                head.playing = random.nextInt (50) != 0;
                if (block % 97 == 0)
                    p.requestReset();
                if (block % 89 == 0)
                    p.setPaused (! p.isPaused());

                p.processBlock (buffer, midi);

                if (block % 3 == 0) // the editor drains now and then; the FIFO also runs full
                    p.fifo.pop (nullptr, 0, p.fifo.size());
            }
            allocations = counter.allocations();
            locks = counter.locks();
        }

        EXPECT_EQ (allocations, 0u) << config.bus.getDescription() << " " << config.rate;
        EXPECT_EQ (locks, 0u) << config.bus.getDescription() << " " << config.rate;
        p.setPlayHead (nullptr);
    }
}

TEST (AudioThread, CounterSeesAllocationsAndLocks)
{
    ScopedAllocationCounter counter;
    auto* p = new int (3);
    asm volatile ("" : : "r"(p) : "memory"); // keep the allocation from being optimised away
    delete p;
    juce::CriticalSection lock;
    lock.enter();
    lock.exit();
    EXPECT_GE (counter.allocations(), 1u);
    EXPECT_GE (counter.locks(), 1u);
}
