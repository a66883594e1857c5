#pragma once

#include "Measurement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace ov
{
class Editor;
}

namespace ov::measure
{

/** Opens Orvane's editor on the measured processor, runs its timer step once per
    1/60 s of audio as a host's message thread would, and at the end of the
    programme draws the window into a PNG file (written as writeOutput writes). Needs a JUCE GUI initialiser. */
class EditorPicture final : public Observer
{
public:
    /** layout: a layout document to install first (read like a restored state);
        size: the window size, else the layout's own; zoom: in percent, else the
        layout's own. The picture has the window's size times the zoom. */
    EditorPicture (juce::String png, std::optional<juce::ValueTree> layout, std::optional<juce::Point<int>> size,
                   std::optional<int> zoom = {});
    ~EditorPicture() override;

    void prepared (Processor& processor) override;
    void played (Processor& processor, double seconds) override;
    void finished (Processor& processor) override;

    /** After the run: why the PNG could not be written, or an empty string. */
    juce::String problem() const { return writeProblem; }

private:
    juce::String path;
    std::optional<juce::ValueTree> layout;
    std::optional<juce::Point<int>> size;
    std::optional<int> zoom;
    std::unique_ptr<Editor> editor;
    juce::int64 steps = 0;
    juce::String writeProblem { "was not drawn" };
};

} // namespace ov::measure
