/*
 * Keeps a list of strokes, a raster painted from them, and undo and redo stacks of drawingAction
 * records. Each edit changes Strokes, pushes a record through pushEdit (which empties redo) and
 * either paints the new strokes or repaints everything. A record is a snapshot of the whole list,
 * a text move by index, or added and removed lists that act only on the end of the list.
 * `selected` counts the strokes at the end of the list taken as the selection.
 */
#include "ink/Drawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ink/StrokeRasterizer.h"

namespace scribolta::ink {
namespace {

// A deep copy that no longer names the shared-session mark it came from.
Stroke localCopy(const Stroke& stroke) {
    Stroke copy = stroke;
    // Clearing CollabID unlinks the copy from its shared-session mark.
    copy.CollabID.clear();
    return copy;
}

void takeOffEnd(std::vector<Stroke>& strokes, std::size_t count) {
    // count is clamped, so asking for more than the list holds empties it.
    strokes.resize(strokes.size() - std::min(count, strokes.size()));
}

void appendAll(std::vector<Stroke>& strokes, const std::vector<Stroke>& more) {
    strokes.insert(strokes.end(), more.begin(), more.end());
}

// A stroke with no points counts as overlapping; otherwise its bounds must touch the 0..width by
// 0..height raster.
bool overlapsRaster(const Stroke& absolute, int width, int height) {
    if (absolute.Points.empty()) return true;
    const InkBounds b = inkBounds(std::span(&absolute, 1));
    return b.maxX >= 0 && b.maxY >= 0 && b.minX < width && b.minY < height;
}

}  // namespace

// Drops all strokes and history along with the old pixels.
void Drawing::Resize(int width, int height) {
    Width = std::max(width, 0);
    Height = std::max(height, 0);
    Pixels.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0);
    Strokes.clear();
    undo.clear();
    redo.clear();
    selected = 0;
}

void Drawing::repaint() {
    // Strokes are painted in list order, so later strokes cover earlier ones.
    std::fill(Pixels.begin(), Pixels.end(), 0u);
    for (const Stroke& s : Strokes) paintOnto(s);
}

void Drawing::paintOnto(const Stroke& stroke) {
    paintStroke(Pixels, Width, Height, stroke);
}

void Drawing::pushEdit(drawingAction action) {
    undo.push_back(std::move(action));
    redo.clear();
}

void Drawing::Add(Stroke stroke) {
    // An empty stroke leaves no history entry.
    if (stroke.Points.empty()) return;
    Strokes.push_back(stroke);
    paintOnto(Strokes.back());
    drawingAction action;
    action.added.push_back(std::move(stroke));
    pushEdit(std::move(action));
    selected = 0;
}

void Drawing::DeleteLast() {
    selected = 0;
    if (Strokes.empty()) return;
    drawingAction action;
    // The stroke itself goes into the record with its CollabID, unlike the copies taken by
    // DeleteSelection.
    action.removed.push_back(std::move(Strokes.back()));
    Strokes.pop_back();
    pushEdit(std::move(action));
    repaint();
}

void Drawing::DeleteSelection() {
    // A negative selected counts as 0; with nothing selected the last stroke is deleted instead.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(selected, 0)), Strokes.size());
    if (n == 0) {
        DeleteLast();
        return;
    }
    drawingAction action;
    // The last n strokes are kept in order so Undo can append them back.
    for (std::size_t i = Strokes.size() - n; i < Strokes.size(); ++i)
        action.removed.push_back(localCopy(Strokes[i]));
    takeOffEnd(Strokes, n);
    pushEdit(std::move(action));
    selected = 0;
    repaint();
}

void Drawing::Clear() {
    selected = 0;
    if (Strokes.empty()) return;
    drawingAction action;
    action.removed = std::move(Strokes);
    Strokes.clear();
    pushEdit(std::move(action));
    // No strokes remain, so filling is enough and no repaint is needed.
    std::fill(Pixels.begin(), Pixels.end(), 0u);
}

// Removes strokes from anywhere in the list, so the record holds whole before and after lists
// rather than end-relative ones.
void Drawing::ClearVisible() {
    std::vector<Stroke> kept;
    bool anyVisible = false;
    for (const Stroke& s : Strokes) {
        if (canBeSeen(s) && overlapsRaster(absoluteCopy(s), Width, Height))
            anyVisible = true;
        else
            kept.push_back(s);
    }
    if (!anyVisible) return;
    drawingAction action;
    action.snapshot = true;
    action.before = Strokes;
    action.after = kept;
    Strokes = std::move(kept);
    pushEdit(std::move(action));
    selected = 0;
    repaint();
}

void Drawing::SelectAll() {
    selected = static_cast<int>(Strokes.size());
}

std::vector<Stroke> Drawing::Selection() const {
    std::vector<Stroke> out;
    if (Strokes.empty()) return out;
    // Even with selected 0 the last stroke is taken; hidden strokes are skipped and the rest are
    // handed out as absolute, unlinked copies.
    const std::size_t k =
        std::clamp(static_cast<std::size_t>(std::max(selected, 0)), std::size_t{1}, Strokes.size());
    for (std::size_t i = Strokes.size() - k; i < Strokes.size(); ++i) {
        if (!canBeSeen(Strokes[i])) continue;
        out.push_back(localCopy(absoluteCopy(Strokes[i])));
    }
    return out;
}

void Drawing::Paste(std::span<const Stroke> strokes, double x, double y) {
    if (strokes.empty()) return;
    std::vector<Stroke> copies;
    copies.reserve(strokes.size());
    for (const Stroke& s : strokes) copies.push_back(localCopy(s));
    const InkBounds b = inkBounds(copies);
    // Clamps the corner so the pasted bounds plus a 4-pixel margin stay inside. Example: Width
    // 100, bounds 30 wide, x 90 gives tx = min(90, 66) = 66.
    const double tx = std::max(0.0, std::min(x, std::max(0.0, Width - (b.maxX - b.minX) - 4)));
    const double ty = std::max(0.0, std::min(y, std::max(0.0, Height - (b.maxY - b.minY) - 4)));
    const double shiftX = tx - b.minX, shiftY = ty - b.minY;
    for (Stroke& s : copies) {
        for (Point& p : s.Points) {
            p.X += shiftX;
            p.Y += shiftY;
        }
        Strokes.push_back(s);
        paintOnto(s);
    }
    // The pasted strokes become the selection.
    selected = static_cast<int>(copies.size());
    drawingAction action;
    action.added = std::move(copies);
    pushEdit(std::move(action));
}

int Drawing::TextAt(double x, double y) const {
    // Searching from the end lets the topmost note win; the hit box is the mask plus 3 pixels on
    // each side.
    for (std::size_t i = Strokes.size(); i-- > 0;) {
        const Stroke& s = Strokes[i];
        if (!canBeSeen(s) || s.Tool != Tool::Text || s.Points.empty()) continue;
        Point corner = s.Points[0];
        if (s.anchor) {
            corner.X += s.anchor->offset.X;
            corner.Y += s.anchor->offset.Y;
        }
        if (corner.X - 3 <= x && x < corner.X + static_cast<double>(s.MaskWidth) + 3 &&
            corner.Y - 3 <= y && y < corner.Y + static_cast<double>(s.MaskHeight) + 3)
            return static_cast<int>(i);
    }
    return -1;
}

bool Drawing::MoveText(int index, double x, double y) {
    if (index < 0 || static_cast<std::size_t>(index) >= Strokes.size()) return false;
    Stroke& s = Strokes[static_cast<std::size_t>(index)];
    if (s.Tool != Tool::Text || s.Points.empty()) return false;
    // x and y are the shown corner; the anchor offset is taken off so Points[0] keeps its stored
    // form.
    if (s.anchor) {
        x -= s.anchor->offset.X;
        y -= s.anchor->offset.Y;
    }
    const Point to{x, y};
    // Without a change, no record is pushed and false is returned.
    if (to == s.Points[0]) return false;
    const Point from = s.Points[0];
    s.Points[0] = to;
    drawingAction action;
    // The index stays right only while the strokes before it are unchanged; placeText skips one
    // that no longer fits.
    action.move = textMove{index, from, to};
    pushEdit(std::move(action));
    repaint();
    return true;
}

namespace {

// Sets a text note's corner when the recorded index still names a note with
// points; a stale record is skipped.
void placeText(std::vector<Stroke>& strokes, int index, Point corner) {
    if (index < 0 || static_cast<std::size_t>(index) >= strokes.size()) return;
    Stroke& s = strokes[static_cast<std::size_t>(index)];
    if (!s.Points.empty()) s.Points[0] = corner;
}

}  // namespace

void Drawing::Undo() {
    selected = 0;
    if (undo.empty()) return;
    drawingAction action = std::move(undo.back());
    undo.pop_back();
    if (action.snapshot) {
        Strokes = action.before;
    } else if (action.move) {
        placeText(Strokes, action.move->Index, action.move->Before);
    } else {
        // Add, Paste and deletions only touch the end of the list, so undoing takes the added
        // strokes off the end and appends the removed ones back.
        takeOffEnd(Strokes, action.added.size());
        appendAll(Strokes, action.removed);
    }
    redo.push_back(std::move(action));
    repaint();
}

void Drawing::Redo() {
    if (redo.empty()) {
        selected = 0;
        return;
    }
    drawingAction action = std::move(redo.back());
    redo.pop_back();
    if (action.snapshot) {
        Strokes = action.after;
    } else if (action.move) {
        placeText(Strokes, action.move->Index, action.move->After);
    } else {
        // The mirror of Undo: the removed strokes come off the end and the added ones go back on.
        takeOffEnd(Strokes, action.removed.size());
        appendAll(Strokes, action.added);
    }
    undo.push_back(std::move(action));
    selected = 0;
    repaint();
}

}  // namespace scribolta::ink
