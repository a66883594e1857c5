#include "Gui.h"

#include "editor/Editor.h"

namespace juce
{
// JUCE's own Linux message pump; the test build permits no modal loops, so it is
// declared here to run posted messages to the end.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ov::test
{

void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, position, now, 1, false);
}

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

void playWithEditor (Processor& processor, Editor& editor, const Signal& signal)
{
    const int frame = (int) std::lround (processor.getSampleRate() / 60.0);
    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> buffer (channels, frame);
    juce::MidiBuffer midi;

    // The editor, not the player, drains the FIFO here.
    for (int done = 0; done < signal.size(); done += frame)
    {
        const int n = std::min (frame, signal.size() - done);
        buffer.setSize (channels, n, false, false, true);
        buffer.copyFrom (0, 0, signal.left.data() + done, n);
        if (channels > 1)
            buffer.copyFrom (1, 0, (signal.stereo() ? signal.right : signal.left).data() + done, n);

        processor.processBlock (buffer, midi);
        editor.step (1.0f / 60.0f);
    }
}

std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.image != nullptr });
    }
    return entries;
}

std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (const auto& entry : menuEntries (menu))
        if (entry.ticked)
            ids.push_back (entry.id);
    return ids;
}

juce::ValueTree layoutOf (std::initializer_list<std::pair<PanelType, double>> panels, int rows, int width, int height)
{
    auto layout = ov::layout::defaults();
    layout.removeAllChildren (nullptr);
    layout.setProperty ("rows", rows, nullptr);
    layout.setProperty ("w", width, nullptr);
    layout.setProperty ("h", height, nullptr);
    for (const auto& [type, weight] : panels)
        layout.appendChild (ov::layout::makePanel (type, weight), nullptr);
    return layout;
}

void PanelCommands::setPaused (bool paused)
{
    processor.setPaused (paused);
    ++pauses;
}

bool PanelCommands::isPaused() const
{
    return processor.isPaused();
}

void PanelCommands::resetMeasurement()
{
    processor.requestReset();
    ++resets;
}

void PanelCommands::setOption (Panel& panel, const char* key, int choice)
{
    if (const auto* option = findOption (panel.getType(), key))
    {
        layout::writeOption (panel.node, *option, choice);
        panel.optionsChanged();
        ++optionChanges;
    }
}

void setOption (juce::ValueTree& node, const char* key, int value)
{
    const auto* option = findOption ((PanelType) (int) node.getProperty (layout::key::type), key);
    if (option != nullptr && ! option->ids.isEmpty())
        layout::writeOption (node, *option, value);
    else
        node.setProperty (key, value, nullptr);
}

void feedStereo (Panel& panel, const float* left, const float* right, int n)
{
    const float* channels[] = { left, right };
    panel.feed (channels, 2, n);
}

void feedPanel (Panel& panel, const Signal& signal)
{
    feedStereo (panel, signal.left.data(), (signal.stereo() ? signal.right : signal.left).data(), signal.size());
}

void playToPanels (const std::vector<std::unique_ptr<Panel>>& panels, const Signal& signal, Processor* processor)
{
    constexpr int tickSamples = 800;
    for (int start = 0; start + tickSamples <= signal.size(); start += tickSamples)
    {
        const auto slice = [&] (const std::vector<float>& channel)
        {
            return channel.empty() ? channel : std::vector<float> (channel.begin() + start, channel.begin() + start + tickSamples);
        };
        const Signal block { slice (signal.left), slice (signal.right) };
        if (processor != nullptr)
        {
            play (*processor, block, tickSamples);
            panels.front()->context().refresh();
        }
        for (const auto& panel : panels)
        {
            feedPanel (*panel, block);
            panel->tick (1.0f / 60.0f);
        }
    }
}

juce::Image panelSheet (const std::vector<std::unique_ptr<Panel>>& panels, int columns)
{
    const int cellWidth = panels.front()->getWidth(), cellHeight = panels.front()->getHeight();
    const int rows = ((int) panels.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, columns * cellWidth, rows * cellHeight, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff0b0b0c));
    for (size_t i = 0; i < panels.size(); ++i)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin ((int) i % columns * cellWidth, (int) i / columns * cellHeight);
        panels[i]->paintEntireComponent (g, true);
    }
    return sheet;
}

int brightPixels (const juce::Image& image, juce::Rectangle<int> area, int pitch)
{
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); y += pitch)
        for (int x = area.getX(); x < area.getRight(); x += pitch)
            lit += image.getPixelAt (x, y).getBrightness() > 0.35f;
    return lit;
}

} // namespace ov::test
