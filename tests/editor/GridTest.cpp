// The panel grid: rows, widths, dividers and moving panels.
#include "Gui.h"

#include "editor/Editor.h"
#include "editor/Grid.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;

namespace
{
// Tests that place only this kind give every panel the same minimum width, so their expected
// numbers follow from the weights and the window size.
constexpr auto L = PanelType::levels;

struct GridFixture : testing::Test
{
    // Declared before the editor, which is built on it, so that the editor is destroyed first.
    Processor processor;
    std::unique_ptr<Editor> editor;

    // The layout goes through the processor because the editor is handed nothing else and takes
    // its panels from there.
    Editor& open (juce::ValueTree layout)
    {
        processor.setLayout (layout, false);
        // The new editor is complete before the assignment destroys the old one, so a test that
        // calls this twice briefly has two editors on one processor.
        editor = std::make_unique<Editor> (processor);
        return *editor;
    }

    // The row of each panel, counted from the top by distinct y.
    std::vector<int> rowsOf() const
    {
        // Tops are collected in order of first appearance, and a panel's row is the position of
        // its y in that list. This counts from the top only while the panels are listed from the
        // top row down.
        std::vector<int> tops, rows;
        for (const auto& panel : editor->getPanels())
            if (std::find (tops.begin(), tops.end(), panel->getY()) == tops.end())
                tops.push_back (panel->getY());
        for (const auto& panel : editor->getPanels())
            rows.push_back ((int) (std::find (tops.begin(), tops.end(), panel->getY()) - tops.begin()));
        return rows;
    }

    // Reads the editor's working layout, which during a drag runs ahead of what
    // processor.copyLayout() returns; the tests use that difference to see when a change is saved.
    double weight (int index) const { return editor->getLayout().getChild (index).getProperty ("weight"); }
};
} // namespace

// The row of each cell.
std::vector<int> rowsOfCells (const Grid& grid, size_t cells)
{
    // A cell that no row lists keeps -1, which matches no expected row and so fails the
    // comparison.
    std::vector<int> rows (cells, -1);
    const auto members = grid.assignRows (grid.rowCount());
    for (size_t r = 0; r < members.size(); ++r)
        for (const int i : members[r])
            rows[(size_t) i] = (int) r;
    return rows;
}

std::vector<Grid::Cell> cellsOf (const std::vector<double>& weights, double minimumWidth = 48.0)
{
    std::vector<Grid::Cell> cells;
    for (const double w : weights)
        cells.push_back ({ w, minimumWidth });
    return cells;
}

// The expected rows fit a rule by the middle of each panel's share of the running weight. Eight
// equal panels in three rows give each row 2.67; the sixth has its middle at 5.5, past 5.33, and
// so opens the third row.
TEST (Grid, PanelsFillRowsByRunningWeight)
{
    struct Case
    {
        const char* what;
        std::vector<double> weights;
        // Zero rows asks for the automatic count; any other number is a request, which the grid
        // lowers when there are fewer panels than rows.
        int rows, height;
        std::vector<int> expected;
    };
    const std::vector<double> eight (8, 1.0);
    const Case cases[] = {
        { "one panel", { 1.0 }, 0, 260, { 0 } },
        { "three rows of one", { 1.0, 1.0, 1.0 }, 3, 260, { 0, 1, 2 } },
        { "two rows by weight", { 1.15, 0.55, 2.2, 2.0 }, 2, 260, { 0, 0, 0, 1 } },
        { "more rows than panels", { 1.0, 1.0 }, 3, 260, { 0, 1 } },
        { "no row left empty", { 1.0, 1.0, 8.0 }, 3, 720, { 0, 1, 2 } },
        { "automatic at 260", eight, 0, 260, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "automatic at 500", eight, 0, 500, { 0, 0, 0, 0, 1, 1, 1, 1 } },
        { "automatic at 700", eight, 0, 700, { 0, 0, 0, 1, 1, 2, 2, 2 } },
        // Kinds too wide for one row at 420 pixels take a row more.
        { "automatic, too narrow", { 1.0, 1.0, 1.0, 1.0, 1.0 }, 0, 260, { 0, 0, 0, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The number of panels selects the narrow set-up, so any new case with five panels also
        // gets 420 pixels and minimums of 100. Five such panels need 500 + 4 * 6 + 2 * 6 = 536
        // pixels in one row, while three need only 324, hence two rows.
        const int width = c.expected.size() == 5 ? 420 : 1280;
        const Grid grid (cellsOf (c.weights, c.expected.size() == 5 ? 100.0 : 48.0), c.rows, { width, c.height });
        EXPECT_EQ (rowsOfCells (grid, c.weights.size()), c.expected);
        // Rows are numbered from zero and the last panel sits in the last row, so its row plus one
        // is the number of rows in use: 2 for two panels asked to fill three.
        EXPECT_EQ (grid.place().rows, c.expected.back() + 1);
    }
}

TEST (Grid, OnePanelFillsTheGridAndEveryRowEndsAtTheMargin)
{
    const auto one = Grid (cellsOf ({ 1.0 }), 0, { 1280, 260 }).place();
    // A margin of 6 on both sides leaves 1280 - 12 = 1268 across; the grid starts at 36 under the
    // header and ends 6 above the bottom, 260 - 36 - 6 = 218 high.
    EXPECT_EQ (one.bounds, std::vector<juce::Rectangle<int>> { juce::Rectangle<int> (6, 36, 1268, 218) });
    EXPECT_TRUE (one.dividers.empty());

    // Weights whose shares do not round to whole pixels.
    const auto six = Grid (cellsOf ({ 1.15, 0.55, 2.3, 0.7, 1.3, 0.9 }), 2, { 1001, 613 }).place();
    int rightmost = 0;
    for (const auto& b : six.bounds)
    {
        rightmost = std::max (rightmost, b.getRight());
        EXPECT_LE (b.getRight(), 1001 - 6);
    }
    EXPECT_EQ (rightmost, 1001 - 6);
    // The last panel closes the bottom row, so its edge is checked by itself: rounding must not
    // leave a stray pixel there.
    EXPECT_EQ (six.bounds.back().getRight(), 995);
    // Each row has one divider fewer than it has panels, so six panels in two rows give 6 - 2 = 4.
    EXPECT_EQ (six.dividers.size(), 4u) << "dividers only within rows";
}

TEST (Grid, NarrowKindsGetTheirMinimumAndTheSmallestWindowFollowsTheRows)
{
    // A panel of weight 0.2 that needs 100 pixels beside one of weight 8.
    const auto two = Grid ({ { 0.2, 100.0 }, { 8.0, 100.0 } }, 0, { 600, 260 }).place();
    // By weight alone the first panel would get 0.2 / 8.2 of the 582 pixels left after margins and
    // gap, about 14, so its minimum decides. The second takes the other 482 and still ends at the
    // margin.
    EXPECT_EQ (two.bounds[0].getWidth(), 100);
    EXPECT_EQ (two.bounds[1].getRight(), 600 - 6);

    // The smallest window: wide enough for the widest kind alone in a row (and never
    // under 420 pixels), high enough for every row at 88 pixels under the header.
    const Grid three ({ { 1.0, 300.0 }, { 1.0, 300.0 }, { 1.0, 300.0 } }, 3, { 420, 130 });
    EXPECT_EQ (three.minimumSize(), juce::Point<int> (420, 36 + 3 * 88 + 2 * 6 + 6));
    const Grid wide ({ { 1.0, 500.0 } }, 0, { 420, 130 });
    // One row gives the lowest height: 36 for the header, 88 for the row and 6 for the margin make
    // 130.
    EXPECT_EQ (wide.minimumSize(), juce::Point<int> (500 + 12, 130));
}

TEST_F (GridFixture, DividersAreHitInTheirGapWidenedByTwoPixels)
{
    // Equal weights split two and two, so each row has a single divider, numbered from the top row
    // down.
    open (layoutOf ({ { L, 1.0 }, { L, 1.0 }, { L, 1.0 }, { L, 1.0 } }, 2, 800, 500));
    ASSERT_EQ (editor->getDividers().size(), 2u);
    const auto gap = editor->getDividers()[0].area;
    const auto second = editor->getDividers()[1].area;
    const float mid = gap.getCentreY();

    // The widened area is half open, as juce::Rectangle is: exactly 2 pixels to the left still
    // hits, exactly 2 to the right misses. It is not widened downwards into the gap between the
    // rows.
    const std::pair<juce::Point<float>, int> cases[] = {
        { { gap.getCentreX(), mid }, 0 },
        { { gap.getX() - 2.0f, mid }, 0 },
        { { gap.getX() - 2.1f, mid }, -1 },
        { { gap.getRight() + 1.9f, mid }, 0 },
        { { gap.getRight() + 2.0f, mid }, -1 },
        { { gap.getCentreX(), gap.getBottom() + 3.0f }, -1 }, // the gap between the rows
        { { second.getCentreX(), second.getCentreY() }, 1 },
        { { 20.0f, 10.0f }, -1 },
    };
    for (const auto& [point, expected] : cases)
        EXPECT_EQ (editor->dividerAt (point), expected) << point.toString();
}

TEST_F (GridFixture, DraggingADividerShiftsWeightWithinLimitsAndSavesAtTheRelease)
{
    // Two panels of 491 pixels sharing a weight of 8.
    open (layoutOf ({ { L, 4.0 }, { L, 4.0 } }, 0, 1000, 260));
    // 1000 less two margins and one gap of 6 is 982, half of which is 491. The weights expected
    // below are shares of that 982.
    ASSERT_EQ (editor->getPanels()[0]->getWidth(), 491);
    const auto gap = editor->getDividers()[0].area.getCentre();

    editor->mouseDown (mouseAt (*editor, gap));
    editor->mouseDrag (mouseAt (*editor, gap - juce::Point<float> (100.0f, 0.0f)));
    EXPECT_NEAR (weight (0), 8.0 * 391.0 / 982.0, 1e-9);
    EXPECT_NEAR (weight (0) + weight (1), 8.0, 1e-9);
    EXPECT_EQ ((double) processor.copyLayout().getChild (0).getProperty ("weight"), 4.0) << "not saved mid-drag";

    editor->mouseDrag (mouseAt (*editor, gap - juce::Point<float> (2000.0f, 0.0f)));
    // The stop here is the width of 56 pixels, not the weight limit: 56 / 982 * 8 is about 0.46,
    // still above 0.2.
    EXPECT_NEAR (editor->getPanels()[0]->getWidth(), 56, 1);
    EXPECT_GE (weight (0), 0.2);

    editor->mouseUp (mouseAt (*editor, gap));
    EXPECT_EQ ((double) processor.copyLayout().getChild (0).getProperty ("weight"), weight (0));

    // Far to the right: the right panel keeps 56 pixels and no weight exceeds the limits.
    EXPECT_TRUE (editor->dragDivider (0, 5000.0f));
    EXPECT_NEAR (editor->getPanels()[1]->getWidth(), 56, 1);
    EXPECT_LE (weight (0), 8.0);
    EXPECT_GE (weight (1), 0.2);

    // Two panels have only divider 0; an index outside the list is refused and reported as false.
    EXPECT_FALSE (editor->dragDivider (1, 10.0f));
    EXPECT_FALSE (editor->dragDivider (-1, 10.0f));
}

// Because only the left weight is clamped, the sum can change. With 7.9 and 2.0 the panels share
// 1262 pixels, and a left width of 1206 asks for about 9.46; the left stops at 8 and the right
// gets 9.9 - 9.46 = 0.44.
TEST_F (GridFixture, WeightsAreClampedWhenADragAsksForMore)
{
    // The left share is clamped to 0.2 .. 8; the right one is what the unclamped share leaves.
    struct Case
    {
        double left, right;
        float dx;
        double expectedLeft;
    };
    const Case cases[] = {
        { 7.9, 2.0, 5000.0f, 8.0 },
        { 1.0, 1.0, -5000.0f, 0.2 },
    };

    for (const auto& c : cases)
    {
        open (layoutOf ({ { L, c.left }, { L, c.right } }, 0, 1280, 260));
        // Measured before the drag, since the drag changes both widths.
        const double total = editor->getPanels()[0]->getWidth() + editor->getPanels()[1]->getWidth();
        const double newLeft = c.dx > 0 ? total - 56.0 : 56.0;
        const double share = newLeft * (c.left + c.right) / total;

        EXPECT_TRUE (editor->dragDivider (0, c.dx));
        EXPECT_EQ (weight (0), c.expectedLeft);
        EXPECT_NEAR (weight (1), c.left + c.right - share, 1e-9);
    }
}

TEST_F (GridFixture, NeighboursNarrowerThan112PixelsCannotBeResized)
{
    open (layoutOf ({ { L, 0.5 }, { L, 0.5 }, { L, 8.0 } }, 0, 600, 260));
    // By weight each would get 0.5 / 9 of 576 pixels, or 32, and the kind's minimum raises that to
    // 48. Together they have 96, too few for both to keep 56.
    ASSERT_LT (editor->getPanels()[0]->getWidth() + editor->getPanels()[1]->getWidth(), 112);
    EXPECT_FALSE (editor->dragDivider (0, 10.0f));
    EXPECT_EQ (weight (0), 0.5);
}

TEST_F (GridFixture, TitleBarDragMovesAPanelLiveAndSavesTheOrderAtTheRelease)
{
    auto layout = layoutOf ({ { PanelType::levels, 1.0 }, { PanelType::loudness, 1.0 }, { PanelType::waveform, 1.0 } }, 0, 1280, 260);
    open (layout);
    // The reference stays good through the drag because a move reorders the existing panel objects
    // instead of rebuilding them; the check on slot 2 below relies on this.
    auto& dragged = *editor->getPanels()[0];
    const auto target = editor->getPanels()[2]->getBounds().getCentre().toFloat();

    dragged.mouseDown (mouseAt (dragged, { 40.0f, 9.0f }));
    // Mouse positions are relative to the panel that receives them, so the target, given in the
    // editor's coordinates, is shifted by the panel's position before the move.
    dragged.mouseDrag (mouseAt (dragged, target - dragged.getPosition().toFloat()));

    const auto types = [] (const juce::ValueTree& tree)
    {
        std::vector<int> t;
        for (const auto& child : tree)
            t.push_back (child.getProperty ("type"));
        return t;
    };
    EXPECT_EQ (types (editor->getLayout()), (std::vector<int> { 0, 6, 1 }));
    EXPECT_EQ (editor->getPanels()[2].get(), &dragged);
    EXPECT_EQ (types (processor.copyLayout()), (std::vector<int> { 1, 0, 6 })) << "not saved mid-drag";

    dragged.mouseUp (mouseAt (dragged, { 40.0f, 9.0f }));
    EXPECT_EQ (types (processor.copyLayout()), (std::vector<int> { 0, 6, 1 }));
}

TEST_F (GridFixture, MovesOutsideTheListAreIgnored)
{
    open (layoutOf ({ { PanelType::levels, 1.0 }, { PanelType::loudness, 1.0 } }, 0, 1280, 260));
    // A ValueTree is a handle to shared data, so without a real copy the comparison would set the
    // layout against itself.
    const auto before = editor->getLayout().createCopy();
    // In order: a move onto itself, a source below the list, a target past its end and a source
    // past its end. Spelling out the first pair gives the list its element type.
    for (const auto& [from, to] : { std::pair { 0, 0 }, { -1, 1 }, { 0, 2 }, { 2, 0 } })
        editor->movePanel (from, to);
    EXPECT_TRUE (editor->getLayout().isEquivalentTo (before));

    editor->movePanel (1, 0);
    EXPECT_EQ ((int) editor->getLayout().getChild (0).getProperty ("type"), 0);
    // The tree and the panel list must be reordered together, as an index is used for both.
    EXPECT_EQ ((int) editor->getPanels()[0]->node.getProperty ("type"), 0);
}

TEST_F (GridFixture, TwelvePanelsAtMostAndRemovingTheLastLeavesTheHint)
{
    open (layoutOf ({}, 0, 1280, 260));
    // The thirteenth call must change nothing, neither the panels nor the stored layout.
    for (int i = 0; i < 13; ++i)
        editor->addPanel (PanelType::levels);
    EXPECT_EQ (editor->getPanels().size(), 12u);
    EXPECT_EQ (processor.copyLayout().getNumChildren(), 12);

    // Every kind greyed out, and the menu says why.
    bool reasonGiven = false;
    for (const auto& item : menuEntries (editor->buildAddMenu()))
    {
        if (item.id > 0)
            EXPECT_FALSE (item.enabled) << item.text;
        reasonGiven |= item.text.contains ("12 panels") && item.text.contains ("close one");
    }
    EXPECT_TRUE (reasonGiven);

    // Removing from the back keeps the remaining indices valid; the extra call after the loop
    // finds an empty list and must be harmless.
    for (int i = 11; i >= 0; --i)
        editor->removePanel (i);
    editor->removePanel (0);
    EXPECT_TRUE (editor->getPanels().empty());
    EXPECT_TRUE (editor->getDividers().empty());
    EXPECT_EQ (processor.copyLayout().getNumChildren(), 0);
}

TEST_F (GridFixture, TheCloseBoxRemovesItsPanelAfterTheClick)
{
    open (layoutOf ({ { PanelType::levels, 1.0 }, { PanelType::loudness, 1.0 } }, 0, 1280, 260));
    auto& panel = *editor->getPanels()[0];
    const juce::Point<float> close ((float) panel.getWidth() - 12.0f, 9.0f);

    panel.mouseMove (mouseAt (panel, close));
    panel.mouseDown (mouseAt (panel, close));
    // The press only requests the removal. Deleting the panel at once would destroy it inside its
    // own mouse handler, so it goes when the message loop runs; the reference must not be used
    // after that.
    EXPECT_EQ (editor->getPanels().size(), 2u);
    pumpMessages();
    ASSERT_EQ (editor->getPanels().size(), 1u);
    EXPECT_EQ ((int) processor.copyLayout().getChild (0).getProperty ("type"), 0);
}

TEST_F (GridFixture, NoPanelIsNarrowerThanItsKindNeedsAndTheWindowFollows)
{
    // Twelve panels of every kind in the smallest window: automatic rows add rows until
    // each row holds its panels at their kinds' widths, and the window grows to fit them.
    const PanelType kinds[] = { PanelType::loudness, PanelType::levels, PanelType::loudnessHistory, PanelType::spectrum,
                                PanelType::spectrogram, PanelType::stereo, PanelType::waveform, PanelType::oscilloscope };
    auto layout = layoutOf ({}, 0, 420, 130);
    // The index wraps after eight, so the first four kinds appear twice.
    for (int i = 0; i < 12; ++i)
        layout.appendChild (ov::layout::makePanel (kinds[i % 8], 1.0), nullptr);
    open (layout);

    const auto least = editor->minimumSize();
    EXPECT_EQ (editor->getWidth(), 420);
    EXPECT_EQ (editor->getHeight(), least.y);
    EXPECT_GT (least.y, 130);
    for (const auto& panel : editor->getPanels())
    {
        // 70 is a floor shared by the other kinds, not the minimum of each: a loudness panel, for
        // one, gets at least 100.
        EXPECT_GE (panel->getWidth(), panel->getType() == PanelType::levels ? 48 : 70) << panelName (panel->getType());
        EXPECT_GE (panel->getHeight(), 88);
    }

    // A wide window holds them in fewer rows, and the smallest height falls with them.
    editor->setSize (1600, least.y);
    EXPECT_LT (editor->minimumSize().y, least.y);
    EXPECT_LT (rowsOf().back(), 3);

    // A chosen row count is kept: one row of twelve, as narrow as the width makes them.
    editor->setRows (1);
    EXPECT_EQ (rowsOf(), std::vector<int> (12, 0));
}

TEST_F (GridFixture, NarrowKindsGetTheirMinimumAndTheOthersShareTheRest)
{
    // A loudness panel of weight 0.2 beside a spectrum of weight 8 in a 600-pixel window.
    open (layoutOf ({ { PanelType::loudness, 0.2 }, { PanelType::spectrum, 8.0 } }, 0, 600, 260));
    EXPECT_EQ (editor->getPanels()[0]->getWidth(), 100);
    EXPECT_EQ (editor->getPanels()[1]->getRight(), 600 - 6);

    // A drag cannot take it below that either.
    EXPECT_TRUE (editor->dragDivider (0, -500.0f));
    // The kind's own minimum of 100 takes precedence over the 56 pixels at which other drags stop.
    // The tolerance of one pixel allows for the width being worked out again from the new weight.
    EXPECT_NEAR (editor->getPanels()[0]->getWidth(), 100, 1);
}
