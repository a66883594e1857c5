#pragma once

#include "Panel.h"
#include "dsp/Spectrum.h"

#include <cstdint>
#include <vector>

namespace ov
{

/** A scrolling spectrogram: every tick that brings new audio analyses one spectrum,
    maps it to a line of heat colours and scrolls the picture left (frequency
    upwards) or down (frequency across) by one, two or four lines. Each pixel keeps
    its level as a byte, so a palette change recolours the picture without losing it. */
class SpectrogramPanel final : public Panel
{
public:
    SpectrogramPanel (Context& context, juce::ValueTree panelNode);

    void feed (const float* const* channels, int numChannels, int n) override;
    bool drawsOnlyWhatItIsFed() const override { return true; }
    void tick (float dt) override;
    void optionsChanged() override;

    /** Rewrites every pixel of the picture from its level byte with the current heat colours. */
    void recolour();

    /** A level in dB as a byte 0..255 on the scale from floor to top (curved, so quiet detail shows). */
    static std::uint8_t levelByte (float db, float floor, float top);
    /** The premultiplied pixel of a level byte: the heat colour, fading towards black and transparency when quiet. */
    static juce::PixelARGB pixelOf (juce::uint32 heatColour, std::uint8_t level);

    Spectrum spectrum;
    juce::Image picture; // the levels in heat colours, each level a square of pixelScale pixels
    std::vector<std::uint8_t> levels; // one per logical pixel of the content, row-major, row 0 at the top
    int levelsWidth = 0, levelsHeight = 0;
    juce::uint32 heatColours[256] {};
    int heatPalette = -1;
    std::int64_t pending = 0;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;

private:
    /** Writes the square of picture pixels that shows the level at (x, line). */
    void setPixel (const juce::Image::BitmapData& bitmap, int x, int line, std::uint8_t level) const;
    /** Takes each picture row's background from the panel's static layer (the picture's
        top left there, and the layer's rows per picture row), or the palette's where
        none is drawn yet. */
    void takeBackground (juce::Point<int> topLeft, float pitch);

    // A picture that scrolls left is kept opaque, each pixel blended over the panel's
    // background of its row once when it is written (the background changes only down
    // the panel, never across it), so that each frame copies it instead of blending it.
    std::vector<juce::PixelRGB> rowBackground; // per picture row
    std::uint32_t backgroundGeneration = 0;     // the static layer's they were taken from
    juce::Point<int> backgroundPlace;           // where the picture was then, in pixels
    float backgroundPitch = 1.0f;               // and the layer's rows per picture row

    int pixelScale = 1; // device pixels per logical pixel at the last paint, when whole
    int pictureScale = 1; // the picture's pixels per level (pixelScale when it was made)
    int darkLines = 0;  // the newest lines that were all silence, up to the picture's extent
    std::uint32_t changes = 0; // counts every tick that changed the picture
    juce::PixelARGB heatPixels[256]; // pixelOf for every byte with the current heat colours

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramPanel)
};

} // namespace ov
