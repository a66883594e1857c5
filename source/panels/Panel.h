#pragma once

#include "ColumnTrace.h"
#include "TextLayout.h"
#include "Commands.h"
#include "dsp/PsrMeter.h"
#include "dsp/Readings.h"
#include "panels/PanelKinds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace ov
{

class MeterBank;

/** What the editor shares with every panel. Exactly one exists, owned by the
    editor, which alone writes it; panels read it on the message thread. A panel
    knows the measurement only through it (the bus's meters and their readings) and
    acts only through the commands: never the plug-in itself. */
struct Context
{
    explicit Context (const MeterBank& m, Commands* c = nullptr) noexcept : meters (m), commands (c) {}

    const MeterBank& meters;      // the bus's meters: the loudness history hop by hop
    Commands* commands = nullptr; // what the window does for a panel; the editor sets it
    int palette = 0;            // index into the palettes; every reader clamps it
    Readings readings {};       // the meters, taken once per timer tick
    double sampleRate = 48000.0; // the processor's rate, refreshed every timer tick
    bool stereo = true;         // two or more input channels
    int channels = 2;           // input channels: 1, 2, or a surround bus's 5 to 8

    /** Takes this tick's readings and the bus they came from. */
    void refresh();

    /** Whether the measurement is held, as it is now: a pause clicked shows at once,
        not at the next tick. */
    bool paused() const;

    /** The window's PSR meter (the peak-to-short-term-loudness ratio), run here on the
        samples the window is fed, in the bus's order, so the audio thread never pays for
        it: the editor hands it every tick's samples while a panel shows PSR. It starts
        again with the measurement (a reset, another bus, rate or dual mono) and after
        a step it was not given. */
    void measurePsr (const float* const* samples, int numChannels, int n);
    /** The newest PSR (dB), none before 3 s of sound. */
    std::optional<float> psr() const noexcept { return readingOf (psrMeter != nullptr ? psrMeter->psr() : PsrMeter::noValue); }
    /** The PSR at the end of one of the meters' history hops (HistoryEntry's numbering),
        -infinity where there is none: each hop the window's meter judges is filed
        under the measurement's newest hop, so the two histories run side by side. */
    float psrOfHop (std::uint32_t hop) const noexcept;

private:
    void restartPsr();

    std::unique_ptr<PsrMeter> psrMeter;         // made when a panel first asks
    std::vector<float> psrByHop;                // the meters' history length, a ring
    std::int64_t psrHopsFiled = 0;              // the window meter's hops filed so far
    std::int64_t newestFiled = -1;              // the newest of the meters' hops filed under
    std::uint32_t seenHops = 0;                 // the meters' hops at the last tick
    const ChannelLayout* psrLayout = nullptr;   // what the PSR meter is prepared for
    double psrRate = 0.0;
    bool psrTwice = false;
    bool psrFedThisStep = false, psrFedLastStep = false; // whether the step before was measured
};

/** A fingerprint of what a panel draws: the same key, the same picture. Numbers are
    taken to a hundredth, so that a change no one could see leaves it alone. */
class PictureKey
{
public:
    void add (float value) noexcept;
    void add (double value) noexcept { add ((float) value); }
    void add (int value) noexcept { mix ((std::uint64_t) (std::int64_t) value); }
    void add (bool value) noexcept { mix (value ? 1u : 2u); }
    /** A whole fingerprint of something drawn (another key's value, a hash), mixed in as it is. */
    void add (std::uint64_t bits) noexcept { mix (bits); }
    std::uint64_t value() const noexcept { return hash; }

private:
    void mix (std::uint64_t bits) noexcept;
    std::uint64_t hash = 14695981039346656037ull;
};

/** One meter in the editor's grid: the frame every kind shares (cached background,
    title bar with the kind's name and its first option, menu and close glyphs, the
    options menu) and the interface through which the editor feeds and animates it.

    A panel owns a handle to its node of the editor's layout document; its options
    live there under their keys (option:: in PanelKinds.h) and it reads them with
    opt(). It never writes the document or the measurement itself: a choice in its
    menu, a click or its pause goes to the window's Commands. It reports removal and
    title-bar drags to the editor through two callbacks and never repaints itself:
    the editor draws a panel again when its pictureKey() changes. Message thread only. */
class Panel : public juce::Component,
              public juce::SettableTooltipClient,
              private juce::ValueTree::Listener
{
public:
    Panel (Context& context, juce::ValueTree panelNode);
    ~Panel() override;

    juce::ValueTree node;
    std::function<void (Panel&)> onRemove;
    /** Title-bar drag: phase 0 press, 1 drag, 2 release. */
    std::function<void (Panel&, const juce::MouseEvent&, int phase)> onDrag;

    /** New audio since the last tick: n samples (0 to 65536) of each of numChannels
        channels, valid during the call: one on a mono bus, the front pair first and then
        the rest in the bus's order on a surround bus (centre, LFE, surrounds). Most
        kinds show the front pair (frontPair()); the levels meter shows every channel. */
    virtual void feed (const float* const* channels, int numChannels, int n);

    /** The left and right channel of what feed() was given: a mono bus's one channel
        stands for both. */
    struct Pair
    {
        const float* left;
        const float* right;
    };
    static Pair frontPair (const float* const* channels, int numChannels) noexcept
    {
        if (numChannels <= 0)
            return { nullptr, nullptr };
        return { channels[0], numChannels > 1 ? channels[1] : channels[0] };
    }
    /** Advances the panel's own state by dt seconds (0.001 to 0.1). */
    virtual void tick (float dt);
    /** True if the panel draws only from the samples it is fed (not from the meters'
        readings): once its picture has stood still on digital silence for a while,
        more silence would draw the same again, so the editor lets it rest. */
    virtual bool drawsOnlyWhatItIsFed() const { return false; }

    /** Whether the panel shows the PSR (Context::psr): the window runs its PSR meter
        only while one does. */
    virtual bool showsPsr() const { return false; }

    /** Whether the kind shows the front pair of what it is fed (frontPair()), as the
        kinds fed audio do; on a wider bus its title says so. */
    virtual bool showsFrontPair() const { return drawsOnlyWhatItIsFed(); }
    /** An option value of this panel was just written to the node (by the commands). */
    virtual void optionsChanged();

    /** What the panel would draw now, as a fingerprint: the frame's own state (hover,
        a drag) and the kind's (addPictureState). The editor draws a panel again only
        when this changes, so a window whose meters stand still costs nothing to draw. */
    std::uint64_t pictureKey() const;
    /** The key of the picture the editor last had drawn. */
    std::uint64_t shownKey = 0;
    /** Shown after the kind's name in the title bar: by default the first option's choice. */
    virtual juce::String subtitle() const;
    /** The title bar's name: by default the kind's; a panel whose options make it
        another instrument says which (the levels panel's PPM or VU meter). */
    virtual juce::String titleName() const;

    /** The title's subtitle: the kind's, and on a bus wider than a pair, for a kind
        that shows the front pair, which pair it is ("L R of 7.1.4"). */
    juce::String titleSubtitle() const;

    PanelType getType() const { return type; }

    /** The current choice of an option, clamped to its choices; 0 for a key the kind lacks. */
    int opt (const char* key) const;

    juce::Rectangle<float> titleBar() const;
    juce::Rectangle<float> closeBox() const;
    juce::Rectangle<float> menuBox() const;
    juce::Rectangle<float> content() const;

    /** The size of this panel's type, margins and strokes: 1 at the size its kind's
        content has in the default window, up to 3 for a large panel, 0.85 for a small
        one. Everything that carries information is drawn at this scale. */
    float scale() const;

    /** The title bar's text in a width: the kind's name and its subtitle, or the name
        alone when both do not fit. */
    static juce::String titleText (const juce::String& name, const juce::String& sub, const juce::Font& font, float width);

    /** The texts the last paint laid out, with their boxes inside the content area. */
    const std::vector<panels::TextBox>& textBoxes() const { return text.boxes(); }

    /** The options menu: one submenu per option, the kind's own items, "Remove panel". */
    juce::PopupMenu buildMenu();
    void showMenu();
    /** Acts on an options-menu result (0 or less: dismissed). */
    void handleMenu (int result);

    void paint (juce::Graphics& g) override;

    /** Draws the panel into a window's picture (RGB, at a pixel scale) with its top left
        at a pixel: the static layer, the moving parts and the texts where its picture
        changed since the last time, and its corners over the window's backdrop (an
        image of the picture's size) always. After the first call the panel's own paint
        draws nothing: the window copies its picture to the screen in one piece. */
    void compose (juce::Image& picture, juce::Point<int> topLeft, const juce::Image* windowBackdrop, float scale);
    /** Marks the panel as drawn by its window's compose calls. */
    void composeInWindow() noexcept { inWindow = true; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

protected:
    /** Draws the meter's moving parts into the content area, over the static layer; the
        frame is drawn around them. The context is kept from frame to frame: a kind sets
        the colour or fill it draws with, and leaves the clip and the transform as it
        found them (a ScopedSaveState around any change to them). */
    virtual void paintContent (juce::Graphics& g, juce::Rectangle<float> area) = 0;
    /** Draws what stands still in the content area (grid lines, fixed marks) into the
        panel's static layer, which is drawn again only when the size, the zoom, the
        palette, an option or addStaticState changes, and copied under every frame. */
    virtual void paintStatic (juce::Graphics& g, juce::Rectangle<float> area);
    /** Adds what the static layer depends on beyond the size, zoom, palette and options. */
    virtual void addStaticState (PictureKey& key) const;

    /** Pixels per unit of the panel's coordinates in the picture being composed. */
    float pixelScale() const noexcept { return backdropScale > 0.0f ? backdropScale : 1.0f; }
    /** The static layer as last drawn (RGB, at the pixel scale, the panel's top left at
        its origin): what a picture drawn over it opaquely may blend its pixels with. */
    const juce::Image& staticImage() const noexcept { return staticLayer; }
    /** Counts the static layer's redraws: a layer made from it (makeLayer) is current
        while this stays the same. */
    std::uint32_t staticGeneration() const noexcept { return staticGenerationCount; }
    /** A copy of the static layer with more drawn over it, in the panel's coordinates and
        clipped to the frame's inside: a meter fully lit, for reveal() to show in part. */
    juce::Image makeLayer (const std::function<void (juce::Graphics&)>& draw) const;
    /** Copies an area of a layer from makeLayer into the picture being composed, as a
        rectangle filled there would cover it: a top or bottom edge that falls inside a
        pixel takes the layer's pixel in proportion. Whole pixel columns. */
    void reveal (const juce::Image& layer, juce::Rectangle<float> area);
    /** Draws an area of an image made at the panel's own units (one pixel per unit) with
        the image's top left at a point, enlarged pixel for pixel at a whole zoom, as an
        image drawn without smoothing: ARGB is blended, RGB copied. */
    void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::Point<int> topLeft, juce::Rectangle<int> area);
    /** Draws an image made at the pixel scale with its top left at the whole pixel
        nearest a point: ARGB blended, RGB copied. */
    void drawPixels (const juce::Image& image, juce::Point<float> topLeft);
    /** Fills a curve's columns at a thickness into the picture being composed, inside
        the content area (see ColumnTrace::fill). */
    template <typename ColourAt>
    void fillTrace (const panels::ColumnTrace& trace, float thickness, ColourAt&& colourAt)
    {
        trace.fill (target, origin, contentPixels(), thickness, std::forward<ColourAt> (colourAt));
    }
    /** Blends a colour over an area (panel units) of the picture being composed, inside
        the content area: whole pixel columns, the top and bottom rows in part (see
        panels::fillArea). A column of a waveform, without a graphics context's edge table. */
    void fillPixels (juce::Rectangle<float> area, juce::Colour colour);
    /** The content area in the picture being composed, in its pixels. */
    juce::Rectangle<int> contentPixels() const;
    /** Reveals a layer under a curve: in each of the trace's columns, from the top of the
        curve down to bottom (panel units). */
    void revealBelow (const juce::Image& layer, const panels::ColumnTrace& trace, float bottom);
    /** Adds everything the kind's picture depends on that changes as the audio plays.
        By default a number that changes every call: drawn again at every tick. */
    virtual void addPictureState (PictureKey& key) const;
    /** Kind-specific options-menu items, with ids 100 to 999. */
    virtual void addExtraMenuItems (juce::PopupMenu& menu);
    virtual void extraMenuResult (int id);
    /** A plain left click in the content part of the panel. */
    virtual void contentClicked (const juce::MouseEvent& e);

    Context& ctx;
    const PanelType type;

public:
    /** The context the panel shares with the others in its window. */
    Context& context() const noexcept { return ctx; }

protected:

    /** This frame's texts: paintContent offers them in order of importance and the
        frame draws those that were placed over the meter's marks. */
    panels::TextLayout text;

private:
    void postRemoval();
    void renderBackdrop (float scale);
    void renderStatic (float scale);
    void renderTitle (juce::Graphics& g, const juce::String& sub);
    void composeCorners (const juce::Image* window, float scale);
    std::uint64_t staticKey (float scale) const;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // The options as last read from the node, by their place in the kind's list (a
    // node's property is found by name, every option every frame otherwise); read
    // again after any property of the node changes.
    mutable std::array<int, 32> optionValues {};
    mutable std::uint32_t optionsRead = 0; // a bit per option whose value is known

    bool hover = false;
    bool dragging = false;
    mutable std::uint32_t pictureSerial = 0; // the default key: new at every look

    // The frame's background with its transparent rounded corners, and what for.
    juce::Image backdrop;
    int backdropPalette = -1;
    float backdropScale = 0.0f;

    // What stands still (the backdrop, the title, the kind's static drawing), opaque,
    // and the key it was drawn for.
    juce::Image staticLayer;
    std::uint64_t shownStaticKey = 0;
    std::uint32_t staticGenerationCount = 0;

    // Where the panel is composed (the window's picture, or its own image when drawn
    // alone) and a drawing context kept on it there (scaled, clipped to the frame's
    // inside), so that composing allocates nothing of its own. The panel's part of the
    // image is composed again only when the picture's key or the static layer changed.
    juce::Image target, ownImage;
    juce::Point<int> origin, contextSize;
    std::unique_ptr<juce::LowLevelGraphicsContext> targetContext;
    std::uint64_t composedKey = 0;
    bool composed = false;
    bool inWindow = false;
    std::vector<float> columnTops; // revealBelow's, in pixels; kept for its capacity

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

/** Shows a popup menu asynchronously and hands the chosen id (0 when dismissed) to
    the callback. Without any display there is nowhere to put a menu (the window
    drawn headless, into an image), so nothing is shown. */
void showMenuAsync (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

/** Makes the panel kind a layout node names; unknown kinds get a levels meter. */
std::unique_ptr<Panel> createPanel (Context& context, const juce::ValueTree& node);

} // namespace ov
