#pragma once

#include "ChannelLayouts.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ov
{

/** Hands the input's samples, every channel of them, from the audio thread to the
    window: one producer (the audio thread) and one consumer (the window's timer);
    neither locks, waits or allocates. Each position holds one sample of every
    channel, up to ov::maxChannels. A full FIFO drops the end of a block rather than
    overwrite samples not yet read.

    The storage for every channel is taken at construction, zeroed by the system
    rather than written: memory is only committed for the channels a bus brings. */
class SampleFifo
{
public:
    static constexpr int defaultCapacity = 65536; // 1.4 s at 48 kHz: a window that stalls that long drops samples

    explicit SampleFifo (int capacityInSamples = defaultCapacity)
        : capacity (capacityInSamples),
          storage (static_cast<float*> (std::calloc ((size_t) capacityInSamples * maxChannels, sizeof (float))))
    {
    }

    /** Producer: appends numSamples of numChannels channels (beyond maxChannels are
        left out) and returns how many fitted. */
    int push (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        const auto write = writePosition.load (std::memory_order_relaxed);
        const auto read = readPosition.load (std::memory_order_acquire);
        const int n = std::min (numSamples, capacity - (int) (write - read));
        if (n <= 0 || numChannels <= 0)
            return 0;

        const int start = (int) (write % (std::uint64_t) capacity);
        const int first = std::min (n, capacity - start);
        for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
        {
            float* ring = channel (c);
            std::copy (channels[c], channels[c] + first, ring + start);
            std::copy (channels[c] + first, channels[c] + n, ring);
        }
        writePosition.store (write + (std::uint64_t) n, std::memory_order_release);
        return n;
    }

    /** Consumer: takes up to maxSamples of the first numChannels channels into
        destinations (each with room for maxSamples), or drops them when destinations
        is null; returns how many. */
    int pop (float* const* destinations, int numChannels, int maxSamples) noexcept
    {
        const auto read = std::max (readPosition.load (std::memory_order_relaxed), discardTo.load (std::memory_order_acquire));
        const auto write = writePosition.load (std::memory_order_acquire);

        const int n = std::min (maxSamples, (int) (write - read));
        if (destinations != nullptr && n > 0)
        {
            const int start = (int) (read % (std::uint64_t) capacity);
            const int first = std::min (n, capacity - start);
            for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
            {
                const float* ring = channel (c);
                std::copy (ring + start, ring + start + first, destinations[c]);
                std::copy (ring, ring + (n - first), destinations[c] + first);
            }
        }
        readPosition.store (read + (std::uint64_t) std::max (n, 0), std::memory_order_release);
        return std::max (n, 0);
    }

    /** Either side: samples waiting to be read. */
    int ready() const noexcept
    {
        const auto read = std::max (readPosition.load (std::memory_order_acquire), discardTo.load (std::memory_order_acquire));
        return (int) (writePosition.load (std::memory_order_acquire) - read);
    }

    /** Producer: what is waiting now is dropped (the consumer skips it at its next pop). */
    void discard() noexcept { discardTo.store (writePosition.load (std::memory_order_relaxed), std::memory_order_release); }

    int size() const noexcept { return capacity; }

private:
    float* channel (int c) const noexcept { return storage.get() + (size_t) c * (size_t) capacity; }

    const int capacity;
    struct Free
    {
        void operator() (float* p) const noexcept { std::free (p); }
    };
    std::unique_ptr<float, Free> storage;
    std::atomic<std::uint64_t> writePosition { 0 }, readPosition { 0 };
    std::atomic<std::uint64_t> discardTo { 0 };   // positions before it are not to be read

public:
    SampleFifo (const SampleFifo&) = delete;
    SampleFifo& operator= (const SampleFifo&) = delete;
};

} // namespace ov
