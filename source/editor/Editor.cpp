#include "Editor.h"
#include "ScreenCopy.h"

#include "OVAssets.h"
#include "dsp/FiniteSample.h"
#include "dsp/Simd.h"
#include "panels/Canvas.h"
#include "plugin/Processor.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
constexpr int maxPanels = layout::limit::maxPanels;
constexpr int scratchSize = SampleFifo::defaultCapacity; // one tick takes all that waits
constexpr float minimumDragWidth = 56.0f;
constexpr double minimumWeight = layout::limit::minWeight;
constexpr double maximumWeight = layout::limit::maxWeight;

double minimumWidth (PanelType type)
{
    return panelKind (type).minimumWidth;
}

double weightOf (const juce::ValueTree& node)
{
    return node.getProperty ("weight", 1.0);
}

} // namespace

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      ctx { p.meters }
{
    ctx.commands = this;
    setLookAndFeel (&lookAndFeel);
    // Its picture covers it (paint): nothing behind it is drawn first.
    setOpaque (true);

    int logoSize = 0;
    if (const auto* data = OVAssets::getNamedResource ("brimwelllogo_svg", logoSize); data != nullptr && logoSize > 0)
        logo = juce::Drawable::createFromImageData (data, (size_t) logoSize);

    // A stereo bus's two channels, so that the usual window allocates nothing as it runs.
    scratch.resize (2, std::vector<float> ((size_t) scratchSize));

    addAndMakeVisible (addButton);
    addAndMakeVisible (viewButton);
    addAndMakeVisible (paletteButton);
    addButton.setTooltip ("Add a meter panel");
    viewButton.setTooltip ("Rows, glow, loudness reset, layout");

    // The header buttons change only on hover, press or a new palette: each keeps its
    // picture instead of being drawn again on every frame.
    // A click that opens a menu does not take the keyboard focus, so no focus ring is
    // left on the button when the menu closes; Tab still reaches every button.
    for (juce::Component* button : { (juce::Component*) &addButton, (juce::Component*) &viewButton, (juce::Component*) &paletteButton })
    {
        button->setBufferedToImage (true);
        button->setMouseClickGrabsKeyboardFocus (false);
    }

    addMouseListener (&tooltipsOnHover, true);

    addButton.onClick = [this] { showAddMenu(); };
    viewButton.onClick = [this] { showViewMenu(); };
    paletteButton.onClick = [this] { showPaletteMenu(); };

    layout = processor.copyLayout();
    seenGeneration = processor.layoutGeneration.load();
    const int width = layout.getProperty ("w", 1280);
    const int height = layout.getProperty ("h", 260);

    setResizable (true, true);
    // The corner's grip is drawn with lines (paths): kept as an image, it is copied instead.
    if (resizableCorner != nullptr)
        resizableCorner->setBufferedToImage (true);
    setResizeLimits (420, 130, maximumSize.x, maximumSize.y);

    applyLayout();
    setSize (width, height);
    applyZoom();

    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimerHz (activeHz);
}

Editor::~Editor()
{
    stopTimer();
    removeMouseListener (&tooltipsOnHover);
    tooltipWindow.reset();
    for (auto& panel : panels)
        removeChildComponent (panel.get());
    panels.clear();
    setLookAndFeel (nullptr);
}

void Editor::TooltipsOnHover::mouseEnter (const juce::MouseEvent&)
{
    if (editor.tooltipWindow == nullptr)
        editor.tooltipWindow = std::make_unique<juce::TooltipWindow> (&editor, 700);
}

void Editor::applyLayout()
{
    // A drag in progress belongs to the panels and gaps being replaced: a restored
    // state ends it, so that the rest of the gesture cannot edit the new layout.
    activeDivider = -1;
    draggedPanel = -1;

    for (auto& panel : panels)
        removeChildComponent (panel.get());
    panels.clear();

    ctx.palette = layout.getProperty ("palette", 0);
    paletteButton.palette = ctx.palette;
    paletteButton.repaint();

    quietSeconds = 0.0f;
    for (const auto& child : layout)
        appendPanel (child);

    layoutPanels();
    repaint();
}

void Editor::appendPanel (const juce::ValueTree& node)
{
    auto panel = createPanel (ctx, node);
    panel->composeInWindow();
    wire (*panel);
    addAndMakeVisible (*panel);
    panels.push_back (std::move (panel));
}

void Editor::wire (Panel& panel)
{
    panel.onRemove = [this] (Panel& p) { removePanel (indexOf (&p)); };
    panel.onDrag = [this] (Panel& p, const juce::MouseEvent& e, int phase) { panelDragged (p, e, phase); };
}

void Editor::save()
{
    // Every command ends here: what it changed is drawn from fresh ticks.
    quietSeconds = 0.0f;
    layout.setProperty ("w", getWidth(), nullptr);
    layout.setProperty ("h", getHeight(), nullptr);
    processor.setLayout (layout, false);
}

//==============================================================================

int Editor::zoomPercent() const
{
    return ov::layout::zoomStep (layout.getProperty ("zoom", 100));
}

void Editor::setZoom (int percent)
{
    layout.setProperty ("zoom", ov::layout::zoomStep (percent), nullptr);
    applyZoom();
    save();
}

void Editor::setScaleFactor (float newScale)
{
    // The host's content scale (a high-density screen) and the user's zoom multiply.
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    applyZoom();
}

void Editor::applyZoom()
{
    // The editor's own transform, never the process-wide desktop scale: other plug-ins
    // share the host's process. Sizes stay logical (the stored "w" and "h"); the host
    // window grows with the zoom.
    const float scale = hostScale * (float) zoomPercent() / 100.0f;
    if (std::abs (scale - appliedScale) > 1.0e-6f)
    {
        appliedScale = scale;
        juce::AudioProcessorEditor::setScaleFactor (scale);
    }
}

void Editor::resized()
{
    auto strip = juce::Rectangle<int> (6, 5, std::max (getWidth() - 12, 0), std::max (std::min (getHeight(), 30) - 10, 0));

    const auto cut = [&strip] (int width) { return strip.removeFromRight (std::min (strip.getWidth(), width)); };
    viewButton.setBounds (cut (54));
    cut (6);
    paletteButton.setBounds (cut (juce::jlimit (60, 148, strip.getWidth() - 200)));
    cut (6);
    addButton.setBounds (cut (72));

    layoutPanels();

    // Every resize, by the user or the host, is stored at once.
    if (layout.isValid())
        save();
}

void Editor::renderBackdrop (const std::array<juce::uint8, 4>& ringAlphas, float scale)
{
    const int width = background.getWidth();
    const int height = background.getHeight();
    if (backdrop.getWidth() != width || backdrop.getHeight() != height)
        backdrop = juce::Image (juce::Image::RGB, width, height, false);

    juce::Graphics g (backdrop);
    g.drawImageAt (background, 0, 0);
    g.addTransform (juce::AffineTransform::scale (scale));

    if (logo != nullptr)
        logo->drawWithin (g, { 10.0f, 5.0f, 34.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);

    g.setFont (theme::display (14.0f, true));
    g.setColour (theme::colour::text);
    g.drawText ("ORVANE", juce::Rectangle<int> (50, 0, 200, 30), juce::Justification::centredLeft, false);

    // Rings around every panel that brighten with the momentary loudness, strongest inside.
    const juce::Colour accent (theme::paletteAt (ctx.palette).accent);
    for (const auto& bounds : backdropPanels)
    {
        const auto b = bounds.toFloat();
        for (int k = 1; k <= 4; ++k)
        {
            if (ringAlphas[(size_t) k - 1] == 0)
                continue;
            const float grow = 1.3f * (float) k;
            g.setColour (accent.withAlpha (ringAlphas[(size_t) k - 1]));
            g.drawRoundedRectangle (b.getX() - grow, b.getY() - grow, std::max (b.getWidth() + 2.0f * grow, 0.0f),
                                    std::max (b.getHeight() + 2.0f * grow, 0.0f), 7.0f + (float) k, 1.6f);
        }
    }
}

const juce::Image& Editor::currentBackdrop (float scale)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto& palette = theme::paletteAt (ctx.palette);

    // Both images are kept at the screen's own resolution (the zoom and the host's
    // scale included), so each frame copies them pixel for pixel instead of resampling.
    const int pixelWidth = std::max ((int) std::ceil (scale * (float) width), 1);
    const int pixelHeight = std::max ((int) std::ceil (scale * (float) height), 1);

    if (background.getWidth() != pixelWidth || background.getHeight() != pixelHeight || backgroundPalette != ctx.palette
        || backgroundScale != scale)
    {
        background = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);
        backgroundPalette = ctx.palette;
        backgroundScale = scale;
        backdropValid = false;

        juce::Graphics bg (background);
        bg.addTransform (juce::AffineTransform::scale (scale));
        bg.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1b1e22), 0.0f, juce::Colour (0xff111316), (float) height));
        bg.fillAll();

        // The palette's light rising from the middle of the bottom edge.
        const juce::Colour light (palette.ramp[1]);
        bg.setGradientFill (juce::ColourGradient (light.withAlpha (0.22f), (float) width * 0.5f, (float) height,
                                                  light.withAlpha (0.0f), (float) width * 0.5f, 0.0f, true));
        bg.fillAll();
    }

    const auto rings = ringAlphas();

    bool samePanels = backdropPanels.size() == panels.size();
    for (size_t i = 0; samePanels && i < panels.size(); ++i)
        samePanels = backdropPanels[i] == panels[i]->getBounds();

    if (! backdropValid || ! samePanels || rings != backdropRingAlphas)
    {
        backdropPanels.resize (panels.size());
        for (size_t i = 0; i < panels.size(); ++i)
            backdropPanels[i] = panels[i]->getBounds();
        backdropRingAlphas = rings;
        backdropValid = true;
        renderBackdrop (rings, scale);
    }

    return backdrop;
}

void Editor::paint (juce::Graphics& g)
{
    const auto& palette = theme::paletteAt (ctx.palette);
    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto& windowBackdrop = currentBackdrop (scale);
    framePending = false;

    // The window keeps one picture of itself: the backdrop where no panel is, each panel
    // composed into its own part (only what changed is drawn again there), then the
    // region being painted copied to the screen in one piece.
    bool whole = false;
    if (picture.getWidth() != windowBackdrop.getWidth() || picture.getHeight() != windowBackdrop.getHeight())
    {
        picture = juce::Image (juce::Image::RGB, windowBackdrop.getWidth(), windowBackdrop.getHeight(), false);
        whole = true;
    }

    const auto toPixels = [scale] (juce::Rectangle<int> r)
    {
        const auto topLeft = (r.getPosition().toFloat() * scale).roundToInt();
        return juce::Rectangle<int> (topLeft.x, topLeft.y, (int) std::ceil ((float) r.getWidth() * scale), (int) std::ceil ((float) r.getHeight() * scale));
    };
    if (whole || gapsScale != scale || gapsPanels != backdropPanels)
    {
        gapsScale = scale;
        gapsPanels = backdropPanels;
        gaps.clear();
        gaps.add (picture.getBounds());
        for (const auto& bounds : backdropPanels)
            gaps.subtract (toPixels (bounds));
    }

    const auto region = toPixels (g.getClipBounds()).expanded (1).getIntersection (picture.getBounds());
    for (const auto& gap : gaps)
        if (const auto part = gap.getIntersection (region); ! part.isEmpty())
            panels::copyPixels (windowBackdrop, part, picture, part.getPosition());
    for (auto& panel : panels)
        if (const auto bounds = toPixels (panel->getBounds()); bounds.intersects (region))
            panel->compose (picture, bounds.getPosition(), &windowBackdrop, scale);

    if (! copyPictureToScreen (g, picture, scale))
    {
        g.setOpacity (1.0f);
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
    }

    if (panels.empty())
    {
        g.setFont (theme::body (13.0f, false));
        g.setColour (theme::colour::textDim);
        g.drawText ("Add a meter with + PANEL", grid().area(), juce::Justification::centred, false);
    }

    if (activeDivider >= 0 && activeDivider < (int) dividers.size())
    {
        const auto a = dividers[(size_t) activeDivider].area;
        g.setColour (juce::Colour (palette.accent).withAlpha (0.6f));
        g.fillRoundedRectangle (a.getX() + (a.getWidth() - 2.0f) / 2.0f, a.getY() + 4.0f, 2.0f, a.getHeight() - 8.0f, 1.0f);
    }
}

//==============================================================================

void Editor::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // A message thread that stalled for seconds resumes with one short step, not a jump.
    const double dt = juce::jlimit (0.001, 0.1, (now - lastTickMs) / 1000.0);
    lastTickMs = now;
    step ((float) dt);
}

void Editor::step (float dt)
{
    if (const int generation = processor.layoutGeneration.load(); generation != seenGeneration)
    {
        // The host restored a state: rebuild everything from it.
        seenGeneration = generation;
        layout = processor.copyLayout();
        applyLayout();
        setSize (layout.getProperty ("w", getWidth()), layout.getProperty ("h", getHeight()));
        applyZoom();
    }

    ctx.refresh();

    // Every channel the panels show: mono, stereo, or each of a surround layout's.
    const int channels = ctx.channels;
    while ((int) scratch.size() < channels)
        scratch.emplace_back ((size_t) scratchSize);
    std::array<float*, maxChannels> destinations {};
    for (int c = 0; c < channels; ++c)
        destinations[(size_t) c] = scratch[(size_t) c].data();
    const int n = processor.fifo.pop (destinations.data(), channels, scratchSize);

    // The FIFO carries the host's audio as it came. A NaN or infinity from a broken
    // plug-in earlier in the chain would stay in the panels' smoothing and history
    // for good, so the window, like the meters, sees it as silence.
    std::array<const float*, maxChannels> fed {};
    for (int c = 0; c < channels; ++c)
    {
        auto& samples = scratch[(size_t) c];
        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = finiteOrSilence (samples[(size_t) i]);
        fed[(size_t) c] = samples.data();
    }

    // The PSR runs on every sample while a panel shows it, hidden window or not, so
    // that its 3 s window and its history stay whole.
    if (std::any_of (panels.begin(), panels.end(), [] (const auto& panel) { return panel->showsPsr(); }))
        ctx.measurePsr (fed.data(), channels, n);

    if (tooltipWindow != nullptr && ! isMouseOver (true))
        tooltipWindow.reset();

    // A window that is minimised or hidden takes the samples off the FIFO and nothing
    // more: no analysis, no drawing.
    // (Whether it shows asks the display server, a round trip: four times a second at
    // most, whatever the step rate.)
    secondsSinceShowing += dt;
    if (secondsSinceShowing >= 0.25f)
    {
        secondsSinceShowing = 0.0f;
        showing = getPeer() == nullptr || isShowing();
    }
    if (! showing)
        return;

    // Digital silence (or nothing) into a window whose picture has stood still on
    // silence for restAfterSeconds: the panels that draw only what they are fed would
    // draw the same again, so they rest, neither fed nor ticked, until sound comes or
    // anything on the screen changes. No panel holds a picture on silence for that
    // long before changing it (the longest, the levels' peak hold, stands 1.5 s).
    bool silent = true;
    for (int c = 0; c < channels && silent; ++c)
        silent = std::all_of (fed[(size_t) c], fed[(size_t) c] + n, [] (float x) { return x == 0.0f; });
    const bool resting = silent && panelsRest();
    const auto rests = [resting] (const Panel& panel) { return resting && panel.drawsOnlyWhatItIsFed(); };
    {
        // Flushed to zero: the panels' filters and fades settle on silence exactly.
        const ScopedNoDenormals noDenormals;
        for (auto& panel : panels)
            if (! rests (*panel))
                panel->feed (fed.data(), channels, n);

        // The last frame has not reached the screen: a picture drawn now would never be
        // seen. The panels have their audio; they tick when that frame is shown.
        if (framePending && heldSteps < maxHeldSteps && getPeer() != nullptr)
        {
            ++heldSteps;
            heldSeconds += dt;
            return;
        }
        dt += heldSeconds;
        heldSteps = 0;
        heldSeconds = 0.0f;

        for (auto& panel : panels)
            if (! rests (*panel))
                panel->tick (dt);
    }

    // The glow follows the momentary loudness from -36 LUFS (off) to -6 LUFS (full),
    // closing 8 x dt of the gap per step: about an eighth of a second.
    const auto m = ctx.readings.momentary;
    const float target = m ? juce::jlimit (0.0f, 1.0f, (*m + 36.0f) / 30.0f) : 0.0f;
    glowLevel += std::min (8.0f * dt, 1.0f) * (target - glowLevel);

    // Only what changed is drawn again: the rings around the panels when the glow takes
    // a step (a band along each panel's edge: the rings outside it and the corners they
    // show through), and each panel whose picture is not the one on screen.
    bool anything = false;
    if (const auto rings = ringAlphas(); rings != shownRingAlphas)
    {
        shownRingAlphas = rings;
        anything = true;
        for (const auto& panel : panels)
        {
            const auto outer = panel->getBounds().expanded (ringReach);
            const auto inner = panel->getBounds().reduced (ringReach);
            repaint (outer.withBottom (inner.getY()));
            repaint (outer.withTop (inner.getBottom()));
            repaint (outer.withTop (inner.getY()).withBottom (inner.getBottom()).withRight (inner.getX()));
            repaint (outer.withTop (inner.getY()).withBottom (inner.getBottom()).withLeft (inner.getRight()));
        }
    }
    for (auto& panel : panels)
    {
        if (const auto key = panel->pictureKey(); key != panel->shownKey)
        {
            panel->shownKey = key;
            anything = true;
            panel->repaint();
        }
    }

    framePending = framePending || anything;

    // A window that has stood still for half a second looks for change five times a
    // second instead of sixty, and is back at sixty at the first thing that moves.
    stillSteps = anything ? 0 : stillSteps + 1;
    quietSeconds = silent && ! anything ? quietSeconds + dt : 0.0f;
    const int rate = stillSteps > activeHz / 2 ? stillHz : activeHz;
    if (rate != timerHz && isTimerRunning())
    {
        timerHz = rate;
        startTimerHz (rate);
    }
}

std::array<juce::uint8, 4> Editor::ringAlphas() const
{
    std::array<juce::uint8, 4> alphas {};
    const auto& palette = theme::paletteAt (ctx.palette);
    if ((bool) layout.getProperty (ov::layout::key::glow, true) && glowLevel > 0.01f && ! panels.empty())
        for (int k = 1; k <= 4; ++k)
            alphas[(size_t) k - 1] = juce::Colour (palette.accent).withAlpha (glowLevel * 0.07f * (float) (5 - k) / 4.0f).getAlpha();
    return alphas;
}

//==============================================================================
// The grid

int Editor::indexOf (const Panel* panel) const
{
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].get() == panel)
            return (int) i;
    return -1;
}

Grid Editor::grid() const
{
    std::vector<Grid::Cell> cells;
    for (const auto& panel : panels)
        cells.push_back ({ weightOf (panel->node), minimumWidth (panel->getType()) });
    return { std::move (cells), (int) layout.getProperty (ov::layout::key::rows, 0), { getWidth(), getHeight() } };
}

int Editor::rowCount() const
{
    return grid().rowCount();
}

juce::Point<int> Editor::minimumSize() const
{
    return grid().minimumSize();
}

void Editor::layoutPanels()
{
    const auto g = grid();
    const auto placement = g.place();
    for (size_t i = 0; i < panels.size(); ++i)
        panels[i]->setBounds (placement.bounds[i]);
    dividers = placement.dividers;
    updateSizeLimits (g, placement.rows);
}

void Editor::updateSizeLimits (const Grid& g, int rows)
{
    // The window may not be made smaller than its panels need; a host that asks for
    // less is held at this size by the constrainer.
    const auto least = g.minimumSizeFor (rows);
    if (auto* limits = getConstrainer(); limits != nullptr
        && (limits->getMinimumWidth() != least.x || limits->getMinimumHeight() != least.y))
        setResizeLimits (least.x, least.y, maximumSize.x, maximumSize.y);

    // A size set directly (a stored state, the host) is not passed through the limits.
    if (! getBounds().isEmpty() && (getWidth() < least.x || getHeight() < least.y))
        setSize (std::max (getWidth(), least.x), std::max (getHeight(), least.y));
}

int Editor::dividerAt (juce::Point<float> position) const
{
    for (size_t i = 0; i < dividers.size(); ++i)
    {
        // Two extra pixels either side make the thin gap easier to grab.
        const auto a = dividers[i].area;
        if (position.x >= a.getX() - 2.0f && position.x < a.getRight() + 2.0f
            && position.y >= a.getY() && position.y < a.getBottom())
            return (int) i;
    }
    return -1;
}

bool Editor::dragDivider (int index, float dx)
{
    if (index < 0 || index >= (int) dividers.size())
        return false;

    const auto& divider = dividers[(size_t) index];
    auto leftNode = panels[(size_t) divider.left]->node;
    auto rightNode = panels[(size_t) divider.right]->node;
    const double leftWeight = weightOf (leftNode);
    const double rightWeight = weightOf (rightNode);
    const double leftPixels = panels[(size_t) divider.left]->getWidth();
    const double total = leftPixels + panels[(size_t) divider.right]->getWidth();

    // Each side keeps at least 56 pixels, and the width its kind needs.
    const double leftLeast = std::max ((double) minimumDragWidth, minimumWidth (panels[(size_t) divider.left]->getType()));
    const double rightLeast = std::max ((double) minimumDragWidth, minimumWidth (panels[(size_t) divider.right]->getType()));
    if (total < leftLeast + rightLeast)
        return false;

    const double newLeft = std::max (leftLeast, std::min (leftPixels + dx, total - rightLeast));
    const double sum = leftWeight + rightWeight;
    const double w = newLeft * sum / total;
    leftNode.setProperty ("weight", juce::jlimit (minimumWeight, maximumWeight, w), nullptr);
    rightNode.setProperty ("weight", juce::jlimit (minimumWeight, maximumWeight, sum - w), nullptr);

    layoutPanels();
    return true;
}

void Editor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (dividerAt (e.position) >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    activeDivider = dividerAt (e.position);
    lastDragX = e.position.x;
    repaint(); // the divider held lights up
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    if (activeDivider < 0)
        return;

    dragDivider (activeDivider, e.position.x - lastDragX);
    lastDragX = e.position.x;
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    // Weights are stored once per drag, at the release.
    if (activeDivider >= 0)
    {
        save();
        repaint();
    }
    activeDivider = -1;
}

void Editor::panelDragged (Panel& panel, const juce::MouseEvent& e, int phase)
{
    if (phase == 0)
    {
        draggedPanel = indexOf (&panel);
    }
    else if (phase == 1)
    {
        // The dragged panel takes the place of whichever panel the pointer enters.
        const auto position = e.getEventRelativeTo (this).position;
        for (int i = 0; i < (int) panels.size(); ++i)
        {
            if (i != draggedPanel && panels[(size_t) i]->getBounds().toFloat().contains (position))
            {
                movePanel (draggedPanel, i);
                draggedPanel = i;
                break;
            }
        }
    }
    else
    {
        draggedPanel = -1;
        save();
    }
}

void Editor::addPanel (PanelType type)
{
    if ((int) panels.size() >= maxPanels)
        return;

    auto node = ov::layout::makePanel (type, panelKind (type).defaultWeight);
    layout.appendChild (node, nullptr);
    appendPanel (node);

    layoutPanels();
    save();
}

void Editor::removePanel (int index)
{
    if (index < 0 || index >= (int) panels.size())
        return;

    removeChildComponent (panels[(size_t) index].get());
    panels.erase (panels.begin() + index);
    layout.removeChild (index, nullptr);

    layoutPanels();
    save();
    repaint();
}

void Editor::movePanel (int from, int to)
{
    const int n = (int) panels.size();
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;

    layout.moveChild (from, to, nullptr);
    auto panel = std::move (panels[(size_t) from]);
    panels.erase (panels.begin() + from);
    panels.insert (panels.begin() + to, std::move (panel));

    layoutPanels();
}

void Editor::setRows (int rows)
{
    layout.setProperty ("rows", juce::jlimit (0, 3, rows), nullptr);
    layoutPanels();
    save();
    repaint();
}

void Editor::setPalette (int palette)
{
    const int index = juce::jlimit (0, theme::numPalettes - 1, palette);
    layout.setProperty ("palette", index, nullptr);
    ctx.palette = index;
    paletteButton.palette = index;
    paletteButton.repaint();
    save();
    repaint();
}

} // namespace ov
