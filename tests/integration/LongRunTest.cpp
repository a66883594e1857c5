// A session left running: an hour of audio through the processor with every panel
// kind open, the window stepping at 60 Hz and drawn once a second. The heap in use
// after the hour must be what it was after the first minute, but for the session
// record of the measurement's loudness, which keeps 16 bytes a hop by design. ORVANE_LONG_RUN_MINUTES
// shortens the session (the sanitizer build runs ten minutes).
#include "Gui.h"
#include "HeapInUse.h"

#include "editor/Editor.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

TEST (LongRun, AnHourWithTheWindowOpenKeepsItsMemory)
{
    Processor processor;
    prepare (processor, 48000.0, true, 512);
    auto layout = layoutOf ({}, 2, 1920, 700);
    for (int type = 0; type < (int) panelKinds().size(); ++type)
        layout.appendChild (ov::layout::makePanel ((PanelType) type, 1.0), nullptr);
    processor.setLayout (layout, false);
    Editor editor (processor);

    // Ten seconds of programme, played again and again at changing levels.
    auto programme = noise (0.3, 48000 * 4, 17);
    programme.append (sine (220.0, 0.5, 48000.0, 48000 * 3));
    programme.append (sine (3000.0, 0.05, 48000.0, 48000 * 3, 0.0, false));
    programme.right.resize (programme.left.size(), 0.0f);

    juce::Image canvas (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::AudioBuffer<float> buffer (2, 800);
    juce::MidiBuffer midi;
    const int frame = 800; // 1/60 s
    const long minutes = juce::jmax ((juce::int64) 2, juce::SystemStats::getEnvironmentVariable ("ORVANE_LONG_RUN_MINUTES", "60").getLargeIntValue());
    const long frames = 60L * 60 * minutes;
    std::size_t afterOneMinute = 0, recordAfterOneMinute = 0;
    int position = 0;

    for (long f = 1; f <= frames; ++f)
    {
        const float gain = 0.25f + 0.75f * (float) ((f / 600) % 4) / 3.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& source = ch == 0 ? programme.left : programme.right;
            for (int i = 0; i < frame; ++i)
                buffer.setSample (ch, i, gain * source[(size_t) ((position + i) % programme.size())]);
        }
        position = (position + frame) % programme.size();

        processor.processBlock (buffer, midi);
        editor.step (1.0f / 60.0f);

        if (f % 60 == 0)
        {
            juce::Graphics g (canvas);
            editor.paintEntireComponent (g, true);
            pumpMessages();
        }

        if (f == 60L * 60)
        {
            // The session record, which grows with the measurement by design (at most
            // twelve hours' worth), taken up to here so its thread finds nothing to add.
            processor.sessionRecord.takeNow();
            recordAfterOneMinute = processor.sessionRecord.bytes();
            afterOneMinute = heapInUse();
        }
    }

    // Equal up to what JUCE's glyph cache and the panels' reusable paths settle to as
    // new readouts and time labels appear (a few kilobytes within the first half hour).
    // Losing even one small block a second would add more than 100 kilobytes.
    processor.sessionRecord.takeNow();
    const auto recordGrowth = processor.sessionRecord.bytes() - recordAfterOneMinute;
    const auto afterTheRun = heapInUse();
    EXPECT_LE (afterTheRun - recordGrowth, afterOneMinute + 32 * 1024);
    EXPECT_LE (recordGrowth, (size_t) minutes * 600 * 16 * 2) << "the record holds 16 bytes a hop, with room for as many again at most";
    std::cout << "heap in use after one minute " << afterOneMinute << " bytes, after " << minutes << " minutes " << afterTheRun
              << " (the session record grew by " << recordGrowth << ")\n";
}
