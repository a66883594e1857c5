#pragma once

#include "HostReadings.h"
#include "Loudness.h"
#include "PanelCatalogue.h"
#include "StereoFifo.h"
#include "LowRateTruePeak.h"
#include "TruePeak.h"

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ov
{

/** Layout document node types: the root ("Orvane") and one child per panel ("Panel"). */
extern const juce::Identifier idRoot;
extern const juce::Identifier idPanel;

/** The plug-in. Passes audio through untouched, hands every input sample to the
    editor through the FIFO, runs the loudness and true-peak meters on every block
    and owns the layout document that the host stores with its project.

    Threads: processBlock runs on the host's audio thread and takes no lock; the
    editor reads the published atomics and drains the FIFO on the message thread;
    host threads may save and restore state, which takes layoutLock. */
class Processor final : public juce::AudioProcessor,
                        public juce::VST3ClientExtensions
{
public:
    Processor();
    ~Processor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Input equal to output, and one of mono, stereo, 5.0, 5.1, 7.0 and 7.1. */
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

    /** The XML of a stored state (JUCE's binary wrapper around UTF-8 text), or null
        when the blob holds none or is damaged. */
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    /** The VST3 component's answer for interfaces of Orvane's own: the host readings'
        immediate publishing (HostReadings::Vst3Publishing). */
    std::int32_t queryIAudioProcessor (const Steinberg::TUID interfaceId, void** object) override;

    /** Any thread: restart loudness and true-peak measurement at the next block. */
    void requestReset() noexcept;

    /** Audio side, at the end of a programme (a file played to its last sample): the
        true-peak filters hold the last samples back (6 of them, 27 below 44.1 kHz);
        this pushes them through with silence after them, so that the programme's
        last peaks count and the true-peak maximum is never below its sample peak.
        Loudness is untouched. Call it between blocks, never during one. */
    void flushTruePeak() noexcept;

    /** Any thread: hold or resume the measurement (see Loudness::paused); the true-peak
        maximum holds with it. The layout document's "paused" sets it too. */
    void setPaused (bool shouldPause) noexcept;
    bool isPaused() const noexcept { return loudness.paused.load(); }

    //==============================================================================
    // The layout document

    /** A new default document: five panels (levels, loudness, waveform, spectrum, stereo). */
    static juce::ValueTree defaultLayout();

    /** A new panel node of the given kind and width share, with every option at its default. */
    static juce::ValueTree makePanel (PanelType type, double weight);

    /** A new, repaired document built from the known keys of in, every value clamped. */
    static juce::ValueTree sanitise (const juce::ValueTree& in);

    /** A window zoom in percent as the document holds it: 100 to 200 in steps of 25. */
    static int zoomStep (double percent);

    /** A deep copy of the current document; changing it does not touch the processor's. */
    juce::ValueTree copyLayout() const;

    /** Sanitises and installs a document. notify = true tells an open editor to reload
        (a restored state); the editor's own edits pass false. */
    void setLayout (const juce::ValueTree& tree, bool notify);

    //==============================================================================
    // Shared with the editor and panels; see the class comment for who writes what.

    StereoFifo fifo;
    Loudness loudness;
    std::atomic<float> truePeakMax { 0.0f };   // linear amplitude, not dB
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<bool> resetOnPlay { true };
    std::atomic<int> inputChannels { 2 };
    TruePeak truePeak;                 // the front pair (or the one channel of a mono bus)
    std::atomic<bool> truePeakReset { false };
    /** Input samples that were not finite (NaN or infinity) since measurement last
        restarted. The meters take them as silence and the audio passes untouched; the
        window says that it met them. Written by the audio thread only. */
    std::atomic<std::int64_t> nonFiniteSamples { 0 };
    LowRateTruePeak lowRateTruePeak;   // in front of truePeak below 44.1 kHz

    // A surround bus's other channels, two by two (centre and LFE, then the
    // surrounds, then the rears), each pair with a meter of its own.
    static constexpr int surroundPairs = (maxChannels - 2) / 2;
    std::array<TruePeak, surroundPairs> surroundTruePeaks;
    std::array<LowRateTruePeak, surroundPairs> surroundLowRateTruePeaks;

    bool lowRate = false;              // audio side: set by prepareToPlay
    bool wasPlaying = false;

    std::atomic<int> layoutGeneration { 0 };
    juce::CriticalSection layoutLock;
    juce::ValueTree layout;

    /** The readings as read-only parameters for the host; last, so that it stops
        publishing before anything it reads goes. None in the LV2: JUCE 7.0.5's LV2
        wrapper can offer parameters only as settings the host writes and stores, which
        a reading is not. */
    std::unique_ptr<HostReadings> hostReadings;

private:
    /** Audio side: every true-peak filter's history; the maximum is not touched. */
    void clearTruePeakHistory() noexcept;

    /** Audio thread: loudness with the layout's weights and the true peak of every channel. */
    float measureSurround (const juce::AudioBuffer<float>& buffer, const ChannelLayout& surround, int n) noexcept;

    /** Audio side: the true peak of numChannels channels, two by two, each pair with its
        own meter (the front pair's, then the surround pairs'; an odd last channel alone). */
    float truePeakOfPairs (const float* const* channels, int numChannels, int n) noexcept;

    /** Audio side: a block's true peak raises the maximum, unless the measurement is held. */
    void raiseTruePeakMax (float peak) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace ov
