#include "TestSignals.h"

#include <cmath>

namespace ov::test
{

void Signal::append (const Signal& other)
{
    left.insert (left.end(), other.left.begin(), other.left.end());
    right.insert (right.end(), other.right.begin(), other.right.end());
}

Signal sine (double frequency, double amplitude, double rate, int numSamples, double phase, bool stereo)
{
    Signal s;
    s.left.resize ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        s.left[(size_t) n] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * n / rate + phase));
    if (stereo)
        s.right = s.left;
    return s;
}

Signal toneDb (double dbfs, double seconds, double rate)
{
    return sine (1000.0, std::pow (10.0, dbfs / 20.0), rate, (int) std::lround (seconds * rate));
}

Channels tonesDb (const std::vector<double>& dbfs, double seconds, double rate)
{
    Channels c;
    for (const double level : dbfs)
        c.push_back (sine (1000.0, std::isfinite (level) ? std::pow (10.0, level / 20.0) : 0.0, rate,
                           (int) std::lround (seconds * rate), 0.0, false).left);
    return c;
}

Signal noise (double amplitude, int numSamples, int seed)
{
    juce::Random random (seed);
    Signal s;
    s.left.resize ((size_t) numSamples);
    s.right.resize ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
    {
        s.left[(size_t) n] = (float) (amplitude * (2.0 * random.nextDouble() - 1.0));
        s.right[(size_t) n] = (float) (amplitude * (2.0 * random.nextDouble() - 1.0));
    }
    return s;
}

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

        auto& fifo = processor.fifo.abstractFifo;
        fifo.finishedRead (fifo.getNumReady());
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

        auto& fifo = processor.fifo.abstractFifo;
        fifo.finishedRead (fifo.getNumReady());
        done += n;
    }
}

void play (Processor& processor, const Signal& signal, int blockSize)
{
    playSplits (processor, signal, { blockSize });
}

} // namespace ov::test
