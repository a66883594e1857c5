// The stereo, waveform and oscilloscope panels: the correlation and the scope's
// mapping, the waveform's columns and colours, the oscilloscope's window, trigger and gain.
#include "PanelTest.h"

#include "panels/OscilloscopePanel.h"
#include "panels/StereoPanel.h"
#include "panels/WaveformPanel.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::test;

namespace
{
// Adds nothing to PanelTest; it only gives these tests a suite name of their own. GoogleTest
// constructs a new fixture object for each test.
struct ShapeAndPhase : PanelTest
{
};

// Copies the two vectors into a Signal without comparing their lengths, so callers pass channels
// of equal size.
Signal pairs (const std::vector<float>& left, const std::vector<float>& right)
{
    return { left, right };
}

/** A 1/60 s slice of a stereo signal built from a mono tone: L = a * tone, R = b * tone. */
Signal shaped (float a, float b, int n = 800, double hz = 440.0)
{
    const auto tone = sine (hz, 0.5, 48000.0, n);
    Signal s;
    // Both channels come from the tone's left channel alone, so they differ only by the factors a
    // and b, and the correlation depends on nothing else. The default 800 samples are 48000 / 60
    // and hold 7.33 cycles of 440 Hz, so slices fed one after another do not join in phase.
    for (const float v : tone.left)
    {
        s.left.push_back (a * v);
        s.right.push_back (b * v);
    }
    return s;
}
} // namespace

//==============================================================================
// Stereo

TEST_F (ShapeAndPhase, StereoCorrelationAndTheShapeOfTheCloud)
{
    struct Case
    {
        const char* name;
        float left, right;
        // False also when just one channel carries signal: a correlation divides by the energy of
        // both channels, so with one silent there is no value to give and the panel reports 0.
        bool valid;
        float correlation;
        int columnFromCentre, rowFromCentre; // where the cloud's upper end lies: -1, 0 or +1 per axis
    };
    const Case cases[] = {
        { "mono", 1.0f, 1.0f, true, 1.0f, 0, -1 },          // straight up
        { "inverted", 1.0f, -1.0f, true, -1.0f, -1, 0 },    // across
        { "left only", 1.0f, 0.0f, false, 0.0f, -1, -1 },   // upper-left diagonal
        { "right only", 0.0f, 1.0f, false, 0.0f, 1, -1 },   // upper-right diagonal
        { "silence", 0.0f, 0.0f, false, 0.0f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // Option "b" at 1 fixes the gain, so the cloud keeps one scale while it builds up over the
        // ticks.
        auto panel = make<StereoPanel> (PanelType::stereo, 300, 220, { { "b", 1 } });
        // 30 ticks of 1/60 s feed half a second of audio, several of the roughly 0.15 s time
        // constants of the means.
        for (int i = 0; i < 30; ++i)
        {
            feedPanel (*panel, shaped (c.left, c.right));
            panel->tick (1.0f / 60.0f);
        }
        EXPECT_EQ (panel->statistics.valid(), c.valid) << c.name;
        EXPECT_NEAR (panel->statistics.correlation(), c.correlation, 1e-5f) << c.name;

        // The lit cell furthest from the centre, in grid units.
        const int n = panel->scopeSize();
        const int half = n / 2;
        // The search starts at the centre with distance 0, so a silent panel, where no cell
        // further out is lit, keeps the centre and gives the expected 0, 0.
        int far = 0, farColumn = half, farRow = half;
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column)
                if (panel->cellDensity (row, column) > 0.5f)
                {
                    const int distance = std::abs (column - half) + std::abs (row - half);
                    // A symmetric cloud has two ends equally far out. Rows are scanned from the
                    // top and columns from the left, so the upper end is kept, and for the
                    // horizontal "inverted" cloud the left one, which is why that case expects -1,
                    // 0.
                    if (distance > far || (distance == far && row < farRow))
                    {
                        far = distance;
                        farColumn = column;
                        farRow = row;
                    }
                }
        // Two cells either side still count as the centre, which absorbs rounding and the width of
        // the cloud. With half = 88, cells 86 to 90 give 0, 85 gives -1 and 91 gives 1.
        const auto sign = [half] (int v) { return std::abs (v - half) <= 2 ? 0 : (v < half ? -1 : 1); };
        EXPECT_EQ (sign (farColumn), c.columnFromCentre) << c.name;
        EXPECT_EQ (sign (farRow), c.rowFromCentre) << c.name;
    }
}

TEST_F (ShapeAndPhase, StereoCorrelationOfSilenceAfterSignalDecaysToNone)
{
    auto panel = make<StereoPanel> (PanelType::stereo, 300, 220);
    feedPanel (*panel, shaped (1.0f, 1.0f));
    panel->tick (1.0f / 60.0f);
    // Must hold before the loop below: if the statistics were not valid here, the loop would end
    // at once with 0 ticks and show nothing about the decay.
    ASSERT_TRUE (panel->statistics.valid());

    int ticks = 0;
    // Ticks without new audio, so only the decay is at work. The limit of 1000 ticks ends the test
    // even if the statistics stay valid for good.
    while (panel->statistics.valid() && ticks < 1000)
    {
        panel->tick (1.0f / 60.0f);
        ++ticks;
    }
    EXPECT_FALSE (panel->statistics.valid());
    EXPECT_EQ (panel->statistics.correlation(), 0.0f);
    EXPECT_LE (panel->statistics.rms(), 1e-4f);
    // 30 ticks are half a second, so the reading has to fade over several time constants and may
    // not drop to nothing as soon as audio stops.
    EXPECT_GT (ticks, 30) << "the means decay over about 0.15 s time constants";
}

TEST_F (ShapeAndPhase, StereoScopeSizeFollowsTheContentAndTheMeter)
{
    struct Case
    {
        // The size is the smaller of width - 14 and height - 24, less 20 while the meter shows
        // (option "c" at 0), and at least 8. 300 x 220 gives min (286, 176) = 176 with the meter
        // and 196 without; 30 x 40 would give -4 and is raised to 8.
        int width, height, correlation, size;
    };
    // Content is 14 px narrower and 24 px lower than the panel; the meter takes 20 px of it.
    for (const auto& c : { Case { 300, 220, 0, 176 }, Case { 300, 220, 1, 196 }, Case { 150, 400, 0, 136 },
                           Case { 30, 40, 0, 8 }, Case { 10, 10, 1, 8 } })
    {
        auto panel = make<StereoPanel> (PanelType::stereo, c.width, c.height, { { "c", c.correlation } });
        EXPECT_EQ (panel->scopeSize(), c.size) << c.width << " x " << c.height;
        // The size can be asked before the first tick; the image and the density grid are checked
        // only after one, and both must match it.
        panel->tick (0.016f);
        EXPECT_EQ (panel->scopeImage.getWidth(), c.size);
        EXPECT_EQ (panel->density.size(), (size_t) (c.size * c.size));
    }
}

TEST_F (ShapeAndPhase, StereoQueuesAtMost32768PairsButCountsEverySample)
{
    auto panel = make<StereoPanel> (PanelType::stereo, 300, 220);
    const Signal block = pairs (std::vector<float> (40000, 0.5f), std::vector<float> (40000, 0.25f));
    feedPanel (*panel, block);
    // 40000 pairs were fed, so 7232 of them are not queued. Both queues must be cut to the same
    // length, or left and right would no longer pair up.
    EXPECT_EQ (panel->pendingLeft.size(), 32768u);
    EXPECT_EQ (panel->pendingRight.size(), 32768u);

    // The statistics take the whole block: its peak, and both channels in phase.
    panel->tick (0.016f);
    EXPECT_EQ (panel->statistics.intervalPeak(), 0.5f);
    EXPECT_TRUE (panel->statistics.valid());
    // Constant channels of 0.5 and 0.25 correlate fully whatever their levels: 0.125 / sqrt (0.25
    // * 0.0625) = 1.
    EXPECT_FLOAT_EQ (panel->statistics.correlation(), 1.0f);
    EXPECT_TRUE (panel->pendingLeft.empty());
}

TEST_F (ShapeAndPhase, StereoFlowerFoldsTheLowerHalfAndFixedGainReaches95Percent)
{
    struct Case
    {
        float mid, side;
        int bin;
    };
    // The half circle is split into 72 bins of 2.5 degrees, counted from pure positive side (0)
    // through pure mid (36) to just short of negative side (71). Equal mid and side lie at 45
    // degrees, 45 / 2.5 = 18. A negative mid is turned by 180 degrees, so -1, -1 lands in 18 as
    // well, and 0, 0 falls into bin 0.
    for (const auto& c : { Case { 0.0f, 1.0f, 0 }, Case { 1.0f, 0.0f, 36 }, Case { 0.001f, -1.0f, 71 },
                           Case { 1.0f, 1.0f, 18 }, Case { -1.0f, -1.0f, 18 }, Case { -1.0f, 0.0f, 36 }, Case { 0.0f, 0.0f, 0 } })
        EXPECT_EQ (StereoPanel::petalBin (c.mid, c.side), c.bin) << c.mid << ", " << c.side;

    // A full-scale mono sample with fixed gain: 95 % of the half size, straight up.
    auto panel = make<StereoPanel> (PanelType::stereo, 300, 220, { { "a", 2 }, { "b", 1 } });
    // A single pair is enough, because a petal takes the level of a sample rather than an average
    // over the block.
    feedPanel (*panel, pairs ({ 1.0f }, { 1.0f }));
    panel->tick (1.0f / 60.0f);
    EXPECT_NEAR (panel->petals[36], 0.95f * std::exp (-0.0f), 1e-4f);
    // Left and right at 1 make a mid of 2 / sqrt (2) = 1.4142, the longest vector a mono sample
    // gives. Multiplied by the gain it must reach 95 % of the half size.
    EXPECT_NEAR (panel->gain (panel->scopeSize()) * 1.4142f, 0.95f * (float) (panel->scopeSize() / 2), 1e-3f);

    // A lower-half sample (both channels negative) lands in the same petal; petals fade by exp(-dt/0.6).
    feedPanel (*panel, pairs ({ -0.5f }, { -0.5f }));
    panel->tick (0.6f);
    // A petal keeps the larger of its faded length and the new sample. After 0.6 s the old 0.95
    // has faded to 0.349, so the new 0.95 * 0.5 = 0.475 wins.
    EXPECT_NEAR (panel->petals[36], std::max (0.95f / std::exp (1.0f), 0.475f), 1e-4f);
}

TEST_F (ShapeAndPhase, StereoAutomaticGainGrowsForQuietSignalsUpToItsFloor)
{
    auto panel = make<StereoPanel> (PanelType::stereo, 300, 220);
    const float half = (float) (panel->scopeSize() / 2);
    const float initial = panel->gain (panel->scopeSize());
    // The second limit is the smaller one at the start: 0.33 / 0.05 gives 6.6 times the half size,
    // against 18 for the first.
    EXPECT_FLOAT_EQ (initial, std::min (0.9f * half / 0.05f, 0.33f * half / 0.05f));

    for (int i = 0; i < 2000; ++i)
        panel->tick (0.05f);
    // After 100 s of silence the gain rests at 90 times the half size. It has to stop there, as a
    // gain that followed silence further would grow without bound.
    EXPECT_FLOAT_EQ (panel->gain (panel->scopeSize()), 0.9f * half / 0.01f);
}

//==============================================================================
// Waveform

TEST_F (ShapeAndPhase, WaveformColumnsFollowTheSpanWithTheFractionCarried)
{
    struct Case
    {
        double rate;
        int width, span, samples, columns;
    };
    // 414 px leave 400 columns, and only finished ones count: 4799 samples fill 9 columns of 480
    // and leave the tenth open. At 44100 Hz over 2 s a column is 220.5 samples, so dropping the
    // half would shift the boundaries a little more with each column.
    const Case cases[] = {
        { 48000.0, 414, 1, 4800, 10 },  // 4 s over 400 px: a column every 480 samples
        { 48000.0, 414, 1, 4799, 9 },
        { 44100.0, 414, 0, 2205, 10 },  // 220.5 samples per column, the half carried over
        { 44100.0, 414, 0, 2204, 9 },
        { 100.0, 414, 0, 10, 10 },      // less than a sample per column: one column per sample
    };
    for (const auto& c : cases)
    {
        // Set before the panel is made. The value outlives the loop, so the narrow panel further
        // down runs at the last case's 100 Hz; reordering the cases would change its column
        // length.
        ctx.sampleRate = c.rate;
        auto panel = make<WaveformPanel> (PanelType::waveform, c.width, 200, { { "c", c.span } });
        // Fed in uneven pieces: the column boundaries must not depend on the blocks.
        const auto tone = sine (100.0, 0.5, c.rate, c.samples);
        // 333 is no divisor of the column lengths, so columns start and end inside blocks. The
        // last piece is shorter: 4800 samples are 14 pieces and 138 more.
        for (int start = 0; start < c.samples; start += 333)
        {
            const int n = std::min (333, c.samples - start);
            feedStereo (*panel, tone.left.data() + start, tone.right.data() + start, n);
        }
        EXPECT_EQ (panel->writeIndex, c.columns) << c.rate << " Hz, " << c.samples << " samples";
        EXPECT_EQ ((int) panel->columns.size(), c.width - 14);
    }

    // A content area narrower than 9 px keeps 8 columns; an option change clears them.
    auto narrow = make<WaveformPanel> (PanelType::waveform, 20, 100); // 4 s at 100 Hz over 8 columns: 50 samples each
    // 60 samples finish one column of 50 and leave 10 in the next, so column 0 is valid before the
    // option changes.
    feedPanel (*narrow, sine (10.0, 0.5, 100.0, 60));
    EXPECT_EQ (narrow->columns.size(), 8u);
    EXPECT_TRUE (narrow->columns[0].valid);
    commands.setOption (*narrow, "b", 2);
    EXPECT_FALSE (narrow->columns[0].valid);
}

TEST_F (ShapeAndPhase, WaveformBandEnergiesLandInTheirBands)
{
    struct Case
    {
        double hz;
        int band; // 0 low, 1 mid, 2 high
    };
    for (const auto& c : { Case { 60.0, 0 }, Case { 700.0, 1 }, Case { 9000.0, 2 } })
    {
        auto panel = make<WaveformPanel> (PanelType::waveform, 414, 200);
        feedPanel (*panel, sine (c.hz, 0.5, 48000.0, 48000));
        // writeIndex is where the next column goes, so the newest finished one lies just before
        // it. Adding 399 modulo 400 steps back by one without going negative at index 0; after 100
        // columns it gives 99.
        const auto& column = panel->columns[(size_t) (panel->writeIndex + 399) % 400];
        ASSERT_TRUE (column.valid);
        const float energies[] = { column.lowEnergy, column.midEnergy, column.highEnergy };
        EXPECT_EQ (std::max_element (std::begin (energies), std::end (energies)) - std::begin (energies), c.band) << c.hz;
        // The wide tolerance is for 60 Hz: a column of 480 samples holds only 0.6 of a cycle, so
        // its rms depends on where in the cycle it begins.
        EXPECT_NEAR (column.rms, 0.5f / std::sqrt (2.0f), 0.03f) << c.hz;
        EXPECT_LE (column.hi, 0.5f);
        EXPECT_GE (column.lo, -0.5f);
    }
}

TEST_F (ShapeAndPhase, WaveformColourOfAColumnInEachMode)
{
    const auto& palette = theme::palettes[0];
    WaveformPanel::Col silent;
    WaveformPanel::Col loud;
    loud.lo = -1.0f;
    loud.hi = 1.0f;
    // Only the low band has energy, so the colour by frequency must be the palette's plain low
    // colour with nothing mixed in.
    loud.lowEnergy = 0.2f;

    auto byFrequency = make<WaveformPanel> (PanelType::waveform, 300, 200, { { "a", 0 } });
    // The second argument scales the brightness, from 0.75 at 0 to 1.25 at 1.
    EXPECT_EQ (byFrequency->colourOf (silent, 0.0f), palette.bands (0, 0, 0).withMultipliedBrightness (0.75f));
    EXPECT_EQ (byFrequency->colourOf (loud, 1.0f), juce::Colour (palette.low).withMultipliedBrightness (1.25f));

    auto byLevel = make<WaveformPanel> (PanelType::waveform, 300, 200, { { "a", 1 } });
    // Level 0 does not start at the bottom of the ramp but a fifth of the way from its second to
    // its third colour, so quiet columns stay visible.
    EXPECT_EQ (byLevel->colourOf (silent, 0.0f), juce::Colour (palette.ramp[1]).interpolatedWith (juce::Colour (palette.ramp[2]), 0.2f));
    EXPECT_EQ (byLevel->colourOf (loud, 1.0f), juce::Colour (palette.ramp[4]));
    // A level that is not a number has to end at the lowest colour instead of being turned into an
    // index into the ramp.
    EXPECT_EQ (byLevel->colourOf (loud, NAN), juce::Colour (palette.ramp[0]));

    auto accent = make<WaveformPanel> (PanelType::waveform, 300, 200, { { "a", 2 } });
    EXPECT_EQ (accent->colourOf (loud, 1.0f), juce::Colour (palette.accent));
}

//==============================================================================
// Oscilloscope

TEST_F (ShapeAndPhase, OscilloscopeWindowLengths)
{
    struct Case
    {
        double rate;
        int window, samples;
    };
    // The windows are 5, 10, 20 and 50 ms, kept between 16 samples and a third of the 32768-sample
    // ring. 5 ms at 1000 Hz would be 5 samples and becomes 16; 50 ms at 384 kHz would be 19200 and
    // becomes 10922.
    for (const auto& c : { Case { 48000.0, 0, 240 }, Case { 48000.0, 1, 480 }, Case { 48000.0, 2, 960 },
                           Case { 48000.0, 3, 2400 }, Case { 8000.0, 0, 40 }, Case { 1000.0, 0, 16 },
                           Case { 384000.0, 3, 10922 } })
    {
        ctx.sampleRate = c.rate;
        auto panel = make<OscilloscopePanel> (PanelType::oscilloscope, 300, 200, { { "a", c.window } });
        EXPECT_EQ (panel->windowLength(), c.samples) << c.rate << " Hz, window " << c.window;
    }
}

TEST_F (ShapeAndPhase, OscilloscopeTriggersOnARisingZeroCrossingElseShowsTheNewestWindow)
{
    auto panel = make<OscilloscopePanel> (PanelType::oscilloscope, 300, 200);
    const int n = panel->windowLength();
    // Positions count on past the ring's end; the mask brings them back into its 32768 slots,
    // which works because that size is a power of two.
    const auto mono = [&] (int k) { return panel->ringLeft[(size_t) (k & 32767)]; };

    feedPanel (*panel, sine (1000.0, 0.8, 48000.0, 5000, 0.3));
    const int start = panel->triggerStart (n);
    // A crossing is a negative sample followed by one at or above zero, and the window starts on
    // the second of the two.
    EXPECT_LT (mono (start - 1), 0.0f);
    EXPECT_GE (mono (start), 0.0f);
    EXPECT_LE (start + n, panel->writePos - 1) << "the window ends at or before the newest sample";
    // 48 samples are one period of 1 kHz at 48 kHz. A start further back would mean that a newer
    // crossing had been passed over.
    EXPECT_GT (start + n, panel->writePos - 1 - 48) << "the newest crossing, within one period";

    for (const float level : { 0.0f, 0.3f }) // silence and DC: no crossing
    {
        // A constant level has no negative sample before a non-negative one, so the search finds
        // nothing at 0.3 just as at 0, and the window simply ends at the newest position.
        const Signal flat = pairs (std::vector<float> (3000, level), std::vector<float> (3000, level));
        feedPanel (*panel, flat);
        EXPECT_EQ (panel->triggerStart (n), panel->writePos - 1 - n) << level;
    }
}

TEST_F (ShapeAndPhase, OscilloscopeGainFixedAndAutomatic)
{
    auto automatic = make<OscilloscopePanel> (PanelType::oscilloscope, 300, 200);
    for (int i = 0; i < 2000; ++i)
        automatic->tick (0.05f);
    EXPECT_FLOAT_EQ (automatic->gain(), 45.0f) << "silence: the floor";

    // A full-scale sine with the fixed gain reaches 48 % of the height above the centre.
    auto fixed = make<OscilloscopePanel> (PanelType::oscilloscope, 300, 224, { { "c", 1 }, { "a", 3 } });
    EXPECT_FLOAT_EQ (fixed->gain(), 1.0f);
    // Option "a" at 3 shows 50 ms, which hold ten cycles of 200 Hz, so the picture contains full
    // peaks.
    feedPanel (*fixed, sine (200.0, 1.0, 48000.0, 9600));
    fixed->tick (0.016f);
    const auto image = snapshot (*fixed);
    const auto area = fixed->content();
    int top = -1;
    // Searches downwards from the top edge for the first bright pixel; the check on top ends the
    // outer loop once a row is found. If nothing is lit, top stays -1 and the comparison below
    // fails.
    for (int y = (int) area.getY(); y < (int) area.getCentreY() && top < 0; ++y)
        for (int x = (int) area.getX() + 4; x < (int) area.getRight() - 4; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                top = y;
                break;
            }
    // A height of 224 leaves 200 px of content, so the peak lies 96 px above the centre. The 2 px
    // allow for the thickness and smoothing of the line.
    EXPECT_NEAR ((float) top, area.getCentreY() - 0.48f * area.getHeight(), 2.0f);
}

//==============================================================================

TEST_F (ShapeAndPhase, ShapeAndPhasePanelsPicture)
{
    std::vector<std::unique_ptr<Panel>> panels;
    panels.push_back (make<StereoPanel> (PanelType::stereo, 280, 220, { { "a", 0 } }));
    panels.push_back (make<StereoPanel> (PanelType::stereo, 280, 220, { { "a", 1 } }));
    panels.push_back (make<StereoPanel> (PanelType::stereo, 280, 220, { { "a", 2 } }));
    panels.push_back (make<WaveformPanel> (PanelType::waveform, 280, 220, { { "a", 0 }, { "b", 0 } }));
    panels.push_back (make<WaveformPanel> (PanelType::waveform, 280, 220, { { "a", 1 }, { "b", 1 } }));
    panels.push_back (make<WaveformPanel> (PanelType::waveform, 280, 220, { { "a", 2 }, { "b", 2 } }));
    panels.push_back (make<OscilloscopePanel> (PanelType::oscilloscope, 280, 220, { { "b", 0 } }));
    panels.push_back (make<OscilloscopePanel> (PanelType::oscilloscope, 280, 220, { { "b", 1 } }));
    panels.push_back (make<OscilloscopePanel> (PanelType::oscilloscope, 280, 220, { { "b", 1 }, { "c", 1 } }));

    // A wide stereo tone (right a little later than left) and then noise.
    Signal programme = sine (220.0, 0.5, 48000.0, 96000);
    const auto later = sine (220.0, 0.4, 48000.0, 96000, 0.9);
    // Replaces the right channel by the shifted, slightly quieter tone. Both are 96000 samples
    // long, so the channels stay equal in length when the noise is appended.
    programme.right = later.left;
    programme.append (noise (0.3, 48000, 4));
    playToPanels (panels, programme);
    const auto sheet = panelSheet (panels, 3);
    writePng (sheet, "shape-phase-panels.png");

    // The sheet is filled row by row, three panels of 280 x 220 to a row, and the checked area is
    // inset from each panel's edges. Panel 4 is in column 1 of row 1, so its area starts at 290,
    // 250.
    for (size_t i = 0; i < panels.size(); ++i)
        EXPECT_GT (brightPixels (sheet, { (int) (i % 3) * 280 + 10, (int) (i / 3) * 220 + 30, 260, 180 }, 2), 40) << "panel " << i;
}
