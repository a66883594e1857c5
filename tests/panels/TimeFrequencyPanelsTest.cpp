// The loudness history, spectrum and spectrogram panels: what each column, band and
// line of the picture comes from, and how they move over time.
#include "PanelTest.h"

#include "panels/HistoryPanel.h"
#include "panels/PanelStyle.h"
#include "panels/SpectrogramPanel.h"
#include "panels/SpectrumPanel.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

using namespace ov;
using namespace ov::test;

namespace
{
// Fixture for tests that drive a panel by hand. Audio goes in through feedPanel and time passes
// through tick, so each test sets the exact seconds behind its expected decibels. Panel fields are
// read directly after a tick or a drawing.
struct TimeFrequency : PanelTest
{
    /** Writes momentary and short-term values into the loudness meter's history, as the audio thread does. */
    void writeHistory (const std::vector<std::pair<float, float>>& hops)
    {
        // Slots are filled from hop 0 on every call, so a second call replaces the first history
        // instead of adding to it. With more hops than historyLength the index wraps and the
        // newest values overwrite the oldest.
        auto& loudness = processor.meters.loudnessMeter();
        for (size_t hop = 0; hop < hops.size(); ++hop)
        {
            loudness.historyMomentary[hop % Loudness::historyLength].store (hops[hop].first);
            loudness.historyShortTerm[hop % Loudness::historyLength].store (hops[hop].second);
        }
        // The count goes in after the values, so whoever reads the count finds the slots behind it
        // already filled. It is the total number of hops, not a wrapped position.
        loudness.historyCount.store ((std::uint32_t) hops.size());
        ctx.refresh();
    }
};

// Counts the unbroken stretches of a line: a gap forces a new starting point, so a line with one
// hole has two, and an empty path has none.
int subPaths (const juce::Path& path)
{
    int count = 0;
    for (juce::Path::Iterator it (path); it.next();)
        count += it.elementType == juce::Path::Iterator::startNewSubPath;
    return count;
}
} // namespace

//==============================================================================
// Loudness history

TEST (HistoryPanel, ColumnsMapToTheNewestSpanOfHops)
{
    struct Case
    {
        // Hops are a half-open range, first included and last not, so equal values mean an empty
        // column.
        int i, cols, span;
        std::int64_t count, first, last;
    };
    // The span ends at the newest hop, so column 0 starts at count minus span. With 10000 hops and
    // a span of 600 that is 9400, and 600 hops over 300 columns give two each: 9400 up to 9402.
    // With 150 hops the start is -150, and column 150 is the first to reach hop 0.
    const Case cases[] = {
        { 0, 300, 300, 0, 0, 0 },        // nothing measured: every column empty
        { 299, 300, 300, 0, 0, 0 },
        { 149, 300, 300, 150, 0, 0 },    // 150 hops in a 300-hop span: the left half is empty
        { 150, 300, 300, 150, 0, 1 },
        { 299, 300, 300, 150, 149, 150 },
        { 0, 300, 600, 10000, 9400, 9402 }, // two hops per column
        { 299, 300, 600, 10000, 9998, 10000 },
    };
    for (const auto& c : cases)
    {
        const auto hops = HistoryPanel::hopsOfColumn (c.i, c.cols, c.span, c.count);
        // An empty column may come back with last below first, so the larger of the two is
        // compared. The first hop is checked separately, and only where the column holds
        // something.
        EXPECT_EQ (std::max (hops.first, hops.last), c.last) << "column " << c.i << " of " << c.cols << ", " << c.count << " hops";
        if (c.last > c.first)
            EXPECT_EQ (hops.first, c.first) << "column " << c.i;
    }

    // 1000 columns over 300 hops: every hop shows in three or four neighbouring columns.
    std::vector<int> columnsPerHop (300, 0);
    for (int i = 0; i < 1000; ++i)
    {
        // The newest 300 of 5000 hops begin at 4700, which is subtracted below to index the
        // counters. 1000 columns over 300 hops is 3.33 columns per hop, hence three or four.
        const auto hops = HistoryPanel::hopsOfColumn (i, 1000, 300, 5000);
        ASSERT_EQ (hops.last - hops.first, 1) << "column " << i;
        ++columnsPerHop[(size_t) (hops.first - 4700)];
    }
    for (int n : columnsPerHop)
        EXPECT_TRUE (n == 3 || n == 4) << n;
}

TEST_F (TimeFrequency, HistoryShortTermBelowTheScaleBreaksTheLineAndMomentaryLiesOnTheFloor)
{
    auto panel = make<HistoryPanel> (PanelType::loudnessHistory, 314, 200, { { "a", 0 } }); // 30 s
    const auto area = juce::Rectangle<float> (7.0f, 19.0f, 300.0f, 100.0f);

    // Tracing with no history must still give a closed, flat momentary area on the bottom edge,
    // while the short-term line has no points at all.
    panel->trace (area, 300);
    EXPECT_EQ (subPaths (panel->shortTermLine), 0) << "nothing measured";
    EXPECT_FLOAT_EQ (panel->momentaryArea.getBounds().getHeight(), 0.0f) << "the area lies on the bottom edge";
    EXPECT_FLOAT_EQ (panel->momentaryArea.getBounds().getY(), area.getBottom());

    // Hops 100 to 149 lie at -50, under the scale's bottom of -48, so the short-term line splits
    // into 0 to 99 and 150 to 299: two sub-paths.
    std::vector<std::pair<float, float>> hops (300, { -20.0f, -20.0f });
    for (size_t hop = 100; hop < 150; ++hop)
        hops[hop] = { -50.0f, -50.0f };
    // The newest momentary value is above the top of the scale and must be held at the edge. Its
    // short-term partner stays within the scale, so it adds no further break.
    hops[299] = { 3.0f, -10.0f };
    writeHistory (hops);
    panel->trace (area, 300);

    EXPECT_EQ (subPaths (panel->shortTermLine), 2);
    EXPECT_FLOAT_EQ (panel->momentaryArea.getBounds().getY(), area.getY()) << "above 0 LUFS at the top edge";
    EXPECT_FLOAT_EQ (panel->momentaryArea.getBounds().getBottom(), area.getBottom());
    // Levels under the scale are clamped to the bottom edge, not drawn below the area.
    EXPECT_FLOAT_EQ (HistoryPanel::levelY (-50.0f, area), area.getBottom());
}

TEST_F (TimeFrequency, HistoryIntegratedLineAndLabel)
{
    auto panel = make<HistoryPanel> (PanelType::loudnessHistory, 414, 224);
    const auto area = panel->content();
    // With nothing measured the integrated value is not finite, so code that draws or prints it
    // has to test for that first.
    panel->tick (0.016f);
    EXPECT_FALSE (std::isfinite (panel->integrated));

    std::vector<std::pair<float, float>> hops;
    // The first 30 short-term values are below the scale, so the drawn line starts later than the
    // momentary area.
    for (int i = 0; i < 450; ++i)
        hops.push_back ({ -23.0f + 6.0f * std::sin ((float) i * 0.05f), i < 30 ? -60.0f : -23.0f + 3.0f * std::sin ((float) i * 0.02f) });
    writeHistory (hops);
    // Set by hand after the tick, so that the label and the height of the line can be checked
    // against an exact number.
    panel->integrated = -23.04f;

    EXPECT_EQ (panel->integratedLabel(), "I -23.0");
    // On the scale from -48 to 0, -23.04 is 24.96 dB above the bottom, and 24.96 / 48 = 0.52 of
    // the height.
    EXPECT_NEAR (HistoryPanel::levelY (-23.04f, area), area.getBottom() - 0.52f * area.getHeight(), 1e-4f);

    const auto image = snapshot (*panel);
    writePng (image, "history-panel.png");

    // The dashes in the palette's "high" (a light blue over the warm area), 4 px on and 4 px off.
    const int row = (int) HistoryPanel::levelY (-23.04f, area);
    // Counts pixels on the line's row that are clearly bluer than red. The loop leaves out 80 px
    // at the left and 10 px at the right, which is the 90 taken off the width in span.
    int lit = 0;
    for (int x = (int) area.getX() + 80; x < (int) area.getRight() - 10; ++x)
    {
        const auto pixel = image.getPixelAt (x, row);
        lit += pixel.getBlue() > pixel.getRed() + 40;
    }
    const int span = (int) area.getWidth() - 90;
    // Equal dashes and gaps should light about half of the span. A solid line would exceed three
    // quarters and a missing one would stay under a sixth.
    EXPECT_GT (lit, span / 6);
    EXPECT_LT (lit, span * 3 / 4);
}

//==============================================================================
// Spectrum

TEST_F (TimeFrequency, HistoryFollowsTheFirstLoudnessPanelsScale)
{
    // On "EBU +9" with the read-outs in LU, the history spans -18 to +9 LU around the
    // target, numbers its lines from 0 LU at 3 LU steps (as room allows) and labels the
    // integrated line in LU; alone in a window it keeps its own -48 to 0 LUFS.
    juce::ValueTree document ("Orvane");
    auto loudness = ov::layout::makePanel (PanelType::loudness, 1.0);
    setOption (loudness, option::loudness::scale, 1);
    setOption (loudness, option::loudness::units, 1);
    setOption (loudness, option::loudness::target, 3); // -23 LUFS
    // The history panel finds the scale to follow through the document its node belongs to, so
    // both nodes are children of one tree before the panel is built.
    document.appendChild (loudness, nullptr);
    auto node = ov::layout::makePanel (PanelType::loudnessHistory, 1.0);
    document.appendChild (node, nullptr);
    HistoryPanel panel (ctx, node);
    panel.setBounds (0, 0, 414, 324);

    // The target of -23 LUFS is 0 LU, so the range is -23 - 18 = -41 up to -23 + 9 = -14. The
    // arguments are the panel's own limits, which the followed scale replaces here.
    const auto scale = panel.followedScale();
    EXPECT_EQ (scale.low (HistoryPanel::lufsLow), -41.0f);
    EXPECT_EQ (scale.high (HistoryPanel::lufsHigh), -14.0f);
    panel.integrated = -22.04f;
    // -22.04 is 0.96 LU above the target of -23, which rounds to +1.0 and is shown with its sign.
    EXPECT_EQ (panel.integratedLabel(), "I +1.0");

    snapshot (panel);
    juce::StringArray numbers;
    for (const auto& box : panel.textBoxes())
        numbers.add (box.text);
    // All of these are multiples of 3 within -18 to +9. Just a selection is required, because the
    // panel may leave out marks when room is short.
    for (const auto* mark : { "+6", "+3", "0", "-3", "-15" })
        EXPECT_TRUE (numbers.contains (mark)) << mark << " in " << numbers.joinIntoString (" ");

    // The same integrated value, without a loudness panel to follow, is labelled in LUFS again.
    auto alone = make<HistoryPanel> (PanelType::loudnessHistory, 414, 324);
    EXPECT_FALSE (alone->followedScale().ebu());
    alone->integrated = -22.04f;
    EXPECT_EQ (alone->integratedLabel(), "I -22.0");
}

TEST_F (TimeFrequency, SpectrumBandsFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        size_t bands;
        float lastCentre;
    };
    // The base-ten bands from 25 Hz whose midbands lie below half the rate.
    for (const auto& c : { Case { 48000.0, 30, 19952.6f }, Case { 32000.0, 29, 15848.9f }, Case { 16000.0, 26, 7943.3f } })
    {
        // The rate is set before the panel is made and ticked, since the bands and the top of the
        // view depend on it.
        ctx.sampleRate = c.rate;
        auto panel = make<SpectrumPanel> (PanelType::spectrum, 400, 200, { { "a", 2 } });
        panel->tick (0.016f);

        ASSERT_EQ (panel->bands.size(), c.bands) << c.rate;
        // A band's midband is the geometric mean of its edges. The first is 1000 x 10^-1.6 = 25.12
        // Hz, and at 48 kHz the 30th is 10^2.9 times higher, 19952.6 Hz.
        EXPECT_NEAR (std::sqrt (panel->bands.front().lo * panel->bands.front().hi), 1000.0f * std::pow (10.0f, -1.6f), 0.01f);
        EXPECT_NEAR (std::sqrt (panel->bands.back().lo * panel->bands.back().hi), c.lastCentre, 0.5f) << c.rate;
        EXPECT_EQ (panel->caps.size(), c.bands);
        // The view ends at half the rate or at 20 kHz, whichever is lower: 20000, 16000 and 8000
        // Hz for the three cases.
        EXPECT_FLOAT_EQ (panel->view().maxHz, (float) std::min (c.rate / 2, 20000.0));
    }
}

TEST_F (TimeFrequency, SpectrumCapsHoldThenFallTwentyDecibelsPerSecond)
{
    auto panel = make<SpectrumPanel> (PanelType::spectrum, 400, 200, { { "a", 2 }, { "c", 0 } });
    feedPanel (*panel, sine (1000.0, 0.5, 48000.0, 8192));
    panel->tick (0.125f);

    // The band is picked by its level and then checked to be centred on 1 kHz, so the test does
    // not rely on a fixed band index.
    size_t loudest = 0;
    for (size_t i = 0; i < panel->bands.size(); ++i)
        if (panel->bands[i].db > panel->bands[loudest].db)
            loudest = i;
    const float peak = panel->caps[loudest].level;
    EXPECT_NEAR (std::sqrt (panel->bands[loudest].lo * panel->bands[loudest].hi), 1000.0f, 1.0f);
    EXPECT_GT (peak, -25.0f);

    const Signal silence { std::vector<float> (8192, 0.0f), std::vector<float> (8192, 0.0f) };
    // A full FFT length of silence pushes the tone out of the analysis, so the live band drops at
    // once and whatever remains is the cap.
    feedPanel (*panel, silence);
    for (int i = 0; i < 4; ++i) // 0.5 s: holding
        panel->tick (0.125f);
    EXPECT_FLOAT_EQ (panel->caps[loudest].level, peak);
    EXPECT_LT (panel->bands[loudest].db, peak - 20.0f);

    // These ticks end at 0.625, 0.75, 0.875 and 1.0 s. All four lie past the hold, and each takes
    // off a whole 20 x 0.125 = 2.5 dB, giving 10 dB. The time is not shared out within a tick, or
    // the fall would be 8 dB.
    for (int i = 0; i < 4; ++i) // past 0.6 s: falling 2.5 dB per eighth of a second
        panel->tick (0.125f);
    EXPECT_FLOAT_EQ (panel->caps[loudest].level, peak - 10.0f);
}

TEST_F (TimeFrequency, SpectrumCursorSnapsToAToneAndNamesItsNote)
{
    // Tones from 41 Hz to 16 kHz at the default FFT size (8192) and at 44.1 and 48 kHz,
    // the pointer a few pixels off each: the reading snaps to the tone, its frequency
    // within 1 % (found between the bins), its level the curve's at its peak, and its
    // note with the cents.
    struct Case
    {
        double frequency;
        const char* note;
        int cents;
    };
    // The cents are the distance from the named note in equal temperament: B5 is 987.77 Hz, and
    // 1000 Hz lies 1200 x log2(1000 / 987.77) = 21 cents above it.
    const Case cases[] = { { 41.2, "E1", 0 }, { 63.0, "B1", 35 }, { 440.0, "A4", 0 }, { 1000.0, "B5", 21 }, { 4186.0, "C8", 0 }, { 16000.0, "B9", 21 } };
    for (const double rate : { 44100.0, 48000.0 })
    {
        ctx.sampleRate = rate;
        for (const auto& c : cases)
        {
            auto panel = make<SpectrumPanel> (PanelType::spectrum, 900, 300, { { "a", 0 }, { "e", 2 } });
            feedPanel (*panel, sine (c.frequency, 0.5, rate, 16384));
            panel->tick (0.1f);
            // Repeats the panel's own margins for the axis numbers, 13 px below and 26 px at the
            // left, both scaled. If that layout changes, the pointer positions computed here must
            // change too.
            const auto plot = panel->content().withTrimmedBottom (13.0f * panel->scale()).withTrimmedLeft (26.0f * panel->scale());
            // The axis is logarithmic from 20 Hz to the top frequency. For a top of 20 kHz, 1 kHz
            // lies at log(50) / log(1000) = 0.566 of the width.
            const float x = plot.getX() + plot.getWidth() * (float) (std::log (c.frequency / 20.0) / std::log (panels::topFrequency (rate) / 20.0));
            const auto reading = panel->readingAt ({ x + 3.0f, plot.getCentreY() });
            // Stops the test here when there is no reading, because the lines below dereference
            // the optional.
            ASSERT_TRUE (reading.has_value()) << c.frequency;
            EXPECT_TRUE (reading->snapped) << c.frequency << " Hz at " << rate;
            // At 48 kHz the bins of an 8192-point FFT are 5.86 Hz apart, while 1 % of 41.2 Hz is
            // 0.41 Hz. Taking the nearest bin's frequency would therefore fail at the low end.
            EXPECT_NEAR (reading->frequency, c.frequency, 0.01 * c.frequency) << c.frequency << " Hz at " << rate;
            // Setting this environment variable prints the measured error of each tone; the checks
            // are the same with or without it.
            if (std::getenv ("ORVANE_PRINT_ACCURACY") != nullptr)
                std::cout << c.frequency << " Hz at " << rate << " Hz: read " << reading->frequency << " Hz ("
                          << 100.0 * (reading->frequency / c.frequency - 1.0) << " %)\n";
            // The signal is a single tone, so the highest point of the whole curve is the peak the
            // pointer should have snapped to.
            EXPECT_NEAR (reading->level, *std::max_element (panel->spectrum.db[0].begin(), panel->spectrum.db[0].end()), 1.0f) << c.frequency << " Hz at " << rate;
            EXPECT_STREQ (reading->note.data(), c.note) << c.frequency;
            // This is stricter than the frequency check above, as 1 % is about 17 cents.
            EXPECT_NEAR (reading->cents, c.cents, 5) << c.frequency;
        }
    }

    // Away from any peak, over silence: the curve's own level, unsnapped; outside the
    // plot, nothing.
    auto quiet = make<SpectrumPanel> (PanelType::spectrum, 900, 300);
    feedPanel (*quiet, Signal { std::vector<float> (8192, 0.0f), std::vector<float> (8192, 0.0f) });
    quiet->tick (0.1f);
    const auto reading = quiet->readingAt (quiet->content().getCentre());
    ASSERT_TRUE (reading.has_value());
    EXPECT_FALSE (reading->snapped);
    EXPECT_LT (reading->level, -150.0f);
    EXPECT_FALSE (quiet->readingAt ({ 1.0f, 1.0f }).has_value()) << "the title bar";
}

TEST_F (TimeFrequency, SpectrumHoldsPeaksAndFreezesACurveFromItsButtonsAndMenu)
{
    auto panel = make<SpectrumPanel> (PanelType::spectrum, 900, 300, { { "a", 0 }, { "c", 0 } });
    const auto click = [&] (float fromRight)
    {
        // The plot is worked out anew for each click, because the panel is made narrower before
        // the last one and the buttons are placed from its right edge.
        const auto plot = panel->content().withTrimmedBottom (13.0f * panel->scale()).withTrimmedLeft (26.0f * panel->scale());
        const juce::Point<float> at (plot.getRight() - fromRight * panel->scale(), plot.getY() + 9.0f * panel->scale());
        panel->mouseDown (mouseAt (*panel, at));
    };
    // Needs a curve with at least one point, since it dereferences the result of max_element.
    const auto peakOf = [] (const std::vector<float>& d) { return *std::max_element (d.begin(), d.end()); };
    const Signal silence { std::vector<float> (8192, 0.0f), std::vector<float> (8192, 0.0f) };

    // HOLD: on (decaying), a tone then silence: the held line stays for a second, then
    // falls 10 dB a second; the live curve is gone at once.
    click (71.0f); // the HOLD button, left of FREEZE
    EXPECT_EQ (panel->opt (option::spectrum::hold), 1);
    feedPanel (*panel, sine (1000.0, 0.5, 48000.0, 8192));
    panel->tick (0.1f);
    const float tone = peakOf (panel->spectrum.db[0]);
    EXPECT_FLOAT_EQ (peakOf (panel->held), tone);
    feedPanel (*panel, silence);
    // Eight ticks of 0.125 s end exactly at the one-second hold, so the held line must not have
    // moved yet.
    for (int i = 0; i < 8; ++i)
        panel->tick (0.125f); // 1 s
    EXPECT_LT (peakOf (panel->spectrum.db[0]), tone - 40.0f);
    EXPECT_FLOAT_EQ (peakOf (panel->held), tone);
    for (int i = 0; i < 8; ++i)
        panel->tick (0.125f);
    // One tick of falling is 1.25 dB. The tolerance allows for one tick more or less at the end of
    // the hold.
    EXPECT_NEAR (peakOf (panel->held), tone - 10.0f, 1.3f) << "a second of falling";

    // Until reset: it stands; the menu's reset, or a new measurement, clears it.
    commands.setOption (*panel, option::spectrum::hold, 2);
    feedPanel (*panel, sine (1000.0, 0.5, 48000.0, 8192));
    panel->tick (0.1f);
    const float again = peakOf (panel->spectrum.db[0]);
    feedPanel (*panel, silence);
    // Five seconds of silence, far beyond the decaying mode's hold, show that this mode does not
    // fall with time.
    for (int i = 0; i < 40; ++i)
        panel->tick (0.125f);
    EXPECT_FLOAT_EQ (peakOf (panel->held), again);
    panel->handleMenu (100);
    // The reset restarts the held line from the live curve, which is silent by now, so the tone
    // disappears from it.
    EXPECT_LT (peakOf (panel->held), -150.0f);
    feedPanel (*panel, sine (1000.0, 0.5, 48000.0, 8192));
    panel->tick (0.1f);
    processor.meters.reset();
    const float* none[] = { silence.left.data(), silence.right.data() };
    // After the reset one silent block runs through the meters, so a new measurement is under way
    // before the panel's next tick.
    processor.meters.process (none, 2, 512);
    feedPanel (*panel, silence);
    panel->tick (0.1f);
    EXPECT_FLOAT_EQ (peakOf (panel->held), peakOf (panel->spectrum.db[0])) << "a new measurement holds from now";
    click (71.0f);
    // The button also switches hold off from the until-reset mode, and the held curve is then
    // dropped, not merely hidden.
    EXPECT_EQ (panel->opt (option::spectrum::hold), 0);
    EXPECT_TRUE (panel->held.empty());

    // FREEZE: the curve when it was pressed stays under the live one.
    feedPanel (*panel, sine (1000.0, 0.5, 48000.0, 8192));
    panel->tick (0.1f);
    click (27.0f);
    EXPECT_EQ (panel->opt (option::spectrum::freeze), 1);
    panel->tick (0.1f);
    // A copy, so that the panel's own frozen curve can be compared with it after more audio has
    // gone through.
    const auto frozen = panel->frozen;
    ASSERT_EQ (frozen.size(), panel->spectrum.db[0].size());
    feedPanel (*panel, sine (5000.0, 0.5, 48000.0, 8192));
    for (int i = 0; i < 4; ++i)
        panel->tick (0.1f);
    EXPECT_EQ (panel->frozen, frozen);
    // Shows that the live curve did move on to the 5 kHz tone; otherwise an unchanged frozen curve
    // would prove nothing.
    EXPECT_NE (panel->spectrum.db[0], frozen);
    // A new width changes the number of points in the live curve. The frozen one has to be brought
    // to the same number, or the two could not be drawn point by point on one axis.
    panel->setBounds (0, 0, 600, 300);
    panel->tick (0.1f);
    EXPECT_EQ (panel->frozen.size(), panel->spectrum.db[0].size()) << "another width: the same curve on its points";
    click (27.0f);
    EXPECT_TRUE (panel->frozen.empty());
    // Hold on, hold until reset, hold off, freeze on and freeze off make five. The menu's reset
    // changes no option and is not counted.
    EXPECT_EQ (commands.optionChanges, 5);
}

TEST_F (TimeFrequency, SpectrumMidSideOfIdenticalChannelsReadsLikeStereo)
{
    auto stereo = make<SpectrumPanel> (PanelType::spectrum, 400, 200, { { "a", 2 } });
    auto midSide = make<SpectrumPanel> (PanelType::spectrum, 400, 200, { { "a", 2 }, { "d", 1 } });
    auto programme = noise (0.3, 16384, 5);
    // With equal channels the mid, (L + R) / 2, is the same signal as either channel and the side
    // is zero. The first curve must match stereo and the second must be silent.
    programme.right = programme.left;
    for (auto* panel : { stereo.get(), midSide.get() })
    {
        feedPanel (*panel, programme);
        panel->tick (0.016f);
    }

    // Checked first because the second curve is read below.
    ASSERT_EQ (midSide->spectrum.channels, 2);
    for (size_t i = 0; i < stereo->bands.size(); ++i)
        EXPECT_NEAR (midSide->bands[i].db, stereo->bands[i].db, 1e-3f);
    EXPECT_LT (*std::max_element (midSide->spectrum.db[1].begin(), midSide->spectrum.db[1].end()), -150.0f);
}

TEST_F (TimeFrequency, SpectrumNarrowerThanNineColumnsStillAnalysesEightPoints)
{
    // A width of 20 less the 14 px of frame leaves 6 columns, fewer than the minimum of eight
    // points.
    auto panel = make<SpectrumPanel> (PanelType::spectrum, 20, 60);
    panel->tick (0.016f);
    EXPECT_EQ (panel->spectrum.db[0].size(), 8u);
}

//==============================================================================
// Spectrogram

TEST (SpectrogramPanel, LevelBytesAndPixelsAtTheEndsOfTheScale)
{
    struct Case
    {
        float db;
        int byte;
    };
    // Levels beyond either end are clamped, and NaN must become 0 before any conversion, as
    // turning it into an integer is undefined. Half way up the scale, -55 dB, gives 73 and not
    // 127: the mapping is not linear and keeps quiet levels dark.
    for (const auto& c : { Case { -100.0f, 0 }, Case { -120.0f, 0 }, Case { -10.0f, 255 }, Case { 5.0f, 255 },
                           Case { -55.0f, 73 }, Case { NAN, 0 }, Case { -INFINITY, 0 } })
        EXPECT_EQ (SpectrogramPanel::levelByte (c.db, -100.0f, -10.0f), c.byte) << c.db;

    const auto& ramp = theme::palettes[0].ramp;
    // Silence is faint, not fully transparent. Pixels are premultiplied, so the red stored is the
    // ramp's red scaled by the alpha of 20, with 127 added to round.
    const auto silent = SpectrogramPanel::pixelOf (ramp[0], 0);
    EXPECT_EQ (silent.getAlpha(), 20);
    EXPECT_EQ (silent.getRed(), (juce::Colour (ramp[0]).getRed() * 20 + 127) / 256);
    const auto full = SpectrogramPanel::pixelOf (ramp[4], 255);
    EXPECT_EQ (full.getNativeARGB(), ramp[4]);
}

TEST_F (TimeFrequency, SpectrogramScrollsByTheSpeedsLinesInBothDirections)
{
    struct Case
    {
        // shift is the number of lines that one tick with audio adds: 1, 2 or 4 for speeds 0, 1
        // and 2, whichever way the picture scrolls.
        int scroll, speed, width, height, shift;
    };
    const Case cases[] = {
        { 0, 0, 54, 54, 1 }, { 0, 1, 54, 54, 2 }, { 0, 2, 54, 54, 4 },
        { 1, 0, 54, 54, 1 }, { 1, 2, 54, 54, 4 },
        { 1, 2, 54, 28, 4 }, // a picture 4 lines long: "Fast" replaces all of it every tick
    };
    // 800 samples are a sixtieth of a second at 48 kHz, one frame's worth of audio.
    const auto tone = sine (1000.0, 0.5, 48000.0, 800);

    for (const auto& c : cases)
    {
        auto panel = make<SpectrogramPanel> (PanelType::spectrogram, c.width, c.height, { { "a", c.scroll }, { "b", c.speed } });
        // The picture must not exist before the first tick. If it did, w would be 0 and the width
        // check after that tick would fail. Otherwise the frame takes 14 px across and 24 px down,
        // with at least 4 px left.
        const int w = panel->picture.isValid() ? 0 : juce::jmax (4, c.width - 14);
        const int h = juce::jmax (4, c.height - 24);
        // Lines (rows when scrolling down, columns when scrolling left) holding audio.
        const auto linesWithAudio = [&]
        {
            int lines = 0;
            const int count = c.scroll == 1 ? h : w;
            for (int line = 0; line < count; ++line)
            {
                bool any = false;
                for (int across = 0; across < (c.scroll == 1 ? w : h); ++across)
                {
                    // levels is stored row by row, so a line in time is a row when scrolling down
                    // and a column when scrolling left.
                    const int x = c.scroll == 1 ? across : line, y = c.scroll == 1 ? line : across;
                    any |= panel->levels[(size_t) (y * w + x)] > 0;
                }
                lines += any;
            }
            return lines;
        };

        panel->tick (0.016f);
        ASSERT_EQ (panel->picture.getWidth(), w);
        ASSERT_EQ (panel->picture.getHeight(), h);
        EXPECT_EQ (linesWithAudio(), 0) << "no audio yet";

        feedPanel (*panel, tone);
        panel->tick (0.016f);
        EXPECT_EQ (linesWithAudio(), c.shift);
        feedPanel (*panel, tone);
        panel->tick (0.016f);
        // The count cannot exceed the picture's length: in the 4-line picture two fast ticks give
        // min(8, 4) = 4.
        EXPECT_EQ (linesWithAudio(), std::min (2 * c.shift, c.scroll == 1 ? h : w));

        const auto before = panel->levels;
        // No audio was fed since the last tick, so scrolling follows the audio received and not
        // the passing of time.
        panel->tick (0.016f);
        EXPECT_EQ (panel->levels, before) << "a tick without audio leaves the picture";

        // The newest line is at the top or the right; low frequencies at the bottom or left.
        const int newest = c.scroll == 1 ? 0 : w - 1;
        const auto at = [&] (int line, int across) { return c.scroll == 1 ? panel->levels[(size_t) (line * w + across)]
                                                                           : panel->levels[(size_t) (across * w + line)]; };
        int loudest = 0;
        const int across = c.scroll == 1 ? w : h;
        for (int i = 0; i < across; ++i)
            if (at (newest, i) > at (newest, loudest))
                loudest = i;
        // 1 kHz sits at log(50)/log(1000) = 0.566 of the way up the axis.
        const float position = c.scroll == 1 ? (float) loudest / (float) (across - 1) : 1.0f - (float) loudest / (float) (across - 1);
        if (across > 10)
            EXPECT_NEAR (position, 0.566f, 0.05f);
    }
}

TEST_F (TimeFrequency, SpectrogramOptionChangeErasesAndPaletteChangeRecolours)
{
    auto panel = make<SpectrogramPanel> (PanelType::spectrogram, 214, 124);
    for (int i = 0; i < 20; ++i)
    {
        feedPanel (*panel, sine (1000.0, 0.5, 48000.0, 800));
        panel->tick (0.016f);
    }
    const auto levels = panel->levels;
    // The picture is 200 px wide, so x = 199 is its newest column, where the tone has been drawn.
    const auto pixel = panel->picture.getPixelAt (199, 40);
    ASSERT_GT (std::count_if (levels.begin(), levels.end(), [] (auto l) { return l > 0; }), 20);
    writePng (panel->picture, "spectrogram-picture.png");

    ctx.palette = 4;
    panel->tick (0.016f);
    // The picture is coloured again from the stored level bytes, so a palette change must leave
    // those bytes alone.
    EXPECT_EQ (panel->levels, levels) << "the history survives";
    EXPECT_NE (panel->picture.getPixelAt (199, 40), pixel);
    // A picture that scrolls left holds each level already over the panel's background
    // (the palette's own, before the panel is first drawn).
    juce::PixelRGB expected;
    const juce::Colour background (theme::palettes[4].bg);
    expected.setARGB (255, background.getRed(), background.getGreen(), background.getBlue());
    // Twenty ticks have not brought audio to the left edge, so the corner still has level 0: the
    // faint silent pixel blended over an opaque background.
    expected.blend (SpectrogramPanel::pixelOf (theme::palettes[4].ramp[0], 0));
    EXPECT_EQ (panel->picture.getPixelAt (0, 0), juce::Colour (expected.getNativeARGB()).withAlpha ((juce::uint8) 255));

    commands.setOption (*panel, "c", 1);
    // No audio is fed before this tick, so any byte above zero would be left over from before the
    // option changed.
    panel->tick (0.016f);
    EXPECT_TRUE (std::all_of (panel->levels.begin(), panel->levels.end(), [] (auto l) { return l == 0; }));
}

//==============================================================================

TEST_F (TimeFrequency, TimeAndFrequencyPanelsPicture)
{
    // Every style of the spectrum and both scrolls of the spectrogram over one programme.
    std::vector<std::unique_ptr<Panel>> panels;
    // The second option runs through 0, 1, 2 and 0 again, so the four styles are also drawn with
    // differing values of it.
    for (int style = 0; style < 4; ++style)
        panels.push_back (make<SpectrumPanel> (PanelType::spectrum, 420, 200, { { "a", style }, { "b", style % 3 } }));
    panels.push_back (make<SpectrogramPanel> (PanelType::spectrogram, 420, 200, { { "a", 0 } }));
    panels.push_back (make<SpectrogramPanel> (PanelType::spectrogram, 420, 200, { { "a", 1 }, { "c", 1 } }));
    panels.push_back (make<HistoryPanel> (PanelType::loudnessHistory, 420, 200, { { "a", 0 } }));
    panels.push_back (make<SpectrumPanel> (PanelType::spectrum, 420, 200, { { "a", 0 }, { "d", 1 } }));

    prepare (processor, 48000.0, true);
    Signal programme = toneDb (-18.0, 2.0, 48000.0);
    // The noise comes last, so the spectrum panels are pictured with energy across the axis and
    // not with a single tone.
    programme.append (noise (0.2, 96000, 9));
    // The processor is passed along as well, because the history panel draws what the meters
    // measured, not the samples fed to a panel.
    playToPanels (panels, programme, &processor);
    // Eight panels in two columns make four rows of 420 x 200 cells, which is how the check below
    // finds panel i.
    const auto sheet = panelSheet (panels, 2);
    writePng (sheet, "time-frequency-panels.png");

    // Noise lights the spectrum across the axis; the history shows the programme's loudness.
    for (size_t i = 0; i < panels.size(); ++i)
        EXPECT_GT (brightPixels (sheet, { (int) (i % 2) * 420 + 10, (int) (i / 2) * 200 + 30, 400, 160 }, 3), 100) << "panel " << i;
}
