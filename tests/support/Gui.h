#pragma once

#include "TestSignals.h"

#include "panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ov
{
class Editor;
}

namespace ov::test
{

/** The window's commands for panels tested without a window: options, the pause and a
    reset are carried out as the editor carries them out; every call is counted. */
struct PanelCommands final : Commands
{
    explicit PanelCommands (Processor& p) : processor (p) {}

    void setPaused (bool paused) override;
    bool isPaused() const override;
    void resetMeasurement() override;
    void setOption (Panel& panel, const char* key, int choice) override;
    void setResetOnPlay (bool) override { ++others; }
    void exportReport() override { ++others; }
    void addPanel (PanelType) override { ++others; }
    void removePanel (int) override { ++others; }
    void movePanel (int, int) override { ++others; }
    void setStandard (const DeliveryStandard*) override { ++others; }
    void setRows (int) override { ++others; }
    void setPalette (int) override { ++others; }
    void setZoom (int) override { ++others; }
    void setGlow (bool) override { ++others; }
    void restoreDefaultLayout() override { ++others; }

    Processor& processor;
    int optionChanges = 0, pauses = 0, resets = 0, others = 0;
};

/** Sets an option of a panel node for a test: a choice of an option stored by id as
    its id, any other value stored as it is (in range or not, as a host might). */
void setOption (juce::ValueTree& node, const char* key, int value);

/** Runs every message posted so far (deferred removals, menu results) and returns
    when the queue is empty. */
void pumpMessages();

/** A mouse event at a position in the component's own coordinates, from the main mouse source. */
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position,
                          juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));

/** The component drawn as a host would show it. */
juce::Image snapshot (juce::Component& component);

/** Writes a picture into the test's working folder (the build tree), for a person to look at. */
void writePng (const juce::Image& image, const juce::String& name);

/** Plays a signal through the processor while the editor's timer steps once per
    1/60 s of audio, as a host and its message thread would. */
void playWithEditor (Processor& processor, Editor& editor, const Signal& signal);

/** One item of a popup menu as a user would see it. */
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    bool hasImage;
};

/** Every item of a menu, submenus included, in order. */
std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu);

/** The ids of the ticked items. */
std::vector<int> tickedIds (const juce::PopupMenu& menu);

/** A layout document with one panel per (type, weight), the given rows setting and size. */
juce::ValueTree layoutOf (std::initializer_list<std::pair<PanelType, double>> panels, int rows, int width, int height);

/** Feeds n samples of a left and a right channel to a panel, as a stereo bus brings them. */
void feedStereo (Panel& panel, const float* left, const float* right, int n);

/** Feeds a whole signal to a panel in one call (a mono signal on both channels). */
void feedPanel (Panel& panel, const Signal& signal);

/** Plays a signal to the panels one 1/60 s tick at a time (800 samples at 48 kHz), as
    the editor's timer would; through the processor first when one is given. */
void playToPanels (const std::vector<std::unique_ptr<Panel>>& panels, const Signal& signal, Processor* processor = nullptr);

/** The panels drawn side by side, in rows of the given number of columns of equal cells. */
juce::Image panelSheet (const std::vector<std::unique_ptr<Panel>>& panels, int columns);

/** Pixels brighter than 0.35 on a grid of the given pitch inside an area, a measure of how much is drawn there. */
int brightPixels (const juce::Image& image, juce::Rectangle<int> area, int pitch);

} // namespace ov::test
