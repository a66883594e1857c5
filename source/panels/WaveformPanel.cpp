/*
 * Condenses incoming stereo audio into a scrolling waveform, one summary per unit of width. feed
 * gathers samples into an unfinished column and, once that has covered its share of the time span,
 * stores it in the ring of columns, where writeIndex marks the oldest entry and the next to be
 * replaced. paintContent reads the ring from old to new and, where the zoom allows, keeps the
 * result in trace, so a repaint shifts the old pixels and draws just the columns finished since.
 * finishedColumns tells it how many those are; columnsEpoch tells it that the stored columns
 * changed wholesale.
 */
#include "WaveformPanel.h"

#include "Canvas.h"
#include "PanelStyle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov
{

namespace
{
// The enumerators here and in Layout are compared with the option values opt returns, so their
// order must follow the stored choices.
enum Colouring { byFrequency, byLevel, accentColour };
enum Layout { monoLayout, stereoSplit, mirrored };
// Indexed directly by the option's value, which must therefore stay within 0 to 3.
constexpr double spans[] = { 2.0, 4.0, 8.0, 16.0 }; // the time span option, seconds across the width
} // namespace

WaveformPanel::WaveformPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
}

// At least 8, so feed can divide by the count and wrap with it even when the panel has no width:
// 400 wide gives 386 columns, 20 wide gives 8.
int WaveformPanel::columnCount() const
{
    const int count = (int) std::max ((float) getWidth() - 14.0f, 0.0f);
    return count < 9 ? 8 : count;
}

void WaveformPanel::design (double rate)
{
    // Cookbook second-order sections, Q = 0.7071: the crossovers of the three colour bands.
    const auto section = [rate] (double hz, bool lowPass)
    {
        const double w0 = juce::MathConstants<double>::twoPi * hz / rate;
        const double c = std::cos (w0);
        // This is sin(w0) / 2Q, with 2Q = 1.4142. Dividing the coefficients by a0 below leaves the
        // section with a leading feedback coefficient of 1.
        const double alpha = std::sin (w0) / 1.4142;
        const double a0 = 1.0 + alpha;
        Biquad f;
        f.b0 = f.b2 = (lowPass ? 1.0 - c : 1.0 + c) / 2.0 / a0;
        f.b1 = (lowPass ? 1.0 - c : -(1.0 + c)) / a0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    };
    lowFilter = section (200.0, true);
    highFilter = section (2000.0, false);
    designedRate = rate;
}

void WaveformPanel::feed (const float* const* channels, int numChannels, int n)
{
    const auto [left, right] = frontPair (channels, numChannels);
    const int count = columnCount();
    if ((int) columns.size() != count)
        resample (count);

    if (ctx.sampleRate != designedRate || std::isnan (ctx.sampleRate) || std::isnan (designedRate))
        design (ctx.sampleRate);

    // An empty block still gets this far, so the columns follow the panel's width and the filters
    // the sample rate without any audio.
    if (n <= 0)
        return;

    // For 8 seconds at 48000 Hz on 800 columns this is 480 samples. Below 1, phase would grow
    // without end, as each sample adds 1 and takes off one column's worth at most.
    const double samplesPerColumn = std::max (spans[opt (option::waveform::timeSpan)] * designedRate / count, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        const float x = (l + r) * 0.5f;
        const double low = lowFilter.process (x);
        const double high = highFilter.process (x);
        // The middle band is what the two filters leave over, so the three bands add up to x
        // again, apart from rounding.
        const double mid = x - low - high;

        // The first sample seeds the ranges, so a column lying wholly above or below zero does not
        // stretch to zero.
        if (currentCount == 0)
        {
            current.lo = current.hi = x;
            current.leftLo = current.leftHi = l;
            current.rightLo = current.rightHi = r;
        }
        current.lo = std::min (current.lo, x);
        current.hi = std::max (current.hi, x);
        current.leftLo = std::min (current.leftLo, l);
        current.leftHi = std::max (current.leftHi, l);
        current.rightLo = std::min (current.rightLo, r);
        current.rightHi = std::max (current.rightHi, r);

        sums[0] += (double) x * x;
        sums[1] += low * low;
        sums[2] += mid * mid;
        sums[3] += high * high;
        ++currentCount;
        phase += 1.0;

        // The fractional remainder stays in phase, so columns keep the span exactly on average.
        if (phase >= samplesPerColumn)
        {
            // At 110.25 samples per column, successive columns take 111, 110, 110 and 110 samples:
            // 441 in all, exactly four columns' worth.
            phase -= samplesPerColumn;
            auto& done = columns[(size_t) writeIndex];
            done = current;
            // Only the overall level becomes a root. The bands stay mean squares, which resample
            // can average directly.
            done.rms = (float) std::sqrt (sums[0] / currentCount);
            done.lowEnergy = (float) (sums[1] / currentCount);
            done.midEnergy = (float) (sums[2] / currentCount);
            done.highEnergy = (float) (sums[3] / currentCount);
            done.valid = true;
            writeIndex = (writeIndex + 1) % count;
            ++finishedColumns;

            current = {};
            currentCount = 0;
            std::fill (std::begin (sums), std::end (sums), 0.0);
        }
    }
}

// Leaves the ring with count entries in time order. The column still being gathered is not touched
// and goes on filling.
void WaveformPanel::resample (int count)
{
    // The picture survives a new width: the columns, oldest first, are merged or
    // repeated onto the new count, so the same span of time fills the new width.
    const int old = (int) columns.size();
    std::vector<Col> resized ((size_t) count);
    for (int j = 0; j < count && old > 0; ++j)
    {
        const int first = j * old / count;
        // Going from 800 to 400 columns, j = 10 merges old columns 20 and 21. Going from 400 to
        // 800, j = 4 and j = 5 both give an empty range from 2, which the max widens to repeat
        // column 2.
        const int last = std::max (first + 1, (j + 1) * old / count);
        Col merged;
        int valid = 0;
        double meanSquare = 0.0;
        for (int i = first; i < last; ++i)
        {
            const auto& c = columns[(size_t) ((writeIndex + i) % old)];
            if (! c.valid)
                continue;

            if (valid == 0)
                merged = c;
            merged.lo = std::min (merged.lo, c.lo);
            merged.hi = std::max (merged.hi, c.hi);
            merged.leftLo = std::min (merged.leftLo, c.leftLo);
            merged.leftHi = std::max (merged.leftHi, c.leftHi);
            merged.rightLo = std::min (merged.rightLo, c.rightLo);
            merged.rightHi = std::max (merged.rightHi, c.rightHi);
            // The first valid column was copied whole, energies included, so adding it here would
            // count it twice.
            if (valid > 0)
            {
                merged.lowEnergy += c.lowEnergy;
                merged.midEnergy += c.midEnergy;
                merged.highEnergy += c.highEnergy;
            }
            meanSquare += (double) c.rms * c.rms;
            ++valid;
        }

        if (valid > 0)
        {
            // Levels merge through their squares: 0.3 and 0.4 give the root of (0.09 + 0.16) / 2,
            // about 0.354.
            merged.rms = (float) std::sqrt (meanSquare / valid);
            merged.lowEnergy /= (float) valid;
            merged.midEnergy /= (float) valid;
            merged.highEnergy /= (float) valid;
            resized[(size_t) j] = merged;
        }
    }

    columns = std::move (resized);
    ++columnsEpoch;
    writeIndex = 0; // the oldest column is at the start: the next one replaces it
}

void WaveformPanel::optionsChanged()
{
    // Columns summarised for another span or drawn in another colouring would not match.
    std::fill (columns.begin(), columns.end(), Col {});
    // Blanking the columns moves neither writeIndex nor finishedColumns, so after a change of span
    // this counter is what makes paintContent redraw trace.
    ++columnsEpoch;
}

juce::Colour WaveformPanel::colourOf (const Col& column, float peak, int mode) const
{
    const auto& palette = theme::paletteAt (ctx.palette);
    switch (mode)
    {
        case byFrequency:
            // The higher bands carry less energy in music; weigh them up so they show.
            return palette.bands (column.lowEnergy, column.midEnergy * 3.5f, column.highEnergy * 14.0f)
                .withMultipliedBrightness (0.75f + 0.5f * std::min (1.5f * peak, 1.0f));
        case byLevel:
        {
            // Silence starts at 0.3 of the ramp and full scale reaches 1; a peak of 0.1 lands near
            // 0.48. A peak that is not finite takes the ramp's start.
            const float p = std::isfinite (peak) ? 0.3f + 0.7f * std::pow (std::min (peak, 1.0f), 0.6f) : 0.0f;
            return panels::rampColour (palette, p);
        }
        default:
            return juce::Colour (palette.accent);
    }
}

// The lines lie on the centres drawColumns uses for its bars, so the two must change together.
void WaveformPanel::paintStatic (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    if (opt (option::waveform::layout) == stereoSplit)
    {
        g.drawHorizontalLine ((int) (y + h / 4.0f), x, x + w);
        g.drawHorizontalLine ((int) (y + 3.0f * h / 4.0f), x, x + w);
    }
    else
    {
        g.drawHorizontalLine ((int) (y + h / 2.0f), x, x + w);
    }
}

// Draws the columns first to last - 1 of the count shown, the newest being count - 1 at the right
// edge. Coordinates are the content area's; fill decides where they land. count must not exceed
// the ring's size.
template <typename Fill>
void WaveformPanel::drawColumns (Fill&& fill, juce::Rectangle<float> area, int first, int last, int count) const
{
    const int n = (int) columns.size();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int layout = opt (option::waveform::layout);
    const int colourMode = opt (option::waveform::colour);
    const auto rangeBar = [&] (juce::Colour colour, float xx, float cy, float a, float p, float q)
    {
        p = juce::jlimit (-1.0f, 1.0f, p);
        q = juce::jlimit (-1.0f, 1.0f, q);
        // y grows downwards, so the upper value q gives the top edge. The minimum height keeps
        // silence visible as a thin line.
        fill ({ xx, cy - q * a, 1.0f, std::max ((q - p) * a, 1.0f) }, colour.withAlpha (0.55f));
    };
    const auto rmsCore = [&] (juce::Colour colour, float xx, float cy, float a, float r)
    {
        if (r > 0.0f)
            fill ({ xx, cy - r * a, 1.0f, std::max (2.0f * r * a, 1.0f) }, colour.brighter (0.35f));
    };

    const float offset = w - (float) count;
    for (int i = first; i < last; ++i)
    {
        // With n = 800, count = 600 and writeIndex = 100, i = 0 reads entry 300 and i = 599 reads
        // entry 99, the newest. Adding 2n keeps the sum from going negative.
        const auto& column = columns[(size_t) ((2 * n - count + i + writeIndex) % n)];
        if (! column.valid)
            continue;

        const float xx = x + offset + (float) i;
        const float peak = std::max (std::abs (column.lo), std::abs (column.hi));
        const auto colour = colourOf (column, peak, colourMode);
        // The split view has no rms core, because feed measures the level of the mix alone. Both
        // halves also share the mix's colour.
        if (layout == stereoSplit)
        {
            rangeBar (colour, xx, y + h / 4.0f, 0.23f * h, column.leftLo, column.leftHi);
            rangeBar (colour, xx, y + 3.0f * h / 4.0f, 0.23f * h, column.rightLo, column.rightHi);
        }
        else
        {
            const float cy = y + h / 2.0f, a = 0.46f * h;
            if (layout == mirrored)
                rangeBar (colour, xx, cy, a, -peak, peak);
            else
                rangeBar (colour, xx, cy, a, column.lo, column.hi);
            rmsCore (colour, xx, cy, a, column.rms);
        }
    }
}

void WaveformPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const int n = (int) columns.size();
    if (n == 0)
        return;

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int count = std::min ((int) w, n);
    const juce::Rectangle<float> shown (x + w - (float) count, y, (float) count, h); // where the columns are

    const float s = pixelScale();
    const int whole = juce::roundToInt (s);
    const auto& background = staticImage();
    const auto place = (shown.getPosition() * s).roundToInt();
    const juce::Rectangle<int> pixels (place.x, place.y, count * whole, juce::roundToInt (h * s));
    // The kept image needs columns that are whole pixels wide, to be shifted without blur, and a
    // background that covers all of it, to be copied from.
    if (std::abs (s - (float) whole) > 0.001f || whole < 1 || ! background.getBounds().contains (pixels))
    {
        // A zoom that is not a whole multiple: columns do not fall on whole pixels, and
        // are drawn into the picture as they are.
        drawColumns ([this] (juce::Rectangle<float> r, juce::Colour colour) { fillPixels (r, colour); }, area, 0, count, count);
    }
    else
    {
        // The key holds what invalidates every column at once. Newly finished columns stay out of
        // it and are counted in fresh, or each one would force a full redraw.
        PictureKey key;
        key.add ((int) staticGeneration());
        key.add ((int) columnsEpoch);
        key.add (whole);
        key.add (count);
        key.add (pixels.getX());
        key.add (pixels.getY());
        key.add (ctx.palette);
        key.add (opt (option::waveform::layout));
        key.add (opt (option::waveform::colour));
        const auto fresh = finishedColumns - traceColumns;
        // Once fresh reaches count nothing shown before remains, so the shift below always has
        // pixels left to keep.
        const bool redraw = ! trace.isValid() || trace.getWidth() != pixels.getWidth() || trace.getHeight() != pixels.getHeight()
                         || key.value() != traceKey || fresh >= (std::uint64_t) count;
        // Maps content coordinates to trace pixels: with the columns starting at 10 and a scale of
        // 2, a bar at 13 covers pixels 6 and 7.
        const auto into = [this, at = shown.getPosition(), whole] (juce::Rectangle<float> r, juce::Colour colour)
        { panels::fillArea (trace, (r - at) * (float) whole, colour, trace.getBounds()); };
        if (redraw)
        {
            if (trace.getWidth() != pixels.getWidth() || trace.getHeight() != pixels.getHeight())
                trace = juce::Image (juce::Image::RGB, pixels.getWidth(), pixels.getHeight(), false);
            panels::copyPixels (background, pixels, trace, {});
            drawColumns (into, area, 0, count, count);
        }
        else if (fresh > 0)
        {
            // Whole columns to the left, the background under the new ones, and those drawn.
            const int moved = (int) fresh * whole;
            {
                // The block ends the bitmap access before trace is written again. Source and
                // destination overlap within a row, hence memmove.
                const juce::Image::BitmapData bitmap (trace, juce::Image::BitmapData::readWrite);
                for (int row = 0; row < trace.getHeight(); ++row)
                    std::memmove (bitmap.getLinePointer (row), bitmap.getPixelPointer (moved, row),
                                  (size_t) (trace.getWidth() - moved) * (size_t) bitmap.pixelStride);
            }
            // The bars are translucent, so the stale pixels must be replaced first or the new bars
            // would blend with them. With 3 fresh columns at scale 2, the last 6 pixels of each
            // row are renewed.
            panels::copyPixels (background, pixels.withLeft (pixels.getRight() - moved), trace, { trace.getWidth() - moved, 0 });
            drawColumns (into, area, count - (int) fresh, count, count);
        }
        traceKey = key.value();
        traceColumns = finishedColumns;
        drawPixels (trace, shown.getPosition());
    }

    // Drawn over the finished picture and not into trace, where the shift would drag it to the
    // left.
    g.setColour (juce::Colour (theme::paletteAt (ctx.palette).accent).withAlpha (0.5f));
    g.fillRect (x + w - 1.0f, y, 1.0f, h);
}

void WaveformPanel::addPictureState (PictureKey& key) const
{
    // The columns scroll with every one finished; while all of them are silence, the
    // picture is a flat line wherever the newest one is.
    const bool anyContent = std::any_of (columns.begin(), columns.end(), [] (const Col& c)
                                         { return c.valid && (c.lo != 0.0f || c.hi != 0.0f || c.rms != 0.0f); });
    // writeIndex is never negative, so -1 cannot be mistaken for a position.
    key.add (anyContent ? writeIndex : -1);
    key.add ((int) columns.size());
}

} // namespace ov
