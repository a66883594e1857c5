#include "Measurement.h"

#include "processor/Processor.h"

#include <cmath>

namespace ov::measure
{

namespace
{
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 384000.0;
const juce::String noValueText = juce::CharPointer_UTF8 ("\xe2\x80\x94"); // em dash

struct PlayingHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        return info;
    }
};

bool hasValue (double v)
{
    return std::isfinite (v) && v > -200.0;
}

// The meters' precision: one decimal place.
juce::String number (double v)
{
    return juce::String (v, 1);
}

juce::String jsonNumber (double v)
{
    return hasValue (v) ? number (v) : juce::String ("null");
}

juce::String jsonString (const juce::String& s)
{
    return juce::JSON::toString (juce::var (s));
}

juce::String tableValue (double v, const char* unit)
{
    return (hasValue (v) ? number (v) : noValueText) + " " + unit;
}

float truePeakDb (float linear)
{
    return linear > 0.0f ? 20.0f * std::log10 (linear) : -std::numeric_limits<float>::infinity();
}

juce::String rateText (double rate)
{
    return juce::String ((juce::int64) std::llround (rate));
}

// Where the samples of a RIFF/RF64 WAV file start, or 0 if no data chunk is found.
juce::int64 dataChunkStart (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return 0;

    const auto riff = in.readInt();
    in.readInt();
    if ((riff != (int) juce::ByteOrder::littleEndianInt ("RIFF") && riff != (int) juce::ByteOrder::littleEndianInt ("RF64"))
        || in.readInt() != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
        return 0;

    while (! in.isExhausted())
    {
        const auto id = in.readInt();
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        if (id == (int) juce::ByteOrder::littleEndianInt ("data"))
            return in.getPosition();
        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            break;
    }

    return 0;
}

// Recorders that were interrupted, or that stream, leave a header claiming more
// samples than the file holds (often 0xFFFFFFFF bytes). Measure what is there.
juce::int64 samplesPresent (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    if (bytesPerFrame <= 0)
        return reader.lengthInSamples;

    const auto available = (file.getSize() - dataChunkStart (file)) / bytesPerFrame;
    return std::min (reader.lengthInSamples, available);
}

juce::String csvCell (float v)
{
    return hasValue (v) ? number (v) : juce::String();
}
} // namespace

std::optional<Programme> openWav (const juce::File& file, juce::String& error)
{
    if (! file.exists())
    {
        error = "no such file";
        return {};
    }

    if (file.isDirectory())
    {
        error = "is a directory, not a WAV file";
        return {};
    }

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
    {
        error = "cannot be read: " + stream->getStatus().getErrorMessage();
        return {};
    }

    std::shared_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = "not a WAV file, or a WAV encoding other than 16, 24 or 32-bit PCM or 32-bit float";
        return {};
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "has " + juce::String (reader->numChannels) + " channels; only mono and stereo can be measured";
        return {};
    }

    const auto length = samplesPresent (file, *reader);
    if (length <= 0)
    {
        error = "has no audio samples";
        return {};
    }

    if (! (reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate))
    {
        error = "has a sample rate of " + juce::String (reader->sampleRate) + " Hz; Orvane measures 8000 to 384000 Hz";
        return {};
    }

    Programme p;
    p.name = file.getFullPathName();
    p.sampleRate = reader->sampleRate;
    p.channels = (int) reader->numChannels;
    p.length = length;
    p.read = [reader] (juce::AudioBuffer<float>& buffer, juce::int64 start, int n)
    {
        reader->read (&buffer, 0, n, start, true, true);
    };
    return p;
}

Report measure (const Programme& programme, int blockSize, bool keepHops, Observer* observer)
{
    Processor processor;
    PlayingHead head;
    processor.setPlayHead (&head);

    juce::AudioProcessor::BusesLayout layout;
    const auto set = programme.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (programme.sampleRate, blockSize);
    processor.prepareToPlay (programme.sampleRate, blockSize);

    Report report;
    report.name = programme.name;
    report.sampleRate = programme.sampleRate;
    report.channels = programme.channels;
    report.seconds = (double) programme.length / programme.sampleRate;
    report.shortTermMax = Loudness::noValue;

    const auto& loudness = processor.loudness;
    const double hopSeconds = loudness.hopSize / programme.sampleRate;
    std::uint32_t hopsSeen = 0;

    juce::AudioBuffer<float> buffer (programme.channels, blockSize);
    juce::MidiBuffer midi;

    if (observer != nullptr)
        observer->prepared (processor);

    for (juce::int64 done = 0; done < programme.length;)
    {
        const int n = (int) std::min<juce::int64> (blockSize, programme.length - done);
        buffer.setSize (programme.channels, n, false, false, true);
        programme.read (buffer, done, n);
        processor.processBlock (buffer, midi);
        done += n;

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

        // Collect every new hop, so the hop list and the short-term maximum cover the
        // whole file even when it is longer than the meter's ten-minute history.
        for (const auto count = loudness.historyCount.load(); hopsSeen < count; ++hopsSeen)
        {
            const float m = loudness.historyMomentaryAt (hopsSeen);
            const float s = loudness.historyShortTermAt (hopsSeen);
            if (keepHops)
                report.hops.push_back ({ (hopsSeen + 1) * hopSeconds, m, s });
            report.shortTermMax = std::max (report.shortTermMax, s);
        }
    }

    processor.setPlayHead (nullptr);

    if (observer != nullptr)
        observer->finished (processor);

    report.integrated = loudness.integrated();
    report.loudnessRange = loudness.loudnessRange();
    report.momentaryMax = loudness.momentaryMax.load();
    report.truePeakMax = truePeakDb (processor.truePeakMax.load());
    report.momentary = loudness.momentary.load();
    report.shortTerm = loudness.shortTerm.load();
    return report;
}

juce::String formatTable (const Report& r)
{
    const auto channels = r.channels == 1 ? juce::String ("mono") : juce::String ("stereo");
    const std::pair<const char*, juce::String> rows[] = {
        { "File", r.name.isEmpty() ? juce::String ("built-in demo programme") : r.name },
        { "Format", rateText (r.sampleRate) + " Hz, " + channels + ", " + juce::String (r.seconds, 3) + " s" },
        { "Integrated", tableValue (r.integrated, "LUFS") },
        { "Loudness range", number (r.loudnessRange) + " LU" },
        { "Momentary max", tableValue (r.momentaryMax, "LUFS") },
        { "Short-term max", tableValue (r.shortTermMax, "LUFS") },
        { "True peak max", tableValue (r.truePeakMax, "dBTP") },
        { "Momentary (end)", tableValue (r.momentary, "LUFS") },
        { "Short-term (end)", tableValue (r.shortTerm, "LUFS") },
    };

    juce::String out;
    for (const auto& [label, value] : rows)
        out << juce::String (label).paddedRight (' ', 18) << value << "\n";
    return out;
}

juce::String formatJson (const Report& r)
{
    juce::String out;
    out << "{\"file\": " << (r.name.isEmpty() ? juce::String ("null") : jsonString (r.name))
        << ", \"sampleRate\": " << rateText (r.sampleRate)
        << ", \"channels\": " << r.channels
        << ", \"seconds\": " << juce::String (r.seconds, 3)
        << ", \"integrated\": " << jsonNumber (r.integrated)
        << ", \"loudnessRange\": " << number (r.loudnessRange)
        << ", \"momentaryMax\": " << jsonNumber (r.momentaryMax)
        << ", \"shortTermMax\": " << jsonNumber (r.shortTermMax)
        << ", \"truePeakMax\": " << jsonNumber (r.truePeakMax)
        << ", \"momentary\": " << jsonNumber (r.momentary)
        << ", \"shortTerm\": " << jsonNumber (r.shortTerm)
        << "}\n";
    return out;
}

juce::String formatHopsCsv (const Report& r)
{
    juce::String out;
    out.preallocateBytes ((size_t) r.hops.size() * 24 + 32);
    out << "time,momentary,shortTerm\n";
    for (const auto& hop : r.hops)
        out << juce::String (hop.time, 3) << "," << csvCell (hop.momentary) << "," << csvCell (hop.shortTerm) << "\n";
    return out;
}

} // namespace ov::measure
