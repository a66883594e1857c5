#include "Processor.h"

#include "FiniteSample.h"
#include "editor/Editor.h"

namespace ov
{

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      layout (defaultLayout())
{
    loudness.prepare (48000.0);
    if (wrapperType != wrapperType_LV2)
        hostReadings = std::make_unique<HostReadings> (*this);
}

Processor::~Processor()
{
    // The readings' thread stops before anything it reads goes.
    hostReadings.reset();
}

const juce::String Processor::getName() const
{
    return "Orvane";
}

void Processor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);
    loudness.prepare (newSampleRate);
    lowRate = LowRateTruePeak::neededAt (newSampleRate);
    clearTruePeakHistory();
    fifo.abstractFifo.reset();
}

void Processor::releaseResources() {}

void Processor::requestReset() noexcept
{
    loudness.resetRequested.exchange (true);
    truePeakReset.exchange (true);
}

void Processor::clearTruePeakHistory() noexcept
{
    truePeak.clear();
    lowRateTruePeak.clear();
    for (auto& meter : surroundTruePeaks)
        meter.clear();
    for (auto& front : surroundLowRateTruePeaks)
        front.clear();
}

void Processor::setPaused (bool shouldPause) noexcept
{
    loudness.paused.store (shouldPause);
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    for (int ch = ins; ch < outs; ++ch)
        buffer.clear (ch, 0, n);

    inputChannels.store (ins);

    // Measurement restarts with the host transport, so that each playback pass of a
    // mix is measured on its own.
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            const bool playing = position->getIsPlaying();
            if (playing && ! wasPlaying && resetOnPlay.load())
                requestReset();
            wasPlaying = playing;
        }
    }

    if (ins == 0 || n == 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = ins >= 2 ? buffer.getReadPointer (1) : nullptr;
    const float* fifoRight = right != nullptr ? right : left;

    // A surround bus (one of the layouts the bus accepts, so its channels are in the
    // table's order); any other count a host forces on us is measured by its front pair.
    const ChannelLayout* surround = ins > 2 ? layoutWithChannels (ins) : nullptr;
    const int surroundChannels = surround != nullptr ? ins - 2 : 0;

    // A full FIFO (no editor, or one that drains too slowly) drops the end of the
    // block; the audio thread never waits and never overwrites unread samples.
    int start1, size1, start2, size2;
    fifo.abstractFifo.prepareToWrite (n, start1, size1, start2, size2);
    const auto toFifo = [&] (int from, int count, int at)
    {
        std::copy (left + from, left + from + count, fifo.left.data() + at);
        std::copy (fifoRight + from, fifoRight + from + count, fifo.right.data() + at);
        for (int c = 0; c < surroundChannels; ++c)
        {
            const float* samples = buffer.getReadPointer (c + 2);
            std::copy (samples + from, samples + from + count, fifo.surround[(size_t) c].data() + at);
        }
    };
    if (size1 > 0)
        toFifo (0, size1, start1);
    if (size2 > 0)
        toFifo (size1, size2, start2);
    fifo.abstractFifo.finishedWrite (size1 + size2);

    if (truePeakReset.exchange (false))
    {
        truePeakMax.store (0.0f);
        nonFiniteSamples.store (0, std::memory_order_relaxed);
        clearTruePeakHistory();
    }

    int nonFinite = 0;
    for (int ch = 0; ch < ins; ++ch)
        nonFinite += countNonFinite (buffer.getReadPointer (ch), n);
    if (nonFinite > 0)
        nonFiniteSamples.store (nonFiniteSamples.load (std::memory_order_relaxed) + nonFinite, std::memory_order_relaxed);

    float peak;
    if (surround != nullptr)
    {
        peak = measureSurround (buffer, *surround, n);
    }
    else if (lowRate)
    {
        // Below 44.1 kHz the true-peak meter works on the signal at twice the rate, so
        // the two meters go one after the other.
        loudness.process (left, right, n);
        peak = lowRateTruePeak.process (truePeak, left, right, n);
    }
    else
    {
        // Both meters in one pass over the block (the loudness meter's own reset
        // request is carried out at its start).
        peak = truePeak.process (left, right, n, loudness);
    }

    raiseTruePeakMax (peak);
}

void Processor::flushTruePeak() noexcept
{
    // Enough silence to carry the newest sample through the half-band front end and
    // then past every tap of the four-times interpolator.
    constexpr int flushLength = LowRateTruePeak::taps / 2 + TruePeak::taps;
    static const std::array<float, flushLength> silence {};
    std::array<const float*, maxChannels> zeros;
    zeros.fill (silence.data());

    // The channels the blocks were measured on: every channel of a surround layout,
    // else the front pair (or the one channel of a mono bus).
    const int channels = inputChannels.load();
    const int measured = layoutWithChannels (channels) != nullptr ? channels : std::min (channels, 2);
    if (measured > 0)
        raiseTruePeakMax (truePeakOfPairs (zeros.data(), measured, flushLength));
}

void Processor::raiseTruePeakMax (float peak) noexcept
{
    // Paused, the maximum holds as the loudness maxima do.
    if (peak > truePeakMax.load (std::memory_order_relaxed) && ! loudness.paused.load (std::memory_order_relaxed))
        truePeakMax.store (peak);
}

float Processor::truePeakOfPairs (const float* const* channels, int numChannels, int n) noexcept
{
    const auto pairPeak = [&] (TruePeak& meter, LowRateTruePeak& front, int first)
    {
        const float* a = channels[first];
        const float* b = first + 1 < numChannels ? channels[first + 1] : nullptr;
        return lowRate ? front.process (meter, a, b, n) : meter.process (a, b, n);
    };

    float peak = pairPeak (truePeak, lowRateTruePeak, 0);
    for (int pair = 0; 2 + 2 * pair < numChannels; ++pair)
        peak = std::max (peak, pairPeak (surroundTruePeaks[(size_t) pair], surroundLowRateTruePeaks[(size_t) pair], 2 + 2 * pair));
    return peak;
}

float Processor::measureSurround (const juce::AudioBuffer<float>& buffer, const ChannelLayout& surround, int n) noexcept
{
    const float* const* channels = buffer.getArrayOfReadPointers();
    loudness.process (channels, surround.weights.data(), surround.numChannels, n);
    return truePeakOfPairs (channels, surround.numChannels, n);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;

    // One accepted set per channel count, each in the order of the channel table.
    for (const auto& accepted : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(),
                                  juce::AudioChannelSet::create5point0(), juce::AudioChannelSet::create5point1(),
                                  juce::AudioChannelSet::create7point0(), juce::AudioChannelSet::create7point1() })
        if (in == accepted)
            return true;
    return false;
}

std::int32_t Processor::queryIAudioProcessor (const Steinberg::TUID interfaceId, void** object)
{
    *object = nullptr;
    if (hostReadings == nullptr)
        return -1;
    return hostReadings->vst3Publishing().queryInterface (interfaceId, object);
}

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }

bool Processor::hasEditor() const { return true; }

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
}

int Processor::getNumPrograms() { return 1; }
int Processor::getCurrentProgram() { return 0; }
void Processor::setCurrentProgram (int) {}
const juce::String Processor::getProgramName (int) { return "Default"; }
void Processor::changeProgramName (int, const juce::String&) {}

} // namespace ov
