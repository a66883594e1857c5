#pragma once

#include "HostReadings.h"
#include "SessionRecorder.h"
#include "layout/LayoutDocument.h"
#include "dsp/MeterBank.h"
#include "dsp/SampleFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ov
{

/** The plug-in bus of a layout of the table: each loudspeaker as JUCE names its
    channel type (a mono programme's loudspeaker is JUCE's centre). JUCE orders a bus
    by channel type (for 7.1.4 the heights before the rears), not in the table's order. */
juce::AudioChannelSet channelSetOf (const ChannelLayout& layout);

/** How a plug-in bus's channels make up a layout: the layout's channel p is the bus's
    channel busChannel[p]. */
struct BusOrder
{
    const ChannelLayout* layout = &layoutOrStereo (2);
    std::array<int, maxChannels> busChannel = channelsInPlace();
};

/** A bus's layout, each channel placed by its loudspeaker; a bus whose channels name
    no layout (a host's first N loudspeakers, discrete channels) as the layout of its
    count in a file's order; no layout (null) where the count has none. */
BusOrder busOrderOf (const juce::AudioChannelSet& set);

/** The plug-in. Passes audio through untouched, runs its input's MeterBank on every
    block, hands every input sample to the editor through the FIFO and owns the layout
    document that the host stores with its project.

    Threads: processBlock runs on the host's audio thread and takes no lock; the
    editor reads the meters' Readings and drains the FIFO on the message thread;
    host threads may save and restore state, which takes layoutLock. */
class Processor final : public juce::AudioProcessor,
                        public juce::VST3ClientExtensions
{
public:
    /** Which plug-in this is. "Orvane" offers a host a stereo bus and takes the
        table's layouts, input equal to output. "Orvane Surround" offers the widest
        layout, 9.1.6 (or the layout it is made with: the LV2s of one layout each), for
        hosts that give a plug-in at most the width it reports: it takes any bus whose
        count has a layout (a host's first N loudspeakers among them), and an output
        wider than its input, whose extra channels are silent. */
    enum class Edition
    {
        main,
        surround
    };

    explicit Processor (Edition edition = Edition::main, const ChannelLayout* offered = nullptr);
    ~Processor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** "Orvane": input equal to output, and the bus of a layout of the table (mono to
        9.1.6). "Orvane Surround": an input whose count has a layout, an output as wide or
        wider (at most maxChannels). */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Host thread: the layout document as XML in JUCE's binary wrapper. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Host thread: restores a layout document; a blob without XML is ignored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The VST3 component's answer for interfaces of Orvane's own: the host readings'
        immediate publishing (HostReadings::Vst3Publishing). */
    std::int32_t queryIAudioProcessor (const Steinberg::TUID interfaceId, void** object) override;

    /** Any thread: restart the measurement at the next block. */
    void requestReset() noexcept { meters.reset(); }

    /** Any thread: hold or resume the measurement (see MeterBank::setPaused). The
        layout document's "paused" sets it too. */
    void setPaused (bool shouldPause) noexcept { meters.setPaused (shouldPause); }
    bool isPaused() const noexcept { return meters.isPaused(); }

    //==============================================================================
    // The layout document

    /** A deep copy of the current document; changing it does not touch the processor's. */
    juce::ValueTree copyLayout() const;

    /** Reads (layout::read) and installs a document. notify = true tells an open editor to reload
        (a restored state); the editor's own edits pass false. */
    void setLayout (const juce::ValueTree& tree, bool notify);

    //==============================================================================
    // Shared with the editor and panels; see the class comment for who writes what.

    /** Every input sample, every channel, for the window. */
    SampleFifo fifo;
    /** The input's meters; the window and the host's readings read them. */
    MeterBank meters;
    std::atomic<bool> resetOnPlay { true };
    bool wasPlaying = false;

    std::atomic<int> layoutGeneration { 0 };
    /** Counts every document installed, the editor's own edits included: what keeps
        the layout (the standalone app's settings) saves it again when this moves. */
    std::atomic<int> layoutEdits { 0 };
    juce::CriticalSection layoutLock;
    juce::ValueTree layout;

    /** The readings as read-only parameters for the host; last, so that it stops
        publishing before anything it reads goes. None in the LV2: JUCE 7.0.5's LV2
        wrapper can offer parameters only as settings the host writes and stores, which
        a reading is not. None in the standalone app either: it has no host to read
        them, and the thread would wake ten times a second for nothing. */
    std::unique_ptr<HostReadings> hostReadings;

    /** The whole measurement's loudness, hop by hop, for the window's report. */
    SessionRecorder sessionRecord { meters };

    /** Any thread: the name of the host's track the plug-in is on, where the host
        says it (empty where it does not). */
    juce::String trackName() const;
    /** Message thread: what the host says of its track. */
    void updateTrackProperties (const TrackProperties& properties) override;

    const Edition edition;
    const ChannelLayout* const offeredLayout;   // the one layout an LV2 is made for, or null

private:
    static BusesProperties busesOf (Edition edition, const ChannelLayout* offered);

    BusOrder busOrder;   // audio side: set in prepareToPlay

    juce::SpinLock trackLock;
    juce::String track;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace ov
