#include "BandsWorker.h"

#include <algorithm>

namespace ov::measure
{

BandsWorker::BandsWorker (double sampleRate, int numChannels) : channels (std::max (1, numChannels))
{
    bands.prepare (sampleRate, channels);
    thread = std::thread ([this] { run(); });
}

BandsWorker::~BandsWorker()
{
    if (thread.joinable())
        finish();
}

void BandsWorker::add (const float* const* input, int numChannels, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        if (filling == nullptr)
        {
            std::unique_lock<std::mutex> taking (lock);
            if (! spare.empty())
            {
                filling = std::move (spare.front());
                spare.pop_front();
            }
            taking.unlock();
            if (filling == nullptr)
            {
                filling = std::make_unique<Chunk>();
                filling->channels.assign ((size_t) channels, std::vector<float> ((size_t) chunkFrames));
            }
            filling->length = 0;
        }
        const int n = std::min (numSamples - done, chunkFrames - filling->length);
        for (int c = 0; c < channels; ++c)
        {
            float* to = filling->channels[(size_t) c].data() + filling->length;
            if (c < numChannels)
                std::copy (input[c] + done, input[c] + done + n, to);
            else
                std::fill (to, to + n, 0.0f);
        }
        filling->length += n;
        done += n;
        if (filling->length == chunkFrames)
            send();
    }
}

void BandsWorker::send()
{
    std::unique_lock<std::mutex> sending (lock);
    changed.wait (sending, [this] { return (int) waiting.size() < chunksWaiting; });
    waiting.push_back (std::move (filling));
    changed.notify_all();
}

void BandsWorker::run()
{
    std::vector<const float*> from ((size_t) channels);
    for (;;)
    {
        std::unique_ptr<Chunk> chunk;
        {
            std::unique_lock<std::mutex> taking (lock);
            changed.wait (taking, [this] { return ! waiting.empty() || ended; });
            if (waiting.empty())
                return; // ended, and nothing left
            chunk = std::move (waiting.front());
            waiting.pop_front();
            changed.notify_all();
        }
        for (int c = 0; c < channels; ++c)
            from[(size_t) c] = chunk->channels[(size_t) c].data();
        bands.process (from.data(), channels, chunk->length);
        const std::lock_guard<std::mutex> giving (lock);
        spare.push_back (std::move (chunk));
    }
}

std::array<LongTermBands::Level, numThirdOctaveBands> BandsWorker::finish()
{
    if (filling != nullptr && filling->length > 0)
        send();
    {
        const std::lock_guard<std::mutex> ending (lock);
        ended = true;
    }
    changed.notify_all();
    thread.join();
    return bands.finish();
}

} // namespace ov::measure
