#include "Measurement.h"

#include "processor/Processor.h"

#include <cmath>

namespace ov::measure
{

namespace
{
struct PlayingHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        return info;
    }
};

// The bus of a layout Orvane measures; the programme's channels are in its order.
juce::AudioChannelSet busFor (int channels)
{
    switch (channels)
    {
        case 1:  return juce::AudioChannelSet::mono();
        case 5:  return juce::AudioChannelSet::create5point0();
        case 6:  return juce::AudioChannelSet::create5point1();
        case 7:  return juce::AudioChannelSet::create7point0();
        case 8:  return juce::AudioChannelSet::create7point1();
        default: return juce::AudioChannelSet::stereo();
    }
}

float truePeakDb (float linear)
{
    return linear > 0.0f ? 20.0f * std::log10 (linear) : -std::numeric_limits<float>::infinity();
}
} // namespace

Report measure (const Programme& programme, int blockSize, bool keepHops, Observer* observer,
                std::atomic<juce::int64>* samplesPlayed)
{
    Processor processor;
    PlayingHead head;
    processor.setPlayHead (&head);

    juce::AudioProcessor::BusesLayout layout;
    const auto set = busFor (programme.channels);
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (programme.sampleRate, blockSize);
    processor.prepareToPlay (programme.sampleRate, blockSize);

    Report report;
    report.name = programme.name;
    report.format = programme.format;
    report.sampleRate = programme.sampleRate;
    report.channels = programme.channels;

    const auto& loudness = processor.loudness;
    const double hopSeconds = loudness.hopSize / programme.sampleRate;
    std::uint32_t hopsSeen = 0;

    juce::AudioBuffer<float> buffer (programme.channels, blockSize);
    juce::MidiBuffer midi;

    if (observer != nullptr)
        observer->prepared (processor);

    juce::int64 done = 0;
    for (;;)
    {
        buffer.setSize (programme.channels, blockSize, false, false, true);
        const int n = programme.read (buffer, blockSize);
        if (n <= 0)
            break;
        buffer.setSize (programme.channels, n, true, false, true);
        processor.processBlock (buffer, midi);
        done += n;
        if (samplesPlayed != nullptr)
            samplesPlayed->fetch_add (n, std::memory_order_relaxed);

        if (observer != nullptr)
        {
            observer->played (processor, (double) done / programme.sampleRate);
        }
        else
        {
            // Nobody drains the FIFO; let it go so it does not sit full.
            auto& fifo = processor.fifo.abstractFifo;
            fifo.finishedRead (fifo.getNumReady());
        }

        // Collect every new hop, so the hop list covers the whole file even when it is
        // longer than the meter's ten-minute history.
        for (const auto count = loudness.historyCount.load(); hopsSeen < count; ++hopsSeen)
        {
            const float m = loudness.historyMomentaryAt (hopsSeen);
            const float s = loudness.historyShortTermAt (hopsSeen);
            if (keepHops)
                report.hops.push_back ({ (hopsSeen + 1) * hopSeconds, m, s });
        }
    }

    // The file is over: the true-peak meter's last samples still sit in its filters.
    processor.flushTruePeak();

    processor.setPlayHead (nullptr);
    report.samples = done;
    report.seconds = (double) done / programme.sampleRate;

    if (observer != nullptr)
        observer->finished (processor);

    report.integrated = loudness.integrated();
    report.loudnessRange = loudness.hasLoudnessRange() ? loudness.loudnessRange() : -std::numeric_limits<double>::infinity();
    report.momentaryMax = loudness.momentaryMax.load();
    report.shortTermMax = loudness.shortTermMax.load();
    report.truePeakMax = truePeakDb (processor.truePeakMax.load());
    report.momentary = loudness.momentary.load();
    report.shortTerm = loudness.shortTerm.load();
    report.nonFiniteSamples = processor.nonFiniteSamples.load();
    report.warnings = programme.warnings;
    if (const auto bad = report.nonFiniteSamples; bad > 0)
        report.warnings.add (juce::String (bad) + (bad == 1 ? " sample is" : " samples are")
                             + " not finite (NaN or infinity) and measured as silence");
    return report;
}

} // namespace ov::measure
