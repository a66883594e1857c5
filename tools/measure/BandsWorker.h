#pragma once

#include "dsp/ThirdOctave.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ov::measure
{

/** The long-term third-octave spectrum of a programme, worked out on a thread of its
    own while the meters measure: the measuring loop hands it each block (a copy), and
    finish() waits for the last. At most a few blocks wait, so a slow analysis holds
    the measuring back rather than the memory growing. */
class BandsWorker
{
public:
    BandsWorker (double sampleRate, int numChannels);
    ~BandsWorker();

    /** The next samples of every channel. */
    void add (const float* const* channels, int numChannels, int numSamples);

    /** Waits for every sample to be analysed: the programme's bands. */
    std::array<LongTermBands::Level, numThirdOctaveBands> finish();

private:
    struct Chunk
    {
        std::vector<std::vector<float>> channels;
        int length = 0;
    };
    static constexpr int chunkFrames = 16384, chunksWaiting = 8;

    void run();
    void send();

    LongTermBands bands;
    int channels;
    std::unique_ptr<Chunk> filling;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Chunk>> waiting, spare;
    bool ended = false;
    std::thread thread;
};

} // namespace ov::measure
