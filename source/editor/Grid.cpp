#include "Grid.h"

#include <algorithm>
#include <cmath>

namespace ov
{

namespace
{
// Panel bounds are rounded one value at a time, halves to even.
int roundEven (double v)
{
    return (int) std::nearbyint (v);
}
} // namespace

Grid::Grid (std::vector<Cell> cellsToPlace, int rows, juce::Point<int> windowSize)
    : cells (std::move (cellsToPlace)), rowsSetting (rows), size (windowSize)
{
}

juce::Rectangle<float> Grid::area() const
{
    return { gap, top, (float) std::max (size.x - 12, 0), (float) (std::max (size.y - 30, 12) - 12) };
}

int Grid::rowCount() const
{
    const int n = std::max ((int) cells.size(), 1);
    if (rowsSetting > 0)
        return std::min (n, rowsSetting);

    // One row per 250 pixels of grid height, halves away from zero; then one more
    // while a row cannot give each of its panels the width its kind needs.
    const int d = (int) std::round (area().getHeight() / 250.0f);
    int count = d <= 0 ? 1 : std::min ({ d, n, maximumRows });
    while (count < n && ! rowsFit (assignRows (count)))
        ++count;
    return count;
}

std::vector<std::vector<int>> Grid::assignRows (int rows) const
{
    double total = 0.0;
    for (const auto& cell : cells)
        total += cell.weight;

    // Rows fill in panel order; a panel moves on when the middle of its weight lies
    // beyond its row's share of the total, and no row is left empty.
    const int n = (int) cells.size();
    std::vector<std::vector<int>> members ((size_t) rows);
    int r = 0;
    double acc = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = cells[(size_t) i].weight;
        if (r < rows - 1 && ! members[(size_t) r].empty() && acc + w / 2.0 > (r + 1) * total / rows)
            ++r;
        if (r < rows - 1 && n - i <= rows - 1 - r && ! members[(size_t) r].empty())
            ++r;
        members[(size_t) r].push_back (i);
        acc += w;
    }

    members.erase (std::remove_if (members.begin(), members.end(), [] (const auto& m) { return m.empty(); }), members.end());
    return members;
}

double Grid::minimumRowWidth (const std::vector<int>& row) const
{
    double need = gap * (double) (std::max ((int) row.size(), 1) - 1);
    for (const int i : row)
        need += cells[(size_t) i].minimumWidth;
    return need;
}

bool Grid::rowsFit (const std::vector<std::vector<int>>& rows) const
{
    for (const auto& row : rows)
        if (row.size() > 1 && minimumRowWidth (row) > (double) area().getWidth())
            return false;
    return true;
}

std::vector<double> Grid::rowWidths (const std::vector<int>& row, double usable) const
{
    // Shares by weight; a panel whose share is below its kind's minimum gets the minimum
    // and the others share what is left, until every share is at least its minimum.
    // A row too narrow for all the minimums (a fixed row count) keeps the plain shares.
    std::vector<double> widths (row.size(), 0.0);
    std::vector<bool> fixed (row.size(), false);
    const bool feasible = minimumRowWidth (row) <= usable + gap * (double) (row.size() - 1);

    for (bool changed = true; changed;)
    {
        changed = false;
        double free = usable, weights = 0.0;
        for (size_t j = 0; j < row.size(); ++j)
        {
            if (fixed[j])
                free -= widths[j];
            else
                weights += cells[(size_t) row[j]].weight;
        }

        for (size_t j = 0; j < row.size(); ++j)
        {
            if (fixed[j])
                continue;

            const auto& cell = cells[(size_t) row[j]];
            widths[j] = weights > 0.0 ? cell.weight / weights * free : 0.0;
            if (feasible && widths[j] < cell.minimumWidth)
            {
                widths[j] = cell.minimumWidth;
                fixed[j] = changed = true;
                break;
            }
        }
    }
    return widths;
}

juce::Point<int> Grid::minimumSize() const
{
    return minimumSizeFor (cells.empty() ? 1 : (int) assignRows (rowCount()).size());
}

juce::Point<int> Grid::minimumSizeFor (int rows) const
{
    // Wide enough for the widest kind alone in a row, high enough for every row the
    // panels need at the current width to keep the smallest row height.
    double widest = 0.0;
    for (const auto& cell : cells)
        widest = std::max (widest, cell.minimumWidth);

    const double grid = (double) rows * minimumRowHeight + (double) gap * (double) (rows - 1);
    return { std::max (420, (int) std::ceil (widest + 2.0 * gap)), std::max (130, (int) std::ceil (top + grid + gap)) };
}

Grid::Placement Grid::place() const
{
    Placement p;
    if (cells.empty())
        return p;

    const auto grid = area();
    const auto members = assignRows (rowCount());
    const auto rowsUsed = (double) members.size();
    const double rowHeight = ((double) grid.getHeight() - gap * (rowsUsed - 1.0)) / rowsUsed;
    p.bounds.resize (cells.size());
    p.rows = (int) members.size();

    for (size_t row = 0; row < members.size(); ++row)
    {
        const auto& indices = members[row];
        const double rowTop = top + (double) row * (rowHeight + gap);

        const double usable = (double) grid.getWidth() - gap * (double) (indices.size() - 1);
        const auto shares = rowWidths (indices, usable);
        double x = gap;
        for (size_t j = 0; j < indices.size(); ++j)
        {
            const bool last = j + 1 == indices.size();
            const int i = indices[j];
            // The last panel takes whatever is left, so every row ends at the margin.
            const double width = last ? (gap + (double) grid.getWidth()) - x : shares[j];
            p.bounds[(size_t) i] = { roundEven (x), roundEven (rowTop), roundEven (width), roundEven (rowHeight) };
            x += width + gap;

            if (! last)
                p.dividers.push_back ({ i, indices[j + 1], juce::Rectangle<double> (x - gap, rowTop, gap, rowHeight).toFloat() });
        }
    }
    return p;
}

} // namespace ov
