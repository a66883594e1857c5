#include "Processor.h"

#include "editor/Editor.h"

namespace ov
{

namespace
{
using T = juce::AudioChannelSet::ChannelType;

// Each loudspeaker of the layouts as JUCE names its channel type (a mono programme's
// loudspeaker is JUCE's centre, as its mono bus is).
struct BusSpeaker
{
    Speaker speaker;
    T type;
};

constexpr BusSpeaker busSpeakers[] = {
    { Speaker::mono, T::centre },
    { Speaker::left, T::left },
    { Speaker::right, T::right },
    { Speaker::centre, T::centre },
    { Speaker::lfe, T::LFE },
    { Speaker::leftSurround, T::leftSurround },
    { Speaker::rightSurround, T::rightSurround },
    { Speaker::leftSide, T::leftSurroundSide },
    { Speaker::rightSide, T::rightSurroundSide },
    { Speaker::leftRear, T::leftSurroundRear },
    { Speaker::rightRear, T::rightSurroundRear },
    { Speaker::leftWide, T::wideLeft },
    { Speaker::rightWide, T::wideRight },
    { Speaker::leftTopFront, T::topFrontLeft },
    { Speaker::rightTopFront, T::topFrontRight },
    { Speaker::leftTopSide, T::topSideLeft },
    { Speaker::rightTopSide, T::topSideRight },
    { Speaker::leftTopRear, T::topRearLeft },
    { Speaker::rightTopRear, T::topRearRight },
};

T typeOf (Speaker speaker)
{
    for (const auto& s : busSpeakers)
        if (s.speaker == speaker)
            return s.type;
    return T::unknown;
}
} // namespace

juce::AudioChannelSet channelSetOf (const ChannelLayout& layout)
{
    juce::AudioChannelSet set;
    for (int c = 0; c < layout.numChannels; ++c)
        set.addChannel (typeOf (layout.speakers[(size_t) c]));
    return set;
}

BusOrder busOrderOf (const juce::AudioChannelSet& set)
{
    BusOrder order;
    const int count = set.size();

    // The loudspeaker of each of the bus's channels; a bus of one is mono whatever
    // JUCE calls its channel.
    std::array<Speaker, maxChannels> speakers {};
    bool named = count >= 1 && count <= maxChannels;
    for (int c = 0; c < count && named; ++c)
    {
        // Past the table's first line: a mono programme's centre is found by the count.
        const auto type = set.getTypeOfChannel (c);
        const auto* s = std::find_if (std::begin (busSpeakers) + 1, std::end (busSpeakers), [type] (const BusSpeaker& b) { return b.type == type; });
        named = s != std::end (busSpeakers);
        if (named)
            speakers[(size_t) c] = count == 1 ? Speaker::mono : s->speaker;
    }

    order.layout = named ? layoutWithSpeakers (speakers.data(), count) : nullptr;
    if (order.layout != nullptr)
    {
        for (int p = 0; p < count; ++p)
            order.busChannel[(size_t) p] = (int) (std::find (speakers.begin(), speakers.begin() + count, order.layout->speakers[(size_t) p]) - speakers.begin());
        return order;
    }

    // A bus that names no layout of the table (a host's first N loudspeakers, channels
    // without names): the layout its count means, its channels in a file's order.
    order.layout = layoutWithChannels (count);
    if (order.layout == nullptr)
        return order;
    const auto arriving = channelsInMaskOrder (*order.layout);
    for (int i = 0; i < count; ++i)
        order.busChannel[(size_t) arriving[(size_t) i]] = i;
    return order;
}

juce::AudioProcessor::BusesProperties Processor::busesOf (Edition edition, const ChannelLayout* offered)
{
    const auto bus = offered != nullptr ? channelSetOf (*offered)
                   : edition == Edition::surround ? channelSetOf (*layoutWithChannels (widestLayout())) : juce::AudioChannelSet::stereo();
    return BusesProperties().withInput ("Input", bus, true).withOutput ("Output", bus, true);
}

Processor::Processor (Edition e, const ChannelLayout* offered)
    : juce::AudioProcessor (busesOf (e, offered)),
      layout (ov::layout::defaults()),
      edition (e),
      offeredLayout (offered)
{
    // Every hop's true peak where it could go over a delivery limit, for the places a
    // report lists (quieter programme costs the audio thread nothing more).
    meters.keepHopTruePeaks ((float) lowestTruePeakLimit());
    if (wrapperType != wrapperType_LV2 && wrapperType != wrapperType_Standalone)
        hostReadings = std::make_unique<HostReadings> (*this);
}

Processor::~Processor()
{
    // The readings' thread stops before anything it reads goes.
    hostReadings.reset();
}

juce::String Processor::trackName() const
{
    const juce::SpinLock::ScopedLockType reading (trackLock);
    return track;
}

void Processor::updateTrackProperties (const TrackProperties& properties)
{
    const juce::SpinLock::ScopedLockType writing (trackLock);
    track = properties.name;
}

const juce::String Processor::getName() const
{
    // As each plug-in's wrapper is built to name it.
    return edition == Edition::main ? "Orvane"
         : offeredLayout != nullptr ? "Orvane " + juce::String (offeredLayout->name)
                                    : "Orvane Surround";
}

void Processor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    busOrder = busOrderOf (getChannelLayoutOfBus (true, 0));
    if (busOrder.layout == nullptr || busOrder.layout->numChannels != getTotalNumInputChannels())
        busOrder = { &layoutOrStereo (getTotalNumInputChannels()), channelsInPlace() };
    meters.prepare (newSampleRate, *busOrder.layout, maximumBlockSize);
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

    // The bus's channels in the layout's order, for the meters and the window alike;
    // a count the bus was not prepared with (a host that forces one) as it comes.
    const float* const* channels = buffer.getArrayOfReadPointers();
    std::array<const float*, maxChannels> ordered;
    if (ins == busOrder.layout->numChannels)
    {
        for (int p = 0; p < ins; ++p)
            ordered[(size_t) p] = channels[busOrder.busChannel[(size_t) p]];
        channels = ordered.data();
    }

    meters.process (channels, ins, n);

    // The window's copy of the input. A full FIFO (no window, or one that drains too
    // slowly) drops the end of the block: the audio thread never waits and never
    // overwrites samples not yet read.
    fifo.push (channels, ins, n);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (edition == Edition::surround)
        return busOrderOf (in).layout != nullptr && out.size() >= in.size() && out.size() <= maxChannels;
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
        // A measurement counts a mono bus one way from its start: a new choice starts
        // a new one.
        if (const bool dualMono = ov::layout::documentDualMono (clean); dualMono != meters.isDualMono())
        {
            meters.setDualMono (dualMono);
            requestReset();
        }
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
