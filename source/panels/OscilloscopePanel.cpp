#include "OscilloscopePanel.h"

#include "PanelStyle.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
constexpr double windows[] = { 5.0, 10.0, 20.0, 50.0 }; // the window option, milliseconds
enum Channels { monoTrace, leftAndRight };
} // namespace

OscilloscopePanel::OscilloscopePanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode)),
      ringLeft ((size_t) ringLength, 0.0f),
      ringRight ((size_t) ringLength, 0.0f)
{
}

void OscilloscopePanel::feed (const float* const* channels, int numChannels, int n)
{
    const auto [left, right] = frontPair (channels, numChannels);
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        ringLeft[(size_t) writePos] = l;
        ringRight[(size_t) writePos] = r;
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
        writePos = (writePos + 1) & (ringLength - 1);
        sumSquares += ((double) l * l + (double) r * r) * 0.5;
    }
    fedCount += n;
}

void OscilloscopePanel::tick (float dt)
{
    envelope = std::max (envelope * std::exp (-dt), peak); // one-second release
    peak = 0.0f;

    const auto rms = (float) std::sqrt (sumSquares / std::max (fedCount, 1));
    sumSquares = 0.0;
    fedCount = 0;

    panels::followLevel (level, rms, dt);
}

float OscilloscopePanel::mono (int position) const
{
    const auto k = (size_t) (position & (ringLength - 1));
    return (ringLeft[k] + ringRight[k]) * 0.5f;
}

int OscilloscopePanel::windowLength() const
{
    const auto n = (int) std::floor (windows[opt (option::oscilloscope::window)] * 0.001 * ctx.sampleRate);
    // A third of the ring: the window plus the trigger's search must fit in it.
    return juce::jlimit (16, 10922, n);
}

int OscilloscopePanel::triggerStart (int n) const
{
    const int newestWindow = writePos - 1 - n;
    for (int i = newestWindow; i > writePos - 1 - 2 * n; --i)
        if (mono (i - 1) < 0.0f && mono (i) >= 0.0f)
            return i;
    return newestWindow;
}

float OscilloscopePanel::gain() const
{
    if (opt (option::oscilloscope::gain) == 1)
        return 1.0f;
    // Peaks must fit, the RMS fill about a third of the height, and silence is not blown up without limit.
    return 0.9f / std::max ({ 0.55f * envelope, 2.8f * level, 0.02f });
}

void OscilloscopePanel::paintStatic (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine ((int) (y + h / 2.0f), x, x + w);
    for (const float f : { 0.25f, 0.5f, 0.75f })
        g.drawVerticalLine ((int) (x + w * f), y, y + h);
}

void OscilloscopePanel::paintContent (juce::Graphics&, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto& palette = theme::paletteAt (ctx.palette);

    const int n = windowLength();
    const int start = triggerStart (n);
    const float gn = gain();
    const float a = 0.48f * h;
    const int step = std::max ((int) std::ceil ((float) n / std::max (0.6f * w, 1.0f)), 1);

    const float stroke = scale();
    const auto drawTrace = [&] (auto valueAt, juce::Colour from, juce::Colour to, const juce::Colour* middle)
    {
        trace.start (x, w, pixelScale());
        for (int j = 0; j <= n; j += step)
            trace.lineTo (x + (float) j * w / (float) n, y + h / 2.0f - juce::jlimit (-1.1f, 1.1f, valueAt (start + j) * gn) * a);

        // Left to right through the colours, as a gradient across the area would.
        const auto colourAt = [&] (float p)
        {
            return middle == nullptr ? from.interpolatedWith (to, p) : panels::alongStops (from, *middle, 0.5f, to, p);
        };

        // A faint wide glow under the line.
        for (const auto& [alpha, width] : { std::pair { 0.16f, 4.5f }, std::pair { 1.0f, 1.4f } })
        {
            const float opacity = alpha; // clang 14 does not let a lambda capture a structured binding
            fillTrace (trace, width * stroke, [&] (float p, float) { return colourAt (p).withMultipliedAlpha (opacity); });
        }
    };

    if (opt (option::oscilloscope::channels) == leftAndRight)
    {
        const juce::Colour low (palette.low), high (palette.high);
        drawTrace ([this] (int k) { return ringLeft[(size_t) (k & (ringLength - 1))]; }, low, low.brighter (0.3f), nullptr);
        drawTrace ([this] (int k) { return ringRight[(size_t) (k & (ringLength - 1))]; }, high, high.brighter (0.3f), nullptr);
    }
    else
    {
        const juce::Colour middle (palette.ramp[3]);
        drawTrace ([this] (int k) { return mono (k); }, juce::Colour (palette.ramp[2]), juce::Colour (palette.ramp[4]), &middle);
    }
}

void OscilloscopePanel::addPictureState (PictureKey& key) const
{
    // The trace is drawn from the newest window of samples at the gain; a window of
    // silence is a flat line at any gain.
    const int n = windowLength();
    const int start = triggerStart (n);
    PictureKey samples;
    bool silent = true;
    for (int i = 0; i < n; ++i)
    {
        const float v = mono (start + i);
        silent = silent && v == 0.0f;
        samples.add ((int) std::lround ((double) v * 1.0e6));
    }
    key.add (silent);
    if (! silent)
    {
        key.add (samples.value());
        key.add (gain());
    }
}

} // namespace ov
