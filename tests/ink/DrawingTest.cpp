// The drawing's edits and their undo history. The raster is checked against
// the strokes painted in order onto a clear raster after every edit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ink/Drawing.h"
#include "ink/StrokeRasterizer.h"

namespace scribolta::ink {
namespace {

// Two points from (x, y) to (x + 10, y + 5); chalk(0, 0) has bounds −5..15 by −5..10.
Stroke chalk(double x, double y, InkColor color = {200, 10, 10}) {
    Stroke s;
    s.Tool = Tool::Chalk;
    s.Color = color;
    s.Width = 4;
    s.Points = {{x, y}, {x + 10, y + 5}};
    return s;
}

// Anchored at its top-left point, with a w × h mask of uniform coverage 200.
Stroke textNote(double x, double y, int w, int h) {
    Stroke s;
    s.Tool = Tool::Text;
    s.Width = 30;
    s.Points = {{x, y}};
    s.MaskWidth = w;
    s.MaskHeight = h;
    s.Mask.assign(static_cast<std::size_t>(w * h), 200);
    return s;
}

class DrawingTest : public ::testing::Test {
  protected:
    // Runs before every test, so Pixels holds 120 × 80 = 9600 cleared values.
    void SetUp() override { d.Resize(120, 80); }

    // The raster must always equal the strokes painted in order.
    void expectRasterMatchesStrokes() {
        std::vector<std::uint32_t> expected(d.Pixels.size(), 0);
        for (const Stroke& s : d.Strokes) paintStroke(expected, d.Width, d.Height, s);
        EXPECT_EQ(d.Pixels, expected);
    }

    std::vector<double> firstXs() const {
        std::vector<double> xs;
        // Strokes are identified by their first x, with −1 for a stroke without points.
        for (const Stroke& s : d.Strokes) xs.push_back(s.Points.empty() ? -1 : s.Points[0].X);
        return xs;
    }

    Drawing d;
};

TEST_F(DrawingTest, AddWithoutPointsChangesNothing) {
    d.Add(chalk(1, 1));
    d.Undo();
    d.Add(Stroke{});
    EXPECT_TRUE(d.Strokes.empty());
    // The empty Add returns before touching history, so the earlier undo stays redoable.
    EXPECT_EQ(d.redo.size(), 1u);  // not even redo
    EXPECT_EQ(d.undo.size(), 0u);
}

TEST_F(DrawingTest, AddPaintsAndUndoRedoRestore) {
    d.Add(chalk(10, 10));
    d.Add(chalk(20, 30));
    expectRasterMatchesStrokes();
    d.Undo();
    EXPECT_EQ(firstXs(), (std::vector<double>{10}));
    expectRasterMatchesStrokes();
    d.Redo();
    EXPECT_EQ(firstXs(), (std::vector<double>{10, 20}));
    expectRasterMatchesStrokes();
}

TEST_F(DrawingTest, NewStrokeAfterUndoEmptiesRedo) {
    d.Add(chalk(10, 10));
    d.Add(chalk(20, 10));
    d.Undo();
    d.Add(chalk(30, 10));
    // The new Add cleared the redo stack, so this Redo does nothing.
    d.Redo();
    EXPECT_EQ(firstXs(), (std::vector<double>{10, 30}));
}

TEST_F(DrawingTest, SelectAllDeleteThenOneUndoRestoresAllInOrder) {
    for (double x : {5, 15, 25}) d.Add(chalk(x, 10));
    // Marked so the test can check that restored strokes lose their collaboration id.
    d.Strokes[1].CollabID = "mark";
    d.SelectAll();
    d.DeleteSelection();
    EXPECT_TRUE(d.Strokes.empty());
    EXPECT_EQ(d.selected, 0);
    expectRasterMatchesStrokes();
    d.Undo();
    EXPECT_EQ(firstXs(), (std::vector<double>{5, 15, 25}));
    EXPECT_EQ(d.Strokes[1].CollabID, "");  // deleted strokes come back as local ink
    expectRasterMatchesStrokes();
}

TEST_F(DrawingTest, DeleteWithoutSelectionTakesTheLastStroke) {
    d.Add(chalk(5, 10));
    d.Add(chalk(15, 10));
    d.DeleteSelection();
    EXPECT_EQ(firstXs(), (std::vector<double>{5}));
    d.DeleteLast();
    d.DeleteLast();  // nothing left: no action
    // Two Adds, one DeleteSelection and one effective DeleteLast; the second DeleteLast on an
    // empty drawing pushes nothing.
    EXPECT_EQ(d.undo.size(), 4u);
    d.Undo();
    d.Undo();
    EXPECT_EQ(firstXs(), (std::vector<double>{5, 15}));
}

TEST_F(DrawingTest, ClearAndUndo) {
    d.Add(chalk(5, 10));
    d.Add(chalk(15, 10));
    d.Clear();
    EXPECT_TRUE(d.Strokes.empty());
    expectRasterMatchesStrokes();
    d.Undo();
    EXPECT_EQ(firstXs(), (std::vector<double>{5, 15}));
    expectRasterMatchesStrokes();
}

TEST_F(DrawingTest, SelectionCopiesTheLastStrokeWhenNothingIsSelected) {
    // Offset (100, 200), visible, clipped to 0..50. The stroke's points are stored relative to
    // this offset.
    auto anchor = std::make_shared<inkAnchor>(inkAnchor{{100, 200}, true, {0, 0, 50, 50}});
    d.Add(chalk(5, 10));
    Stroke bound = chalk(1, 2);
    bound.anchor = anchor;
    bound.CollabID = "m";
    d.Add(bound);

    const auto copy = d.Selection();
    ASSERT_EQ(copy.size(), 1u);
    // The copy adds the anchor offset: (1, 2) + (100, 200).
    EXPECT_EQ(copy[0].Points[0], (Point{101, 202}));  // absolute
    EXPECT_EQ(copy[0].anchor, nullptr);
    EXPECT_EQ(copy[0].CollabID, "");

    anchor->visible = false;
    // With nothing selected, Selection falls back to the last stroke, which is now hidden.
    EXPECT_TRUE(d.Selection().empty());  // the last stroke is hidden
    d.SelectAll();
    EXPECT_EQ(d.Selection().size(), 1u);  // the hidden one is left out
}

TEST_F(DrawingTest, ClearVisibleRemovesOnlyInkThatCanBeSeenOnTheRaster) {
    auto hidden = std::make_shared<inkAnchor>(inkAnchor{{0, 0}, false, {0, 0, 120, 80}});
    // The stroke is entirely left of the raster, so ClearVisible leaves it.
    Stroke offRaster = chalk(-40, 10);  // bounds end at −40 + 10 + 5 < 0
    Stroke onHiddenAnchor = chalk(10, 10);
    onHiddenAnchor.anchor = hidden;
    d.Add(offRaster);
    d.Add(onHiddenAnchor);

    d.ClearVisible();
    EXPECT_EQ(d.Strokes.size(), 2u);
    // The count is only the two Adds: a ClearVisible that removes nothing records no action.
    EXPECT_EQ(d.undo.size(), 2u);  // no action pushed

    d.Add(chalk(50, 50));
    d.ClearVisible();
    EXPECT_EQ(firstXs(), (std::vector<double>{-40, 10}));
    d.Undo();
    EXPECT_EQ(firstXs(), (std::vector<double>{-40, 10, 50}));
    d.Redo();
    EXPECT_EQ(firstXs(), (std::vector<double>{-40, 10}));
    expectRasterMatchesStrokes();
}

TEST_F(DrawingTest, PastePlacesTheBlockInsideTheRasterAndSelectsIt) {
    // Bounds of chalk(0, 0): −5..15 by −5..10, so the block is 20 × 15.
    struct Case {
        const char* name;
        double x, y;
        Point corner;  // where the bounds' top-left corner lands
    };
    // The second case is clamped to keep a 4-pixel margin: 120 − 20 − 4 = 96 and 80 − 15 − 4 = 61.
    // The third is clamped to 0, 0.
    const Case cases[] = {
        {"at the cursor", 30, 40, {30, 40}},
        {"near the bottom-right corner", 115, 79, {120 - 20 - 4, 80 - 15 - 4}},
        {"left of and above the raster", -30, -5, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.Resize(120, 80);
        Stroke s = chalk(0, 0);
        s.CollabID = "m";
        d.Paste(std::vector{s}, c.x, c.y);
        ASSERT_EQ(d.Strokes.size(), 1u);
        const InkBounds b = inkBounds(d.Strokes);
        EXPECT_EQ(b.minX, c.corner.X);
        EXPECT_EQ(b.minY, c.corner.Y);
        EXPECT_EQ(d.Strokes[0].CollabID, "");
        // The pasted block becomes the selection.
        EXPECT_EQ(d.selected, 1);
        expectRasterMatchesStrokes();
        d.Undo();
        EXPECT_TRUE(d.Strokes.empty());
    }

    // A block larger than the raster lands at 0, 0.
    d.Resize(20, 10);
    // The 20 × 15 block does not fit a 20 × 10 raster, so it is pinned at the origin.
    d.Paste(std::vector{chalk(50, 50)}, 7, 7);
    const InkBounds b = inkBounds(d.Strokes);
    EXPECT_EQ(b.minX, 0);
    EXPECT_EQ(b.minY, 0);
}

TEST_F(DrawingTest, TextAtFindsTheTopmostNoteWithAMargin) {
    // Note 0 covers 10..40 by 10..30 and note 2 covers 20..50 by 15..35; the chalk between them is
    // never hit.
    d.Add(textNote(10, 10, 30, 20));
    d.Add(chalk(10, 10));
    d.Add(textNote(20, 15, 30, 20));
    EXPECT_EQ(d.TextAt(25, 20), 2);  // overlap: the one drawn last
    EXPECT_EQ(d.TextAt(8, 8), 0);    // within the 3-pixel margin
    // 6.9 is further than 3 pixels left of x = 10.
    EXPECT_EQ(d.TextAt(6.9, 10), -1);
    EXPECT_EQ(d.TextAt(53, 15), -1);  // 20 + 30 + 3 is outside
    // The margin's right limit, 53, is exclusive and 52.9 lies inside it.
    EXPECT_EQ(d.TextAt(52.9, 15), 2);
    EXPECT_EQ(d.TextAt(100, 70), -1);
}

TEST_F(DrawingTest, MovedNoteReturnsOnUndoAndMovesAgainOnRedo) {
    d.Add(textNote(10, 10, 30, 20));
    EXPECT_FALSE(d.MoveText(0, 10, 10));  // not a move
    // Index 1 is the only index past the end here.
    EXPECT_FALSE(d.MoveText(1, 10, 10));  // no such note
    EXPECT_TRUE(d.MoveText(0, 40, 50));
    expectRasterMatchesStrokes();
    d.Undo();
    EXPECT_EQ(d.Strokes[0].Points[0], (Point{10, 10}));
    expectRasterMatchesStrokes();
    d.Redo();
    EXPECT_EQ(d.Strokes[0].Points[0], (Point{40, 50}));
    expectRasterMatchesStrokes();
}

TEST_F(DrawingTest, MovingAnAnchoredNoteKeepsItRelativeToThePose) {
    Stroke note = textNote(5, 5, 10, 10);
    note.anchor = std::make_shared<inkAnchor>(inkAnchor{{100, 0}, true, {0, 0, 120, 80}});
    d.Add(note);
    // The note draws at its point plus the offset, covering 105..115 by 5..15.
    EXPECT_EQ(d.TextAt(106, 6), 0);
    EXPECT_TRUE(d.MoveText(0, 110, 20));
    // The stored point is the target minus the anchor offset: (110, 20) − (100, 0).
    EXPECT_EQ(d.Strokes[0].Points[0], (Point{10, 20}));
}

TEST_F(DrawingTest, StaleTextMoveIsSkippedButStillMoves) {
    d.Add(textNote(10, 10, 5, 5));
    d.MoveText(0, 20, 20);
    // Bypasses the history, leaving the move record's index pointing at nothing.
    d.Strokes.clear();
    d.Undo();  // the record's index is no longer in range
    // The skipped record still moves to the redo stack.
    EXPECT_EQ(d.redo.size(), 1u);
    d.Redo();
    EXPECT_TRUE(d.Strokes.empty());
}

TEST_F(DrawingTest, SelectionFrameIsDashedFromTheOrigin) {
    // The frame lies 2 pixels outside these bounds.
    d.Add(chalk(40, 30));  // bounds 35..55 by 25..40
    std::vector<std::uint32_t> px(d.Pixels.size(), 0);
    d.paintSelection(px);
    EXPECT_EQ(px, std::vector<std::uint32_t>(d.Pixels.size(), 0));  // nothing selected

    d.SelectAll();
    d.paintSelection(px);
    // The colour the frame is painted with.
    constexpr std::uint32_t kFrame = 0xFF6589E8;
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 120 + x]; };
    // Frame from (33, 23) to (57, 42); dashes on where the coordinate mod 8 < 4.
    EXPECT_EQ(at(33, 23), kFrame);
    // 33 mod 8 = 1 is on, while 36 mod 8 = 4 is off.
    EXPECT_EQ(at(36, 23), 0u);  // 36 mod 8 = 4: off
    EXPECT_EQ(at(40, 42), kFrame);
    EXPECT_EQ(at(33, 24), kFrame);  // 24 mod 8 = 0: on
    EXPECT_EQ(at(33, 28), 0u);      // 28 mod 8 = 4: off
    EXPECT_EQ(at(57, 34), kFrame);
    // 34 mod 8 = 2 is on, while 30 mod 8 = 6 is off.
    EXPECT_EQ(at(57, 30), 0u);
    EXPECT_EQ(at(45, 30), 0u);  // inside stays untouched

    std::vector<std::uint32_t> wrong(10, 0);
    // A buffer whose size differs from the raster is not painted.
    d.paintSelection(wrong);  // wrong size: left alone
    EXPECT_EQ(wrong, std::vector<std::uint32_t>(10, 0));
}

}  // namespace
}  // namespace scribolta::ink
