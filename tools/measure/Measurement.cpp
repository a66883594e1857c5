#include "Measurement.h"
#include "BandsWorker.h"

#include "plugin/Processor.h"

#include <cmath>

namespace ov::measure
{

namespace
{
constexpr float farOverFullScale = 60.0f; // dBTP: a thousand times full scale

struct PlayingHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        return info;
    }
};

// The layout the programme's channels make up, in its order.
const ChannelLayout& layoutOf (const Programme& programme)
{
    return programme.layout != nullptr ? *programme.layout : layoutOrStereo (programme.channels);
}

// The whole plug-in, played as a host plays it, for a window to draw.
std::unique_ptr<Processor> pluginFor (const Programme& programme, int blockSize, juce::AudioPlayHead& head)
{
    auto processor = std::make_unique<Processor>();
    processor->setPlayHead (&head);
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channelSetOf (layoutOf (programme));
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (programme.sampleRate, blockSize);
    processor->prepareToPlay (programme.sampleRate, blockSize);
    return processor;
}
} // namespace

Report measure (const Programme& programme, int blockSize, bool keepHops, Observer* observer,
                std::atomic<juce::int64>* samplesPlayed, const MeasureSettings& settings)
{
    const auto& meterKinds = settings.meterKinds;
    // Without a window to draw, the programme goes straight to the meters: no plug-in,
    // no window FIFO, no host-readings thread. With one, through the whole plug-in.
    PlayingHead head;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<MeterBank> ownMeters;
    if (observer != nullptr)
    {
        processor = pluginFor (programme, blockSize, head);
    }
    else
    {
        ownMeters = std::make_unique<MeterBank>();
        ownMeters->prepare (programme.sampleRate, layoutOf (programme), blockSize);
    }
    MeterBank& meters = processor != nullptr ? processor->meters : *ownMeters;
    meters.setProgrammeMeters (meterKinds.data(), (int) meterKinds.size());
    meters.setDualMono (settings.dualMono);
    meters.measurePsr (true);
    if (settings.exactHopPeaksFrom)
        meters.keepHopTruePeaks (*settings.exactHopPeaksFrom);

    Report report;
    report.name = programme.name;
    report.format = programme.format;
    report.sampleRate = programme.sampleRate;
    report.channels = programme.channels;

    const double hopSeconds = meters.hopSeconds();
    report.hopSeconds = hopSeconds;
    report::HopCollector hopsTaken;
    // The programme meters' readings where each hop ends, for the hop list.
    const bool meterHops = keepHops && meters.numProgrammeMeters() > 0;
    const auto hopLength = (juce::int64) std::lround (hopSeconds * programme.sampleRate);
    std::vector<decltype (Hop::meters)> metersAtHops;

    juce::AudioBuffer<float> buffer (programme.channels, blockSize);
    juce::MidiBuffer midi;
    const auto order = processor != nullptr ? busOrderOf (processor->getChannelLayoutOfBus (true, 0)) : BusOrder();

    if (observer != nullptr)
        observer->prepared (*processor);

    // The new hops, each with the programme meters' readings at its end.
    const auto takeHops = [&]
    {
        const auto from = report.hops.size();
        hopsTaken.take (meters, report);
        for (auto hop = from; hop < report.hops.size(); ++hop)
            if (hop < metersAtHops.size())
                report.hops[hop].meters = metersAtHops[hop];
    };

    std::optional<BandsWorker> bands;
    if (settings.bands)
        bands.emplace (programme.sampleRate, programme.channels);

    juce::int64 done = 0;
    for (;;)
    {
        buffer.setSize (programme.channels, blockSize, false, false, true);
        const int n = programme.read (buffer, blockSize);
        if (n <= 0)
            break;
        buffer.setSize (programme.channels, n, true, false, true);
        if (bands)
            bands->add (buffer.getArrayOfReadPointers(), programme.channels, n);
        // A block in pieces that end where hops end, when the meters' readings at each
        // hop are kept (the meters read the same however the blocks are split).
        for (int from = 0; from < n;)
        {
            const int piece = meterHops ? (int) std::min<juce::int64> (n - from, hopLength - (done + from) % hopLength) : n;
            if (processor != nullptr)
            {
                // The plug-in's bus orders its channels by JUCE's channel types: each of the
                // programme's goes where the bus has its loudspeaker.
                std::array<float*, maxChannels> bus {};
                for (int c = 0; c < programme.channels; ++c)
                    bus[(size_t) order.busChannel[(size_t) c]] = buffer.getWritePointer (c) + from;
                juce::AudioBuffer<float> inBusOrder (bus.data(), programme.channels, piece);
                processor->processBlock (inBusOrder, midi);
            }
            else
            {
                std::array<const float*, maxChannels> channels {};
                for (int c = 0; c < programme.channels; ++c)
                    channels[(size_t) c] = buffer.getReadPointer (c) + from;
                meters.process (channels.data(), programme.channels, piece);
            }
            from += piece;
            if (meterHops && (done + from) % hopLength == 0)
            {
                auto& atHop = metersAtHops.emplace_back();
                for (int m = 0; m < meters.numProgrammeMeters(); ++m)
                {
                    float highest = ProgrammeMeter::noLevel;
                    for (int c = 0; c < meters.measuredLayout().numChannels; ++c)
                        highest = std::max (highest, meters.programmeMeterLevel (m, c));
                    atHop[(size_t) m] = highest;
                }
            }
        }
        done += n;
        if (samplesPlayed != nullptr)
            samplesPlayed->fetch_add (n, std::memory_order_relaxed);

        if (observer != nullptr)
            observer->played (*processor, (double) done / programme.sampleRate);

        // Collect every new hop, so the hop list covers the whole file even when it is
        // longer than the meter's ten-minute history.
        if (keepHops)
            takeHops();
    }

    // The file is over: the true-peak meter still holds the crests of its last samples
    // until it has the samples after them.
    meters.flushTruePeak();
    if (keepHops)
        takeHops(); // the last hops' peaks

    report.samples = done;
    report.seconds = (double) done / programme.sampleRate;
    if (bands)
        report.bands = bands->finish();

    if (observer != nullptr)
    {
        processor->setPlayHead (nullptr);
        observer->finished (*processor);
    }

    report.readings = meters.readings();
    report.dualMono = settings.dualMono && report.readings.layout->numChannels == 1;
    report.alignment = settings.alignment;
    report.psrMax = meters.psrMaximum();
    report::takeLoudnessShape (meters, report);
    for (int m = 0; m < meters.numProgrammeMeters(); ++m)
    {
        MeterMaximum maximum { &meters.programmeMeterKindAt (m), {} };
        maximum.byChannel.fill (ProgrammeMeter::noLevel);
        for (int c = 0; c < report.readings.layout->numChannels; ++c)
            maximum.byChannel[(size_t) c] = meters.programmeMeterMaximum (m, c);
        report.meters.push_back (maximum);
    }
    report.warnings = programme.warnings;
    if (programme.endWarnings)
        report.warnings.addArray (programme.endWarnings());
    // Float files may go over full scale, but not by a thousand times: such samples are
    // numbers that were never audio's (a file of another scale, or damaged), and the
    // loudness read from them means nothing.
    if (const auto peak = report.readings.truePeakMax; peak && *peak > farOverFullScale)
        report.warnings.add ("samples reach +" + juce::String (*peak, 1) + " dBTP, over a thousand times full scale:"
                             " the file holds numbers that are not audio at its scale, or is damaged");
    if (const auto bad = report.readings.nonFiniteSamples; bad > 0)
        report.warnings.add (report::nonFiniteWarning (bad));
    return report;
}

} // namespace ov::measure
