#pragma once

#include "TextLayout.h"
#include "report/NumberText.h"
#include "theme/Palettes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

/** What the panels' drawing shares: the clip colour, the em dash for a missing
    number, the palette ramp and heat colours, and the frequency grid. Internal to
    the panels. */
namespace ov::panels
{

/** Clip latches, LED segments above 0 dBFS, read-outs above 0 dB or dBTP,
    negative correlation. Deliberately not the theme's accent: it must read as
    an alarm whatever palette is chosen. */
inline const juce::Colour clipRed { 0xffff4d5e };

/** Shown in place of a number that is missing, not finite or at or below -200. */
inline const juce::String dash { juce::CharPointer_UTF8 (report::noValue) };

/** Position p in 0..1 along the palette's five-step ramp, interpolated between
    steps; positions outside (and NaN) take the nearest end. */
inline juce::Colour rampColour (const theme::Palette& palette, float p)
{
    const float v = 4.0f * (p > 0.0f ? std::min (p, 1.0f) : 0.0f);
    const int k = std::min ((int) v, 3);
    return juce::Colour (palette.ramp[k]).interpolatedWith (juce::Colour (palette.ramp[k + 1]), v - (float) k);
}

/** A colour along three stops, a at 0, b at middle and c at 1, as a gradient across
    them shades it: a gradient's colour without making one (which allocates). */
inline juce::Colour alongStops (juce::Colour a, juce::Colour b, float middle, juce::Colour c, float p)
{
    p = juce::jlimit (0.0f, 1.0f, p);
    return p < middle ? a.interpolatedWith (b, p / middle) : b.interpolatedWith (c, (p - middle) / (1.0f - middle));
}

/** The 256 opaque heat colours of the palette's ramp, darkest first, as the
    spectrogram and the stereo scope paint their images with. */
inline void heatTable (const theme::Palette& palette, juce::uint32 (&table)[256])
{
    for (int i = 0; i < 256; ++i)
        table[i] = rampColour (palette, (float) i / 255.0f).withAlpha ((juce::uint8) 255).getARGB();
}

/** An opaque colour at an alpha 0..255 as an image pixel stores it (premultiplied,
    rounded to nearest); alpha 255 keeps the colour exactly. */
inline juce::PixelARGB premultiplied (juce::uint32 opaque, int alpha)
{
    const juce::Colour c (opaque);
    if (alpha >= 255)
        return juce::PixelARGB (255, c.getRed(), c.getGreen(), c.getBlue());

    const auto scale = [alpha] (juce::uint8 v) { return (juce::uint8) ((v * alpha + 127) / 256); };
    return juce::PixelARGB ((juce::uint8) alpha, scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()));
}

/** The string for a formatted text, made once and then shared: the numbers a panel
    shows repeat from frame to frame, and making a string allocates. */
inline juce::String memoText (const char* formatted)
{
    static std::array<juce::String, 256> slots; // replaced in turn: a fixed number kept
    std::uint32_t hash = 2166136261u;
    for (const char* c = formatted; *c != 0; ++c)
        hash = (hash ^ (std::uint8_t) *c) * 16777619u;

    auto& slot = slots[hash & (slots.size() - 1)];
    if (slot != formatted)
        slot = juce::String (juce::CharPointer_UTF8 (formatted));
    return slot;
}

/** A whole number, as scales label their marks. */
inline juce::String integerText (int value)
{
    char text[16];
    std::snprintf (text, sizeof text, "%d", value);
    return memoText (text);
}

/** A ratio, a range or a share with one decimal place (LRA, PLR, PSR, a percentage),
    written as the reports write it: one that rounds to zero reads "0.0". */
inline juce::String oneDecimal (float value)
{
    return memoText (report::oneDecimal (value, report::Quantity::ratio).text);
}

/** A level (LUFS, LU against a target, dBFS, dBTP) with one decimal place, with its
    plus above zero so that one over its reference never reads like one under it, or
    the dash when there is no value to show. */
inline juce::String levelText (float value)
{
    return report::hasValue (value) ? memoText (report::oneDecimal (value, report::Quantity::level).text) : dash;
}

/** A ratio or a range with one decimal place, or the dash when there is none. */
inline juce::String ratioText (float value)
{
    return report::hasValue (value) ? oneDecimal (value) : dash;
}

/** A correlation to two places, "+" from zero up; one that rounds to zero reads
    "+0.00", never "-0.00" (a negative reading is drawn in red). */
inline juce::String correlationText (float correlation)
{
    const float shown = std::round (correlation * 100.0f) / 100.0f;
    if (shown == 0.0f)
        return memoText ("+0.00");
    char text[64];
    std::snprintf (text, sizeof text, shown > 0.0f ? "+%.2f" : "%.2f", (double) shown);
    return memoText (text);
}

/** The top of a scale label of the given height centred on y, held between top and
    bottom so the labels at the ends of a scale are not cut by the panel's edges. */
inline float scaleLabelTop (float y, float height, float top, float bottom)
{
    return juce::jlimit (top, std::max (bottom - height, top), y - 0.5f * height);
}

/** The gradient with every stop's alpha set to alpha: one colouring drawn as a faint glow and a solid line. */
inline juce::ColourGradient withAlpha (juce::ColourGradient gradient, float alpha)
{
    for (int i = 0; i < gradient.getNumColours(); ++i)
        gradient.setColour (i, gradient.getColour (i).withAlpha (alpha));
    return gradient;
}

/** The top of the spectrum analysers' frequency axis: 20 kHz, or half the sample rate when lower. */
inline float topFrequency (double sampleRate)
{
    return (float) std::min (sampleRate * 0.5, 20000.0);
}

/** The level an automatic gain follows: towards the RMS in 0.3 s when it rises, 1.5 s
    when it falls, so a quiet passage enlarges the picture slowly. */
inline void followLevel (float& level, float rms, float dt)
{
    const float tau = rms > level ? 0.3f : 1.5f;
    level += (1.0f - std::exp (-dt / tau)) * (rms - level);
}

/** The logarithmic frequency grid of the spectrum and spectrogram: lines at 50 Hz to
    10 kHz inside (minHz, maxHz), brighter at 100, 1k and 10k. Frequency runs across
    the area, or upwards when vertical is true. */
void frequencyGrid (juce::Graphics& g, juce::Rectangle<float> area, double minHz, double maxHz, bool vertical);

/** The labels of the grid's bright lines ("100", "1k", "10k") at a type scale: along
    the bottom of the area, or up its left side when vertical is true; each on a
    backing of its own when the backing is not transparent. */
void frequencyLabels (TextLayout& text, juce::Rectangle<float> area, double minHz, double maxHz, bool vertical,
                      float scale, juce::Colour colour, juce::Colour backing);

} // namespace ov::panels
