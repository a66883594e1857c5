// Loads the built Orvane.vst3 through its VST3 factory, the way a DAW does.
#include "AllocationCounter.h"
#include "HeapInUse.h"
#include "HostX11.h"

#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>


using namespace ov;

namespace juce
{
// JUCE's own Linux message pump; the test build permits no modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The build gives the folder of the shared object, Orvane.vst3/Contents/<arch>.
juce::String bundleOf (const char* binaryDir)
{
    return juce::File (binaryDir).getParentDirectory().getParentDirectory().getFullPathName();
}

juce::String bundlePath()
{
    return bundleOf (ORVANE_VST3_BINARY_DIR);
}

class HostedOrvane : public testing::Test
{
protected:
    static void SetUpTestSuite() { loadBundle (bundlePath()); }

    static void loadBundle (const juce::String& bundle)
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ov::test::handleXErrorsAsAHostDoes();
        format = std::make_unique<juce::VST3PluginFormat>();
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, bundle);
        if (found.size() == 1)
            description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static void TearDownTestSuite()
    {
        description.reset();
        format.reset();
        initialiser.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** An instance with mono, stereo or 5.1 buses in and out; null if either step fails. */
    std::unique_ptr<juce::AudioPluginInstance> loadWith (int channels)
    {
        auto instance = load();
        if (instance == nullptr)
            return {};

        const auto set = channels == 6 ? juce::AudioChannelSet::create5point1()
                       : channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        const bool accepted = instance->setBusesLayout (layout);
        EXPECT_TRUE (accepted) << channels << " channels";
        return accepted ? std::move (instance) : nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (description, nullptr) << "no plug-in found";
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    static std::unique_ptr<juce::VST3PluginFormat> format;
    static std::unique_ptr<juce::PluginDescription> description;
};

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> HostedOrvane::initialiser;
std::unique_ptr<juce::VST3PluginFormat> HostedOrvane::format;
std::unique_ptr<juce::PluginDescription> HostedOrvane::description;

// A host keeps a plug-in's state as JUCE's VST3 host wrapper does: the component's
// state, base64 inside an XML element, inside the binary XML wrapper.
juce::MemoryBlock hostStateWithComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (state, out);
    return out;
}

juce::ValueTree layoutInHostState (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto layoutXml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    return layoutXml != nullptr ? juce::ValueTree::fromXml (*layoutXml) : juce::ValueTree();
}
} // namespace

namespace
{
namespace Vst = Steinberg::Vst;

// What a VST3 host hands a plug-in to collect the parameter values it reports from
// its process call (read-only meters among them): one queue of points per parameter.
class OutputQueue final : public Vst::IParamValueQueue
{
public:
    explicit OutputQueue (Vst::ParamID parameter) : id (parameter) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Vst::ParamValue& value) override
    {
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Vst::ParamValue value, Steinberg::int32& index) override
    {
        index = (Steinberg::int32) points.size();
        points.emplace_back (offset, value);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    const Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Vst::ParamValue>> points;
};

class OutputChanges final : public Vst::IParameterChanges
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override { return queues[(size_t) index].get(); }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, Steinberg::int32& index) override
    {
        index = (Steinberg::int32) queues.size();
        queues.push_back (std::make_unique<OutputQueue> (id));
        return queues.back().get();
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    /** The last value reported for a parameter, if any. */
    std::optional<double> last (Vst::ParamID id) const
    {
        std::optional<double> value;
        for (const auto& queue : queues)
            if (queue->id == id && ! queue->points.empty())
                value = queue->points.back().second;
        return value;
    }

    std::vector<std::unique_ptr<OutputQueue>> queues;
};

/** One VST3 process call as a host makes it, 32-bit, one input and one output bus of
    the given channels; the parameter values the plug-in reports land in changes. */
Steinberg::tresult processAsAHost (Vst::IAudioProcessor& audio, float* const* in, float* const* out, int channels, int numSamples,
                                   OutputChanges& changes, int outChannels = 0)
{
    Vst::AudioBusBuffers inputs {}, outputs {};
    inputs.numChannels = channels;
    outputs.numChannels = outChannels > 0 ? outChannels : channels;
    inputs.channelBuffers32 = const_cast<float**> (in);
    outputs.channelBuffers32 = const_cast<float**> (out);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.outputParameterChanges = &changes;
    return audio.process (data);
}

/** The plug-in's "Integrated loudness" meter parameter, or null. */
juce::AudioProcessorParameter* integratedLoudnessParameter (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == "Integrated loudness")
            return parameter;
    return nullptr;
}

/** The id a VST3 host knows a parameter by. */
Vst::ParamID hostIdOf (juce::AudioProcessorParameter& parameter)
{
    return (Vst::ParamID) dynamic_cast<juce::HostedAudioProcessorParameter&> (parameter).getParameterID().getLargeIntValue();
}

/** The plug-in's IComponent, as JUCE's host holds it. */
struct ComponentOf final : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    Vst::IComponent* component = nullptr;
};
} // namespace

TEST_F (HostedOrvane, FactoryDescribesOrvane)
{
    EXPECT_EQ (description->name, "Orvane");
    EXPECT_EQ (description->manufacturerName, "Brimwell");
    EXPECT_EQ (description->category, "Fx|Analyzer");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST_F (HostedOrvane, BusLayouts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    const struct { Set in, out; bool accepted; } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), true },
        { Set::create7point1(), Set::create7point1(), true },
        { Set::create7point1point4(), Set::create7point1point4(), true },
        { Set::create9point1point6(), Set::create9point1point6(), true },
        { Set::create5point1(), Set::stereo(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostedOrvane, HostReadsTheLoudnessOfA51Programme)
{
    // Tech 3341 case 6 on a 5.1 bus with a loud LFE, played through the plug-in's own
    // VST3 process call as a host makes it: the host learns the integrated loudness,
    // -23.0 LUFS, from the read-only meter parameters the plug-in reports back.
    auto instance = loadWith (6);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512); // activates the component and starts processing

    ComponentOf visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);
    Steinberg::FUnknownPtr<Vst::IAudioProcessor> audio (visitor.component);
    ASSERT_TRUE (audio);

    auto* integrated = integratedLoudnessParameter (*instance);
    ASSERT_NE (integrated, nullptr);
    EXPECT_FALSE (integrated->isAutomatable());
    const auto integratedId = hostIdOf (*integrated);

    const double levels[] = { -28, -28, -24, 0, -30, -30 };
    juce::AudioBuffer<float> in (6, 512), out (6, 512);

    // The plug-in hands its readings over ten times a second by the clock; this host
    // plays far faster than real time, so it asks for them at once instead.
    void* found = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (HostReadings::Vst3Publishing::iid, &found), Steinberg::kResultOk);
    auto& publishing = *static_cast<HostReadings::Vst3Publishing*> (found);

    juce::int64 position = 0;
    std::optional<double> reported;
    const auto play = [&] (int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < 6; ++ch)
                for (int i = 0; i < 512; ++i)
                    in.setSample (ch, i, (float) (std::pow (10.0, levels[ch] / 20.0)
                                                  * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (position + i) / 48000.0)));
            position += 512;

            OutputChanges changes;
            ASSERT_EQ (processAsAHost (*audio, in.getArrayOfWritePointers(), out.getArrayOfWritePointers(), 6, 512, changes),
                       Steinberg::kResultOk);
            if (const auto value = changes.last (integratedId))
                reported = value;
        }
    };

    // Ten seconds of programme; then the readings are handed over, and the next
    // process call carries them to the host.
    play (48000 * 10 / 512);
    publishing.publishNow();
    play (1);

    ASSERT_TRUE (reported.has_value());
    EXPECT_NEAR (-70.0 + 80.0 * *reported, -23.0, 0.1);
    EXPECT_EQ (integrated->getText ((float) *reported, 16), "-23.0");
    instance->releaseResources();
}

TEST_F (HostedOrvane, AMonoBusGivenMoreHostChannelsPassesThemAllAndMeasuresTheFirst)
{
    // Ardour 7.0 to 7.3 narrows a plug-in on a mono track to mono but keeps handing it
    // the track's two channels. JUCE 7.0.5's wrapper took that for a layout it did not
    // ask for and silenced the outputs; Orvane's wrapper uses the first channel and
    // passes every channel through.
    auto instance = loadWith (1);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    ComponentOf visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);
    Steinberg::FUnknownPtr<Vst::IAudioProcessor> audio (visitor.component);
    ASSERT_TRUE (audio);
    void* found = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (HostReadings::Vst3Publishing::iid, &found), Steinberg::kResultOk);

    auto* integrated = integratedLoudnessParameter (*instance);
    ASSERT_NE (integrated, nullptr);
    const auto integratedId = hostIdOf (*integrated);

    // A 1 kHz sine at -23 LUFS in the first channel, noise in the second.
    juce::Random random (5);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    std::optional<double> reported;
    for (int block = 0; block <= 48000 * 5 / 512; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            in.setSample (0, i, (float) (0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (block * 512 + i) / 48000.0)));
            in.setSample (1, i, random.nextFloat() - 0.5f);
        }
        out.clear();
        if (block == 48000 * 5 / 512)
            static_cast<HostReadings::Vst3Publishing*> (found)->publishNow();

        OutputChanges changes;
        ASSERT_EQ (processAsAHost (*audio, in.getArrayOfWritePointers(), out.getArrayOfWritePointers(), 2, 512, changes),
                   Steinberg::kResultOk);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (out.getReadPointer (ch), in.getReadPointer (ch), 512 * sizeof (float)), 0)
                << "channel " << ch << ", block " << block;
        if (const auto value = changes.last (integratedId))
            reported = value;
    }

    ASSERT_TRUE (reported.has_value());
    EXPECT_NEAR (-70.0 + 80.0 * *reported, -23.0, 0.1) << "the first channel is measured";
    instance->releaseResources();
}

TEST_F (HostedOrvane, PassesMonoAndStereoThroughBitForBit)
{
    for (const int channels : { 2, 1 })
    {
        auto instance = loadWith (channels);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);

        juce::Random random (channels);
        juce::AudioBuffer<float> original (channels, 512), buffer (channels, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 50; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    original.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            buffer.makeCopyOf (original);
            instance->processBlock (buffer, midi);

            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), 512 * sizeof (float)), 0)
                    << channels << " channels, block " << block;
        }

        instance->releaseResources();
    }
}

TEST_F (HostedOrvane, AWholeHostProcessCallAllocatesNothing)
{
    // The host's process call end to end: the VST3 wrapper's buffer mapping around our
    // processBlock included, in mono and stereo and at odd block sizes. (Both of JUCE's
    // wrappers take their processor's uncontended callback lock by design; only
    // allocations are counted.)
    for (const int channels : { 2, 1 })
    {
        auto instance = loadWith (channels);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (44100.0, 1024);

        juce::MidiBuffer midi;
        juce::Random random (7);
        const auto blockOf = [&] (int samples)
        {
            juce::AudioBuffer<float> block (channels, samples);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < samples; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);
            return block;
        };

        // The hosting side of JUCE (this test, not the plug-in) sizes its own channel
        // lists on its first call.
        auto first = blockOf (1024);
        instance->processBlock (first, midi);

        for (const int samples : { 1024, 17, 512, 1, 1024 })
        {
            auto block = blockOf (samples);
            ov::test::ScopedAllocationCounter counter;
            instance->processBlock (block, midi);
            EXPECT_EQ (counter.allocations(), 0u) << channels << " channels, " << samples << " samples";
        }

        instance->releaseResources();
    }
}

TEST_F (HostedOrvane, StateMovesFromOneInstanceToAnother)
{
    // A layout edited the way the editor would, packed as the plug-in packs it.
    auto edited = ov::layout::defaults();
    edited.setProperty ("palette", 7, nullptr);
    edited.setProperty ("rows", 2, nullptr);
    edited.getChild (1).setProperty ("b", 3, nullptr);
    edited.appendChild (ov::layout::makePanel (PanelType::spectrogram, 1.6), nullptr);
    Processor local;
    local.setLayout (edited, false);
    juce::MemoryBlock componentState;
    local.getStateInformation (componentState);

    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto hostState = hostStateWithComponentState (componentState);
    first->setStateInformation (hostState.getData(), (int) hostState.getSize());

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock resaved;
    second->getStateInformation (resaved);

    // The blob carries every value as text; sanitising gives back the typed document.
    const auto restored = ov::layout::read (layoutInHostState (resaved));
    ASSERT_EQ (restored.getNumChildren(), 6);
    EXPECT_TRUE (restored.isEquivalentTo (ov::layout::read (edited)))
        << restored.toXmlString() << "\n" << ov::layout::read (edited).toXmlString();
}

TEST_F (HostedOrvane, EditorInARealWindowOpensResizesAndClosesFiftyTimes)
{
    // Through the VST3 view interface, as a DAW shows a plug-in: attached to a native
    // window, resized by the host, closed. Needs an X display (the suite runs it under
    // a virtual X server when one is installed).
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    const auto runMessages = [] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
    };
    const auto storedSize = [&]
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        const auto layout = layoutInHostState (state);
        return juce::Point<int> (layout.getProperty ("w"), layout.getProperty ("h"));
    };

    // One host window frame for all rounds: libX11 itself keeps a little memory for
    // every top-level window title it sets, which is the host's affair, not ours.
    juce::DocumentWindow window ("Orvane", juce::Colours::black, juce::DocumentWindow::closeButton, true);

    std::size_t heapAfterWarmUp = 0;
    for (int round = 0; round < 50; ++round)
    {
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            runMessages (40);
            ASSERT_TRUE (editor->isShowing()) << round;

            // The host resizes its window; the plug-in's view takes the new size and
            // stores it with the project. (Two sizes in turn: every new size adds its
            // glyphs to JUCE's glyph cache, which is not what this test is after.)
            const auto size = round % 2 == 0 ? juce::Point<int> (900, 300) : juce::Point<int> (1000, 340);
            editor->setSize (size.x, size.y);
            runMessages (40);
            EXPECT_EQ (storedSize(), size) << round;

            // Closing as a host does: hide, let the window system settle, then delete.
            // (JUCE's host-side embedding answers a resize with a message that it
            // does not cancel when the editor goes, so its queue must be empty first.)
            window.setVisible (false);
            runMessages (40);
            window.clearContentComponent();
        }
        runMessages (20);

        if (round == 4)
            heapAfterWarmUp = ov::test::heapInUse();
    }

    // Forty-five more editors leave the heap as five left it: nothing of a closed
    // editor stays behind (one holds over a megabyte of images). The window system's
    // bookkeeping grows by some tens of bytes per window opened, which it hands back
    // when JUCE shuts down. (Run with glibc's per-thread cache off, as the suite does:
    // glibc counts the blocks in it as in use.)
    const auto heap = ov::test::heapInUse();
    EXPECT_LT (heap, heapAfterWarmUp + 16 * 1024) << heapAfterWarmUp << " -> " << heap;
    std::cout << "heap after 5 windows " << heapAfterWarmUp << " bytes, after 50 " << heap << "\n";
    instance->releaseResources();
}

namespace
{
class HostedOrvaneSurround : public HostedOrvane
{
protected:
    static void SetUpTestSuite() { loadBundle (bundleOf (ORVANE_VST3_SURROUND_BINARY_DIR)); }
};
} // namespace

TEST_F (HostedOrvaneSurround, OffersTheWidestBedAndMetersWhatAHostOfFirstSpeakersGives)
{
    EXPECT_EQ (description->name, "Orvane Surround");
    EXPECT_EQ (description->numInputChannels, 16);
    EXPECT_EQ (description->numOutputChannels, 16);

    // As a host that names no layout sets a plug-in's buses: the first N loudspeakers
    // of VST3's list, all buses in one call after activating them, the output as wide
    // as the track's (with flexible I/O, wider than the input). Tech 3341 case 6 in a
    // WAV file's order, its LFE at full scale: -23.0 LUFS only if every channel is
    // where a file puts it. Every input passes bit for bit; outputs beyond are silent.
    // Eight channels are 7.1 as a file orders it: its rears (1.0) at -31.52 and sides
    // (1.41) at -33.01 carry what two surrounds at -30 do, and read 0.5 LU off if
    // they change places.
    const double side = -30.0 - 10.0 * std::log10 (2.0), rear = -30.0 + 10.0 * std::log10 (1.41 / 2.0);
    const struct { Vst::SpeakerArrangement in, out; int ins, outs; std::vector<double> levels; } cases[] = {
        { 0x3f, 0x3f, 6, 6, { -28, -28, -24, 0, -30, -30 } },   // L R C LFE Ls Rs
        { 0x3f, 0xff, 6, 8, { -28, -28, -24, 0, -30, -30 } },   // the same into eight outputs
        { 0xff, 0xff, 8, 8, { -28, -28, -24, 0, rear, rear, side, side } },   // L R C LFE Ls Rs Lc Rc
        // Twelve are 7.1.4 as a file orders it, the heights last (here silent).
        { 0xfff, 0xfff, 12, 12, { -28, -28, -24, 0, rear, rear, side, side, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL } },
    };
    for (const auto& c : cases)
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        ComponentOf visitor;
        instance->getExtensions (visitor);
        ASSERT_NE (visitor.component, nullptr);
        Steinberg::FUnknownPtr<Vst::IAudioProcessor> audio (visitor.component);
        ASSERT_TRUE (audio);

        visitor.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        visitor.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        auto in = c.in, out = c.out;
        ASSERT_EQ (audio->setBusArrangements (&in, 1, &out, 1), Steinberg::kResultTrue) << c.ins << " in, " << c.outs << " out";
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        ASSERT_EQ (audio->setupProcessing (setup), Steinberg::kResultOk);
        ASSERT_EQ (visitor.component->setActive (true), Steinberg::kResultOk);
        audio->setProcessing (true);

        auto* integrated = integratedLoudnessParameter (*instance);
        ASSERT_NE (integrated, nullptr);
        const auto integratedId = hostIdOf (*integrated);
        void* found = nullptr;
        ASSERT_EQ (visitor.component->queryInterface (HostReadings::Vst3Publishing::iid, &found), Steinberg::kResultOk);
        auto& publishing = *static_cast<HostReadings::Vst3Publishing*> (found);

        juce::AudioBuffer<float> input (c.ins, 512), output (c.outs, 512);
        std::optional<double> reported;
        for (int block = 0; block <= 48000 * 10 / 512; ++block)
        {
            for (int ch = 0; ch < c.ins; ++ch)
                for (int i = 0; i < 512; ++i)
                    input.setSample (ch, i, (float) (std::pow (10.0, c.levels[(size_t) ch] / 20.0)
                                                     * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (block * 512 + i) / 48000.0)));
            output.clear();
            for (int ch = 0; ch < c.outs; ++ch)
                output.setSample (ch, 0, 1.0f); // what was there before: must not stay
            if (block == 48000 * 10 / 512)
                publishing.publishNow();
            OutputChanges changes;
            ASSERT_EQ (processAsAHost (*audio, input.getArrayOfWritePointers(), output.getArrayOfWritePointers(), c.ins, 512, changes, c.outs),
                       Steinberg::kResultOk);
            if (const auto value = changes.last (integratedId))
                reported = value;
            for (int ch = 0; ch < c.outs; ++ch)
            {
                if (ch < c.ins)
                    ASSERT_EQ (std::memcmp (output.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float)), 0) << ch;
                else
                    ASSERT_EQ (output.getMagnitude (ch, 0, 512), 0.0f) << ch;
            }
        }
        ASSERT_TRUE (reported.has_value()) << c.ins << " in, " << c.outs << " out";
        EXPECT_NEAR (-70.0 + 80.0 * *reported, -23.0, 0.1) << c.ins << " in, " << c.outs << " out";

        audio->setProcessing (false);
        visitor.component->setActive (false);
    }
}
