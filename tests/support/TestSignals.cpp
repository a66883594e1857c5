#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ov::test
{

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    if (! hasPosition)
        return {};

    PositionInfo info;
    info.setIsPlaying (playing);
    return info;
}

void prepare (Processor& processor, double rate, bool stereo, int maxBlock)
{
    prepare (processor, rate, stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(), maxBlock);
}

void prepare (Processor& processor, double rate, const juce::AudioChannelSet& set, int maxBlock)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (rate, maxBlock);
    processor.prepareToPlay (rate, maxBlock);
}

void playSplits (Processor& processor, const Signal& signal, const std::vector<int>& blockSizes)
{
    const int channels = processor.getTotalNumInputChannels();
    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::AudioBuffer<float> buffer (channels, largest);
    juce::MidiBuffer midi;

    size_t which = 0;
    for (int done = 0; done < signal.size();)
    {
        const int n = std::min (blockSizes[which++ % blockSizes.size()], signal.size() - done);
        buffer.setSize (channels, n, false, false, true);
        buffer.copyFrom (0, 0, signal.left.data() + done, n);
        if (channels > 1)
            buffer.copyFrom (1, 0, (signal.stereo() ? signal.right : signal.left).data() + done, n);

        processor.processBlock (buffer, midi);

        processor.fifo.pop (nullptr, 0, processor.fifo.size());
        done += n;
    }
}

void playChannels (Processor& processor, const Channels& channels, const std::vector<int>& blockSizes)
{
    const int numChannels = (int) channels.size();
    const int length = (int) channels.front().size();
    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::AudioBuffer<float> buffer (numChannels, largest);
    juce::MidiBuffer midi;

    size_t which = 0;
    for (int done = 0; done < length;)
    {
        const int n = std::min (blockSizes[which++ % blockSizes.size()], length - done);
        buffer.setSize (numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data() + done, n);

        processor.processBlock (buffer, midi);

        processor.fifo.pop (nullptr, 0, processor.fifo.size());
        done += n;
    }
}

float truePeakAmplitude (const Processor& processor)
{
    const auto peak = processor.meters.readings().truePeakMax;
    return peak ? std::pow (10.0f, *peak / 20.0f) : 0.0f;
}

void play (Processor& processor, const Signal& signal, int blockSize)
{
    playSplits (processor, signal, { blockSize });
}

void expectTruePeakAtOrAboveFourTimes (double ours, double fourTimes, double slack, const juce::String& what)
{
    EXPECT_GE (ours, fourTimes - slack) << what;
    EXPECT_LE (ours, fourTimes + 1.5) << what;
}

} // namespace ov::test
