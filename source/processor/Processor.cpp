#include "Processor.h"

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
}

Processor::~Processor() = default;

const juce::String Processor::getName() const
{
    return "Orvane";
}

void Processor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);
    loudness.prepare (newSampleRate);
    lowRate = LowRateTruePeak::neededAt (newSampleRate);
    truePeak.clear();
    lowRateTruePeak.clear();
    fifo.abstractFifo.reset();
}

void Processor::releaseResources() {}

void Processor::requestReset() noexcept
{
    loudness.resetRequested.exchange (true);
    truePeakReset.exchange (true);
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

    // A full FIFO (no editor, or one that drains too slowly) drops the end of the
    // block; the audio thread never waits and never overwrites unread samples.
    int start1, size1, start2, size2;
    fifo.abstractFifo.prepareToWrite (n, start1, size1, start2, size2);
    if (size1 > 0)
    {
        std::copy (left, left + size1, fifo.left.data() + start1);
        std::copy (fifoRight, fifoRight + size1, fifo.right.data() + start1);
    }
    if (size2 > 0)
    {
        std::copy (left + size1, left + size1 + size2, fifo.left.data() + start2);
        std::copy (fifoRight + size1, fifoRight + size1 + size2, fifo.right.data() + start2);
    }
    fifo.abstractFifo.finishedWrite (size1 + size2);

    if (truePeakReset.exchange (false))
    {
        truePeakMax.store (0.0f);
        truePeak.clear();
        lowRateTruePeak.clear();
    }

    // At 44.1 kHz and above both meters go in one pass over the block (the loudness
    // meter's own reset request is carried out at its start); below, the true-peak
    // meter works on the signal at twice the rate, so they go one after the other.
    float peak;
    if (lowRate)
    {
        loudness.process (left, right, n);
        peak = lowRateTruePeak.process (truePeak, left, right, n);
    }
    else
    {
        peak = truePeak.process (left, right, n, loudness);
    }

    if (peak > truePeakMax.load (std::memory_order_relaxed))
        truePeakMax.store (peak);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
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
