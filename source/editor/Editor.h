#pragma once

#include "Grid.h"
#include "PaletteButton.h"
#include "panels/Panel.h"
#include "theme/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace ov
{

class Processor;

/** The plug-in window: a header with the logo, the title and the "+ PANEL",
    palette and "VIEW" buttons over a grid of up to twelve meter panels in one to
    three rows, resized by dragging the gaps between them.

    The editor keeps a working copy of the processor's layout document and writes
    every edit back at once (the Commands); it reloads only when the host restores a
    state. Its timer drains the processor's sample FIFO, feeds and ticks the panels
    and draws again only the panels whose picture changed. Message thread only; it
    takes no lock of its own. */
class Editor final : public juce::AudioProcessorEditor,
                     public Commands,
                     private juce::Timer
{
public:
    explicit Editor (Processor& processor);
    ~Editor() override;

    using Divider = Grid::Divider;

    /** One animation step of dt seconds: reload a restored layout, drain the FIFO,
        feed and tick the panels, follow the momentary loudness with the glow, draw
        again what changed. The timer calls it 60 times a second, five times once the
        window has stood still for half a second. */
    void step (float dt);

    /** Rebuilds every panel from the working layout. */
    void applyLayout();
    /** Writes the working layout, with the window size, back to the processor. */
    void save();

    // The grid
    void layoutPanels();
    int rowCount() const;
    /** The smallest window the panels allow at the current width. */
    juce::Point<int> minimumSize() const;
    static constexpr juce::Point<int> maximumSize { 3200, 1600 };
    int indexOf (const Panel* panel) const;
    int dividerAt (juce::Point<float> position) const;
    bool dragDivider (int index, float dx);

    // The commands (see Commands), carried out on the working layout and saved at once.
    void setPaused (bool paused) override;
    bool isPaused() const override;
    void resetMeasurement() override;
    void setResetOnPlay (bool on) override;
    void exportReport() override;
    /** Writes the report of the measurement since the last reset to a page (and its
        JSON twin beside it): what the file chooser's answer does. Returns why it could
        not, or an empty string. */
    juce::String exportReportTo (const juce::File& page);
    void addPanel (PanelType type) override;
    void removePanel (int index) override;
    void movePanel (int from, int to) override;
    void setOption (Panel& panel, const char* key, int choice) override;
    void setStandard (const DeliveryStandard* standard) override;
    void setRows (int rows) override;
    void setPalette (int palette) override;
    void setZoom (int percent) override;
    void setGlow (bool on) override;
    void restoreDefaultLayout() override;

    /** The window's zoom in percent (100 to 200 in steps of 25), stored in the layout. */
    int zoomPercent() const;
    /** The host's content scale; it multiplies with the zoom. */
    void setScaleFactor (float newScale) override;

    // The header menus. Each show... opens its menu asynchronously; the ...Result
    // operations are what a chosen item does (0 or less: dismissed).
    void showAddMenu();
    void showPaletteMenu();
    void showViewMenu();
    juce::PopupMenu buildAddMenu() const;
    juce::PopupMenu buildPaletteMenu() const;
    juce::PopupMenu buildViewMenu() const;
    void addMenuResult (int result);
    void paletteMenuResult (int result);
    void viewMenuResult (int result);

    /** Read-only views for tests and tools. */
    const juce::ValueTree& getLayout() const { return layout; }
    const std::vector<std::unique_ptr<Panel>>& getPanels() const { return panels; }
    const std::vector<Divider>& getDividers() const { return dividers; }
    const Context& getContext() const { return ctx; }
    float getGlowLevel() const { return glowLevel; }
    /** The panels that draw only what they are fed rest on a still, silent window. */
    bool panelsRest() const { return quietSeconds >= restAfterSeconds; }
    juce::Button& getAddButton() { return addButton; }
    juce::Button& getViewButton() { return viewButton; }
    PaletteButton& getPaletteButton() { return paletteButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    /** Makes, wires and shows the panel for a node of the layout, last in the list. */
    void appendPanel (const juce::ValueTree& node);
    void wire (Panel& panel);
    void panelDragged (Panel& panel, const juce::MouseEvent& e, int phase);
    void showMenu (const juce::PopupMenu& menu, juce::Component& button, void (Editor::*result) (int));
    /** The grid of the current panels, row setting and window size. */
    Grid grid() const;
    void updateSizeLimits (const Grid& g, int rows);
    void applyZoom();
    /** The window's background, header and glow rings at a pixel scale, drawn again
        only when one of them changed; the panels' corners copy from it too. */
    const juce::Image& currentBackdrop (float scale);
    void renderBackdrop (const std::array<juce::uint8, 4>& ringAlphas, float scale);
    /** The glow rings' alphas for the glow level now. */
    std::array<juce::uint8, 4> ringAlphas() const;

    juce::ValueTree layout;
    // The name JUCE's base class also gives its (less specific) reference to the same
    // processor: ours is the one the editor uses.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field")
    Processor& processor;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    Context ctx;
    theme::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> logo;
    juce::TextButton addButton { "+ PANEL" };
    juce::TextButton viewButton { "VIEW" };
    PaletteButton paletteButton;
    std::vector<std::unique_ptr<Panel>> panels;
    std::vector<Divider> dividers;
    int activeDivider = -1;
    float lastDragX = 0.0f;
    int draggedPanel = -1;
    std::vector<std::vector<float>> scratch; // one per channel fed; a surround bus's made on first use
    int seenGeneration = 0;
    double lastTickMs = 0.0;
    float glowLevel = 0.0f;
    static constexpr int activeHz = 60, stillHz = 5;
    int timerHz = activeHz;
    int stillSteps = 0;   // steps in a row that changed nothing on the screen
    float quietSeconds = 0.0f; // how long the picture has stood still on digital silence
    // A frame asked for and not yet painted (the display or its server has not taken
    // the last one): the steps meanwhile only feed the panels, which then tick once
    // over the time held. At most maxHeldSteps in a row, so stalled paints still move.
    bool framePending = false;
    bool showing = true;
    float secondsSinceShowing = 1.0f; // looks at the first step
    int heldSteps = 0;
    float heldSeconds = 0.0f;
    static constexpr int maxHeldSteps = 2;
    static constexpr float restAfterSeconds = 5.0f;
    float hostScale = 1.0f;     // the host's content scale
    float appliedScale = 1.0f;  // host scale times zoom, as last applied to the transform
    juce::Image background;
    int backgroundPalette = -1;
    float backgroundScale = 0.0f; // device pixels per logical pixel the two images were drawn for

    // Background, logo, title and glow rings as last drawn, and what they were drawn for.
    // The rings' colours take whole alpha steps, so this changes only when a step does.
    juce::Image backdrop;
    std::array<juce::uint8, 4> backdropRingAlphas {};
    std::array<juce::uint8, 4> shownRingAlphas {}; // as the last step had them drawn
    // How far the rings reach from a panel's edge, out (the fourth ring and its
    // stroke) and in (the rounded corners they show through), in window pixels.
    static constexpr int ringReach = 8;
    std::vector<juce::Rectangle<int>> backdropPanels;
    bool backdropValid = false;

    // The window's picture as last composed (see paint), and the parts of it that show
    // the backdrop, in pixels, for the panels' places and the scale they were found for.
    juce::Image picture;
    juce::RectangleList<int> gaps;
    std::vector<juce::Rectangle<int>> gapsPanels;
    float gapsScale = 0.0f;

    // JUCE's tooltip window polls the pointer's position about eighteen times a second
    // for as long as it exists, so it exists only while the pointer is over the window:
    // made when the pointer comes in, let go by the first step after it has left.
    struct TooltipsOnHover final : juce::MouseListener
    {
        explicit TooltipsOnHover (Editor& e) : editor (e) {}
        void mouseEnter (const juce::MouseEvent&) override;
        Editor& editor;
    };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<juce::FileChooser> reportChooser; // while "Export report…" asks where
    TooltipsOnHover tooltipsOnHover { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace ov
