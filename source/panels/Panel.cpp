#include "Panel.h"

#include "Canvas.h"

#include "layout/LayoutDocument.h"
#include "dsp/MeterBank.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <array>
#include <cmath>

namespace ov
{

void Context::refresh()
{
    readings = meters.readings();
    sampleRate = readings.sampleRate;
    stereo = readings.numChannels >= 2;
    channels = measuredChannels (readings.numChannels);

    // A history that grew shorter is a new measurement: the PSR starts again with it.
    if (readings.hops < seenHops && psrMeter != nullptr)
        restartPsr();
    seenHops = readings.hops;
    psrFedLastStep = psrFedThisStep;
    psrFedThisStep = false;
}

void Context::restartPsr()
{
    psrLayout = readings.layout != nullptr ? readings.layout : &layoutOrStereo (2);
    psrRate = sampleRate;
    psrTwice = meters.isDualMono() && psrLayout->numChannels == 1;
    psrMeter->prepare (psrRate, *psrLayout, psrTwice);
    std::fill (psrByHop.begin(), psrByHop.end(), PsrMeter::noValue);
    psrHopsFiled = 0;
    newestFiled = (std::int64_t) readings.hops - 1;
}

void Context::measurePsr (const float* const* samples, int numChannels, int n)
{
    if (psrMeter == nullptr)
    {
        psrMeter = std::make_unique<PsrMeter>();
        psrByHop.assign ((size_t) MeterBank::historyLength, PsrMeter::noValue);
        restartPsr();
    }
    // Samples that went by unmeasured (no panel showed the PSR) would leave a seam in
    // its 3 s: it starts again after them.
    const auto* layout = readings.layout != nullptr ? readings.layout : &layoutOrStereo (2);
    if (layout != psrLayout || sampleRate != psrRate || (meters.isDualMono() && layout->numChannels == 1) != psrTwice
        || ! psrFedLastStep)
        restartPsr();
    psrFedThisStep = true;
    if (n > 0)
        psrMeter->process (samples, numChannels, n);

    // The hops judged since the last tick, filed under the newest hops of the
    // measurement's history, the newest last.
    const auto judged = psrMeter->hopsJudged();
    const auto fresh = std::min<std::int64_t> (judged - psrHopsFiled, PsrMeter::keptHops);
    // Hops the window's meter missed (samples the FIFO could not hold) stay empty.
    for (std::int64_t i = 0; i < fresh; ++i)
    {
        const auto hop = (std::int64_t) readings.hops - fresh + i;
        if (hop < 0)
            continue;
        for (auto gap = std::max (newestFiled + 1, hop - (std::int64_t) MeterBank::historyLength + 1); gap < hop; ++gap)
            psrByHop[(size_t) (gap % MeterBank::historyLength)] = PsrMeter::noValue;
        psrByHop[(size_t) (hop % MeterBank::historyLength)] = psrMeter->psrAt (judged - fresh + i);
        newestFiled = std::max (newestFiled, hop);
    }
    psrHopsFiled = judged;
}

float Context::psrOfHop (std::uint32_t hop) const noexcept
{
    if (psrByHop.empty() || hop >= readings.hops || hop + (std::uint32_t) MeterBank::historyLength < readings.hops)
        return PsrMeter::noValue;
    return psrByHop[hop % (std::uint32_t) MeterBank::historyLength];
}

bool Context::paused() const
{
    return commands != nullptr ? commands->isPaused() : meters.isPaused();
}

namespace
{
constexpr float titleHeight = 18.0f;
constexpr float cornerSize = 7.0f;

// Options-menu ids: 1 removes the panel, 100..999 belong to the kind, and from
// 1000 on each option k owns a block of 32 ids, one per choice.
constexpr int removeId = 1;
constexpr int firstOptionId = 1000;
constexpr int choicesPerOption = 32;
} // namespace

Panel::Panel (Context& context, juce::ValueTree panelNode)
    : node (std::move (panelNode)),
      ctx (context),
      type ((PanelType) (int) node.getProperty (layout::key::type))
{
    // In a window the window draws the panel (compose), so its own paint draws
    // nothing there and needs no clipping; alone, it draws its own rectangle only.
    setOpaque (false);
    setPaintingIsUnclipped (true);
    // The hover is part of the picture's key: the editor draws the change at its next step.
    setRepaintsOnMouseActivity (false);
    node.addListener (this);
}

Panel::~Panel()
{
    node.removeListener (this);
}

void Panel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree == node)
        optionsRead = 0;
}

void Panel::feed (const float* const*, int, int) {}

void PictureKey::mix (std::uint64_t bits) noexcept
{
    // One multiply-and-fold per value: cheap enough for every point of a curve.
    hash = (hash ^ bits) * 0x9e3779b97f4a7c15ull;
    hash ^= hash >> 29;
}

void PictureKey::add (float value) noexcept
{
    if (std::isfinite (value))
        mix ((std::uint64_t) (std::int64_t) std::llround ((double) value * 100.0));
    else
        mix (std::isnan (value) ? 3u : (value > 0.0f ? 4u : 5u));
}

std::uint64_t Panel::pictureKey() const
{
    PictureKey key;
    key.add (hover);
    key.add (dragging);
    key.add (ctx.palette);
    addPictureState (key);
    return key.value();
}

void Panel::addPictureState (PictureKey& key) const
{
    key.add ((int) ++pictureSerial);
}

void Panel::tick (float) {}
void Panel::optionsChanged() {}
void Panel::addExtraMenuItems (juce::PopupMenu&) {}
void Panel::extraMenuResult (int) {}
void Panel::contentClicked (const juce::MouseEvent&) {}

juce::String Panel::subtitle() const
{
    const auto& options = optionsFor ((int) type);
    if (options.empty())
        return {};

    const auto& first = options.front();
    return first.choices[opt (first.key)];
}

juce::String Panel::titleName() const
{
    return panelName (type);
}

juce::String Panel::titleSubtitle() const
{
    const auto sub = subtitle();
    const auto* layout = ctx.readings.layout;
    if (! showsFrontPair() || layout == nullptr || layout->numChannels <= 2 || ctx.channels != layout->numChannels)
        return sub;
    const auto pair = "L R of " + juce::String (layout->name);
    return sub.isEmpty() ? pair : sub + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + pair;
}

int Panel::opt (const char* key) const
{
    const auto* option = findOption (type, key);
    if (option == nullptr)
        return 0;
    const auto index = (size_t) (option - optionsFor ((int) type).data());
    if (index >= optionValues.size())
        return layout::readOption (node, *option);
    const auto bit = 1u << index;
    if ((optionsRead & bit) == 0)
    {
        optionValues[index] = layout::readOption (node, *option);
        optionsRead |= bit;
    }
    return optionValues[index];
}

juce::Rectangle<float> Panel::titleBar() const
{
    return { 0.0f, 0.0f, (float) getWidth(), titleHeight };
}

juce::Rectangle<float> Panel::closeBox() const
{
    return { (float) getWidth() - 20.0f, 2.0f, 16.0f, 15.0f };
}

juce::Rectangle<float> Panel::menuBox() const
{
    return { (float) getWidth() - 38.0f, 2.0f, 16.0f, 15.0f };
}

juce::Rectangle<float> Panel::content() const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    return { 7.0f, 19.0f, std::max (w - 14.0f, 0.0f), std::max (std::max (h - 10.0f, 0.0f) - 14.0f, 0.0f) };
}

float Panel::scale() const
{
    const auto& kind = panelKind (type);
    return panels::typeScale (content(), { kind.contentWidth, kind.contentHeight });
}

//==============================================================================

void Panel::renderBackdrop (float scale)
{
    const auto b = getLocalBounds().toFloat();
    backdropPalette = ctx.palette;
    backdropScale = scale;

    const int w = std::max ((int) std::ceil (scale * b.getWidth()), 1);
    const int h = std::max ((int) std::ceil (scale * b.getHeight()), 1);
    backdrop = juce::Image (juce::Image::ARGB, w, h, true);

    juce::Graphics g (backdrop);
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto& palette = theme::paletteAt (ctx.palette);
    const juce::Colour bg (palette.bg);
    g.setGradientFill (juce::ColourGradient::vertical (bg.brighter (0.12f), 0.0f, bg, b.getHeight()));
    g.fillRoundedRectangle (b, cornerSize);

    // The palette's glow rising from the bottom of the panel.
    const juce::Colour glow (palette.ramp[1]);
    g.setGradientFill (juce::ColourGradient::vertical (glow.withAlpha (0.0f), 0.4f * b.getHeight(),
                                                       glow.withAlpha (0.16f), b.getHeight()));
    g.fillRoundedRectangle (b, cornerSize);

    // The outline touches only the outermost pixels and the corners, where content never
    // draws, so it can lie under the content instead of over it.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (b.getWidth() - 1.0f, 0.0f), std::max (b.getHeight() - 1.0f, 0.0f), cornerSize, 1.0f);
}

namespace
{
// The squares that hold the frame's rounded corners.
std::array<juce::Rectangle<int>, 4> cornerSquares (juce::Rectangle<int> bounds, int c)
{
    return { juce::Rectangle<int> (0, 0, c, c), juce::Rectangle<int> (bounds.getRight() - c, 0, c, c),
             juce::Rectangle<int> (0, bounds.getBottom() - c, c, c), juce::Rectangle<int> (bounds.getRight() - c, bounds.getBottom() - c, c, c) };
}

// The panel without its corner squares: everywhere the frame is opaque and square-edged.
// The inner rounded rectangle's corners lie outside the content's columns, so clipping
// the content to it clips exactly as the rounded outline would.
juce::RectangleList<int> bodyRegion (juce::Rectangle<int> bounds, int inset)
{
    juce::RectangleList<int> region (bounds.reduced (inset));
    for (const auto& corner : cornerSquares (bounds, (int) cornerSize))
        region.subtract (corner);
    return region;
}

// What shows through the corners of a panel drawn without a window: the top of the
// window's own background.
const juce::Colour windowColour { 0xff1b1e22 };
} // namespace

void Panel::paintStatic (juce::Graphics&, juce::Rectangle<float>) {}
void Panel::addStaticState (PictureKey&) const {}

std::uint64_t Panel::staticKey (float scale) const
{
    PictureKey key;
    key.add (scale);
    key.add (getWidth());
    key.add (getHeight());
    key.add (ctx.palette);
    key.add (hover);
    key.add ((std::uint64_t) titleSubtitle().hash());
    key.add ((std::uint64_t) titleName().hash());
    for (const auto& option : optionsFor ((int) type))
        key.add (opt (option.key));
    addStaticState (key);
    return key.value();
}

void Panel::renderStatic (float scale)
{
    if (backdropPalette != ctx.palette || backdropScale != scale
        || backdrop.getWidth() != (int) std::ceil (scale * (float) getWidth()) || backdrop.getHeight() != (int) std::ceil (scale * (float) getHeight()))
        renderBackdrop (scale);

    if (staticLayer.getWidth() != backdrop.getWidth() || staticLayer.getHeight() != backdrop.getHeight())
        staticLayer = juce::Image (juce::Image::RGB, backdrop.getWidth(), backdrop.getHeight(), false);

    juce::Graphics g (staticLayer);
    g.fillAll (windowColour);
    g.drawImageAt (backdrop, 0, 0);
    g.addTransform (juce::AffineTransform::scale (scale));
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bodyRegion (getLocalBounds(), 1));
        paintStatic (g, content());
    }
    renderTitle (g, titleSubtitle());
    ++staticGenerationCount;
}

juce::Image Panel::makeLayer (const std::function<void (juce::Graphics&)>& draw) const
{
    auto layer = staticLayer.createCopy();
    juce::Graphics g (layer);
    g.addTransform (juce::AffineTransform::scale (pixelScale()));
    g.reduceClipRegion (bodyRegion (getLocalBounds(), 1));
    draw (g);
    return layer;
}

void Panel::drawPicture (juce::Graphics& g, const juce::Image& picture, juce::Point<int> topLeft, juce::Rectangle<int> area)
{
    area = area.getIntersection (picture.getBounds());
    if (area.isEmpty())
        return;
    const float s = pixelScale();
    const int whole = juce::roundToInt (s);
    if (std::abs (s - (float) whole) > 0.001f || whole < 1)
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        const auto at = topLeft + area.getPosition();
        g.drawImage (picture, at.x, at.y, area.getWidth(), area.getHeight(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
        return;
    }
    panels::drawEnlarged (picture, area, target, origin + (topLeft + area.getPosition()) * whole, whole);
}

juce::Rectangle<int> Panel::contentPixels() const
{
    const float s = pixelScale();
    const auto area = content();
    const int left = juce::roundToInt (area.getX() * s), top = juce::roundToInt (area.getY() * s);
    return juce::Rectangle<int> (left, top, juce::roundToInt (area.getRight() * s) - left, juce::roundToInt (area.getBottom() * s) - top)
        + origin;
}

void Panel::drawPixels (const juce::Image& image, juce::Point<float> topLeft)
{
    const auto to = origin + (topLeft * pixelScale()).roundToInt();
    if (image.getFormat() == juce::Image::RGB)
        panels::copyPixels (image, image.getBounds(), target, to);
    else
        panels::blendPixels (image, image.getBounds(), target, to);
}

void Panel::fillPixels (juce::Rectangle<float> area, juce::Colour colour)
{
    const float s = pixelScale();
    panels::fillArea (target, (area * s) + origin.toFloat(), colour, contentPixels());
}

void Panel::revealBelow (const juce::Image& layer, const panels::ColumnTrace& trace, float bottom)
{
    const float s = pixelScale();
    columnTops.resize ((size_t) trace.numColumns());
    for (int c = 0; c < trace.numColumns(); ++c)
        columnTops[(size_t) c] = trace.topAt (c) * s;
    panels::copyBelow (layer, target, origin, juce::roundToInt (trace.columnLeft (0) * s), columnTops.data(), trace.numColumns(),
                       juce::roundToInt (bottom * s));
}

void Panel::reveal (const juce::Image& layer, juce::Rectangle<float> area)
{
    const float s = pixelScale();
    const int left = juce::roundToInt (area.getX() * s);
    const int right = juce::roundToInt (area.getRight() * s);
    const float top = area.getY() * s, bottom = area.getBottom() * s;
    if (right <= left || bottom <= top)
        return;

    const auto rows = [&] (int from, int to, int amount)
    {
        const juce::Rectangle<int> part (left, from, right - left, to - from);
        panels::tweenPixels (layer, part, target, origin + part.getPosition(), amount);
    };
    const int firstWhole = (int) std::ceil (top), endWhole = (int) std::floor (bottom);
    if (endWhole < firstWhole)
    {
        // Both edges inside one pixel row.
        rows (endWhole, endWhole + 1, juce::roundToInt (255.0f * (bottom - top)));
        return;
    }
    if ((float) firstWhole > top)
        rows (firstWhole - 1, firstWhole, juce::roundToInt (255.0f * ((float) firstWhole - top)));
    rows (firstWhole, endWhole, 255);
    if (bottom > (float) endWhole)
        rows (endWhole, endWhole + 1, juce::roundToInt (255.0f * (bottom - (float) endWhole)));
}

void Panel::composeCorners (const juce::Image* window, float scale)
{
    for (const auto& corner : cornerSquares (staticLayer.getBounds(), (int) std::ceil (cornerSize * scale)))
    {
        if (window != nullptr)
            panels::copyPixels (*window, corner + origin, target, origin + corner.getPosition());
        else
            target.clear (corner + origin, windowColour);
        panels::blendPixels (backdrop, corner, target, origin + corner.getPosition());
    }
}

void Panel::compose (juce::Image& image, juce::Point<int> topLeft, const juce::Image* window, float scale)
{
    const int pixelWidth = std::max ((int) std::ceil (scale * (float) getWidth()), 1);
    const int pixelHeight = std::max ((int) std::ceil (scale * (float) getHeight()), 1);

    bool fresh = false;
    if (target.getPixelData() != image.getPixelData() || origin != topLeft || contextSize != juce::Point<int> (pixelWidth, pixelHeight)
        || backdropScale != scale || targetContext == nullptr)
    {
        target = image;
        origin = topLeft;
        contextSize = { pixelWidth, pixelHeight };
        targetContext = target.createLowLevelContext();
        targetContext->addTransform (juce::AffineTransform::scale (scale).translated ((float) origin.x, (float) origin.y));
        targetContext->clipToRectangleList (bodyRegion (getLocalBounds(), 1));
        fresh = true;
    }

    if (const auto key = staticKey (scale); fresh || key != shownStaticKey || staticLayer.getWidth() != pixelWidth
                                            || staticLayer.getHeight() != pixelHeight)
    {
        renderStatic (scale);
        shownStaticKey = key;
        fresh = true;
    }

    // What the kind draws, and the bus it draws it for.
    const auto kindKey = pictureKey();
    PictureKey picture;
    picture.add (kindKey);
    picture.add (ctx.sampleRate);
    picture.add (ctx.channels);
    if (fresh || ! composed || picture.value() != composedKey)
    {
        panels::copyPixels (staticLayer, staticLayer.getBounds(), target, origin);
        {
            // No saved state around the kind's drawing (saving one allocates): a kind
            // leaves the clip and the transform as it found them.
            juce::Graphics content (*targetContext);
            const auto area = this->content();
            text.reset (area);
            paintContent (content, area);
        }
        text.draw (target, scale, origin);
        composedKey = picture.value();
        composed = true;
    }

    composeCorners (window, scale);
}

void Panel::paint (juce::Graphics& g)
{
    // In a window, the window composes the panel into its own picture, which it copies
    // to the screen in one piece (composeInWindow); a panel drawn on its own composes
    // itself into an image of its own and copies that.
    if (inWindow)
        return;

    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const int pixelWidth = std::max ((int) std::ceil (scale * (float) getWidth()), 1);
    const int pixelHeight = std::max ((int) std::ceil (scale * (float) getHeight()), 1);
    if (ownImage.getWidth() != pixelWidth || ownImage.getHeight() != pixelHeight)
        ownImage = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);

    compose (ownImage, {}, nullptr, scale);
    g.drawImageTransformed (ownImage, juce::AffineTransform::scale (1.0f / scale));
}

juce::String Panel::titleText (const juce::String& name, const juce::String& sub, const juce::Font& font, float width)
{
    // The kind's name matters more than its first option: the subtitle goes first,
    // and only a name that is too long on its own is shortened (with an ellipsis).
    const auto upperName = name.toUpperCase();
    if (sub.isNotEmpty())
    {
        const auto full = upperName + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + sub.toUpperCase();
        if (theme::stringWidth (font, full) <= width)
            return full;
    }

    return upperName;
}

void Panel::renderTitle (juce::Graphics& g, const juce::String& sub)
{
    const float w = (float) getWidth();

    // While hovered the title makes room for the menu and close glyphs.
    const float reserve = hover ? 42.0f : 6.0f;
    const auto font = theme::caption (9.5f);
    const juce::Rectangle<float> box (8.0f, 0.0f, std::max (std::max (w - 8.0f, 0.0f) - reserve, 0.0f), titleHeight);
    const auto title = titleText (titleName(), sub, font, box.getWidth());

    g.setFont (font);
    g.setColour (hover ? theme::colour::text.withAlpha (0.85f) : theme::colour::textDim.withAlpha (0.42f));
    g.drawText (title, box, juce::Justification::centredLeft, true);

    if (! hover)
        return;

    g.setColour (theme::colour::text.withAlpha (0.7f));
    for (const float cx : { w - 34.0f, w - 30.0f, w - 26.0f })
        g.fillEllipse (cx - 1.2f, 8.3f, 2.4f, 2.4f);

    g.drawLine (w - 15.5f, 6.0f, w - 8.5f, 13.0f, 1.3f);
    g.drawLine (w - 15.5f, 13.0f, w - 8.5f, 6.0f, 1.3f);
}

//==============================================================================

void Panel::mouseMove (const juce::MouseEvent& e)
{
    hover = true;

    if (closeBox().contains (e.position) || menuBox().contains (e.position))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (titleBar().contains (e.position))
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Panel::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
}

void Panel::mouseExit (const juce::MouseEvent&)
{
    hover = false;
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown() || menuBox().contains (e.position))
    {
        showMenu();
    }
    else if (closeBox().contains (e.position) && hover)
    {
        // The glyph only shows while hovered; a press where it would be is otherwise
        // an ordinary title-bar press.
        postRemoval();
    }
    else if (titleBar().contains (e.position))
    {
        dragging = true;
        if (onDrag)
            onDrag (*this, e, 0);
    }
    else
    {
        contentClicked (e);
    }
}

void Panel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging && onDrag)
        onDrag (*this, e, 1);
}

void Panel::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    dragging = false;
    if (onDrag)
        onDrag (*this, e, 2);
}

void Panel::mouseDoubleClick (const juce::MouseEvent&) {}

// Removing deletes this component, so it never happens inside the event that asks
// for it: it is posted, and dropped if the panel has gone by the time it runs.
void Panel::postRemoval()
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Panel> (this)]
    {
        if (auto* panel = safe.getComponent(); panel != nullptr && panel->onRemove)
            panel->onRemove (*panel);
    });
}

//==============================================================================

juce::PopupMenu Panel::buildMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader (panelName (type));

    const auto& options = optionsFor ((int) type);
    for (size_t k = 0; k < options.size(); ++k)
    {
        const auto& option = options[k];
        const int chosen = opt (option.key);

        juce::PopupMenu choices;
        for (int i = 0; i < option.choices.size(); ++i)
            choices.addItem (firstOptionId + choicesPerOption * (int) k + i, option.choices[i], true, i == chosen);

        menu.addSubMenu (option.label, choices, true);
    }

    addExtraMenuItems (menu);
    menu.addSeparator();
    menu.addItem (removeId, "Remove panel", true, false);
    return menu;
}

void Panel::showMenu()
{
    showMenuAsync (buildMenu(), juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                   [safe = juce::Component::SafePointer<Panel> (this)] (int result)
                   {
                       if (auto* panel = safe.getComponent())
                           panel->handleMenu (result);
                   });
}

void Panel::handleMenu (int result)
{
    if (result == removeId)
    {
        postRemoval();
    }
    else if (result >= firstOptionId)
    {
        const auto& options = optionsFor ((int) type);
        const auto k = (size_t) ((result - firstOptionId) / choicesPerOption);
        if (k >= options.size())
            return;

        if (ctx.commands != nullptr)
            ctx.commands->setOption (*this, options[k].key, (result - firstOptionId) % choicesPerOption);
    }
    else if (result >= 100 && result <= 999)
    {
        extraMenuResult (result);
    }
}

//==============================================================================

void showMenuAsync (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // A menu is a window of its own and would otherwise take JUCE's default look: it
    // takes the look of the window it belongs to (its submenus follow it).
    if (auto* target = options.getTargetComponent())
        menu.setLookAndFeel (&target->getLookAndFeel());

    menu.showMenuAsync (options, std::move (onResult));
}

std::unique_ptr<Panel> createPanel (Context& context, const juce::ValueTree& node)
{
    return panelKind ((PanelType) (int) node.getProperty (layout::key::type)).make (context, node);
}

} // namespace ov
