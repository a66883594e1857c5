#include "StereoPanel.h"

#include "PanelStyle.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
enum Display { dots, lines, flower };
constexpr float sqrtHalf = 0.7071f;
constexpr float meterHeight = 20.0f; // reserved under the scope while the correlation meter shows
constexpr int numPetals = 72;
constexpr float pi = juce::MathConstants<float>::pi;
// Cells below this render with alpha 0 (1 - exp(-0.45 * 0.006) is under 1/330).
constexpr float quietCell = 0.006f;
// A cell fading below this is cleared: it has long been invisible, and a float left to
// fade on would sink into denormal numbers, which cost a hundred times a multiply.
constexpr float spentCell = quietCell / 100.0f;

// The smallest rectangle of cells holding every cell included.
struct Extent
{
    int top, bottom, left, right; // [top, bottom) x [left, right)

    static Extent empty (int n) { return { n, 0, n, 0 }; }
    static Extent of (juce::Rectangle<int> r, int n) { return r.isEmpty() ? empty (n) : Extent { r.getY(), r.getBottom(), r.getX(), r.getRight() }; }
    void include (int row, int column)
    {
        top = std::min (top, row);
        bottom = std::max (bottom, row + 1);
        left = std::min (left, column);
        right = std::max (right, column + 1);
    }
    juce::Rectangle<int> rectangle() const
    {
        return bottom > top && right > left ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
    }
};
// A cell's pixel comes from a table over its density, steps of 1/128 up to 32, where
// the glow has long saturated: within a step neither colour nor alpha moves by more
// than one of their 256 levels.
constexpr float cellSteps = 128.0f;
} // namespace

StereoPanel::StereoPanel (Context& context, juce::ValueTree panelNode)
    : Panel (context, std::move (panelNode))
{
    // The queues never grow past their limit, so they never allocate after this.
    pendingLeft.reserve (queueLimit);
    pendingRight.reserve (queueLimit);
}

void StereoPanel::feed (const float* const* channels, int numChannels, int n)
{
    const auto [left, right] = frontPair (channels, numChannels);
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        if ((int) pendingLeft.size() < queueLimit)
        {
            pendingLeft.push_back (l);
            pendingRight.push_back (r);
        }
    }
    // The statistics count every sample, plotted or not.
    statistics.feed (left, right, n);
}

juce::Rectangle<float> StereoPanel::scopeArea() const
{
    auto area = content();
    if (opt (option::stereo::correlation) == 0)
        area.removeFromBottom (std::min (area.getHeight(), meterHeight * scale()));
    return area;
}

int StereoPanel::scopeSize() const
{
    const auto area = scopeArea();
    const int n = (int) std::min (area.getWidth(), area.getHeight());
    return n < 9 ? 8 : n;
}

float StereoPanel::gain (int n) const
{
    const float half = (float) (n / 2);
    if (opt (option::stereo::gain) == 1)
        return 0.95f * half / 1.4142f; // full-scale mono reaches 95 % of the radius

    // Loud peaks must fit; quiet material is enlarged, but not without limit.
    return std::min (0.9f * half / std::max (envelope * 0.5f, 0.01f), 0.33f * half / std::max (level, 0.002f));
}

int StereoPanel::petalBin (float mid, float side)
{
    if (mid < 0.0f)
    {
        mid = -mid;
        side = -side;
    }
    const float bin = std::floor (std::atan2 (mid, side) / pi * (float) numPetals);
    return (int) juce::jlimit (0.0f, (float) numPetals - 1.0f, bin);
}

void StereoPanel::updateStatistics (float dt)
{
    statistics.tick (dt);
    envelope = std::max (envelope * std::exp (-dt / 1.5f), statistics.intervalPeak());
    panels::followLevel (level, statistics.rms(), dt);
}

void StereoPanel::plotFlower (float dt, float g, float half)
{
    const float decay = std::exp (-dt / 0.6f);
    for (auto& petal : petals)
        petal *= decay;

    for (size_t i = 0; i < pendingLeft.size(); ++i)
    {
        const float l = pendingLeft[i], r = pendingRight[i];
        const float m = (l + r) * sqrtHalf, s = (r - l) * sqrtHalf;
        if (! std::isfinite (m) || ! std::isfinite (s))
            continue;
        const float radius = std::sqrt (m * m + s * s) * g / half;
        auto& petal = petals[petalBin (m, s)];
        petal = std::max (petal, std::min (radius, 1.0f));
    }
}

void StereoPanel::settleCloud (int n)
{
    auto lit = Extent::empty (n);
    const float toDensity = 1.0f / cloudUnit;
    for (int row = litCells.getY(); row < litCells.getBottom(); ++row)
    {
        float* cells = density.data() + (size_t) row * (size_t) n;
        for (int column = litCells.getX(); column < litCells.getRight(); ++column)
        {
            float cell = cells[column] * toDensity;
            if (cell < spentCell)
                cell = 0.0f;
            else
                lit.include (row, column);
            cells[column] = cell;
        }
    }
    cloudUnit = 1.0f;
    litCells = lit.rectangle();
}

void StereoPanel::plotCloud (float dt, float g, int n, bool asLines)
{
    // Every cell fades by the same factor each tick: rather than multiply them all, the
    // cells stand still and the unit they are kept in grows (a cell holds its density
    // times cloudUnit). About once a second they are brought back to a unit of 1, the
    // spent ones cleared and the cloud's extent found again.
    cloudUnit /= std::pow (asLines ? 0.72f : 0.8f, 60.0f * dt);
    if (cloudUnit > 65536.0f)
        settleCloud (n);
    densityClear = litCells.isEmpty() && pendingLeft.empty();

    auto lit = Extent::of (litCells, n);
    const float half = (float) (n / 2);
    const auto add = [&] (float column, float row, float weight)
    {
        // Whole cells only, one cell clear of the edge so the neighbours stay inside.
        if (! (column >= 1.0f && column < (float) (n - 1) && row >= 1.0f && row < (float) (n - 1)))
            return;
        const int x = (int) column, y = (int) row;
        const auto cell = (size_t) (y * n + x);
        weight *= cloudUnit;
        density[cell] += weight;
        density[cell - 1] += 0.25f * weight;
        density[cell + 1] += 0.25f * weight;
        density[cell - (size_t) n] += 0.25f * weight;
        density[cell + (size_t) n] += 0.25f * weight;
        lit.include (y - 1, x - 1);
        lit.include (y + 1, x + 1);
    };

    // At most about 3000 plotted pairs per tick, whatever the block size.
    const size_t count = pendingLeft.size();
    const size_t step = std::max<size_t> (count / 3000, 1);
    bool started = false;
    float c0 = 0.0f, r0 = 0.0f;
    for (size_t i = 0; i < count; i += step)
    {
        const float l = pendingLeft[i], r = pendingRight[i];
        const float column = half + (r - l) * sqrtHalf * g;
        const float row = half - (l + r) * sqrtHalf * g;

        if (! asLines)
        {
            add (column, row, 1.0f);
            continue;
        }

        if (started)
        {
            const float length = std::hypot (column - c0, row - r0);
            const int k = std::isfinite (length) ? juce::jlimit (1, 64, (int) std::ceil (length)) : 1;
            const float weight = 0.6f / std::sqrt ((float) k);
            for (int j = 0; j < k; ++j)
            {
                const float t = (float) j / (float) k;
                add (c0 + (column - c0) * t, r0 + (row - r0) * t, weight);
            }
        }
        started = true;
        c0 = column;
        r0 = row;
    }

    litCells = lit.rectangle();
}

float StereoPanel::cellDensity (int row, int column) const
{
    const int n = scopeSize();
    return density.size() == (size_t) n * (size_t) n ? density[(size_t) (row * n + column)] / cloudUnit : 0.0f;
}

void StereoPanel::makeCellPixels()
{
    for (size_t i = 0; i < cellPixels.size(); ++i)
    {
        // Saturating: a cell hit often glows at the top of the ramp, a stray point stays faint.
        const float e = 1.0f - std::exp (-0.45f * ((float) i + 0.5f) / cellSteps);
        const int colour = juce::jlimit (0, 255, (int) std::floor (e * 215.0f + 40.0f));
        const int alpha = juce::jlimit (0, 255, (int) std::floor (e * 330.0f));
        cellPixels[i] = panels::premultiplied (heatColours[colour], alpha);
    }
}

void StereoPanel::renderScope (int n)
{
    // The picture's fingerprint as it is drawn (a scope that stands still keeps it): a
    // sum over the lit cells of their place times their shade, cheaper than mixing
    // every cell into a hash. Only the cloud's extent is rendered: what was drawn last
    // time (to clear what faded) and what is lit now.
    std::uint64_t checksum = 0, litCount = 0;
    const auto region = drawnCells.isEmpty() ? litCells : litCells.isEmpty() ? drawnCells : drawnCells.getUnion (litCells);
    auto drawn = Extent::empty (n);
    const juce::Image::BitmapData bitmap (scopeImage, juce::Image::BitmapData::writeOnly);
    const auto last = (float) (cellPixels.size() - 1);
    const float quiet = quietCell * cloudUnit, toStep = cellSteps / cloudUnit;
    for (int row = region.getY(); row < region.getBottom(); ++row)
    {
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (row));
        const float* cells = density.data() + (size_t) row * (size_t) n;
        for (int column = region.getX(); column < region.getRight(); ++column)
        {
            // Most of the scope is empty or faded below the first alpha step: transparent.
            if (cells[column] < quiet)
            {
                pixels[column] = juce::PixelARGB (0, 0, 0, 0);
                continue;
            }

            const auto step = (std::uint64_t) std::min (cells[column] * toStep, last);
            pixels[column] = cellPixels[step];
            checksum += (step + 1) * (std::uint64_t) (row * n + column + 1);
            ++litCount;
            drawn.include (row, column);
        }
    }
    drawnCells = drawn.rectangle();
    PictureKey picture;
    picture.add (checksum);
    picture.add ((int) litCount);
    scopeHash = picture.value();
}

void StereoPanel::tick (float dt)
{
    updateStatistics (dt);

    const int n = scopeSize();
    const float g = gain (n);
    const int display = opt (option::stereo::display);

    if (display == flower)
    {
        plotFlower (dt, g, (float) (n / 2));
    }
    else
    {
        if (density.size() != (size_t) n * (size_t) n)
        {
            density.assign ((size_t) n * (size_t) n, 0.0f);
            scopeImage = juce::Image (juce::Image::ARGB, n, n, true, juce::SoftwareImageType());
            litCells = drawnCells = {};
            cloudUnit = 1.0f;
            densityClear = false;
        }
        if (heatPalette != ctx.palette)
        {
            panels::heatTable (theme::paletteAt (ctx.palette), heatColours);
            makeCellPixels();
            heatPalette = ctx.palette;
        }
        // A scope with nothing in it and nothing new to plot stays as it is drawn.
        if (! (densityClear && pendingLeft.empty()))
        {
            plotCloud (dt, g, n, display == lines);
            renderScope (n);
        }
    }

    pendingLeft.clear();
    pendingRight.clear();
}

//==============================================================================

void StereoPanel::paintFlower (juce::Graphics& g, juce::Rectangle<float> scope)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const auto ramp = [&palette] (int k) { return juce::Colour (palette.ramp[k]); };
    const float cx = scope.getCentreX();
    const juce::Point<float> base (cx, scope.getBottom() - 2.0f);
    const float r = std::min (scope.getHeight() - 4.0f, scope.getWidth() / 2.0f);

    petalShape.clear();
    petalShape.startNewSubPath (base);
    for (int i = 0; i < numPetals; ++i)
    {
        const float a = ((float) i + 0.5f) / (float) numPetals * pi;
        const float distance = petals[i] * r;
        petalShape.lineTo (cx + std::cos (a) * distance, base.y - std::sin (a) * distance);
    }
    petalShape.closeSubPath();

    juce::ColourGradient fill (ramp (1).interpolatedWith (ramp (2), 0.4f).withAlpha (0.9f), base.x, base.y,
                               ramp (4).withAlpha (0.95f), base.x + r, base.y, true);
    fill.addColour (0.5, ramp (2).interpolatedWith (ramp (3), 0.8f).withAlpha (0.9f));
    g.setGradientFill (fill);
    g.fillPath (petalShape);
    g.setColour (juce::Colour (palette.accent).withAlpha (0.8f));
    g.strokePath (petalShape, juce::PathStrokeType (1.2f));

    const float k = scale();
    const float box = 12.0f * k;
    channelLabels ({ cx - 0.72f * r - box, base.y - 0.72f * r - box, box, box }, { cx + 0.72f * r, base.y - 0.72f * r - box, box, box }, {});
}

void StereoPanel::channelLabels (juce::Rectangle<float> left, juce::Rectangle<float> right, juce::Rectangle<float> mid)
{
    // The channel names are one element: all of them or none.
    const auto font = theme::lcdFont (9.0f * scale());
    text.beginGroup();
    text.add ("L", font, theme::colour::textDim.withAlpha (0.5f), left, juce::Justification::centred, false);
    text.add ("R", font, theme::colour::textDim.withAlpha (0.5f), right, juce::Justification::centred, false);
    if (! mid.isEmpty())
        text.add ("M", font, theme::colour::textDim.withAlpha (0.4f), mid, juce::Justification::centredLeft, false);
    text.endGroup();
}

juce::Rectangle<float> StereoPanel::cloudSquare (juce::Rectangle<float> scope)
{
    const float side = std::max (std::min (scope.getHeight(), scope.getWidth()), 8.0f);
    return juce::Rectangle<float> (side, side).withCentre (scope.getCentre());
}

void StereoPanel::paintCloud (juce::Graphics& g, juce::Rectangle<float> scope)
{
    const auto square = cloudSquare (scope);
    const float cx = square.getCentreX(), cy = square.getCentreY(), h = square.getWidth() / 2.0f;

    // Enlarged at a zoom without smoothing.
    if (scopeImage.isValid())
        drawPicture (g, scopeImage, { (int) square.getX(), (int) square.getY() }, drawnCells);

    const float k = scale();
    const float box = 12.0f * k;
    channelLabels ({ cx - 0.66f * h - 10.0f * k, cy - 0.66f * h - 10.0f * k, box, box }, { cx + 0.66f * h - 2.0f * k, cy - 0.66f * h - 10.0f * k, box, box },
                   { cx + 3.0f * k, square.getY(), box, box });
}

void StereoPanel::paintCorrelation (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float k = scale();
    const float x = area.getX(), w = area.getWidth(), yb = area.getBottom();
    const auto valueFont = theme::lcdFont (11.0f * k);
    const float tw = std::min (w, std::max (46.0f * k, theme::stringWidth (valueFont, "+0.00") + 4.0f * k));

    const float correlation = statistics.correlation();
    const auto value = statistics.valid() ? panels::correlationText (correlation) : panels::dash;
    const bool negative = value.startsWith ("-"); // as shown: no red "-0.00" for a pair that is not out of phase
    text.add (value, valueFont, negative ? panels::clipRed : theme::colour::text.withAlpha (0.85f),
              { x + w - tw, yb - 14.0f * k, tw, 14.0f * k }, juce::Justification::centredRight, true);

    const auto track = correlationTrack (area);
    const float barHeight = track.getHeight();
    const float x2 = track.getX(), w2 = track.getWidth(), y2 = track.getY();
    if (w2 <= 0.0f)
        return;

    const float xc = x2 + w2 / 2.0f;
    if (statistics.valid())
    {
        // The bar from the centre to the reading, and the reading's marker: a capsule
        // drawn once per zoom and copied to the whole pixel.
        const float xe = xc + w2 * correlation * 0.5f;
        g.setColour (negative ? panels::clipRed : panels::rampColour (theme::paletteAt (ctx.palette), 0.45f + 0.55f * correlation));
        g.fillRoundedRectangle (std::min (xc, xe), y2, std::abs (xe - xc), barHeight, 0.5f * barHeight);
        drawMarker ({ xe - 1.5f * k, y2 - 2.0f * k, 3.0f * k, 10.0f * k });
    }

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawVerticalLine ((int) xc, y2 - 2.0f * k, y2 + 8.0f * k);

    const auto scaleFont = theme::lcdFont (8.0f * k);
    const float labelWidth = 20.0f * k;
    text.beginGroup();
    text.add ("-1", scaleFont, theme::colour::textDim.withAlpha (0.35f), { x2, y2 - 11.0f * k, labelWidth, 10.0f * k },
              juce::Justification::centredLeft, true, 1.0f);
    text.add ("+1", scaleFont, theme::colour::textDim.withAlpha (0.35f), { x2 + w2 - labelWidth, y2 - 11.0f * k, labelWidth, 10.0f * k },
              juce::Justification::centredRight, true, 1.0f);
    text.endGroup();
}

juce::Rectangle<float> StereoPanel::correlationTrack (juce::Rectangle<float> area) const
{
    const float k = scale();
    const float w = area.getWidth();
    const float tw = std::min (w, std::max (46.0f * k, theme::stringWidth (theme::lcdFont (11.0f * k), "+0.00") + 4.0f * k));
    return { area.getX() + 3.0f * k, area.getBottom() - 10.0f * k, w - tw - 6.0f * k, 6.0f * k };
}

void StereoPanel::paintStatic (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    if (opt (option::stereo::correlation) == 0)
        if (const auto track = correlationTrack (area); track.getWidth() > 0.0f)
            g.fillRoundedRectangle (track, 0.5f * track.getHeight());

    const auto scope = scopeArea();
    if (opt (option::stereo::display) == flower)
    {
        const juce::Point<float> base (scope.getCentreX(), scope.getBottom() - 2.0f);
        const float r = std::min (scope.getHeight() - 4.0f, scope.getWidth() / 2.0f);
        for (const float radius : { r / 2.0f, r })
        {
            juce::Path arc;
            arc.addCentredArc (base.x, base.y, radius, radius, 0.0f, -pi / 2.0f, pi / 2.0f, true);
            g.strokePath (arc, juce::PathStrokeType (1.0f));
        }
        for (const float angle : { 0.75f * pi, 0.5f * pi, 0.25f * pi })
            g.drawLine (base.x, base.y, base.x + std::cos (angle) * r, base.y - std::sin (angle) * r, 1.0f);
        return;
    }

    const auto square = cloudSquare (scope);
    const float cx = square.getCentreX(), cy = square.getCentreY(), h = square.getWidth() / 2.0f;
    const float d = sqrtHalf * h;
    g.drawLine (cx - d, cy - d, cx + d, cy + d, 1.0f);
    g.drawLine (cx + d, cy - d, cx - d, cy + d, 1.0f);
    g.drawLine (cx, cy - h, cx, cy + h, 1.0f);
    g.drawEllipse (square.reduced (0.05f * square.getWidth()), 1.0f);
}

void StereoPanel::drawMarker (juce::Rectangle<float> box)
{
    const float s = pixelScale();
    const int w = (int) std::ceil (box.getWidth() * s), h = (int) std::ceil (box.getHeight() * s);
    if (marker.getWidth() != w || marker.getHeight() != h)
    {
        marker = juce::Image (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true);
        juce::Graphics g (marker);
        g.setColour (theme::colour::text);
        g.fillRoundedRectangle ({ 0.0f, 0.0f, box.getWidth() * s, box.getHeight() * s }, 0.5f * box.getWidth() * s);
    }
    drawPixels (marker, box.getPosition());
}

void StereoPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The correlation's reading is laid out before the scope's channel names.
    if (opt (option::stereo::correlation) == 0)
        paintCorrelation (g, area);

    const auto scope = scopeArea();
    if (opt (option::stereo::display) == flower)
        paintFlower (g, scope);
    else
        paintCloud (g, scope);
}

void StereoPanel::addPictureState (PictureKey& key) const
{
    key.add (scopeHash);
    for (const float petal : petals)
        key.add (petal);
    key.add (statistics.valid());
    key.add (statistics.correlation());
}

} // namespace ov
