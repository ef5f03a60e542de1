#pragma once
// A drawing: an ordered list of strokes, the raster they paint, and a linear
// undo/redo history. Every edit except a snapshot edit or a text move only
// appends at the end of Strokes or takes off the end, so an edit is undone by
// taking off what it added and appending what it removed.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ink/Stroke.h"

namespace scribolta::ink {

// A text note moved from Before to After (its first point).
struct textMove {
    int Index = 0;
    Point Before;
    Point After;
};

// One undoable edit.
struct drawingAction {
    std::optional<textMove> move;
    std::vector<Stroke> added;    // appended at the end by the edit
    std::vector<Stroke> removed;  // taken off the end by the edit
    std::vector<Stroke> before;   // snapshot edits: the whole list before
    std::vector<Stroke> after;    // snapshot edits: the whole list after
    bool snapshot = false;
};

struct Drawing {
    int Width = 0;
    int Height = 0;
    // Always the strokes painted in order onto a transparent raster.
    std::vector<std::uint32_t> Pixels;
    std::vector<Stroke> Strokes;
    std::vector<drawingAction> undo;  // most recent last; unbounded
    std::vector<drawingAction> redo;  // most recent last
    // The selection is always the last `selected` strokes; 0: none.
    int selected = 0;

    // Sets the size, clears the raster and empties strokes, history and
    // selection. Negative sizes count as 0.
    void Resize(int width, int height);
    // Clears the raster and paints every stroke in order.
    void repaint();

    // Appends and paints a stroke as one edit; strokes without points are
    // ignored.
    void Add(Stroke stroke);
    void DeleteLast();
    // Deletes the selected strokes, or the last stroke when none is selected.
    void DeleteSelection();
    void Clear();
    // Removes, as one edit, every stroke that can be seen and whose ink lies
    // at least partly on the raster.
    void ClearVisible();
    void SelectAll();
    // Absolute copies of the selected strokes that can be seen (the last
    // stroke when nothing is selected), without CollabID or anchor.
    std::vector<Stroke> Selection() const;
    // Appends copies of the strokes, their common bounds' top-left corner at
    // (x, y) but kept inside the raster with a 4-pixel margin where they fit,
    // as one edit, and selects them.
    void Paste(std::span<const Stroke> strokes, double x, double y);
    // Index of the topmost text note under the point, or -1.
    int TextAt(double x, double y) const;
    // Moves a text note's corner to (x, y), in absolute coordinates, as one
    // edit; false when there was nothing to move.
    bool MoveText(int index, double x, double y);
    void Undo();
    void Redo();

    // Draws the dashed frame around the selection onto `pixels`, a copy of
    // the raster owned by the caller.
    void paintSelection(std::span<std::uint32_t> pixels) const;

  private:
    void paintOnto(const Stroke& stroke);
    void pushEdit(drawingAction action);
};

}  // namespace scribolta::ink
