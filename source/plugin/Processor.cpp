#include "Processor.h"

#include "editor/Editor.h"

namespace ov
{

juce::AudioChannelSet channelSetOf (const ChannelLayout& layout)
{
    using T = juce::AudioChannelSet::ChannelType;
    const auto typeOf = [] (Speaker speaker)
    {
        switch (speaker)
        {
            case Speaker::mono:
            case Speaker::centre:        return T::centre;
            case Speaker::left:          return T::left;
            case Speaker::right:         return T::right;
            case Speaker::lfe:           return T::LFE;
            case Speaker::leftSurround:  return T::leftSurround;
            case Speaker::rightSurround: return T::rightSurround;
            case Speaker::leftSide:      return T::leftSurroundSide;
            case Speaker::rightSide:     return T::rightSurroundSide;
            case Speaker::leftRear:      return T::leftSurroundRear;
            case Speaker::rightRear:     return T::rightSurroundRear;
        }
        return T::unknown;
    };
    juce::AudioChannelSet set;
    for (int c = 0; c < layout.numChannels; ++c)
        set.addChannel (typeOf (layout.speakers[(size_t) c]));
    return set;
}

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      layout (ov::layout::defaults())
{
    if (wrapperType != wrapperType_LV2 && wrapperType != wrapperType_Standalone)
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

void Processor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    meters.prepare (newSampleRate, layoutOrStereo (getTotalNumInputChannels()), maximumBlockSize);
    fifo.discard();
}

void Processor::releaseResources() {}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    for (int ch = ins; ch < outs; ++ch)
        buffer.clear (ch, 0, n);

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

    meters.process (buffer.getArrayOfReadPointers(), ins, n);

    // The window's copy of the input. A full FIFO (no window, or one that drains too
    // slowly) drops the end of the block: the audio thread never waits and never
    // overwrites samples not yet read.
    fifo.push (buffer.getArrayOfReadPointers(), ins, n);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;

    // The bus of each layout of the table, and no other.
    for (const auto& known : channelLayouts())
        if (in == channelSetOf (known))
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

juce::ValueTree Processor::copyLayout() const
{
    const juce::ScopedLock lock (layoutLock);
    return layout.createCopy();
}

void Processor::setLayout (const juce::ValueTree& tree, bool notify)
{
    auto clean = ov::layout::read (tree);

    {
        // The switches are stored under the lock too, so that two threads installing
        // documents at once leave the switches of the document that stays.
        const juce::ScopedLock lock (layoutLock);
        layout = clean;
        resetOnPlay.store ((bool) clean.getProperty (ov::layout::key::resetOnPlay));
        setPaused ((bool) clean.getProperty (ov::layout::key::paused));
    }

    ++layoutEdits;
    if (notify)
        ++layoutGeneration;
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    ov::layout::writeState (copyLayout(), destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = ov::layout::readStateXml (data, sizeInBytes))
        setLayout (juce::ValueTree::fromXml (*xml), true);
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
