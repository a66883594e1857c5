/*
 * Paints the theme's hardware parts with plain JUCE fills, strokes and gradients. Each function
 * stacks its layers from back to front, so reordering the calls changes the result. Several paint
 * slightly outside the rectangle they are given, for shadows, rims and glows, so callers need to
 * leave a margin. The functions leave their last colour, fill or font set on the graphics context,
 * though clip changes are undone. The only thing kept between calls is the metal texture, made on
 * first use.
 */
#include "Primitives.h"

#include "Colours.h"
#include "Fonts.h"

#include <cmath>

namespace ov::theme
{

namespace
{
/** A tileable brushed-metal texture: random faint rows and streaks, from a
    fixed seed so every instance and every run looks the same. */
const juce::Image& grain()
{
    // A function-local static, so the 256 rows are painted once and later plates reuse the image.
    static const juce::Image texture = []
    {
        constexpr int size = 256;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        // The texture depends on the order of the draws from this generator; adding, removing or
        // moving one changes all that follow.
        juce::Random random (1234);

        for (int row = 0; row < size; ++row)
        {
            // Gives an opacity from 0.015 to 0.065, for a white or a black row.
            const float opacity = random.nextFloat() * 0.05f + 0.015f;
            const auto base = random.nextBool() ? juce::Colours::white : juce::Colours::black;
            g.setColour (base.withAlpha (opacity));
            g.fillRect (0, row, size, 1);

            const float x = random.nextFloat() * (float) size;
            g.setColour (juce::Colours::white.withAlpha (opacity * 0.8f));
            // Streaks are 40 to 160 pixels long and a little fainter than their row's own opacity.
            const float width = random.nextFloat() * 120.0f + 40.0f;
            g.fillRect (juce::Rectangle<float> (x, (float) row, width, 1.0f));
        }

        return image;
    }();

    return texture;
}

/** A rectangle whose size is kept at or above zero. */
juce::Rectangle<float> box (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

juce::Colour black (float alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }

/** The point at a rotary angle and radius about a centre. */
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // Angle 0 is straight up and angles grow clockwise, as in JUCE's arcs, because y grows
    // downwards: a quarter turn gives (cx + radius, cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    // Rounded ends reach half the thickness past both angles.
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom, float x, float y, float h)
{
    // Both ends share the same x, so the blend runs straight down; past h the bottom colour
    // continues.
    return juce::ColourGradient (top, x, y, bottom, x, y + h, false);
}
} // namespace

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> a, float cornerRadius)
{
    g.setColour (colour::focus);
    // The stroke is centred on a line half a pixel inside, so its 1.5 width reaches a quarter
    // pixel beyond the area.
    g.drawRoundedRectangle (box (a.getX() + 0.5f, a.getY() + 0.5f, a.getWidth() - 1.0f, a.getHeight() - 1.0f), cornerRadius, 1.5f);
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> a, float radius)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();

    // A soft drop shadow from four offset, widening layers.
    const struct { float alpha, dx, dy, grow; } shadow[] = {
        { 0.28f, -0.5f, 3.5f, 1.0f },
        { 0.21f, -1.0f, 2.0f, 2.0f },
        { 0.14f, -1.5f, 0.5f, 3.0f },
        { 0.07f, -2.0f, -1.0f, 4.0f },
    };
    // Each layer spreads half a pixel more on every side than the one before and sits a pixel
    // higher: the centres lie 4, 3, 2 and 1 pixels below the plate's. The strongest layer is the
    // tightest.
    for (const auto& layer : shadow)
    {
        g.setColour (black (layer.alpha));
        g.fillRoundedRectangle (box (x + layer.dx, y + layer.dy, w + layer.grow, h + layer.grow), radius + 1.0f);
    }

    g.setGradientFill (vertical (colour::plateHi, colour::plateLo, x, y, h));
    g.fillRoundedRectangle (a, radius);

    {
        // Clipping to the rounded outline keeps the texture, filled as a plain rectangle, out of
        // the corners. The block ends before the edge lines so that they are drawn unclipped.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (x, y, w, h, radius, radius);
        g.reduceClipRegion (outline);
        g.setTiledImageFill (grain(), 0, 0, 1.0f);
        g.fillRect (a);
    }

    // Two outlines of equal size lie one pixel apart. On a plate 40 high the light one runs from
    // 0.5 to 38.5 and the dark one from 1.5 to 39.5, so light is outermost at the top and dark at
    // the bottom, like a bevel lit from above.
    const float w1 = juce::jmax (0.0f, w - 1.0f);
    const float h2 = juce::jmax (0.0f, juce::jmax (0.0f, h - 1.0f) - 1.0f);
    g.setColour (white (0.18f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w1, h2, radius, 1.0f);
    g.setColour (black (0.55f));
    g.drawRoundedRectangle (x + 0.5f, y + 1.5f, w1, h2, radius, 1.0f);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float q, float slotAngle)
{
    const float d = 2.0f * q, left = centre.x - q, top = centre.y - q;

    g.setColour (black (0.45f));
    // This shadow is 0.8 larger in radius than the head and its centre is one pixel lower.
    g.fillEllipse (box (left - 0.8f, top + 0.2f, d + 1.6f, d + 1.6f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9cdd2), left, top,
                                             juce::Colour (0xff4a4f55), left + d, top + d, false));
    g.fillEllipse (left, top, d, d);

    juce::Path slot;
    // The slot is built around the origin and rotated before it is moved; rotating after the move
    // would swing it away from the screw. It spans three quarters of the diameter.
    slot.addRectangle (-0.75f * q, -0.14f * q, 1.5f * q, 0.28f * q);
    slot.applyTransform (juce::AffineTransform::rotation (slotAngle).translated (centre));
    g.setColour (juce::Colour (0xff23262a));
    g.fillPath (slot);

    g.setColour (white (0.35f));
    g.drawEllipse (box (left + 0.5f, top + 0.5f, d - 1.0f, d - 1.0f), 0.6f);
}

void drawLcd (juce::Graphics& g, juce::Rectangle<float> a, float radius)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();

    g.setColour (white (0.12f));
    // The light layer reaches one pixel lower than the dark one painted over it, so it shows
    // mainly as a thin lip under the window.
    g.fillRoundedRectangle (box (x - 1.0f, y, w + 2.0f, h + 2.0f), radius + 1.0f);
    g.setColour (black (0.80f));
    g.fillRoundedRectangle (box (x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f), radius + 1.0f);

    g.setGradientFill (vertical (juce::Colour (0xff15191b), colour::lcd, x, y, h));
    g.fillRoundedRectangle (a, radius);

    // The inner shadow has faded out after 10 pixels and the strip is up to 12 high, so its lower
    // edge does not show.
    g.setGradientFill (vertical (black (0.55f), juce::Colours::transparentBlack, x, y, 10.0f));
    g.fillRoundedRectangle (box (x, y, w, juce::jmin (h, 12.0f)), radius);
}

void drawEngraved (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, float fontSize)
{
    const auto upper = text.toUpperCase();
    g.setFont (caption (fontSize));
    g.setColour (black (0.55f));
    // The dark copy goes first, one pixel lower, so that the light text covers all but its lower
    // edge.
    g.drawText (upper, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (juce::Colour (0xffdfe3e7));
    g.drawText (upper, area, justification, false);
}

void drawSectionTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> a)
{
    const auto upper = title.toUpperCase();
    const auto font = caption (11.0f);
    g.setFont (font);

    // The measured string and font must be the ones drawn below. The added 18 leaves 9 pixels at
    // either end, the radius of the pill. In an area 200 wide, a text of 82 gives a tab from 50 to
    // 150, with rules ending at 42 and resuming at 158.
    const float tw = stringWidth (font, upper) + 18.0f;
    const float tx = a.getX() + (a.getWidth() - tw) / 2.0f;
    const float ty = a.getY() + (a.getHeight() - 18.0f) / 2.0f;
    const juce::Rectangle<float> tab (tx, ty, tw, 18.0f);

    g.setColour (black (0.35f));
    g.fillRoundedRectangle (tab.translated (0.0f, 1.0f), 9.0f);
    g.setColour (colour::lcd);
    g.fillRoundedRectangle (tab, 9.0f);
    g.setColour (colour::accent);
    g.drawText (upper, tab, juce::Justification::centred, false);

    const float ym = ty + 9.0f;
    g.setColour (colour::groove);
    g.drawLine (a.getX(), ym, tx - 8.0f, ym, 1.0f);
    g.drawLine (tx + tw + 8.0f, ym, a.getRight(), ym, 1.0f);
}

void drawScanlines (juce::Graphics& g, juce::Rectangle<float> a, float radius)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    juce::Graphics::ScopedSaveState saved (g);

    juce::Path outline;
    outline.addRoundedRectangle (x, y, w, h, radius);
    g.reduceClipRegion (outline);

    g.setColour (black (0.16f));
    // One dark line in every three pixels: an area 10 high gets lines at offsets 1, 4 and 7.
    for (float yy = y + 1.0f; yy < y + h; yy += 3.0f)
        g.fillRect (juce::Rectangle<float> (x, yy, w, 1.0f));

    // The sheen fades out at 45 % of the height, exactly where its rectangle ends, so no edge
    // shows.
    g.setGradientFill (vertical (white (0.045f), juce::Colours::white.withAlpha (0.0f), x, y, 0.45f * h));
    g.fillRect (box (x, y, w, 0.45f * h));
}

void drawLed (juce::Graphics& g, juce::Point<float> centre, float q, juce::Colour colour, bool lit)
{
    const float cx = centre.x, cy = centre.y, d = 2.0f * q;
    const juce::Rectangle<float> body (cx - q, cy - q, d, d);

    if (lit)
    {
        // The glow goes under the body and fades to nothing at three radii, so a lit LED paints
        // well outside its own circle.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.45f), cx, cy,
                                                 colour.withAlpha (0.0f), cx + 3.0f * q, cy, true));
        g.fillEllipse (cx - 3.0f * q, cy - 3.0f * q, 6.0f * q, 6.0f * q);
    }

    const auto inner = lit ? colour.brighter (0.6f) : colour.withSaturation (0.3f).darker (0.8f);
    const auto outer = lit ? colour : colour.darker (1.6f);
    // The gradient's centre lies up and to the left of the LED's, which makes the body look domed.
    g.setGradientFill (juce::ColourGradient (inner, cx - 0.3f * q, cy - 0.4f * q, outer, cx + q, cy + q, true));
    g.fillEllipse (body);

    g.setColour (black (0.60f));
    g.drawEllipse (body, 0.8f);
}

// Draws the track, then the value arc, then the cap with its pointer. An area of 60 by 60 gives R
// = 28, a track radius of 25.5, a cap radius k of 19 and a face radius kf of 15.2.
void drawKnob3D (juce::Graphics& g, juce::Rectangle<float> a, float position,
                 float a0, float a1, juce::Colour tint, bool hover, bool dim, bool bipolar)
{
    const float s = juce::jmin (a.getWidth(), a.getHeight());
    const float R = juce::jmax (0.0f, s - 4.0f) / 2.0f;
    const float cx = a.getX() + (a.getWidth() - s) / 2.0f + 2.0f + R;
    const float cy = a.getY() + (a.getHeight() - s) / 2.0f + 2.0f + R;
    const float rt = R - 2.5f;

    g.setColour (colour::groove);
    strokeArc (g, cx, cy, rt, a0, a1, 3.5f);

    const float av = a0 + position * (a1 - a0);
    // A bipolar arc grows from the middle of the range. From -2.4 to 2.4 at position 0.25, av is
    // -1.2 and af is 0, so the ends are sorted below before stroking.
    const float af = bipolar ? a0 + (a1 - a0) / 2.0f : a0;

    // Without this test the rounded stroke ends would leave a dot when the value rests at its
    // origin.
    if (std::abs (av - af) > 0.01f)
    {
        const auto arcColour = dim ? colour::textFaint : tint;
        g.setColour (arcColour.withAlpha (0.28f));
        strokeArc (g, cx, cy, rt, juce::jmin (av, af), juce::jmax (av, af), 7.0f);
        g.setColour (arcColour);
        strokeArc (g, cx, cy, rt, juce::jmin (av, af), juce::jmax (av, af), 3.0f);
    }

    // Small knobs show only their arcs: a cap would not fit inside the track.
    const float k = R - 9.0f;
    // k falls below 6 when the shorter side is under 34 pixels; the pointer is then left out too.
    if (k < 6.0f)
        return;

    const float shadowAlpha[] = { 0.30f, 0.24f, 0.18f, 0.12f, 0.06f };
    // From j = 1 to 5 the shadow widens from 0.6 to 3 pixels while its drop shrinks from 5 to 1.8
    // and its alpha fades.
    for (int j = 1; j <= 5; ++j)
    {
        const float spread = 0.6f * (float) j;
        g.setColour (black (shadowAlpha[j - 1]));
        g.fillEllipse (box (cx - k - spread, cy - k + (5.8f - 0.8f * (float) j) - spread,
                            2.0f * k + 2.0f * spread, 2.0f * k + 2.0f * spread));
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d636a), cx, cy - k,
                                             juce::Colour (0xff1b1d20), cx, cy + k, false));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);

    // Knurling turns with the value; lit from the upper right.
    for (int i = 0; i < 36; ++i)
    {
        const float angle = (float) i * juce::MathConstants<float>::twoPi / 36.0f + av;
        // Opacity runs from 0.05 to 0.27 and peaks at angle -0.8, which onCircle places to the
        // left of the top. It depends on a ridge's final angle, so the light stays put while the
        // ridges turn.
        g.setColour (white ((0.5f * std::cos (angle + 0.8f) + 0.5f) * 0.22f + 0.05f));
        g.drawLine (juce::Line<float> (onCircle (cx, cy, 0.86f * k, angle), onCircle (cx, cy, k - 0.5f, angle)), 1.1f);
    }

    const float kf = 0.8f * k, df = 2.0f * kf;
    g.setColour (black (0.50f));
    g.drawEllipse (box (cx - kf - 0.8f, cy - kf - 0.8f, df + 1.6f, df + 1.6f), 1.2f);

    // Hover brightens the upper and middle stops only; the lower edge keeps its colour.
    juce::ColourGradient face (juce::Colour (hover ? 0xff8a9097 : 0xff7b8188), cx - kf + 0.3f * kf, cy - kf,
                               juce::Colour (0xff2c3035), cx + kf - 0.3f * kf, cy + kf, false);
    face.addColour (0.5, juce::Colour (hover ? 0xff5a6067 : 0xff50565d));
    g.setGradientFill (face);
    g.fillEllipse (cx - kf, cy - kf, df, df);

    g.setColour (white (0.045f));
    for (const float f : { 0.25f, 0.37f, 0.49f, 0.61f, 0.73f, 0.85f })
        g.drawEllipse (juce::Rectangle<float> (f * df, f * df).withCentre ({ cx, cy }), 0.7f);

    // The highlight is centred up and to the left and fades to nothing about 0.85 kf away.
    g.setGradientFill (juce::ColourGradient (white (0.32f), cx - 0.45f * kf, cy - 0.65f * kf,
                                             white (0.0f), cx + 0.1f * kf, cy, true));
    g.fillEllipse (box (cx - 0.92f * kf, cy - 0.92f * kf, 1.84f * kf, 1.84f * kf));

    // The pointer uses the same av as the arc, so both show the same value. The wider dark line
    // beneath leaves a 0.9-pixel edge on either side.
    const juce::Line<float> pointer (onCircle (cx, cy, 0.25f * kf, av), onCircle (cx, cy, 0.92f * kf, av));
    g.setColour (black (0.60f));
    g.drawLine (pointer, 3.6f);
    // Dim takes precedence over hover here, as it does over the tint in the arc.
    g.setColour (dim ? colour::textFaint : (hover ? colour::accentHot : colour::text));
    g.drawLine (pointer, 1.8f);
}

} // namespace ov::theme
