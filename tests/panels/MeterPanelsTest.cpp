// The loudness and levels panels: what they read, how their levels move, how they reset.
#include "Gui.h"

#include "panels/HistogramPanel.h"
#include "panels/HistoryPanel.h"
#include "panels/LevelsPanel.h"
#include "panels/LoudnessPanel.h"
#include "panels/PanelStyle.h"
#include "theme/Colours.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ov;
using namespace ov::test;

namespace
{
struct MeterFixture : testing::Test
{
    Processor processor;
    PanelCommands commands { processor };
    Context ctx { processor.meters, &commands };

    template <typename Kind>
    std::unique_ptr<Kind> make (PanelType type, std::initializer_list<std::pair<const char*, int>> options = {})
    {
        auto node = ov::layout::makePanel (type, 1.0);
        for (const auto& [key, value] : options)
            setOption (node, key, value);
        auto panel = std::make_unique<Kind> (ctx, node);
        panel->setBounds (0, 0, 300, 220);
        return panel;
    }
};

void feedConstant (LevelsPanel& panel, float left, float right, int n)
{
    const std::vector<float> l ((size_t) n, left), r ((size_t) n, right);
    feedStereo (panel, l.data(), r.data(), n);
}
} // namespace

//==============================================================================
// Levels

TEST_F (MeterFixture, LevelsMetersReadTheLineUpToneOnTheirScalesAtEachAlignment)
{
    // A steady tone at the alignment level reads each scale's line-up mark (the PPMs at
    // 5 kHz, the others at 1 kHz): PPM 4, 0 on the EBU and Nordic scales, -9 on DIN's,
    // 0 VU; a K meter's 0 is fixed, so it reads where the tone's level lies on it.
    struct Case
    {
        const char* id;
        double frequency, lineUp;
    };
    const Case cases[] = { { "ppm-iia", 5000.0, 4.0 }, { "ppm-iib", 5000.0, 0.0 }, { "ppm-i-nordic", 5000.0, 0.0 },
                           { "ppm-i-din", 5000.0, -9.0 }, { "vu", 1000.0, 0.0 }, { "k14", 1000.0, 0.0 } };
    const auto& meters = findOption (PanelType::levels, option::levels::meter)->ids;
    for (const auto& c : cases)
        for (int a = 0; a < (int) alignmentLevels().size(); ++a)
        {
            const double alignment = alignmentLevels()[(size_t) a].dbfs;
            auto panel = make<LevelsPanel> (PanelType::levels, { { option::levels::meter, meters.indexOf (c.id) },
                                                                 { option::levels::alignment, a } });
            ASSERT_NE (panel->programmeKind(), nullptr) << c.id;
            const auto& kind = *panel->programmeKind();
            // The K meter reads the tone against its fixed 0: its line-up is the tone's level there.
            const double expected = kind.followsAlignment ? c.lineUp : alignment - kind.zero;
            std::vector<float> tone (48000 * 2);
            for (size_t n = 0; n < tone.size(); ++n)
                tone[n] = (float) (std::pow (10.0, alignment / 20.0) * std::sin (2.0 * pi * c.frequency * (double) n / 48000.0));
            for (size_t done = 0; done < tone.size(); done += 800)
            {
                feedStereo (*panel, tone.data() + done, tone.data() + done, 800);
                panel->tick (1.0f / 60.0f);
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_NEAR (panel->programmeReading (ch), expected, 0.15) << c.id << " at " << alignment;
                EXPECT_NEAR (panel->programmeHold (ch), panel->programmeReading (ch), 0.15) << c.id;
            }
            // A click clears the maxima.
            EXPECT_NEAR (panel->programmeMaximum (0), expected, 0.15) << c.id;
            panel->resetPeaks();
            EXPECT_FALSE (std::isfinite (panel->programmeMaximum (0))) << c.id;
        }
}

TEST_F (MeterFixture, LevelsTruePeakBarsReadBetweenTheSamples)
{
    // A quarter-rate sine sampled 45 degrees off its crests: every sample is 3 dB under
    // the true peak. The true-peak bars read the crest; today's meter reads the samples.
    const auto& meters = findOption (PanelType::levels, option::levels::meter)->ids;
    auto truePeak = make<LevelsPanel> (PanelType::levels, { { option::levels::meter, meters.indexOf ("true-peak") } });
    auto samplePeak = make<LevelsPanel> (PanelType::levels);
    std::vector<float> x (4800);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (0.5 * std::sin (0.5 * pi * (double) n + 0.25 * pi));
    // Past the hold time: the tone's abrupt start rings over its crests at first.
    for (auto* panel : { truePeak.get(), samplePeak.get() })
        for (int i = 0; i < 40; ++i)
        {
            feedStereo (*panel, x.data(), x.data(), (int) x.size());
            panel->tick (0.1f);
        }
    for (const int ch : { 0, 1 })
    {
        EXPECT_NEAR (truePeak->holdMarker (ch), -6.02, 0.05);
        EXPECT_NEAR (samplePeak->holdMarker (ch), -9.03, 0.05);
    }
}

TEST_F (MeterFixture, LevelsShowEveryChannelOfASurroundBusByName)
{
    ctx.channels = 6;
    ctx.readings.layout = layoutWithChannels (6);
    auto panel = make<LevelsPanel> (PanelType::levels);
    panel->setBounds (0, 0, 200, 220);

    // Each channel at its own level: the bars keep them apart and in the bus's order.
    const std::vector<float> front (480, 0.5f), surround (480, 0.0f);
    std::vector<std::vector<float>> rest;
    for (int c = 0; c < 4; ++c)
        rest.push_back (std::vector<float> (480, 0.1f * (float) (c + 1)));
    const float* bus[] = { front.data(), front.data(), rest[0].data(), rest[1].data(), rest[2].data(), rest[3].data() };
    panel->feed (bus, 6, 480);
    panel->tick (0.01f);
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ (panel->peakBar (c + 2), 20.0f * std::log10 (0.1f * (float) (c + 1))) << c;

    snapshot (*panel);
    juce::StringArray names;
    for (const auto& box : panel->textBoxes())
        names.add (box.text);
    for (const char* name : { "L", "R", "C", "LFE", "Ls", "Rs" })
        EXPECT_TRUE (names.contains (name)) << name << " in " << names.joinIntoString (" ");
    // The loudest channel sets MAX PK, here the front pair at -6 dBFS.
    EXPECT_TRUE (names.contains ("-6.0"));
}

TEST_F (MeterFixture, LevelsGroupAnImmersiveBedWithEachChannelsTruePeakAndShare)
{
    // 7.1.4: front, surround and height groups apart, every channel named with its
    // true-peak maximum; a bar's tip gives the channel's part of the loudness. L and
    // Lss carry the same tone, the side weighing 1.41: 41 % and 59 %.
    const auto& layout = *layoutWithChannels (12);
    ctx.channels = 12;
    ctx.readings.layout = &layout;
    for (int c = 0; c < 12; ++c)
        ctx.readings.truePeakMaxByChannel[(size_t) c] = -3.0f - (float) c;
    auto panel = make<LevelsPanel> (PanelType::levels);
    panel->setBounds (0, 0, 640, 360);

    const auto tone = sine (1000.0, 0.5, ctx.sampleRate, (int) ctx.sampleRate).left;
    const std::vector<float> silence (tone.size(), 0.0f);
    std::vector<const float*> bus (12, silence.data());
    bus[0] = bus[4] = tone.data();
    panel->feed (bus.data(), 12, (int) tone.size());
    panel->tick (0.01f);

    snapshot (*panel);
    std::map<juce::String, juce::Rectangle<float>> boxes;
    for (const auto& box : panel->textBoxes())
        boxes[box.text] = box.box;
    for (int c = 0; c < 12; ++c)
    {
        const juce::String name (layout.channelNames[(size_t) c]);
        ASSERT_TRUE (boxes.count (name)) << name;
        ASSERT_TRUE (boxes.count (panels::levelText (-3.0f - (float) c))) << name;
        // The true peak stands under its channel's name.
        const auto peak = boxes[panels::levelText (-3.0f - (float) c)];
        EXPECT_NEAR (peak.getCentreX(), boxes[name].getCentreX(), 1.0f) << name;
        EXPECT_GT (peak.getY(), boxes[name].getY()) << name;
    }
    // Groups: LFE to Lss, and Rrs to Ltf, further apart than bars within a group.
    const auto gap = [&] (const char* a, const char* b) { return boxes[b].getCentreX() - boxes[a].getCentreX(); };
    EXPECT_NEAR (gap ("L", "R"), gap ("Lss", "Rss"), 0.01f);
    EXPECT_GT (gap ("LFE", "Lss"), gap ("L", "R") + 4.0f);
    EXPECT_GT (gap ("Rrs", "Ltf"), gap ("L", "R") + 4.0f);

    const auto tipAt = [&] (const char* name) { return panel->tooltipAt ({ boxes[name].getCentreX(), panel->getHeight() * 0.5f }); };
    EXPECT_EQ (tipAt ("L"), "L: true peak max -3.0 dBTP, 41 % of the loudness (last 3 s)");
    EXPECT_EQ (tipAt ("Lss"), "Lss: true peak max -7.0 dBTP, 59 % of the loudness (last 3 s)");
    EXPECT_EQ (tipAt ("Ltf"), "Ltf: true peak max -11.0 dBTP, 0 % of the loudness (last 3 s)");
    EXPECT_EQ (tipAt ("LFE"), "LFE: true peak max -6.0 dBTP, not part of the loudness");
}

TEST_F (MeterFixture, LevelsPeakBarFallsAndTheHoldMarkerStandsThenFalls)
{
    auto panel = make<LevelsPanel> (PanelType::levels);
    feedConstant (*panel, 0.5f, 0.25f, 480);
    panel->tick (0.01f);

    const float left = 20.0f * std::log10 (0.5f);
    EXPECT_FLOAT_EQ (panel->peakBar (0), left);
    EXPECT_FLOAT_EQ (panel->peakBar (1), 20.0f * std::log10 (0.25f));
    EXPECT_FLOAT_EQ (panel->holdMarker (0), left);

    // Silence: the bar falls 24 dB/s at once; the marker stands for 1.5 s, then falls 12 dB/s.
    for (int i = 0; i < 140; ++i)
        panel->tick (0.01f);
    EXPECT_NEAR (panel->peakBar (0), left - 24.0f * 1.4f, 1e-3f);
    EXPECT_FLOAT_EQ (panel->holdMarker (0), left);

    for (int i = 0; i < 110; ++i)
        panel->tick (0.01f);
    EXPECT_NEAR (panel->holdMarker (0), left - 12.0f * 1.0f, 0.13f); // the first falling tick is the one past 1.5 s

    // A peak at or above the marker puts it back.
    feedConstant (*panel, 0.5f, 0.5f, 10);
    panel->tick (0.01f);
    EXPECT_FLOAT_EQ (panel->holdMarker (0), left);
    EXPECT_FLOAT_EQ (panel->maximumPeak (0), left);
}

TEST_F (MeterFixture, LevelsRmsFollowsWithAThreeTenthsSecondTimeConstant)
{
    auto panel = make<LevelsPanel> (PanelType::levels);
    EXPECT_EQ (panel->rmsLevel (0), -std::numeric_limits<float>::infinity());

    for (int i = 0; i < 30; ++i) // 0.3 s of a steady 0.5: mean square 0.25 reached to 1 - 1/e
    {
        feedConstant (*panel, 0.5f, 0.5f, 480);
        panel->tick (0.01f);
    }
    EXPECT_NEAR (panel->rmsLevel (0), 10.0f * std::log10 (0.25f * (1.0f - std::exp (-1.0f))), 1e-3f);

    for (int i = 0; i < 1000; ++i)
    {
        feedConstant (*panel, 0.5f, 0.5f, 480);
        panel->tick (0.01f);
    }
    EXPECT_NEAR (panel->rmsLevel (0), -6.0206f, 1e-3f);

    // A tick without samples only decays the mean square.
    panel->tick (0.3f);
    EXPECT_NEAR (panel->rmsLevel (0), -6.0206f - 10.0f * std::log10 (std::exp (1.0f)), 1e-3f);
}

TEST_F (MeterFixture, LevelsClipLatchesAboveFullScaleUntilAClick)
{
    auto panel = make<LevelsPanel> (PanelType::levels);

    feedConstant (*panel, 1.0f, -1.0f, 64);
    panel->tick (0.01f);
    EXPECT_FLOAT_EQ (panel->maximumPeak (0), 0.0f);
    EXPECT_FALSE (panel->clipLatched (0));
    EXPECT_FALSE (panel->clipLatched (1));

    feedConstant (*panel, 0.1f, -1.0001f, 64);
    panel->tick (0.01f);
    EXPECT_TRUE (panel->clipLatched (1));
    EXPECT_FALSE (panel->clipLatched (0));

    for (int i = 0; i < 500; ++i)
        panel->tick (0.01f);
    EXPECT_TRUE (panel->clipLatched (1)) << "the signal never clears the latch";

    const float fallBefore = panel->peakBar (1);
    panel->mouseDown (mouseAt (*panel, { 150, 150 }));
    EXPECT_FALSE (panel->clipLatched (1));
    EXPECT_EQ (panel->maximumPeak (1), -std::numeric_limits<float>::infinity());
    EXPECT_EQ (panel->peakBar (1), fallBefore) << "a click leaves the moving levels alone";
}

TEST_F (MeterFixture, LevelsDrawsOneFullWidthBarForMonoAndTheClipLatchInRed)
{
    auto panel = make<LevelsPanel> (PanelType::levels, { { "a", 1 } });
    feedConstant (*panel, 1.5f, 0.0f, 64);
    panel->tick (0.01f);

    // Content (7, 19, 286, 196); header 26 high; scale column 18 wide; the bars from x = 25.
    const auto stereo = snapshot (*panel);
    const auto clipRow = 19 + 26 + 2;
    const auto red = juce::Colour (0xffff4d5e);
    EXPECT_EQ (stereo.getPixelAt (60, clipRow), red);
    EXPECT_NE (stereo.getPixelAt (250, clipRow), red) << "the right channel did not clip";

    ctx.stereo = false;
    const auto mono = snapshot (*panel);
    EXPECT_EQ (mono.getPixelAt (250, clipRow), red) << "the one bar spans the meter";
    writePng (mono, "levels-mono.png");
}

//==============================================================================
// Loudness

TEST_F (MeterFixture, LoudnessJudgesAgainstTheChosenStandardAndSaysWhyOnHover)
{
    // "Standard" 1 is EBU R 128: -23 +-0.5 LUFS, at most -1 dBTP; 2 its short-form
    // profile, with the short-term maximum at most -18 LUFS as well.
    const float none = -std::numeric_limits<float>::infinity();
    using V = LoudnessPanel::Verdict;
    const struct { int standard; float integrated, truePeak, shortTermMax; std::vector<V::State> states; const char* reason; } cases[] = {
        { 1, none, none, none, { V::pending, V::pending }, "no integrated loudness" },
        { 1, -23.04f, -3.0f, -20.0f, { V::pass, V::pass }, "is within -23.5 to -22.5 LUFS" },
        { 1, -19.2f, -3.0f, -15.0f, { V::fail, V::pass }, "integrated -19.2 LUFS is outside" },
        { 1, -23.0f, -0.4f, -20.0f, { V::pass, V::fail }, "true peak -0.4 dBTP is over -1.0 dBTP" },
        // A hot start: the true peak fails before there is an integrated loudness.
        { 1, none, 0.0f, none, { V::pending, V::fail }, "true peak 0.0 dBTP is over -1.0 dBTP" },
        { 2, -23.0f, -3.0f, -16.5f, { V::pass, V::pass, V::fail }, "short-term max -16.5 LUFS is over -18.0 LUFS" },
        { 2, -23.0f, -3.0f, none, { V::pass, V::pass, V::pending }, "no short-term loudness" },
    };

    for (const auto& c : cases)
    {
        auto panel = make<LoudnessPanel> (PanelType::loudness, { { option::loudness::standard, c.standard } });
        ASSERT_NE (panel->standard(), nullptr);
        EXPECT_EQ (panel->target(), -23.0f) << "the standard's target replaces the Target option's";
        panel->integrated = c.integrated;
        panel->truePeak = c.truePeak;
        panel->shortTermMax = c.shortTermMax;
        const auto verdicts = panel->verdicts();
        ASSERT_EQ (verdicts.size(), c.states.size()) << c.reason;
        for (size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ (verdicts[i].state, c.states[i]) << c.reason << " " << i;

        snapshot (*panel);
        juce::String line;
        juce::Point<float> over;
        for (const auto& box : panel->textBoxes())
            if (box.text.startsWith ("I ") || (box.text.startsWith ("TP ") && ! box.text.startsWith ("TP MAX")))
            {
                line << box.text << " ";
                over = box.box.getCentre();
            }
        EXPECT_TRUE (line.contains ("TP")) << "the verdict line is drawn: " << line;
        EXPECT_TRUE (panel->tooltipAt (over).contains (c.reason)) << panel->tooltipAt (over);
        EXPECT_TRUE (panel->tooltipAt ({ 1.0f, 1.0f }).isEmpty());
    }

    // Without a standard, nothing is judged and stored panels keep their "Target".
    auto plain = make<LoudnessPanel> (PanelType::loudness, { { "b", 2 } });
    EXPECT_TRUE (plain->verdicts().empty());
    EXPECT_EQ (plain->target(), -16.0f);
}

TEST_F (MeterFixture, LoudnessShowsNothingBeforeAudioAndTheTargetAlone)
{
    auto panel = make<LoudnessPanel> (PanelType::loudness);
    panel->tick (0.01f);

    for (const float v : { panel->momentary, panel->shortTerm, panel->integrated, panel->momentaryMax, panel->truePeak })
        EXPECT_EQ (v, -std::numeric_limits<float>::infinity());

    EXPECT_EQ (panel->comparison().text, "target -14 LUFS");
    writePng (snapshot (*panel), "loudness-empty.png");
}

TEST_F (MeterFixture, LoudnessTickCopiesWhatTheProcessorPublishes)
{
    prepare (processor, 48000.0, true);
    play (processor, toneDb (-20.0, 4.0, 48000.0), 512);

    auto panel = make<LoudnessPanel> (PanelType::loudness);
    ctx.refresh();
    panel->tick (0.01f);
    EXPECT_EQ (panel->momentary, processor.meters.loudnessMeter().momentary.load());
    EXPECT_EQ (panel->shortTerm, processor.meters.loudnessMeter().shortTerm.load());
    EXPECT_EQ (panel->integrated, processor.meters.loudnessMeter().integrated());
    EXPECT_NEAR (panel->truePeak, -20.0f, 0.1f);
}

TEST_F (MeterFixture, LoudnessComparesTheReadoutWithTheTarget)
{
    struct Case
    {
        int target;    // option "b"
        float reading; // short-term
        const char* text;
        juce::uint32 colour;
    };

    const auto& p = theme::palettes[0];
    const Case cases[] = {
        { 1, -14.0f, "0.0 LU vs -14", p.high },  // on the target: no sign
        { 1, -13.0f, "+1.0 LU vs -14", p.high },
        { 1, -12.9f, "+1.1 LU vs -14", p.ramp[4] },
        { 1, -15.0f, "-1.0 LU vs -14", p.high },
        { 1, -14.04f, "0.0 LU vs -14", p.high }, // no "-0.0"
        { 3, -30.5f, "-7.5 LU vs -23", p.mid },
        { 2, -std::numeric_limits<float>::infinity(), "target -16 LUFS", 0 },
        { 0, -14.0f, "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto panel = make<LoudnessPanel> (PanelType::loudness, { { "b", c.target } });
        panel->shortTerm = c.reading;
        const auto line = panel->comparison();
        EXPECT_EQ (line.text, c.text);
        if (c.colour != 0)
            EXPECT_EQ (line.colour, juce::Colour (c.colour).withAlpha (0.9f));
    }
}

TEST_F (MeterFixture, LoudnessEbuModeScalesAndReadsAgainstTheTarget)
{
    // The scales' ends around the target (0 LU; -23 LUFS with none chosen), the
    // read-outs in LU or LUFS, and the maxima read out before the true peak.
    struct Case
    {
        int scale, units, target; // options
        float low, high;          // the bars' ends, LUFS
        const char *readout, *unit, *line;
    };
    const Case cases[] = {
        { 0, 0, 1, -45.0f, 0.0f, "-12.0", "LUFS S", "+2.0 LU vs -14" },
        { 1, 1, 3, -41.0f, -14.0f, "+11.0", "LU S", "0 LU = -23 LUFS" },
        { 1, 1, 0, -41.0f, -14.0f, "+11.0", "LU S", "0 LU = -23 LUFS (R 128)" },
        { 2, 0, 1, -50.0f, 4.0f, "-12.0", "LUFS S", "+2.0 LU vs -14" },
        { 2, 1, 1, -50.0f, 4.0f, "+2.0", "LU S", "0 LU = -14 LUFS" },
    };
    for (const auto& c : cases)
    {
        auto panel = make<LoudnessPanel> (PanelType::loudness, { { option::loudness::scale, c.scale },
                                                                 { option::loudness::units, c.units },
                                                                 { "b", c.target } });
        panel->setBounds (0, 0, 520, 300);
        panel->shortTerm = -12.0f;
        panel->momentaryMax = -10.0f;
        panel->shortTermMax = -11.0f;
        panel->truePeak = -1.5f;
        const auto scale = panel->loudnessScale();
        EXPECT_EQ (scale.low (-45.0f), c.low) << c.scale;
        EXPECT_EQ (scale.high (0.0f), c.high) << c.scale;
        EXPECT_EQ (panel->comparison().text, c.line);

        snapshot (*panel);
        juce::StringArray texts;
        for (const auto& box : panel->textBoxes())
            texts.add (box.text);
        EXPECT_TRUE (texts.contains (c.readout)) << texts.joinIntoString (" | ");
        EXPECT_TRUE (texts.contains (c.unit)) << texts.joinIntoString (" | ");
        const int maxima = texts.indexOf ("M MAX"), peak = texts.indexOf ("TP MAX");
        ASSERT_GE (maxima, 0) << texts.joinIntoString (" | ");
        EXPECT_TRUE (texts.contains ("S MAX"));
        EXPECT_EQ (maxima < peak, scale.ebu()) << texts.joinIntoString (" | ");
    }
}

TEST_F (MeterFixture, LoudnessTruePeakWarnsInAmberAndRed)
{
    const std::pair<float, juce::Colour> cases[] = {
        { 0.3f, juce::Colour (0xffff4d5e) },
        { 0.0f, theme::colour::amber },
        { -0.5f, theme::colour::amber },
        { -1.0f, theme::colour::text },
        { -std::numeric_limits<float>::infinity(), theme::colour::text },
    };
    for (const auto& [peak, colour] : cases)
        EXPECT_EQ (LoudnessPanel::truePeakColour (peak), colour) << peak;
}

TEST (PanelText, PeaksAboveFullScaleAndCorrelationsAroundZeroReadAsTheyAre)
{
    // A peak over full scale carries its plus sign; nothing that rounds to zero reads
    // as a negative number.
    const std::pair<float, juce::String> peaks[] = {
        { 3.7f, "+3.7" }, { 0.04f, "0.0" }, { -0.04f, "0.0" }, { -3.0f, "-3.0" }, { -std::numeric_limits<float>::infinity(), panels::dash },
    };
    for (const auto& [value, expected] : peaks)
        EXPECT_EQ (panels::levelText (value), expected) << value;

    const std::pair<float, const char*> correlations[] = {
        { 1.0f, "+1.00" }, { 0.004f, "+0.00" }, { -0.004f, "+0.00" }, { -0.006f, "-0.01" }, { -1.0f, "-1.00" },
    };
    for (const auto& [value, expected] : correlations)
        EXPECT_EQ (panels::correlationText (value), juce::String (expected)) << value;
}

TEST_F (MeterFixture, LoudnessStatisticsFitWholeRowsAndColumnsByWidth)
{
    struct Case
    {
        float width, height, scale;
        int columns, rows, cells;
    };
    const Case cases[] = {
        { 300.0f, 100.0f, 1.0f, 3, 2, 6 },
        { 211.0f, 52.0f, 1.0f, 3, 2, 6 },
        { 210.0f, 100.0f, 1.0f, 2, 3, 6 },
        { 210.0f, 75.0f, 1.0f, 3, 2, 6 },  // two rows hold all six in three columns
        { 300.0f, 28.0f, 1.0f, 6, 1, 6 },  // one row holds all six side by side
        { 60.0f, 100.0f, 1.0f, 1, 4, 4 },  // too narrow for two columns; a low area drops whole rows
        { 600.0f, 100.0f, 2.0f, 6, 1, 6 }, // rows twice as tall at twice the scale
        { 300.0f, 27.9f, 1.0f, 3, 0, 0 },
        { 300.0f, 0.0f, 1.0f, 3, 0, 0 },
        { 300.0f, -20.0f, 1.0f, 3, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto grid = LoudnessPanel::statisticsGrid (c.width, c.height, c.scale);
        EXPECT_EQ (grid.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ (grid.rows, c.rows) << c.width << " x " << c.height;
        EXPECT_EQ (grid.cells, c.cells) << c.width << " x " << c.height;
    }
}

TEST_F (MeterFixture, LoudnessResetsByClickAndByMenu)
{
    auto panel = make<LoudnessPanel> (PanelType::loudness);

    // Whether a reset was asked for; the next block carries it out.
    const auto resetAsked = [this]
    {
        const bool asked = processor.meters.resetPending();
        play (processor, noise (0.0, 1), 1);
        return asked;
    };

    panel->mouseDown (mouseAt (*panel, { 150, 150 }));
    EXPECT_TRUE (resetAsked());

    panel->handleMenu (100);
    EXPECT_TRUE (resetAsked());

    // The title bar is not the content.
    panel->mouseDown (mouseAt (*panel, { 40, 9 }));
    EXPECT_FALSE (resetAsked());

    bool found = false;
    for (const auto& item : menuEntries (panel->buildMenu()))
        found |= item.id == 100 && item.text == "Reset loudness (or click the panel)" && item.enabled && ! item.ticked;
    EXPECT_TRUE (found);
}

//==============================================================================
// Loudness histogram

TEST_F (MeterFixture, HistogramBarsAreTheProgrammesBlocksCountedByLoudness)
{
    // A programme whose level steps every 2 s: the bars, read from the meter's
    // histograms, must hold exactly the blocks the meter's own history shows, hop by
    // hop, each in the bar its loudness falls in; the marks are the meter's readings.
    prepare (processor, 48000.0, true);
    Signal programme;
    for (int step = 0; step < 20; ++step)
    {
        const auto part = toneDb (-15.0 - 4.7 * (step % 5), 2.0, 48000.0);
        programme.left.insert (programme.left.end(), part.left.begin(), part.left.end());
        programme.right.insert (programme.right.end(), part.right.begin(), part.right.end());
    }
    play (processor, programme, 512);
    ctx.refresh();

    for (const int blocks : { 0, 1 })
    {
        juce::ValueTree document ("Orvane");
        auto node = ov::layout::makePanel (PanelType::loudnessHistogram, 1.0);
        setOption (node, option::histogram::blocks, blocks);
        document.appendChild (node, nullptr);
        HistogramPanel panel (ctx, node);
        panel.setBounds (0, 0, 300, 220);
        panel.tick (HistogramPanel::readInterval);
        const auto& d = panel.distribution();
        ASSERT_GT (d.bins, 0);
        EXPECT_EQ (d.binWidth, 1.0f) << "half-LU bins need 4 pixels each";

        std::vector<std::uint64_t> expected ((size_t) d.bins);
        std::uint64_t all = 0;
        const auto& meter = processor.meters.loudnessMeter();
        for (std::uint32_t hop = 0; hop < ctx.readings.hops; ++hop)
        {
            const float v = blocks == 1 ? meter.historyMomentaryAt (hop) : meter.historyShortTermAt (hop);
            if (! std::isfinite (v) || v < -70.0f)
                continue;
            ++all;
            const int bar = (int) std::floor ((v - d.low) / d.binWidth);
            if (bar >= 0 && bar < d.bins)
                ++expected[(size_t) bar];
        }
        EXPECT_EQ (d.blocks, all);
        for (int i = 0; i < d.bins; ++i)
            EXPECT_NEAR (d.share[(size_t) i], (double) expected[(size_t) i] / (double) all, 1e-6) << "bar " << i << ", blocks " << blocks;

        EXPECT_EQ (d.integrated, *ctx.readings.integrated);
        ASSERT_TRUE (d.hasRange);
        EXPECT_NEAR (d.rangeHigh - d.rangeLow, *ctx.readings.loudnessRange, 1e-4);
        writePng (snapshot (panel), blocks == 0 ? "histogram-short-term.png" : "histogram-momentary.png");
    }
}

TEST_F (MeterFixture, TheWindowsPsrFollowsTheMeasurementAndShowsInTheLoudnessPanelAndHistory)
{
    // The window runs its PSR meter on what it is fed, tick by tick as the editor does:
    // the newest reads what a meter of the same samples reads, each hop is filed under
    // the measurement's history, the loudness panel shows it as "PSR" and the history
    // draws its line only with "PSR" on; a reset starts it again.
    prepare (processor, 48000.0, true);
    auto programme = toneDb (-12.0, 5.0, 48000.0);
    std::fill (programme.right.begin(), programme.right.end(), 0.0f);
    auto own = std::make_unique<PsrMeter>();
    own->prepare (48000.0, layoutOrStereo (2));

    juce::ValueTree document ("Orvane");
    auto node = ov::layout::makePanel (PanelType::loudnessHistory, 1.0);
    document.appendChild (node, nullptr);
    HistoryPanel history (ctx, node);
    history.setBounds (0, 0, 400, 200);
    EXPECT_FALSE (history.showsPsr()) << "off in a stored layout";
    constexpr int tick = 1600; // a thirtieth of a second
    for (int done = 0; done < programme.size(); done += tick)
    {
        const int n = std::min (tick, programme.size() - done);
        const float* channels[] = { programme.left.data() + done, programme.right.data() + done };
        juce::AudioBuffer<float> block (2, n);
        block.copyFrom (0, 0, channels[0], n);
        block.copyFrom (1, 0, channels[1], n);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        ctx.refresh();
        ctx.measurePsr (channels, 2, n);
        own->process (channels, 2, n);
    }
    ASSERT_TRUE (ctx.psr());
    EXPECT_EQ (*ctx.psr(), own->psr());
    EXPECT_NEAR (*ctx.psr(), 3.01f, 0.05f) << "a sine in one channel: its peak 3 dB over its loudness";
    // The newest hop waits for the samples that bring its peaks out.
    const auto newest = ctx.readings.hops - 1;
    EXPECT_FALSE (std::isfinite (ctx.psrOfHop (newest)));
    EXPECT_EQ (ctx.psrOfHop (newest - 1), own->psrAt (own->hopsJudged() - 1));
    EXPECT_FALSE (std::isfinite (ctx.psrOfHop (10))) << "under 3 s";

    auto loudness = make<LoudnessPanel> (PanelType::loudness);
    loudness->setBounds (0, 0, 520, 300);
    loudness->tick (0.01f);
    snapshot (*loudness);
    juce::StringArray texts;
    for (const auto& box : loudness->textBoxes())
        texts.add (box.text);
    const int label = texts.indexOf ("PSR");
    ASSERT_GE (label, 0) << texts.joinIntoString (" | ");
    EXPECT_EQ (texts[label + 1], panels::ratioText (*ctx.psr())) << "a ratio: no sign";

    history.trace ({ 0.0f, 0.0f, 400.0f, 200.0f }, 600);
    EXPECT_TRUE (history.psrLine.isEmpty());
    setOption (node, option::history::psr, 1);
    EXPECT_TRUE (history.showsPsr());
    history.trace ({ 0.0f, 0.0f, 400.0f, 200.0f }, 600);
    EXPECT_NEAR (history.psrLine.getBounds().getY(), HistoryPanel::psrY (*ctx.psr(), { 0.0f, 0.0f, 400.0f, 200.0f }), 1.0f);
    writePng (snapshot (history), "history-psr.png");

    processor.meters.reset();
    const float* silent[] = { programme.left.data(), programme.right.data() };
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    ctx.refresh();
    ctx.measurePsr (silent, 2, 0);
    EXPECT_FALSE (ctx.psr()) << "a reset starts the window's PSR again";
    EXPECT_FALSE (std::isfinite (ctx.psrOfHop (0)));

    // A step in which no panel showed the PSR leaves a seam in its samples: it starts
    // again rather than measure across it.
    for (int done = 0; done < programme.size(); done += tick)
    {
        const int n = std::min (tick, programme.size() - done);
        const float* channels[] = { programme.left.data() + done, programme.right.data() + done };
        ctx.refresh();
        ctx.measurePsr (channels, 2, n);
    }
    ASSERT_TRUE (ctx.psr());
    ctx.refresh();
    ctx.refresh();
    ctx.measurePsr (silent, 2, 0);
    EXPECT_FALSE (ctx.psr());
}
