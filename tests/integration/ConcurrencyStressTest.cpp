// Three threads at once, as in a busy session: the host's audio thread, a host
// thread saving and restoring the project, and the message thread working the
// window as fast as it can. Runs for ORVANE_STRESS_SECONDS (20 unless set), then on
// until each thread has done its minimum of work, however busy the machine; only a
// ceiling of several minutes stops it short, and that fails naming the counts. The
// checking builds run it under ThreadSanitizer, where any race fails the run.
#include "Gui.h"

#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ov;
using namespace ov::test;

namespace
{
double stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("ORVANE_STRESS_SECONDS", "20");
    return juce::jmax (0.5, text.getDoubleValue());
}

bool isSanitised (const juce::ValueTree& document)
{
    return document.isEquivalentTo (ov::layout::read (document));
}

juce::ValueTree parseState (const juce::MemoryBlock& blob)
{
    if (auto xml = ov::layout::readStateXml (blob.getData(), (int) blob.getSize()))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

juce::MemoryBlock stateOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// Documents a host may hand back: saved ones, ones from other versions with values
// out of range, broken ones and bytes that are no state at all.
std::vector<juce::MemoryBlock> hostStates (juce::Random& random)
{
    std::vector<juce::MemoryBlock> states;

    for (int i = 0; i < 24; ++i)
    {
        juce::XmlElement root ("Orvane");
        for (const char* key : { "palette", "rows", "glow", "resetOnPlay", "paused", "w", "h" })
            if (random.nextInt (4) != 0)
                root.setAttribute (key, random.nextInt ({ -100, 4000 }));
        const int panels = random.nextInt (16);
        for (int p = 0; p < panels; ++p)
        {
            auto* panel = root.createNewChildElement (random.nextInt (10) == 0 ? "Other" : "Panel");
            panel->setAttribute ("type", random.nextInt ({ -2, 10 }));
            panel->setAttribute ("weight", random.nextDouble() * 12.0 - 1.0);
            for (const char* key : { "a", "b", "c", "d", "e" })
                if (random.nextBool())
                    panel->setAttribute (key, random.nextBool() ? juce::String (random.nextInt ({ -3, 12 })) : juce::String ("nan"));
        }
        states.push_back (stateOf (root));
    }

    states.push_back (stateOf (juce::XmlElement ("Something")));
    juce::MemoryBlock garbage;
    for (int i = 0; i < 64; ++i)
        garbage.append ("\x21\x43\x56\x32\xff\xff", 6);
    states.push_back (garbage);
    states.emplace_back();
    return states;
}

struct Violations
{
    std::atomic<int> meters { 0 };
    std::atomic<int> unsanitisedSave { 0 };
    std::atomic<int> wrongRestore { 0 };
};

// Audio thread: blocks of 0 to 4096 samples of tone, noise and now and then
// non-finite samples on a 5.1 bus, with the transport starting and stopping at random.
void runAudio (Processor& processor, const std::atomic<bool>& stop, Violations& violations, std::atomic<long>& blocks)
{
    juce::Random random (1);
    TestPlayHead head;
    processor.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (6, 4096);
    juce::MidiBuffer midi;
    double phase = 0.0;

    while (! stop.load())
    {
        const int n = random.nextInt (4097);
        buffer.setSize (6, n, false, false, true);
        const float gain = random.nextFloat();
        for (int i = 0; i < n; ++i)
        {
            phase += 0.06;
            const float s = gain * (float) std::sin (phase);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, random.nextInt (50000) == 0 ? std::numeric_limits<float>::quiet_NaN() : -0.5f * s);
            for (int ch = 2; ch < 6; ++ch)
                buffer.setSample (ch, i, 0.1f * (float) ch * s);
        }
        if (random.nextInt (16) == 0)
            head.playing = ! head.playing;

        processor.processBlock (buffer, midi);
        ++blocks;

        const auto& l = processor.meters.loudnessMeter();
        const float m = l.momentary.load(), s = l.shortTerm.load(), mx = l.momentaryMax.load();
        const bool valueOk = (std::isfinite (m) || m == Loudness::noValue) && (std::isfinite (s) || s == Loudness::noValue);
        // While held, and for the blocks that reach back into a pause, the maximum stands still.
        const bool maximumRuns = ! processor.isPaused() && l.hopsRunning >= 4;
        if (! valueOk || (maximumRuns && ! (mx >= m)) || ! std::isfinite (truePeakAmplitude (processor)))
            ++violations.meters;
    }
    processor.setPlayHead (nullptr);
}

// Host thread: saves and restores at random. Every saved state must restore to
// itself; a restore into a second instance must give back exactly the repaired form
// of what was restored.
void runHost (Processor& processor, const std::atomic<bool>& stop, Violations& violations, std::atomic<long>& restores)
{
    juce::Random random (2);
    auto states = hostStates (random);
    Processor mirror;

    while (! stop.load())
    {
        if (random.nextBool())
        {
            // A saved state is complete: restoring it and saving again gives the same bytes.
            juce::MemoryBlock saved, again;
            processor.getStateInformation (saved);
            mirror.setStateInformation (saved.getData(), (int) saved.getSize());
            mirror.getStateInformation (again);
            if (saved != again || ! isSanitised (mirror.copyLayout()))
                ++violations.unsanitisedSave;
            states[(size_t) random.nextInt ((int) states.size())] = saved;
        }
        else
        {
            const auto& blob = states[(size_t) random.nextInt ((int) states.size())];
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
            ++restores;

            const auto before = mirror.copyLayout();
            mirror.setStateInformation (blob.getData(), (int) blob.getSize());
            const auto parsed = parseState (blob);
            const auto expected = parsed.isValid() ? ov::layout::read (parsed) : before;
            if (! mirror.copyLayout().isEquivalentTo (expected))
                ++violations.wrongRestore;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
    }
}

// Message thread: one random thing a user or the window's timer does.
void workTheWindow (Processor& processor, std::unique_ptr<juce::AudioProcessorEditor>& window, juce::Random& random)
{
    if (window == nullptr)
    {
        window.reset (processor.createEditorIfNeeded());
        return;
    }

    auto& editor = dynamic_cast<Editor&> (*window);
    const int panelCount = (int) editor.getPanels().size();
    const auto anyPanel = [&] { return random.nextInt (juce::jmax (1, panelCount)); };

    switch (random.nextInt (40))
    {
        case 0: window.reset(); break;
        case 1: editor.addPanel ((PanelType) random.nextInt ((int) panelKinds().size())); break;
        case 2: editor.removePanel (anyPanel()); break;
        case 3: editor.movePanel (anyPanel(), anyPanel()); break;
        case 4: editor.setRows (random.nextInt (4)); break;
        case 5: editor.setPalette (random.nextInt (10)); break;
        case 6: editor.setSize (random.nextInt ({ 420, 2000 }), random.nextInt ({ 130, 900 })); break;
        case 7: editor.dragDivider (random.nextInt (12) - 1, random.nextFloat() * 200.0f - 100.0f); break;
        case 8: processor.requestReset(); break;
        case 9: editor.viewMenuResult (random.nextInt (24)); break; // rows, glow, resets, pause
        case 10:
        case 11:
            if (panelCount > 0)
            {
                // An option of the panel's menu: option k, choice i (a choice beyond the
                // option's list is stored and clamped when read).
                auto& panel = *editor.getPanels()[(size_t) anyPanel()];
                panel.handleMenu (1000 + 32 * random.nextInt (5) + random.nextInt (6));
            }
            break;
        case 12:
        case 13:
        case 14:
            snapshot (editor); // a full repaint
            break;
        default:
            editor.step (1.0f / 60.0f);
            break;
    }
}
} // namespace

TEST (ConcurrencyStress, AudioHostAndWindowAtOnce)
{
    Processor processor;
    prepare (processor, 48000.0, juce::AudioChannelSet::create5point1(), 4096);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, restores { 0 };
    Violations violations;
    std::thread audio (runAudio, std::ref (processor), std::cref (stop), std::ref (violations), std::ref (blocks));
    std::thread host (runHost, std::ref (processor), std::cref (stop), std::ref (violations), std::ref (restores));

    // The least work that makes a run worth its name; a busy machine takes longer to
    // get there, never fails for being slow.
    constexpr long minimumBlocks = 100, minimumRestores = 10, minimumActions = 50;
    constexpr double ceilingSeconds = 600.0;

    juce::Random random (3);
    std::unique_ptr<juce::AudioProcessorEditor> window;
    long actions = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [&] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };
    const auto enoughWork = [&]
    { return blocks.load() >= minimumBlocks && restores.load() >= minimumRestores && actions >= minimumActions; };
    bool reachedCeiling = false;
    while (elapsed() < stressSeconds() || ! enoughWork())
    {
        if (elapsed() > stressSeconds() + ceilingSeconds)
        {
            reachedCeiling = true;
            break;
        }
        workTheWindow (processor, window, random);
        pumpMessages();
        ++actions;
    }
    window.reset();
    pumpMessages();

    stop = true;
    audio.join();
    host.join();

    EXPECT_EQ (violations.meters.load(), 0);
    EXPECT_EQ (violations.unsanitisedSave.load(), 0);
    EXPECT_EQ (violations.wrongRestore.load(), 0);
    const auto counts = juce::String (blocks.load()) + " audio blocks (of " + juce::String (minimumBlocks) + "), "
                        + juce::String (restores.load()) + " restores (of " + juce::String (minimumRestores) + "), "
                        + juce::String (actions) + " window actions (of " + juce::String (minimumActions) + ") in "
                        + juce::String (elapsed(), 1) + " s";
    EXPECT_FALSE (reachedCeiling) << "the ceiling came first: " << counts;
    std::cout << counts << "\n";
}
