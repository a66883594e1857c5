#pragma once

#include "processor/Processor.h"

#include <vector>

namespace ov::test
{

/** A stereo (or mono, when right is empty) test programme. */
struct Signal
{
    std::vector<float> left, right;

    int size() const { return (int) left.size(); }
    bool stereo() const { return ! right.empty(); }
    void append (const Signal& other);
};

/** amplitude * sin(2 pi f n / rate + phase) on both channels (or left only when mono). */
Signal sine (double frequency, double amplitude, double rate, int numSamples, double phase = 0.0, bool stereo = true);

/** A 1 kHz stereo sine at the given level in dBFS (peak amplitude), as the EBU test signals use. */
Signal toneDb (double dbfs, double seconds, double rate);

/** Uniform noise in [-amplitude, amplitude], reproducible from the seed. */
Signal noise (double amplitude, int numSamples, int seed = 1);

/** A play head that reports the transport's playing flag, or no position at all. */
struct TestPlayHead final : juce::AudioPlayHead
{
    bool playing = true;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override;
};

/** Plays a signal through the processor in blocks of the given size, as a host would.
    The FIFO is drained after every block, as an open editor would. */
void play (Processor& processor, const Signal& signal, int blockSize);

/** Plays a signal through the processor in the given sequence of block sizes (repeated). */
void playSplits (Processor& processor, const Signal& signal, const std::vector<int>& blockSizes);

/** Prepares the processor for the rate with the bus layout that matches the signal. */
void prepare (Processor& processor, double rate, bool stereo, int maxBlock = 512);

/** Prepares the processor for the rate with the given bus (input and output alike). */
void prepare (Processor& processor, double rate, const juce::AudioChannelSet& bus, int maxBlock = 512);

/** A programme of any number of channels, one vector of samples each, all as long. */
using Channels = std::vector<std::vector<float>>;

/** A 1 kHz sine per channel at the given peak level in dBFS; a level that is not
    finite (-HUGE_VAL) is a silent channel. */
Channels tonesDb (const std::vector<double>& dbfs, double seconds, double rate);

/** Plays channels through the processor (prepared with that many) in blocks of the
    given sizes (repeated), draining the FIFO after every block. */
void playChannels (Processor& processor, const Channels& channels, const std::vector<int>& blockSizes);

} // namespace ov::test
