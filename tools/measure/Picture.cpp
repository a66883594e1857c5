#include "Picture.h"
#include "OutputFile.h"

#include "editor/Editor.h"
#include "plugin/Processor.h"

namespace ov::measure
{

namespace
{
constexpr double frameRate = 60.0;
}

EditorPicture::EditorPicture (juce::String png, std::optional<juce::ValueTree> layoutToUse, std::optional<juce::Point<int>> sizeToUse,
                              std::optional<int> zoomToUse)
    : path (std::move (png)), layout (std::move (layoutToUse)), size (sizeToUse), zoom (zoomToUse)
{
}

EditorPicture::~EditorPicture() = default;

void EditorPicture::prepared (Processor& processor)
{
    if (layout)
        processor.setLayout (*layout, true);

    editor = std::make_unique<Editor> (processor);
    if (size)
        editor->setSize (size->x, size->y);
    if (zoom)
        editor->setZoom (*zoom);
}

void EditorPicture::played (Processor&, double seconds)
{
    // One timer step for every frame's worth of audio played so far.
    while ((double) (steps + 1) / frameRate <= seconds)
    {
        editor->step ((float) (1.0 / frameRate));
        ++steps;
    }
}

void EditorPicture::finished (Processor&)
{
    // The window's next tick, which shows what the end of the file brought: the true
    // peak of its last samples, flushed from the meter's filters when the audio ended.
    editor->step ((float) (1.0 / frameRate));

    // Drawn as the window shows at its zoom: the logical size times the zoom, in pixels.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) editor->zoomPercent() / 100.0f);
    editor.reset();

    juce::MemoryOutputStream png;
    writeProblem = juce::PNGImageFormat().writeImageToStream (image, png) ? writeOutput (path, png.getData(), png.getDataSize())
                                                                          : juce::String ("cannot be encoded as PNG");
}

} // namespace ov::measure
