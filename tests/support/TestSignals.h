#pragma once

#include "Signals.h"
#include "plugin/Processor.h"

namespace ov::test
{

/** A play head that reports the transport's playing flag, or no position at all. */
struct TestPlayHead final : juce::AudioPlayHead
{
    bool playing = true;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override;
};

/** The processor's true-peak maximum as a linear amplitude; 0 without a reading. */
float truePeakAmplitude (const Processor& processor);

/** Checks a true-peak maximum (dBTP) against a four-times interpolating peer's, such as
    libebur128's: the same or higher, as four-times points read a crest low, but by no
    more than they can read it low (about 1 dB on programme, more on noise that fills
    the band to Nyquist, as these tests' noise does). slack covers rounding. */
void expectTruePeakAtOrAboveFourTimes (double ours, double fourTimes, double slack, const juce::String& what);

/** Plays a signal through the processor in blocks of the given size, as a host would.
    The FIFO is drained after every block, as an open editor would. */
void play (Processor& processor, const Signal& signal, int blockSize);

/** Plays a signal through the processor in the given sequence of block sizes (repeated). */
void playSplits (Processor& processor, const Signal& signal, const std::vector<int>& blockSizes);

/** Prepares the processor for the rate with the bus layout that matches the signal. */
void prepare (Processor& processor, double rate, bool stereo, int maxBlock = 512);

/** Prepares the processor for the rate with the given bus (input and output alike). */
void prepare (Processor& processor, double rate, const juce::AudioChannelSet& bus, int maxBlock = 512);

/** Plays channels through the processor (prepared with that many) in blocks of the
    given sizes (repeated), draining the FIFO after every block. */
void playChannels (Processor& processor, const Channels& channels, const std::vector<int>& blockSizes);

} // namespace ov::test
