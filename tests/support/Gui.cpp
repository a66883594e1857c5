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
    auto layout = Processor::defaultLayout();
    layout.removeAllChildren (nullptr);
    layout.setProperty ("rows", rows, nullptr);
    layout.setProperty ("w", width, nullptr);
    layout.setProperty ("h", height, nullptr);
    for (const auto& [type, weight] : panels)
        layout.appendChild (Processor::makePanel (type, weight), nullptr);
    return layout;
}

} // namespace ov::test
