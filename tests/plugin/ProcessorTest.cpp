/*
 * Drives a whole Processor through the calls a host makes, from bus negotiation and prepareToPlay
 * to processBlock, and compares the meter readings, host parameters, passed audio and FIFO
 * contents with values worked out beforehand. Each test builds its own Processor and prepares it
 * before sending audio. processOnce hands over a signal as a single block, while play and
 * playChannels are given block sizes; drain then empties the FIFO to show what the blocks left
 * there. Several tests tell a reset from a running measurement by whether a momentary value
 * exists, which takes 400 ms of audio, so the signal lengths matter.
 */
#include "TestSignals.h"
#include "layout/LayoutDocument.h"
#include "panels/PanelKinds.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace
{
juce::AudioProcessor::BusesLayout busLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    // A disabled input gives a layout with no input bus at all, not one with an empty bus in the
    // list. The output is added without such a check.
    if (! in.isDisabled())
        layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Everything waiting in the window's FIFO, one vector per channel.
std::vector<std::vector<float>> drain (Processor& p, int channels = 2)
{
    // Each vector starts at the FIFO's full capacity, so one pop can take whatever is waiting. The
    // pointers below are taken only once the vectors have that size, and they are not used after
    // the resize.
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) p.fifo.size()));
    std::vector<float*> destinations;
    for (auto& channel : out)
        destinations.push_back (channel.data());
    const int n = p.fifo.pop (destinations.data(), channels, p.fifo.size());
    // Cuts the vectors to the number of samples pop delivered, so an empty FIFO gives vectors of
    // length zero and callers can compare sizes directly.
    for (auto& channel : out)
        channel.resize ((size_t) n);
    return out;
}

// Sends the signal as one block of its full length, whatever block size the processor was prepared
// with. Only the first two inputs receive audio: a mono bus never reads s.right, and further
// channels stay silent.
void processOnce (Processor& p, const Signal& s)
{
    const int channels = p.getTotalNumInputChannels();
    // processBlock works in place, so the buffer needs room for the wider of the two sides.
    // Clearing it matters because a new AudioBuffer's contents are not initialised.
    juce::AudioBuffer<float> buffer (std::max (channels, p.getTotalNumOutputChannels()), s.size());
    buffer.clear();
    buffer.copyFrom (0, 0, s.left.data(), s.size());
    if (channels > 1)
        buffer.copyFrom (1, 0, s.right.data(), s.size());
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (Processor, Identity)
{
    Processor p;
    EXPECT_EQ (p.getName(), "Orvane");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Index 5 lies beyond the single program and still gets its name.
    EXPECT_EQ (p.getProgramName (5), "Default");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // Checked without any prepare call: a new processor starts with a stereo input.
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
}

TEST (Processor, HostSeesTheReadingsAsMetersItCannotAutomate)
{
    Processor p;
    const auto& parameters = p.getParameters();
    // An ASSERT, because the loop below indexes names by the parameter count and would run past
    // its five entries if there were more.
    ASSERT_EQ (parameters.size(), 5);
    const char* names[] = { "Momentary loudness", "Short-term loudness", "Integrated loudness", "Loudness range", "True-peak maximum" };
    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (64), names[i]);
        EXPECT_FALSE (parameters[i]->isAutomatable());
        EXPECT_EQ (parameters[i]->getCategory(), juce::AudioProcessorParameter::analysisMeter);
        // No reading yet: a dash, except for a range, whose 0 LU is a reading.
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), i == 3 ? juce::String ("0.0") : juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
    }

    prepare (p, 48000.0, true);
    // Ten seconds fill the 3 s short-term window as well as the 400 ms momentary one. A steady
    // tone at -23 dBFS in both channels reads -23 LUFS: each channel's mean square is 3.01 dB
    // below its peak, and adding two equal channels gives that back. The level never changes, so
    // the range is 0, and the true peak is the tone's own -23.
    play (p, toneDb (-23.0, 10.0, 48000.0), 512);
    // The parameters are read only after this explicit publish, which has to follow the audio.
    p.hostReadings->publish();

    const auto reading = [&] (HostReadings::Reading r) -> float
    {
        const auto& parameter = p.hostReadings->parameter (r);
        return parameter.reading();
    };
    EXPECT_NEAR (reading (HostReadings::integrated), -23.0, 0.1);
    EXPECT_NEAR (reading (HostReadings::momentary), -23.0, 0.1);
    EXPECT_NEAR (reading (HostReadings::shortTerm), -23.0, 0.1);
    EXPECT_NEAR (reading (HostReadings::range), 0.0, 0.1);
    EXPECT_NEAR (reading (HostReadings::truePeak), -23.0, 0.1);
    EXPECT_EQ (p.hostReadings->parameter (HostReadings::integrated).getCurrentValueAsText(), "-23.0");

    // The readings are the meters', not the project's: the state holds the layout alone.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_FALSE (state.toString().contains ("integrated"));
}

TEST (Processor, TheSurroundEditionTakesAnyCountWithALayoutIntoAnOutputAsWide)
{
    // "Orvane" takes the layouts' own buses, input equal to output; "Orvane Surround"
    // any bus whose count has a layout (discrete channels as a file orders them), into
    // an output as wide or wider.
    using Set = juce::AudioChannelSet;
    // The rows from 8 into 17 and from 12 into 16 mark the output's upper limit: eight channels do
    // have a layout and 17 is wider, yet the pair is refused, while 16 is accepted. Four discrete
    // channels fail because no layout has that count.
    const struct { Set in, out; bool accepted, surroundAccepts; } cases[] = {
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::mono(), true, true },
        { Set::mono(), Set::stereo(), false, true },
        { Set::stereo(), Set::mono(), false, false },
        { Set::create5point1(), Set::create7point1(), false, true },
        { Set::create7point1point4(), Set::create7point1point4(), true, true },
        { Set::discreteChannels (6), Set::discreteChannels (6), false, true },
        { Set::discreteChannels (12), Set::discreteChannels (16), false, true },
        { Set::discreteChannels (4), Set::discreteChannels (4), false, false },
        { Set::discreteChannels (8), Set::discreteChannels (17), false, false },
        { Set::create7point1SDDS(), Set::create7point1SDDS(), false, true },
        { Set::disabled(), Set::stereo(), false, false },
    };

    // The default constructor gives the edition with the stricter rule.
    Processor main, surround (Processor::Edition::surround);
    for (const auto& c : cases)
    {
        EXPECT_EQ (main.isBusesLayoutSupported (busLayout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
        EXPECT_EQ (surround.isBusesLayoutSupported (busLayout (c.in, c.out)), c.surroundAccepts)
            << "surround: " << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, AcceptsMatchingMonoStereoAndSurroundBusesOnly)
{
    using Set = juce::AudioChannelSet;
    // Equal input and output are not enough here, and neither is a familiar channel count. 7.1
    // SDDS has eight channels like 7.1, and 6.1 has seven like 7.0, but their loudspeakers differ
    // and both are refused. Quadraphonic is refused although its two sides match.
    const struct { Set in, out; bool accepted; } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point0(), Set::create5point0(), true },
        { Set::create5point1(), Set::create5point1(), true },
        { Set::create7point0(), Set::create7point0(), true },
        { Set::create7point1(), Set::create7point1(), true },
        { Set::create5point1(), Set::stereo(), false },
        { Set::create7point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create7point1SDDS(), Set::create7point1SDDS(), false },
        { Set::create6point1(), Set::create6point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    Processor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (busLayout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, PassesAudioThroughBitForBit)
{
    Processor p;
    prepare (p, 48000.0, true);
    auto s = noise (1.5, 512);
    s.left[3] = std::numeric_limits<float>::quiet_NaN();
    s.right[9] = std::numeric_limits<float>::infinity();
    s.left[11] = 1e-42f; // a denormal is audio too; flushing applies to our arithmetic only

    // The block is built by hand because processOnce discards its buffer, and this test needs to
    // see the buffer after processing.
    juce::AudioBuffer<float> buffer (2, s.size());
    buffer.copyFrom (0, 0, s.left.data(), s.size());
    buffer.copyFrom (1, 0, s.right.data(), s.size());
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // Compares bytes, not values: NaN is unequal to itself, so a float comparison would fail at
    // left[3] even when the sample came through untouched.
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), s.left.data(), s.left.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), s.right.data(), s.right.size() * sizeof (float)), 0);
}

TEST (Processor, MonoInputFillsOneFifoChannel)
{
    Processor p;
    prepare (p, 48000.0, false);
    const auto s = sine (997.0, 1.0, 48000.0, 48000, 0.0, false);
    processOnce (p, s);

    EXPECT_EQ (p.meters.readings().numChannels, 1);
    // A full-scale sine has a mean square of 0.5, which is -3.01 dB. With a single channel nothing
    // is added to it, so mono reads 3.01 dB below the same tone on both sides of a stereo bus.
    EXPECT_NEAR (p.meters.readings().momentary.value(), -3.01f, 0.01f);
    const auto channels = drain (p, 1);
    EXPECT_EQ (channels[0], s.left);
    EXPECT_EQ (p.fifo.ready(), 0);
}

TEST (Processor, FullFifoKeepsTheStartOfTheBlockAndDropsTheRest)
{
    Processor p;
    prepare (p, 48000.0, true);
    // The FIFO holds 65536 samples. The first block takes 65000 of them and leaves room for 536,
    // so the other 1464 samples of the second block are lost.
    const auto first = noise (0.5, 65000, 1);
    const auto second = noise (0.5, 2000, 2);
    processOnce (p, first);
    processOnce (p, second);

    const auto left = drain (p)[0];
    // Has to stop the test on failure, since the comparisons below step through left by fixed
    // offsets.
    ASSERT_EQ (left.size(), 65536u);
    EXPECT_TRUE (std::equal (first.left.begin(), first.left.end(), left.begin()));
    EXPECT_TRUE (std::equal (left.begin() + 65000, left.end(), second.left.begin()));
}

TEST (Processor, TransportStartResetsMeasurementOnlyWhenAsked)
{
    Processor p;
    prepare (p, 48000.0, true);
    TestPlayHead head;
    p.setPlayHead (&head);
    const auto tone = sine (997.0, 0.5, 48000.0, 48000);

    // The first block counts as a start when the transport is already playing.
    head.playing = true;
    processOnce (p, tone);
    processOnce (p, tone);
    EXPECT_TRUE (p.meters.readings().momentary);

    // Makes a start out of two blocks, one stopped and one playing, because it is the change
    // between them that counts. The helper leaves the transport playing when it returns.
    auto startAgain = [&]
    {
        head.playing = false;
        processOnce (p, tone);
        head.playing = true;
        processOnce (p, noise (0.0, 16)); // too short for a value after a reset
    };

    // No option has been set yet, so this shows that a new processor's layout resets on play.
    startAgain();
    EXPECT_FALSE (p.meters.readings().momentary);

    // The reset has just removed the momentary value. One second of tone brings it back, so the
    // next check can tell a kept measurement from a cleared one.
    processOnce (p, tone);
    auto off = p.copyLayout();
    off.setProperty ("resetOnPlay", false, nullptr);
    p.setLayout (off, false);
    startAgain();
    EXPECT_TRUE (p.meters.readings().momentary);

    // Switching the option on while playing waits for the next start.
    auto on = p.copyLayout();
    on.setProperty ("resetOnPlay", true, nullptr);
    p.setLayout (on, false);
    processOnce (p, tone);
    EXPECT_TRUE (p.meters.readings().momentary);

    // Without a position the transport state is unknown: no reset.
    head.hasPosition = false;
    processOnce (p, tone);
    EXPECT_TRUE (p.meters.readings().momentary);
    // head is declared after p and so is destroyed first; without this, p would be left holding a
    // pointer to a dead object.
    p.setPlayHead (nullptr);
}

TEST (Processor, ResetRequestRestartsLoudnessAndTruePeak)
{
    Processor p;
    prepare (p, 48000.0, true);
    processOnce (p, sine (997.0, 0.9, 48000.0, 48000));
    // An amplitude of 0.9 is about -0.9 dBFS. This confirms that a high maximum is in place before
    // the reset, or the -20 below would prove nothing.
    ASSERT_GT (p.meters.readings().truePeakMax.value(), -2.0f);

    p.requestReset();
    const auto quiet = sine (997.0, 0.1, 48000.0, 4800); // a hop: past the true-peak meter's wait, short of a momentary block
    processOnce (p, quiet);

    const auto r = p.meters.readings();
    EXPECT_FALSE (r.momentary);
    EXPECT_FALSE (r.integrated);
    // An amplitude of 0.1 is -20 dBFS. Had the earlier maximum survived, this would still read
    // about -0.9.
    EXPECT_NEAR (r.truePeakMax.value(), -20.0f, 0.1f);
}

TEST (Processor, PrepareToPlayRestartsLoudnessAndFifoButKeepsTruePeakMax)
{
    Processor p;
    prepare (p, 48000.0, true);
    processOnce (p, sine (997.0, 0.9, 48000.0, 48000));
    const auto peak = p.meters.readings().truePeakMax;

    // Called with 48000 undrained samples in the FIFO and a momentary value present, so the checks
    // below see both being cleared. The sample rate doubles as well, while the hop stays at 0.1 s.
    p.prepareToPlay (96000.0, 512);

    const auto r = p.meters.readings();
    EXPECT_EQ (r.sampleRate, 96000.0);
    EXPECT_EQ (p.meters.hopSeconds(), 0.1);
    EXPECT_FALSE (r.momentary);
    EXPECT_EQ (p.fifo.ready(), 0);
    EXPECT_EQ (r.truePeakMax, peak);
    // Needed beside the equality above, which would also hold if both values were empty.
    EXPECT_TRUE (peak);
}

TEST (Processor, EmptyBlockIsNotMeasured)
{
    Processor p;
    prepare (p, 48000.0, true);
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_EQ (p.fifo.ready(), 0);
    // No samples means no reading at all, rather than a peak of zero. The channel count below
    // comes from prepare, not from a measured block.
    EXPECT_FALSE (p.meters.readings().truePeakMax);
    EXPECT_EQ (p.meters.readings().numChannels, 2);
}

TEST (Processor, ReadingsDoNotDependOnBlockSizes)
{
    // Every layout at a rate with the four-times true-peak meter alone and at one with
    // its low-rate front end, each with a history of its own; 5.x measures its fifth
    // channel on its own and 7.x in a second group of four.
    using Set = juce::AudioChannelSet;
    const auto programme = [] {
        auto a = noise (0.3, 48000 * 3, 7);
        a.append (sine (440.0, 0.7, 48000.0, 48000 * 2));
        return a;
    }();
    // The sizes are chosen to fall badly against the 4800-sample hop at 48000 Hz: single samples,
    // a whole hop starting 7 samples late, one sample short of a hop, and the prepared maximum of
    // 8192.
    const std::vector<std::vector<int>> splits = { { 1, 7, 333, 64 }, { 512 }, { 7, 4800, 1, 333, 4799 }, { 8192, 3 } };

    for (const auto& bus : { Set::mono(), Set::stereo(), Set::create5point0(), Set::create5point1(), Set::create7point0(),
                             Set::create7point1() })
    {
        Channels channels;
        for (int ch = 0; ch < bus.size(); ++ch)
        {
            // Alternating sides and a gain falling by 0.1 per channel (1.0, 0.9, down to 0.3 for
            // the eighth) make every channel different, so a mix-up between channels would change
            // the results.
            channels.push_back (ch % 2 == 0 ? programme.left : programme.right);
            for (auto& x : channels.back())
                x *= 1.0f - 0.1f * (float) ch;
        }

        for (const double rate : { 48000.0, 16000.0 })
        {
            // Returns the processor itself, on the heap, so that its hop history can still be read
            // after the run.
            const auto run = [&] (const std::vector<int>& blocks)
            {
                auto p = std::make_unique<Processor>();
                prepare (*p, rate, bus, 8192);
                playChannels (*p, channels, blocks);
                // Brings the peaks of the last samples into the maximum before the runs are
                // compared.
                p->meters.flushTruePeak();
                return p;
            };

            // The reference asks for all 240000 samples as one block.
            const auto whole = run ({ programme.size() });
            for (const auto& split : splits)
            {
                SCOPED_TRACE (testing::Message() << bus.getDescription() << " at " << rate << " Hz in blocks of " << split[0] << "...");
                const auto p = run (split);
                const auto a = whole->meters.readings();
                const auto b = p->meters.readings();
                // Exact equality, with no tolerance: the meters must do the same arithmetic in the
                // same order however the audio is cut up, since even a regrouped floating-point
                // sum could differ in its last bits.
                EXPECT_EQ (a.momentary, b.momentary);
                EXPECT_EQ (a.shortTerm, b.shortTerm);
                EXPECT_EQ (a.momentaryMax, b.momentaryMax);
                EXPECT_EQ (a.shortTermMax, b.shortTermMax);
                EXPECT_EQ (a.integrated, b.integrated);
                EXPECT_EQ (a.loudnessRange, b.loudnessRange);
                // The loop reads both histories up to a.hops, so it may run only if the counts
                // agree.
                ASSERT_EQ (a.hops, b.hops);
                for (std::uint32_t k = 0; k < a.hops; ++k)
                {
                    ASSERT_EQ (whole->meters.historyAt (k).momentary, p->meters.historyAt (k).momentary) << "hop " << k;
                    ASSERT_EQ (whole->meters.historyAt (k).shortTerm, p->meters.historyAt (k).shortTerm) << "hop " << k;
                }
                EXPECT_EQ (a.truePeakMax, b.truePeakMax);
            }
        }
    }
}

TEST (Processor, TheLoudnessPanelsMonoBusChoiceCountsAMonoBusTwiceFromANewStart)
{
    // A mono tone at -20 dBFS; measured as dual mono it reads 3.01 dB louder, and the
    // choice starts the measurement again (no block counts one way and then the other).
    Processor p;
    prepare (p, 48000.0, false);
    const auto tone = toneDb (-20.0, 1.0, 48000.0);
    processOnce (p, tone);
    const float mono = p.meters.readings().momentary.value();

    auto dual = p.copyLayout();
    auto loudness = ov::layout::documentLoudnessPanel (dual);
    ASSERT_TRUE (loudness.isValid());
    ov::layout::writeOption (loudness, *findOption (PanelType::loudness, option::loudness::monoBus), 1);
    p.setLayout (dual, false);
    // The switch is expected to show as soon as setLayout returns, before another block arrives.
    EXPECT_TRUE (p.meters.isDualMono());
    processOnce (p, toneDb (-20.0, 0.1, 48000.0));
    EXPECT_FALSE (p.meters.readings().momentary) << "a new measurement, short of its first 400 ms";
    processOnce (p, tone);
    // Counting the channel twice doubles its energy, and 10 log10(2) is 3.0103 dB. The momentary
    // window lies wholly within the last second of tone, so the short block before it does not
    // affect the difference.
    EXPECT_NEAR (p.meters.readings().momentary.value() - mono, 3.0103, 0.001);

    // Saving the same choice again leaves the measurement alone.
    p.setLayout (p.copyLayout(), false);
    EXPECT_TRUE (p.meters.readings().momentary);
}
