#pragma once

#include "Panel.h"
#include "dsp/LevelMeter.h"

#include <array>
#include <vector>

namespace ov
{

/** The stereo image in mid/side orientation (mono straight up, left and right along
    the upper diagonals) as a persistent point cloud ("Dots"), connected strokes
    ("Lines") or a half-disc of the largest excursion per direction ("Flower"), with
    an optional phase-correlation meter from -1 to +1 below it. The cloud is plotted
    and rendered into an image in tick; painting only blits it. */
class StereoPanel final : public Panel
{
public:
    StereoPanel (Context& context, juce::ValueTree panelNode);

    void feed (const float* const* channels, int numChannels, int n) override;
    bool drawsOnlyWhatItIsFed() const override { return true; }
    void tick (float dt) override;

    static constexpr int queueLimit = 32768; // sample pairs plotted per tick at most

    /** The scope's square side in pixels for the current size and options. */
    int scopeSize() const;
    /** Pixels per unit of mid or side for a scope of side n, by the "Gain" option. */
    float gain (int n) const;
    /** The direction bin 0..71 (0 right, 71 left) of a mid/side point, the lower half folded up. */
    static int petalBin (float mid, float side);

    std::vector<float> pendingLeft, pendingRight;
    /** The cloud's density at a cell of the scope's grid. */
    float cellDensity (int row, int column) const;

    std::vector<float> density; // each cell's density times cloudUnit
    float cloudUnit = 1.0f;
    // The cloud's extent: the cells that may hold anything (the rest are exactly 0), and
    // the scope image's pixels that may not be transparent. A cloud fills a part of its
    // square; only that part is faded, rendered and drawn each frame.
    juce::Rectangle<int> litCells, drawnCells;
    float petals[72] {};
    juce::Image scopeImage;
    juce::uint32 heatColours[256] {};
    std::array<juce::PixelARGB, 4096> cellPixels {}; // the scope's pixel by density (see makeCellPixels)
    int heatPalette = -1;
    StereoCorrelation statistics;
    std::uint64_t scopeHash = 0; // the scope's picture as last rendered
    bool densityClear = false;   // every cell faded to nothing, and nothing waits to be plotted
    float envelope = 0.1f;
    float level = 0.05f;

protected:
    void paintContent (juce::Graphics& g, juce::Rectangle<float> area) override;
    void paintStatic (juce::Graphics& g, juce::Rectangle<float> area) override;
    void addPictureState (PictureKey& key) const override;

private:
    /** The correlation meter's track in the content area. */
    juce::Rectangle<float> correlationTrack (juce::Rectangle<float> area) const;
    /** The correlation's marker, a capsule drawn once per zoom. */
    void drawMarker (juce::Rectangle<float> box);
    juce::Rectangle<float> scopeArea() const;
    /** Brings the cells back to a unit of 1, clearing the spent ones, and finds the cloud's extent. */
    void settleCloud (int n);
    /** The dots' and lines' square, centred in the scope's area. */
    static juce::Rectangle<float> cloudSquare (juce::Rectangle<float> scope);
    void updateStatistics (float dt);
    void plotFlower (float dt, float g, float half);
    void plotCloud (float dt, float g, int n, bool lines);
    void renderScope (int n);
    void makeCellPixels();
    void paintFlower (juce::Graphics& g, juce::Rectangle<float> scope);
    void paintCloud (juce::Graphics& g, juce::Rectangle<float> scope);
    /** Places the channel names of the scope: left, right and, when not empty, mid. */
    void channelLabels (juce::Rectangle<float> left, juce::Rectangle<float> right, juce::Rectangle<float> mid);
    void paintCorrelation (juce::Graphics& g, juce::Rectangle<float> area);

    juce::Path petalShape;
    juce::Image marker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoPanel)
};

} // namespace ov
