/*
 * Analyses the audio a panel is fed and draws its spectrum as a curve, a filled curve,
 * third-octave bars or LED columns, and also defines the frequency grid and labels that other
 * panels share. Samples pass through feed into the analysers; tick turns them into the curve or
 * the bands, then moves the caps, the held peaks and the frozen copy on; paintContent only draws
 * what tick left. Whatever stays the same between frames is drawn once into layers, and each frame
 * uncovers the lit layer up to the current levels. Painting, clicks and the cursor's reading share
 * plotArea and heightFraction, so they agree on where a frequency and a level lie.
 */
#include "SpectrumPanel.h"

#include "PanelStyle.h"
#include "dsp/MeterBank.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace ov
{

namespace
{
// The order carries meaning: the code tests "< barsStyle" to tell the two curve styles from the
// two bar styles, so a new style has to go on the right side of barsStyle. The values are also the
// stored indices that opt returns.
enum Style { lineStyle, filledStyle, barsStyle, ledStyle };
enum Colouring { byFrequency, byLevel, accentColour };

// A bar's cap stays this long before it falls. Over a steady band 10 dB lower, a cap waits 0.6 s
// and then takes 0.5 s at 20 dB per second to come down.
constexpr float capHoldSeconds = 0.6f;
constexpr float capFallPerSecond = 20.0f; // dB
enum HoldMode { holdOff, decaying, untilReset };
// The same for the held peak line in its decaying mode, counted for each point of the curve: a
// peak 10 dB above the live curve is back on it after 1 s of holding and 1 s of falling.
constexpr float holdSeconds = 1.0f;
constexpr float holdFallPerSecond = 10.0f; // dB
// addExtraMenuItems gives the item this id and extraMenuResult recognises it by the same one.
constexpr int resetHoldItem = 100;

// The level scale's marks: the finest step of these whose marks stand far enough apart
// for their numbers.
constexpr float levelSteps[] = { 6.0f, 10.0f, 20.0f, 30.0f, 40.0f };

// The value of a curve of points (two at least) between them, at a point's fraction.
float between (const std::vector<float>& d, double at)
{
    // The position is held to the curve and j to the last but one point, so d[j + 1] exists even
    // at the very end: with five points, position 4.0 gives j = 3 and a fraction of 1, which is
    // d[4].
    at = std::clamp (at, 0.0, (double) d.size() - 1.0);
    const auto j = std::min ((size_t) at, d.size() - 2);
    return (float) (d[j] + (at - (double) j) * (d[j + 1] - d[j]));
}
} // namespace

//==============================================================================

void panels::frequencyGrid (juce::Graphics& g, juce::Rectangle<float> area, double minHz, double maxHz, bool vertical)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The axis' length in natural logarithms, about 6.91 for 20 Hz to 20 kHz. Dividing by it makes
    // equal frequency ratios equally wide.
    const double k = std::log (maxHz / minHz);

    for (const int f : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        // Both comparisons are strict, so no line falls on the area's edges, and a low sample rate
        // drops the lines past its top: at 16 kHz the axis ends at 8 kHz and the 10 kHz line is
        // left out.
        if (! (minHz < f && f < maxHz))
            continue;

        const bool major = f == 100 || f == 1000 || f == 10000;
        // A fraction of the axis: from 20 Hz to 20 kHz, 1 kHz lies at ln 50 / ln 1000 = 3.91 /
        // 6.91, about 0.57 of the way.
        const auto position = (float) (std::log (f / minHz) / k);
        g.setColour (juce::Colours::white.withAlpha (major ? 0.07f : 0.035f));

        // Screen y grows downwards, so a frequency axis that runs upwards subtracts the position
        // from the bottom edge.
        if (vertical)
            g.drawHorizontalLine ((int) std::floor (y + h - h * position), x, x + w);
        else
            g.drawVerticalLine ((int) std::floor (x + w * position), y, y + h);
    }
}

// Uses the same logarithmic mapping as frequencyGrid, so called with the same area and limits each
// label lands beside its own line. In a strip under the plot the area's left and width must be the
// plot's, as only these set the place across.
void panels::frequencyLabels (TextLayout& text, juce::Rectangle<float> area, double minHz, double maxHz, bool vertical,
                              float scale, juce::Colour colour, juce::Colour backing)
{
    const double k = std::log (maxHz / minHz);
    const auto font = theme::lcdFont (9.5f * scale);
    const float height = 11.0f * scale;

    for (const int f : { 100, 1000, 10000 })
    {
        if (! (minHz < f && f < maxHz))
            continue;

        const auto position = (float) (std::log (f / minHz) / k);
        char formatted[16];
        // Thousands are shortened by whole division, which is exact for these frequencies: 10000
        // becomes "10k", while 100 stays "100".
        std::snprintf (formatted, sizeof formatted, f < 1000 ? "%d" : "%dk", f < 1000 ? f : f / 1000);
        const auto label = panels::memoText (formatted);
        // Beside a vertical axis the label stands on top of its line; along a horizontal one it
        // starts three scaled pixels to the right of the line, at the bottom of the area.
        const auto slot = vertical
                              ? juce::Rectangle<float> (area.getX() + 3.0f * scale, std::floor (area.getBottom() - area.getHeight() * position) - height,
                                                        30.0f * scale, height)
                              : juce::Rectangle<float> (std::floor (area.getX() + area.getWidth() * position) + 3.0f * scale,
                                                        area.getBottom() - height - 1.0f * scale, 30.0f * scale, height);
        // The backing is set only after a label that add accepted, so a refused one changes no
        // backing.
        if (text.add (label, font, colour, slot, juce::Justification::centredLeft, true, 1.0f))
            text.setBacking (backing);
    }
}

//==============================================================================

SpectrumPanel::SpectrumPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
}

// Hands the front pair to the curve's analyser in each style, since under the bars the cursor
// still reads that analyser's bins. The third-octave analyser gets audio only while a bar style
// shows.
void SpectrumPanel::feed (const float* const* channels, int numChannels, int n)
{
    const auto [left, right] = frontPair (channels, numChannels);
    spectrum.append (left, right, n);
    // The bars show the mean of the two channels' powers, or in Mid / Side the mid's;
    // the analyser is made when a bar style first shows.
    if (left == nullptr || opt (option::spectrum::style) < barsStyle)
        return;
    prepareThirdOctave();
    if (opt (option::spectrum::channels) == 1)
    {
        // The block may be longer than the mid buffer, so it is mixed and passed on in pieces of
        // at most the buffer's size, with done counting the samples already handed over.
        for (int done = 0; done < n;)
        {
            const int count = std::min (n - done, (int) mid.size());
            for (int i = 0; i < count; ++i)
                mid[(size_t) i] = 0.5f * (left[done + i] + right[done + i]);
            // The mid goes in as both channels: the mean of two equal powers is that power, so the
            // analyser needs no mono mode of its own.
            thirdOctave.append (mid.data(), mid.data(), count);
            done += count;
        }
    }
    else
    {
        thirdOctave.append (left, right, n);
    }
}

// Prepares the analyser on first use and after a change of sample rate, and returns at once
// otherwise. Both feed and tick call it, because either may be the first to run once a bar style
// is chosen or the rate changes.
void SpectrumPanel::prepareThirdOctave()
{
    if (thirdOctaveRate == ctx.sampleRate)
        return;
    thirdOctave.prepare (ctx.sampleRate);
    thirdOctaveRate = ctx.sampleRate;
    // A negative power cannot occur, so -1 marks a band without an average yet; tick then takes
    // the first measured power whole instead of rising slowly from nothing.
    bandSmooth.fill (-1.0);
}

analysis::LevelRange SpectrumPanel::levelRange() const
{
    return analysis::levelRanges[opt (option::spectrum::range)];
}

// Places a level on the chosen scale, 0 at the bottom and 1 at the top. On a scale from -90 to 0
// dB, -45 gives 0.5 and +3 is held at 1; an infinite level or NaN gives 0, so it cannot reach the
// drawing as a coordinate.
float SpectrumPanel::heightFraction (float db) const
{
    const auto range = levelRange();
    return std::isfinite (db) ? juce::jlimit (0.0f, 1.0f, (db - range.bottom) / (range.top - range.bottom)) : 0.0f;
}

// Finds the finest step whose marks lie at least 1.8 label heights apart, 19.8 pixels at scale 1.
// On a 200 pixel plot over 90 dB a decibel takes 2.2 pixels: 6 dB gives 13.3 and is too tight, 10
// dB gives 22.2 and is taken. When none fits, the step is the whole range.
float SpectrumPanel::levelStep (float plotHeight) const
{
    const auto range = levelRange();
    const float pixelsPerDb = plotHeight / (range.top - range.bottom);
    for (const float step : levelSteps)
        if (step * pixelsPerDb >= 1.8f * 11.0f * scale())
            return step;
    return range.top - range.bottom;
}

// Collects the analysis settings from the options at the time of the call. tick computes with them
// and readingAt uses them to place the cursor, so both must build them here to share one axis.
View SpectrumPanel::view() const
{
    // Decibels per octave, indexed by the slope option, so the order has to follow the option's
    // choices.
    static constexpr float slopes[] = { 4.5f, 3.0f, 0.0f };

    View v;
    v.midSide = opt (option::spectrum::channels) == 1 ? 1 : 0;
    v.order = analysis::fftOrders[opt (option::spectrum::fftSize)];
    v.window = opt (option::spectrum::window);
    // The curves average a sixth of an octave so they read smoothly; under the bars
    // (which have an analyser of their own) the cursor reads the peak bins.
    v.smoothOctaves = opt (option::spectrum::style) < barsStyle ? 1.0f / 6.0f : 0.0f;
    v.slope = slopes[opt (option::spectrum::slope)];
    v.speedMs = analysis::averagingMs[opt (option::spectrum::averaging)];
    v.sampleRate = ctx.sampleRate;
    v.minHz = 20.0f;
    v.maxHz = panels::topFrequency (ctx.sampleRate);
    return v;
}

// The order counts: the spectrum and the bands are computed first, and holdAndFreeze comes last on
// both paths because it compares with, and copies, this tick's levels.
void SpectrumPanel::tick (float dt)
{
    // One curve point per pixel of the content's width, and eight at the least: a panel 300 pixels
    // wide gets 286 points, one of 20 gets 8. The minimum also leaves the interpolation the two
    // points it needs.
    int points = std::max ((int) ((float) getWidth() - 14.0f), 0);
    if (points < 9)
        points = 8;

    const auto v = view();
    spectrum.compute (v, points, dt);

    // The bar styles' third-octave bands, each from the analyser's frames of its own
    // length, averaged as the curve is and tilted by the same slope.
    if (opt (option::spectrum::style) < barsStyle)
    {
        // Emptied so that a later return to the bars does not show caps from before; paintContent
        // also takes an empty list as nothing to draw.
        bands.clear();
        caps.clear();
        holdAndFreeze (dt);
        return;
    }
    prepareThirdOctave();
    thirdOctave.analyse (bandPower);
    // The share of the old average that is kept, with dt in seconds and the time constant in
    // milliseconds. For a tick of 1/60 s and 100 ms it is exp(-0.167) = 0.85, so the new power
    // counts 0.15; a time constant of 0 keeps nothing.
    const double alpha = v.speedMs > 0.0f ? std::exp (-1000.0 * dt / v.speedMs) : 0.0;
    bands.clear();
    for (int b = 0; b < numThirdOctaveBands; ++b)
    {
        // Unmeasured bands are skipped, so a place in bands is not a band number. bandSmooth and
        // bandPower go by the number b, caps and frozenBands by the place in bands.
        if (! thirdOctave.measured (b))
            continue;
        auto& smooth = bandSmooth[(size_t) b];
        smooth = smooth < 0.0 ? bandPower[(size_t) b] : bandPower[(size_t) b] * (1.0 - alpha) + smooth * alpha;
        const auto& band = thirdOctaveBands()[(size_t) b];
        // Averaging is done on power and turned into decibels only here. The factor 2 adds 3 dB,
        // which puts a mean square of 0.5, that of a full-scale sine, at 0 dB; the lower limit
        // keeps silence at -200 dB before the tilt. The slope pivots at 1 kHz: with 4.5 dB per
        // octave, a 2 kHz band gains 4.5 dB and a 500 Hz band loses as much.
        const double level = 10.0 * std::log10 (std::max (2.0 * smooth, 1e-20)) + v.slope * std::log2 (band.midband / 1000.0);
        bands.push_back ({ (float) band.lower, (float) band.upper, (float) level });
    }

    // Caps of bands that were there before keep their level and age from tick to tick; resize adds
    // or drops them at the end only.
    caps.resize (bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
    {
        auto& cap = caps[i];
        // A band that reaches its cap carries it up at once and restarts its wait. Under "until
        // reset" neither branch below applies, so the cap stands until it is passed or resetHold
        // clears it.
        if (bands[i].db >= cap.level)
        {
            cap = { bands[i].db, 0.0f };
        }
        else if (opt (option::spectrum::hold) != untilReset)
        {
            cap.hold += dt;
            if (cap.hold > capHoldSeconds)
                cap.level -= capFallPerSecond * dt;
        }
    }
    holdAndFreeze (dt);
}

// Brings the held peaks and the frozen curve up to date with the first channel's curve, so in Mid
// / Side the side is neither held nor frozen. It runs once per tick, as the ages advance by dt on
// each call.
void SpectrumPanel::holdAndFreeze (float dt)
{
    const auto& live = spectrum.db[0];
    // A new measurement (a reset) starts the hold again.
    if (const auto measurement = ctx.meters.measurementNumber(); measurement != measurementSeen)
    {
        // While measurementSeen still tests false there is no earlier measurement to end, so the
        // number is just noted and nothing is reset.
        if (measurementSeen)
            resetHold();
        measurementSeen = measurement;
    }

    letGoOfWhatIsOff();
    const int mode = opt (option::spectrum::hold);
    if (mode != holdOff)
    {
        // Another number of points means each index stands for another frequency, so the held
        // peaks start again at -200 dB, which the live curve passes at once. The frozen curve is
        // stretched instead, since it could not be measured again.
        if (held.size() != live.size())
        {
            held.assign (live.size(), -200.0f);
            heldAge.assign (live.size(), 0.0f);
        }
        for (size_t i = 0; i < live.size(); ++i)
        {
            // A live level equal to the held one also renews its age, so a steady tone's peak does
            // not begin to fall.
            if (live[i] >= held[i])
            {
                held[i] = live[i];
                heldAge[i] = 0.0f;
            }
            else if (mode == decaying && (heldAge[i] += dt) > holdSeconds)
            {
                // The age was advanced in the condition, in decaying mode only. The fall, 0.17 dB
                // per tick at 60 ticks a second, stops at the live level so the line does not dip
                // under the curve.
                held[i] = std::max (live[i], held[i] - holdFallPerSecond * dt);
            }
        }
    }

    if (opt (option::spectrum::freeze) == 0)
        return;
    // An empty frozen curve with the option on means a copy is still due. It waits for a level
    // above -199 dB, just over the -200 that stands for silence, so that freezing before any sound
    // does not keep a blank line.
    if (frozen.empty())
    {
        // The curve as it is now, once it shows anything.
        if (std::any_of (live.begin(), live.end(), [] (float v) { return v > -199.0f; }))
        {
            frozen = live;
            frozenBands.clear();
            // In a curve style tick has just emptied bands, so a copy taken then has no band
            // marks.
            for (const auto& band : bands)
                frozenBands.push_back (band.db);
        }
    }
    else if (frozen.size() != live.size() && live.size() >= 2 && frozen.size() >= 2)
    {
        // Another width: the same curve on the new points (the axis is the same).
        std::vector<float> resampled (live.size());
        // The ends map onto the ends: from 5 points to 9, index 1 reads position 1 x 4 / 8 = 0.5,
        // halfway between the first two old points, and index 8 reads the last. Both sizes are at
        // least two, so neither the division nor between fails.
        for (size_t i = 0; i < resampled.size(); ++i)
            resampled[i] = between (frozen, (double) i * (double) (frozen.size() - 1) / (double) (resampled.size() - 1));
        frozen = std::move (resampled);
    }
}

void SpectrumPanel::optionsChanged()
{
    Panel::optionsChanged();
    // Turned off, the hold and the frozen curve go at once; turned on, the next tick
    // starts them.
    letGoOfWhatIsOff();
}

// Emptying the vectors is what hides these curves, as the painting checks their size and not the
// options. Called on an option change and again on each tick, it does nothing where they are
// already empty.
void SpectrumPanel::letGoOfWhatIsOff()
{
    if (opt (option::spectrum::hold) == holdOff)
    {
        held.clear();
        heldAge.clear();
    }
    if (opt (option::spectrum::freeze) == 0)
    {
        frozen.clear();
        frozenBands.clear();
    }
}

// Keeps the sizes and drops the levels to -200 dB, so the next tick takes the live curve as the
// new peaks. The frozen curve is left alone, and in the other modes the caps are too, as they fall
// by themselves.
void SpectrumPanel::resetHold()
{
    std::fill (held.begin(), held.end(), -200.0f);
    std::fill (heldAge.begin(), heldAge.end(), 0.0f);
    if (opt (option::spectrum::hold) == untilReset) // the caps that hold with it
        for (auto& cap : caps)
            cap = {};
}

float SpectrumPanel::levelAtPoint (double point) const
{
    const auto& d = spectrum.db[0];
    return d.size() < 2 ? -200.0f : between (d, point);
}

// Gives what the cursor reads, or nothing when it is outside the plot or no spectrum has been
// computed yet. It converts the position to a frequency, moves that to a nearby peak if there is
// one, and takes level, note and marker from the result.
std::optional<SpectrumPanel::Reading> SpectrumPanel::readingAt (juce::Point<float> position) const
{
    const auto r = plotArea (content());
    const auto& d = spectrum.db[0];
    if (! r.contains (position) || d.size() < 2 || spectrum.fft == nullptr)
        return {};
    const auto v = view();
    const double logSpan = std::log ((double) v.maxHz / 20.0);
    const double across = (position.x - r.getX()) / r.getWidth();
    // The inverse of the axis mapping: halfway across 20 Hz to 20 kHz is 20 x exp(0.5 x 6.91),
    // about 632 Hz.
    double frequency = 20.0 * std::exp (across * logSpan);
    bool snapped = false;

    // A peak of the analysis within a few pixels: the largest local maximum of its bins
    // there, its frequency from a parabola through the bin and its neighbours in dB (a
    // sine's true frequency within a fraction of a bin).
    const auto& power = spectrum.powerA;
    const double binHz = v.sampleRate / (double) (1 << spectrum.order);
    // Six scaled pixels as a frequency ratio, since distance on this axis is a ratio. On a plot
    // 600 pixels wide at scale 1 it is exp(0.069) = 1.07, so around 1 kHz the search runs from
    // about 933 to 1072 Hz.
    const double reach = std::exp (6.0 * scale() / r.getWidth() * logSpan);
    // The limits leave a neighbour on both sides of each bin looked at. With 48 kHz and an order
    // of 12 a bin is 11.7 Hz wide, and the range above becomes bins 79 to 92.
    const int first = std::max (1, (int) std::floor (frequency / reach / binHz));
    const int last = std::min ((int) power.size() - 2, (int) std::ceil (frequency * reach / binHz));
    int best = -1;
    // Strictly above the left neighbour but only at least equal to the right one, so two equal
    // bins at a top count as one peak, at the first of them.
    for (int k = first; k <= last; ++k)
        if (power[(size_t) k] > power[(size_t) k - 1] && power[(size_t) k] >= power[(size_t) k + 1] && (best < 0 || power[(size_t) k] > power[(size_t) best]))
            best = k;
    if (best > 0 && power[(size_t) best] > 1e-20)
    {
        const auto dbOf = [&power] (int k) { return 10.0 * std::log10 (std::max (power[(size_t) k], 1e-30)); };
        const double a = dbOf (best - 1), b = dbOf (best), c = dbOf (best + 1);
        const double curvature = a - 2.0 * b + c;
        // The vertex of the parabola, in bins from the best one. For -12, -6 and -8 dB the
        // curvature is -8 and the offset 0.5 x (-4) / (-8) = 0.25, towards the louder neighbour. A
        // curvature of zero has no vertex, and the bin's centre is used.
        const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
        frequency = ((double) best + offset) * binHz;
        snapped = true;
    }
    // The level is the curve's where it reads, as it is drawn.
    const double point = std::log (frequency / 20.0) / logSpan * (double) (d.size() - 1);
    // point is the frequency's place counted in curve points; should a peak lie just past an end
    // of the axis, between holds it to the end point.
    const float level = levelAtPoint (point);

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The note on the scale where A4 at 440 Hz is 69 and each semitone is 1. For 450 Hz it is
    // 69.39: the nearest note is 69, the octave floor(69 / 12) - 1 = 4, and the reading "A4" with
    // +39 cents.
    const double semitones = 69.0 + 12.0 * std::log2 (frequency / 440.0);
    const int nearest = (int) std::lround (semitones);
    const int octave = (int) std::floor (nearest / 12.0) - 1;
    const auto x = (float) (r.getX() + r.getWidth() * std::log (frequency / 20.0) / logSpan);
    Reading reading { frequency, level, {}, (int) std::lround (100.0 * (semitones - nearest)), snapped,
                      { x, r.getBottom() - heightFraction (level) * r.getHeight() } };
    // The double remainder keeps the index within 0 to 11 for a negative note number too, where %
    // alone would give a negative one.
    std::snprintf (reading.note.data(), reading.note.size(), "%s%d", names[((nearest % 12) + 12) % 12], octave);
    return reading;
}

// Lays the two buttons out from the plot's right edge, or gives none on a plot too small for them.
// At scale 1 with the edge at 600, FREEZE spans 550 to 596 and HOLD 512 to 546. Drawing and
// clicking both ask here, so the areas that react are the ones shown.
std::optional<SpectrumPanel::Buttons> SpectrumPanel::buttons (juce::Rectangle<float> r) const
{
    const float k = scale();
    if (r.getWidth() < 200.0f * k || r.getHeight() < 70.0f * k)
        return {};
    const float h = 13.0f * k, y = r.getY() + 3.0f * k;
    const juce::Rectangle<float> freeze (r.getRight() - 4.0f * k - 46.0f * k, y, 46.0f * k, h);
    return Buttons { { freeze.getX() - 4.0f * k - 34.0f * k, y, 34.0f * k, h }, freeze };
}

void SpectrumPanel::contentClicked (const juce::MouseEvent& e)
{
    const auto b = buttons (plotArea (content()));
    if (! b || ctx.commands == nullptr)
        return;
    if (b->hold.contains (e.position))
    {
        // The mode is remembered before it is switched off, so the next click brings back decaying
        // or until reset, whichever was in use.
        const int mode = opt (option::spectrum::hold);
        if (mode != holdOff)
            lastHoldMode = mode;
        ctx.commands->setOption (*this, option::spectrum::hold, mode == holdOff ? lastHoldMode : holdOff);
    }
    else if (b->freeze.contains (e.position))
    {
        ctx.commands->setOption (*this, option::spectrum::freeze, opt (option::spectrum::freeze) == 0 ? 1 : 0);
    }
}

void SpectrumPanel::addExtraMenuItems (juce::PopupMenu& menu)
{
    menu.addItem (resetHoldItem, "Reset peak hold", opt (option::spectrum::hold) != holdOff);
}

void SpectrumPanel::extraMenuResult (int id)
{
    if (id == resetHoldItem)
        resetHold();
}

void SpectrumPanel::mouseMove (const juce::MouseEvent& e)
{
    Panel::mouseMove (e);
    // The whole content counts here, the label strips included; readingAt narrows it to the plot
    // when painting.
    pointer = content().contains (e.position) ? std::optional<juce::Point<float>> (e.position) : std::nullopt;
}

void SpectrumPanel::mouseExit (const juce::MouseEvent& e)
{
    Panel::mouseExit (e);
    pointer.reset();
}

juce::ColourGradient SpectrumPanel::freqGradient (juce::Rectangle<float> r) const
{
    const auto& palette = theme::paletteAt (ctx.palette);
    juce::ColourGradient gradient (juce::Colour (palette.low), r.getX(), 0.0f, juce::Colour (palette.high), r.getRight(), 0.0f, false);
    // The middle stop at 0.45 is the one bandColour and the curve's colours pass to alongStops;
    // changed in one place only, the fill and the line would no longer match.
    gradient.addColour (0.45, juce::Colour (palette.mid));
    return gradient;
}

juce::Rectangle<float> SpectrumPanel::plotArea (juce::Rectangle<float> content) const
{
    // The frequency labels have their own strip under the curves and bars, and the
    // level scale's numbers one at the left, so the picture never covers them; a
    // panel too small for a strip has its numbers over the picture.
    const float strip = 13.0f * scale();
    // At scale 1 the strip needs a content more than 52 pixels high and the column one more than
    // 208 wide. The paint methods find out which were granted by comparing the plot's edges with
    // the content's.
    const float column = levelColumn();
    auto r = content.getHeight() > 4.0f * strip ? content.withTrimmedBottom (strip) : content;
    return content.getWidth() > 8.0f * column ? r.withTrimmedLeft (column) : r;
}

float SpectrumPanel::levelColumn() const
{
    return 26.0f * scale();
}

juce::Rectangle<float> SpectrumPanel::bandColumn (float lo, float hi, juce::Rectangle<float> r, size_t count) const
{
    // Half the gap is taken from each side of a band: 600 pixels over 30 bands are 20 each, so
    // neighbours stand 2 pixels apart; at 10 pixels or fewer the gap is 1.
    const float gap = r.getWidth() / (float) count > 10.0f ? 2.0f : 1.0f;
    const float logSpan = std::log (panels::topFrequency (ctx.sampleRate) / 20.0f);
    // A band past the axis' ends (the 20 kHz band's upper half) is cut at them.
    const float xl = std::max (r.getX(), r.getX() + r.getWidth() * std::log (lo / 20.0f) / logSpan) + gap * 0.5f;
    const float xr = std::min (r.getRight(), r.getX() + r.getWidth() * std::log (hi / 20.0f) / logSpan) - gap * 0.5f;
    // However narrow the plot, a band keeps a width of one pixel and does not vanish or turn
    // negative.
    return { xl, r.getY(), std::max (1.0f, xr - xl), r.getHeight() };
}

juce::Colour SpectrumPanel::bandColour (juce::Rectangle<float> column, juce::Rectangle<float> r) const
{
    // The accent is also returned when colouring by level; callers that shade by level choose the
    // ramp's colours themselves.
    const auto& palette = theme::paletteAt (ctx.palette);
    if (opt (option::spectrum::colour) != byFrequency)
        return juce::Colour (palette.accent);
    return panels::alongStops (juce::Colour (palette.low), juce::Colour (palette.mid), 0.45f, juce::Colour (palette.high),
                       (column.getCentreX() - r.getX()) / r.getWidth());
}

// Builds the list again only when the sample rate has changed, since each frame and each segment
// loop asks for it. The bands fitting below half the rate must be those tick puts in bands, or the
// count given to bandColumn would differ between layer and frame.
const std::vector<std::pair<float, float>>& SpectrumPanel::bandEdges() const
{
    if (edgesRate == ctx.sampleRate)
        return edges;

    // The bands whose midbands lie below half the rate, as the analyser measures them.
    edgesRate = ctx.sampleRate;
    edges.clear();
    for (const auto& band : thirdOctaveBands())
        if (thirdOctaveBandFits (band, 0.5 * ctx.sampleRate))
            edges.emplace_back ((float) band.lower, (float) band.upper);
    return edges;
}

void SpectrumPanel::addStaticState (PictureKey& key) const
{
    key.add (ctx.sampleRate); // the axis and the bands' places
}

void SpectrumPanel::paintStatic (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto r = plotArea (content);
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float bottom = y + h;
    panels::frequencyGrid (g, r, 20.0, panels::topFrequency (ctx.sampleRate), false);

    // A line at each of the scale's marks.
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    const auto range = levelRange();
    const float step = levelStep (h);
    // Starts at the first multiple of the step not below the bottom: for -90 dB and a step of 20
    // that is -80. The margins of 0.01 leave out lines on the plot's two edges despite rounding.
    for (float db = std::ceil (range.bottom / step) * step; db < range.top - 0.01f; db += step)
        if (db > range.bottom + 0.01f)
            g.drawHorizontalLine ((int) std::floor (bottom - heightFraction (db) * h), x, x + w);

    // LED bars show their unlit segments faintly.
    if (opt (option::spectrum::style) == ledStyle)
        forEachSegment (r, [&] (juce::Rectangle<float> segment, juce::Colour colour, juce::Colour)
        {
            g.setColour (colour.withAlpha (0.06f));
            g.fillRect (segment);
        });
}

// Calls draw for each segment of each band with its rectangle, its plain colour and its lit
// colour. The faint segments in the static layer and the bright ones in the lit layer both come
// from here, so they cover each other exactly.
template <typename Draw>
void SpectrumPanel::forEachSegment (juce::Rectangle<float> r, Draw&& draw) const
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float k = scale();
    const int colouring = opt (option::spectrum::colour);
    for (const auto& [lo, hi] : bandEdges())
    {
        const auto column = bandColumn (lo, hi, r, bandEdges().size());
        const auto c = bandColour (column, r);
        // Segments are 3 scaled pixels high at a pitch of 4.5, counted from the bottom.
        // paintContent works out how many to uncover from the same two numbers, so they must
        // change together.
        for (float yy = r.getBottom() - 3.0f * k; yy >= r.getY(); yy -= 4.5f * k)
        {
            const float t = 1.0f - (yy - r.getY()) / r.getHeight();
            // t runs from 0 at the plot's bottom to 1 at its top, so the ramp is used from 0.15
            // upwards and the brightness factor below goes from 0.75 to 1.25.
            const auto segment = colouring == byLevel ? panels::rampColour (palette, 0.85f * t + 0.15f) : c;
            draw (juce::Rectangle<float> (column.getX(), yy, column.getWidth(), 3.0f * k), segment,
                  segment.withMultipliedBrightness (0.5f * t + 0.75f));
        }
    }
}

// Draws the plot as if each level were at the top of the scale: the filled area, the bars or the
// LED segments at full height. A frame then copies the part under the current levels and needs no
// gradients of its own.
void SpectrumPanel::renderLit (juce::Rectangle<float> r)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const int style = opt (option::spectrum::style);
    const int colouring = opt (option::spectrum::colour);
    const auto ramp = [&palette] (int i) { return juce::Colour (palette.ramp[i]); };
    const float y = r.getY(), bottom = r.getBottom();

    lit = makeLayer ([&] (juce::Graphics& g)
    {
        if (style == filledStyle)
        {
            // The area under the curve, everywhere: each frame shows it below the curve.
            if (colouring == byFrequency)
                g.setGradientFill (panels::withAlpha (freqGradient (r), 0.55f));
            else if (colouring == byLevel)
            {
                juce::ColourGradient gradient (ramp (0).interpolatedWith (ramp (1), 0.6f), 0.0f, bottom, ramp (4), 0.0f, y, false);
                gradient.addColour (0.5, ramp (2).interpolatedWith (ramp (3), 0.4f));
                g.setGradientFill (panels::withAlpha (gradient, 0.55f));
            }
            else
                g.setColour (juce::Colour (palette.accent).withAlpha (0.55f));
            g.fillRect (r);

            // A veil of the background colour, clear at the top and three quarters opaque at the
            // bottom, fades the fill towards its foot.
            const juce::Colour bg (palette.bg);
            g.setGradientFill (juce::ColourGradient (bg.withAlpha (0.0f), 0.0f, y, bg.withAlpha (0.75f), 0.0f, bottom, false));
            g.fillRect (r);
        }
        else if (style == barsStyle)
        {
            const auto levelLow = ramp (0).interpolatedWith (ramp (1), 0.6f);
            for (const auto& [lo, hi] : bandEdges())
            {
                const auto bar = bandColumn (lo, hi, r, bandEdges().size());
                if (colouring == byLevel)
                    g.setGradientFill (juce::ColourGradient (levelLow, 0.0f, bottom, ramp (4), 0.0f, y, false));
                else
                {
                    const auto base = bandColour (bar, r);
                    g.setGradientFill (juce::ColourGradient (base.withAlpha (0.35f), 0.0f, bottom, base, 0.0f, y, false));
                }
                g.fillRect (bar);
            }
        }
        else if (style == ledStyle)
        {
            forEachSegment (r, [&] (juce::Rectangle<float> segment, juce::Colour, juce::Colour litColour)
            {
                g.setColour (litColour);
                g.fillRect (segment);
            });
        }
    });
    // Ties the layer to the static layer it was made with: paintContent draws it again once that
    // generation has moved on.
    litGeneration = staticGeneration();
}

void SpectrumPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float maxHz = panels::topFrequency (ctx.sampleRate);
    const int style = opt (option::spectrum::style);
    const int colouring = opt (option::spectrum::colour);
    const auto ramp = [&palette] (int i) { return juce::Colour (palette.ramp[i]); };
    const juce::Colour accent (palette.accent);

    const float k = scale();
    const auto r = plotArea (content);
    const juce::Colour labelColour = theme::colour::text.withAlpha (0.5f);
    const juce::Colour backing = juce::Colour (palette.bg).withAlpha (0.7f);
    // The cursor's reading first: what the user points at matters most.
    const auto reading = pointer ? readingAt (*pointer) : std::nullopt;
    if (reading)
    {
        char formatted[64];
        const double f = reading->frequency;
        // Three or four figures: what a peak's frequency can be read to.
        const bool kilo = f >= 1000.0;
        const char* const form = f < 100.0 ? "%.1f Hz  %s %+d ct  %.1f dB" : ! kilo ? "%.0f Hz  %s %+d ct  %.1f dB"
                                 : f < 10000.0                             ? "%.2f kHz  %s %+d ct  %.1f dB"
                                                                           : "%.1f kHz  %s %+d ct  %.1f dB";
        // Each of the four formats takes the same arguments in the same order: a double, a text,
        // an int and a double. A new format must keep to that. 1234 Hz, for example, is passed as
        // 1.234 and reads "1.23 kHz".
        std::snprintf (formatted, sizeof formatted, form, kilo ? f / 1000.0 : f, reading->note.data(), reading->cents, reading->level);
        const float width = 170.0f * k, height = 13.0f * k;
        // The text goes to the cursor's left when it would pass the right edge: at scale 1 with
        // the edge at 600, a reading at 430 would end at 608, so it is set from 252 to 422
        // instead.
        const bool left = reading->at.x + 8.0f * k + width > r.getRight();
        // Under the buttons, which stay where they are.
        const float top = r.getY() + (buttons (r) ? 19.0f : 3.0f) * k;
        const juce::Rectangle<float> slot (left ? reading->at.x - 8.0f * k - width : reading->at.x + 8.0f * k, top, width, height);
        if (text.add (panels::memoText (formatted), theme::lcdFont (10.0f * k), theme::colour::text, slot,
                      left ? juce::Justification::centredRight : juce::Justification::centredLeft, true, 0.7f))
            text.setBacking (backing);
    }

    // The frequency axis under the plot (over it, backed, where there is no strip).
    const bool stripUnder = r.getBottom() < content.getBottom();
    panels::frequencyLabels (text, stripUnder ? juce::Rectangle<float> (r.getX(), r.getBottom(), r.getWidth(), content.getBottom() - r.getBottom()) : r,
                             20.0, maxHz, false, k, labelColour, stripUnder ? juce::Colours::transparentBlack : backing);
    paintLevelScale (r, content, labelColour, backing);

    // The line style uses no lit layer. For the others the layer has to be current before anything
    // below reveals parts of it.
    if (style != lineStyle && litGeneration != staticGeneration())
        renderLit (r);

    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float bottom = y + h;
    const auto yOf = [&] (float db) { return bottom - heightFraction (db) * h; };

    if (style == lineStyle || style == filledStyle)
    {
        // The curve's colour where it passes: across by frequency, up by level, or one colour.
        const auto levelLow = ramp (0).interpolatedWith (ramp (1), 0.6f);
        const auto levelMid = ramp (2).interpolatedWith (ramp (3), 0.4f);
        // Takes a fraction across the plot and a y in pixels; the latter is turned into a fraction
        // from the bottom, so colour by level follows the height at which the curve is drawn.
        const auto curveColour = [&] (float across, float height, float alpha)
        {
            if (colouring == byFrequency)
                return panels::alongStops (juce::Colour (palette.low), juce::Colour (palette.mid), 0.45f, juce::Colour (palette.high), across).withMultipliedAlpha (alpha);
            if (colouring == byLevel)
                return panels::alongStops (levelLow, levelMid, 0.5f, ramp (4), (bottom - height) / h).withMultipliedAlpha (alpha);
            return accent.withAlpha (alpha);
        };

        // Neighbouring points merge by their maximum: half the vertices, no lost peaks.
        const auto traceOf = [&] (const std::vector<float>& d)
        {
            const auto n = d.size();
            trace.start (x, w, pixelScale());
            // Needs at least two points, which each caller checks. Nine points become the pairs
            // 0-1, 2-3, 4-5 and 6-7 and then point 8 alone, which lands on the right edge.
            trace.lineTo (x, yOf (std::max (d[0], d[1])));
            for (size_t j = 2; j < n; j += 2)
            {
                const float v = j + 1 < n ? std::max (d[j], d[j + 1]) : d[j];
                trace.lineTo (x + (float) j * w / (float) (n - 1), yOf (v));
            }
        };

        // The frozen curve under the live one, a soft wide grey band (the hold is a
        // thin bright line: the two never look alike).
        if (frozen.size() >= 2)
        {
            traceOf (frozen);
            const auto grey = theme::colour::text.withAlpha (0.22f);
            fillTrace (trace, 3.0f * k, [&] (float, float) { return grey; });
        }

        // Counted downwards so that the side, channel 1, is drawn first and the main curve lies
        // over it.
        for (int c = spectrum.channels - 1; c >= 0; --c)
        {
            const auto& d = spectrum.db[c];
            if (d.size() < 2)
                continue;
            traceOf (d);

            if (c == 1)
            {
                const auto side = juce::Colour (palette.high).withAlpha (0.75f);
                fillTrace (trace, 1.2f * k, [&] (float, float) { return side; });
                continue;
            }

            // The fill comes before the strokes, so that the curve's glow and line lie on top of
            // it.
            if (style == filledStyle)
                revealBelow (lit, trace, bottom);

            fillTrace (trace, 4.0f * k, [&] (float across, float height) { return curveColour (across, height, 0.22f); });
            fillTrace (trace, 1.6f * k, [&] (float across, float height) { return curveColour (across, height, 1.0f); });
        }

        // The held peaks over it, a thin light line.
        if (held.size() >= 2)
        {
            traceOf (held);
            const auto light = juce::Colours::white.withAlpha (0.75f);
            fillTrace (trace, 1.0f * k, [&] (float, float) { return light; });
        }
    }
    else if (! bands.empty())
    {
        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto& band = bands[i];
            const auto column = bandColumn (band.lo, band.hi, r, bands.size());
            const float top = yOf (band.db);

            if (style == barsStyle)
            {
                reveal (lit, column.withTop (top));
            }
            else
            {
                // Whole segments: the lowest one whose top is under the level, and all below it.
                const float pitch = 4.5f * k;
                const float first = bottom - 3.0f * k;
                // Counts the steps from the lowest segment up to the highest one wholly under the
                // level. At scale 1 with the bottom at 200 and the level at 150, the lowest starts
                // at 197 and floor(47 / 4.5) = 10 steps up is 152. A level below the lowest
                // segment's top gives a negative count and lights nothing.
                const float steps = std::floor ((first - std::max (top, y)) / pitch);
                if (steps >= 0.0f)
                    reveal (lit, column.withTop (first - steps * pitch));
            }

            // The size check covers a freeze taken without bands or with fewer of them. Marks and
            // caps at or under the scale's bottom are left out, as they would otherwise lie along
            // the plot's lower edge.
            if (i < frozenBands.size() && frozenBands[i] > levelRange().bottom)
                fillPixels (column.withTop (yOf (frozenBands[i]) - 0.75f * k).withHeight (1.5f * k), theme::colour::text.withAlpha (0.45f));

            if (i < caps.size() && caps[i].level > levelRange().bottom)
            {
                const auto capColour = colouring == byLevel ? ramp (4) : bandColour (column, r);
                g.setColour (capColour.brighter (0.4f));
                g.fillRect (column.getX(), yOf (caps[i].level) - 2.0f * k, column.getWidth(), 2.0f * k);
            }
        }
    }

    paintButtons (r, backing);
    if (reading)
    {
        // A line down the plot where the cursor reads, and a mark on what it reads.
        fillPixels ({ std::floor (reading->at.x), y, 1.0f, h }, juce::Colours::white.withAlpha (0.25f));
        // The mark is larger when the reading sits on a peak than when it just follows the curve.
        const float mark = (reading->snapped ? 5.0f : 3.0f) * k;
        fillPixels ({ reading->at.x - mark * 0.5f, reading->at.y - mark * 0.5f, mark, mark }, juce::Colours::white.withAlpha (0.9f));
    }
}

void SpectrumPanel::paintButtons (juce::Rectangle<float> r, juce::Colour backing)
{
    const auto b = buttons (r);
    if (! b)
        return;
    const auto& palette = theme::paletteAt (ctx.palette);
    const juce::Colour accent (palette.accent);
    const auto font = theme::lcdFont (9.0f * scale());
    for (const auto& [label, area, on] : { std::tuple { "HOLD", b->hold, opt (option::spectrum::hold) != holdOff },
                                           std::tuple { "FREEZE", b->freeze, opt (option::spectrum::freeze) != 0 } })
        if (text.add (label, font, on ? accent.brighter (0.5f) : theme::colour::textDim.withAlpha (0.7f), area, juce::Justification::centred, false, 1.0f))
            text.setBacking (on ? accent.withAlpha (0.3f) : backing);
}

void SpectrumPanel::paintLevelScale (juce::Rectangle<float> r, juce::Rectangle<float> content, juce::Colour colour, juce::Colour backing)
{
    // The numbers right-aligned in the column at the left, each centred on its line
    // (the top and bottom ones kept inside the plot), and the unit in the corner under
    // them, beside the frequency axis; over the picture with a backing where there is
    // no column, the top number saying the unit.
    const auto range = levelRange();
    const float k = scale();
    const float step = levelStep (r.getHeight());
    const bool column = r.getX() > content.getX();
    const auto font = theme::lcdFont (9.5f * k);
    const float height = 11.0f * k;
    // Counts down from the highest multiple of the step within the range: 0, -20, -40, -60 and -80
    // for 0 to -90 dB in steps of 20. These are multiples of the same step as paintStatic's lines,
    // so numbers and lines agree.
    for (float db = std::floor (range.top / step) * step; db >= range.bottom - 0.01f; db -= step)
    {
        const float lineY = r.getBottom() - heightFraction (db) * r.getHeight();
        const float top = juce::jlimit (r.getY(), r.getBottom() - height, lineY - height * 0.5f);
        char formatted[16];
        // Without a column the first number also carries the unit; only that one lies within a
        // step of the top.
        std::snprintf (formatted, sizeof formatted, ! column && db > range.top - step + 0.01f ? "%d dB" : "%d", (int) db);
        const auto slot = column ? juce::Rectangle<float> (content.getX(), top, r.getX() - content.getX() - 3.0f * k, height)
                                 : juce::Rectangle<float> (r.getX() + 3.0f * k, top, 40.0f * k, height);
        if (text.add (panels::memoText (formatted), font, colour, slot, column ? juce::Justification::centredRight : juce::Justification::centredLeft, true,
                      1.0f)
            && ! column)
            text.setBacking (backing);
    }
    if (column)
        text.add ("dB", font, colour, juce::Rectangle<float> (content.getX(), r.getBottom(), r.getX() - content.getX() - 3.0f * k, content.getBottom() - r.getBottom()),
                  juce::Justification::centredRight, false, 1.0f);
}

// Adds what the drawing depends on beyond the options. Anything new that tick or the mouse changes
// and paintContent shows belongs here as well, or two different pictures would have the same key.
void SpectrumPanel::addPictureState (PictureKey& key) const
{
    // The hold, the frozen curve and the cursor's place (its reading follows from it
    // and the analysis, whose levels are below).
    for (const float v : held)
        key.add (std::max (v, -150.0f));
    // The size is enough for the frozen curve: once taken, its values change only when it is
    // resampled to another number of points.
    key.add ((int) frozen.size());
    // Added even without a pointer, so that its leaving the panel changes the key.
    key.add (pointer.has_value());
    if (pointer)
    {
        key.add (pointer->x);
        key.add (pointer->y);
    }
    // The curves, the bars and their caps; below -150 dB nothing shows.
    for (const auto& levels : spectrum.db)
        for (const float v : levels)
            key.add (std::max (v, -150.0f));
    for (const auto& band : bands)
        key.add (std::max (band.db, -150.0f));
    for (const auto& cap : caps)
        key.add (std::max (cap.level, -150.0f));
}

} // namespace ov
