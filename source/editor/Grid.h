#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace ov
{

/** Where the window's panels go: their rows, each panel's rectangle, the gaps a user
    drags and the smallest window they allow, from each panel's share of its row
    (its weight), its kind's minimum width, the row setting and the window's size.
    Sizes are the window's own units, before the zoom scales the whole window.
    Plain arithmetic: no component, no window. */
class Grid
{
public:
    static constexpr float gap = 6.0f;               // margins, gaps between panels and between rows
    static constexpr float top = 36.0f;              // below the header
    static constexpr double minimumRowHeight = 88.0; // the row of the smallest window
    static constexpr int maximumRows = 3;

    struct Cell
    {
        double weight;
        double minimumWidth;
    };

    /** The gap between two neighbouring panels of a row, which the user drags. */
    struct Divider
    {
        int left;                    // index of the panel left of the gap
        int right;                   // index of the panel right of it
        juce::Rectangle<float> area; // the gap: 6 pixels wide, the row's height
    };

    struct Placement
    {
        std::vector<juce::Rectangle<int>> bounds; // one per cell, in cell order
        std::vector<Divider> dividers;
        int rows = 1;                              // rows in use
    };

    /** rowsSetting: 0 chooses the rows from the height, 1 to 3 fixes them. */
    Grid (std::vector<Cell> cells, int rowsSetting, juce::Point<int> windowSize);

    /** The area below the header, inside the margins. */
    juce::Rectangle<float> area() const;

    /** The rows the panels take: the setting, or one per 250 pixels of height and then
        one more while a row cannot give each of its panels its minimum width. */
    int rowCount() const;

    /** The panels of each row for a row count, in panel order; no row empty. */
    std::vector<std::vector<int>> assignRows (int rows) const;

    /** Every panel's rectangle and the dividers between them. */
    Placement place() const;

    /** The smallest window the panels allow at the current width. */
    juce::Point<int> minimumSize() const;

    /** The smallest window for the panels laid out in the given number of rows. */
    juce::Point<int> minimumSizeFor (int rows) const;

private:
    /** The width a row needs to give each of its panels its minimum. */
    double minimumRowWidth (const std::vector<int>& row) const;
    bool rowsFit (const std::vector<std::vector<int>>& rows) const;
    /** The widths of a row's panels in the usable width (gaps taken off). */
    std::vector<double> rowWidths (const std::vector<int>& row, double usable) const;

    std::vector<Cell> cells;
    int rowsSetting;
    juce::Point<int> size;
};

} // namespace ov
