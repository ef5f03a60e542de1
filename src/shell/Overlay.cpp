// The overlay: drawing input, tools, rendering, visibility and the edit
// commands of the desktop ink.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "ink/StrokeRasterizer.h"
#include "shell/Application.h"

namespace scribolta::shell {

namespace {

using platform::Rect;
using toolbar::CommandId;

// `renderArea` writes this over pixels that are 0 in the changed area, but only while
// `drawingModeFill` is true.
constexpr std::uint32_t kNearTransparent = 0x01000000;

// Moves shorter than this add no point to the stroke.
constexpr double kMinPointDistance = 0.6;

// Turns an overlay point into stroke coordinates by subtracting the stroke's anchor offset. With
// offset (100, 50), the point (130, 70) becomes (30, 20); without an anchor the point is
// unchanged.
ink::Point relativeTo(const ink::Stroke& s, platform::Point p) {
    ink::Point q{static_cast<double>(p.x), static_cast<double>(p.y)};
    if (s.anchor) {
        q.X -= s.anchor->offset.X;
        q.Y -= s.anchor->offset.Y;
    }
    return q;
}

// Does not adjust for an anchor. It is used for a stroke's first point and for text positions.
ink::Point inkPoint(platform::Point p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

Rect rectOf(const ink::PixelBox& b) {
    return {b.left, b.top, b.right, b.bottom};
}
ink::PixelBox boxOf(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

// While hosting a session, the host's colour replaces the colour chosen on the toolbar.
ink::InkColor application::screenInk() const {
    return features.shared.role() == sharedview::Role::Hosting
               ? features.shared.hostColor()
               : colors[static_cast<std::size_t>(color)];
}

// ---- overlay input ----

void application::overlayMouseDown(platform::Point p) {
    // Every press with a drawing tool clears the desktop selection first.
    if (mode == ink::Tool::Mouse) return;
    drawing.selected = 0;
    // A press on an existing note starts dragging it; anywhere else it starts a new note there.
    // Either way no stroke begins.
    if (mode == ink::Tool::Text) {
        if (!features.text.startTextDrag(drawing, inkPoint(p)))
            features.text.beginText(inkPoint(p));
        return;
    }
    ink::Stroke s;
    s.Tool = mode;
    // Width scales with dpi / 96: at 96 dpi it is the tool's base width times `inkSize`, and at
    // 144 dpi it is 1.5 times that.
    s.Width = ink::toolBaseWidth(mode) * inkSize * dpi / 96;
    s.Color = screenInk();
    s.Points.push_back(inkPoint(p));
    current = std::move(s);
    features.tracking.attachScreenStroke(*current);
    features.shared.betaStartStroke(*current);
    // Capture keeps moves and the release coming while the pointer leaves the overlay.
    // `overlayMouseUp` and the edit commands release it.
    platform_.overlay.captureMouse();
    // Only the stroke's area is redrawn; `markDirty` would repaint the whole overlay.
    markStrokeDirty();
}

void application::overlayMouseMove(platform::Point p, bool leftDown) {
    // A text drag takes every move, whether or not a stroke is in progress.
    if (features.text.textDragActive()) {
        features.text.updateTextDrag(drawing, inkPoint(p));
        markDirty();
        render();
        return;
    }
    if (!current || !leftDown) return;
    auto q = relativeTo(*current, p);
    auto& pts = current->Points;
    const auto& last = pts.back();
    // Screen points are whole pixels, so a repeated point (distance 0) is dropped. With an anchor
    // offset, a move from x 10 to x 10.5 (0.5) is dropped as well.
    if (std::hypot(q.X - last.X, q.Y - last.Y) < kMinPointDistance) return;
    // An arrow keeps only its start and its tip. The first move appends the tip and every later
    // move replaces it.
    if (current->Tool == ink::Tool::Arrow && pts.size() >= 2)
        pts[1] = q;
    else
        pts.push_back(q);
    markStrokeDirty();
    features.shared.betaProgressStroke(*current);
}

void application::overlayMouseUp(platform::Point p) {
    if (features.text.textDragActive()) {
        features.text.finishTextDrag(drawing, textnotes::DragEnd::Commit);
        markDirty();
        render();
        return;
    }
    if (!current) return;
    // The release point is always appended, even when it is closer than `kMinPointDistance`.
    current->Points.push_back(relativeTo(*current, p));
    ink::Stroke done = std::move(*current);
    current.reset();
    finishStroke(std::move(done));
    render();
    platform_.overlay.releaseMouse();
}

// The finished stroke goes to the session when this PC presents one, which
// then rebuilds the whole drawing; otherwise it joins the desktop drawing and
// only its own area changes on screen.
void application::finishStroke(ink::Stroke done) {
    // Updating with the finished stroke covers its final point too. The whole area joins
    // `pendingArea_` for the next render, and `reset` readies `growing_` for the next stroke.
    growing_.update(done, drawing.Width, drawing.Height);
    pendingArea_ = pendingArea_.united(rectOf(growing_.bounds()));
    growing_.reset();
    // When the session takes the stroke, the local drawing does not add it, and the whole overlay
    // is redrawn.
    if (features.shared.betaCommitStroke(done)) {
        markDirty();
        return;
    }
    drawing.Add(std::move(done));
    // Without `fullRender_`, the next render repaints only `pendingArea_`.
    dirty = true;
}

void application::overlayCaptureLost() {
    // Losing capture cancels a text drag, where a release commits it, and discards a stroke
    // instead of finishing it.
    if (features.text.textDragActive()) {
        features.text.finishTextDrag(drawing, textnotes::DragEnd::Cancel);
        markDirty();
        return;
    }
    dropCurrent();
}

void application::overlayWheel(platform::Point p, int delta, bool horizontal) {
    // `left` and `top` turn the overlay point into virtual-screen coordinates.
    features.tracking.forwardWheel(
        p.x + left, p.y + top, delta,
        horizontal ? tracking::WheelAxis::Horizontal : tracking::WheelAxis::Vertical);
}

// The discarded stroke's area still goes to `pendingArea_`, so the next render erases what it had
// drawn.
void application::dropCurrent() {
    if (!current) return;
    current.reset();
    pendingArea_ = pendingArea_.united(rectOf(growing_.bounds()));
    growing_.reset();
    dirty = true;
}

// ---- size and rendering ----

Result<void> application::resize() {
    // The stroke is dropped first because the drawing and the bitmap are about to change size.
    dropCurrent();
    platform_.overlay.releaseMouse();
    Rect screen = platform_.screens.virtualScreen();
    std::int64_t w = screen.width(), h = screen.height();
    // At most 100,000,000 pixels are allowed: 3840 × 2160 = 8,294,400 passes, while 20000 × 6000 =
    // 120,000,000 is refused. The 64-bit product cannot overflow.
    if (w <= 0 || h <= 0 || w * h > 100000000) {
        char text[96];
        std::snprintf(text, sizeof text, "dimensioni schermo non supportate: %lld × %lld",
                      static_cast<long long>(w), static_cast<long long>(h));
        return failure(text);
    }
    // The old buffer's capacity is released before the new one is allocated, so the two bitmaps
    // need not exist together.
    freeBitmap();
    try {
        bits.assign(static_cast<std::size_t>(w * h), 0);
    } catch (const std::bad_alloc&) {
        return failure("memoria grafica non disponibile");
    }
    // Kept so that `overlayWheel` can turn overlay points into screen points.
    left = screen.left;
    top = screen.top;
    drawing.Resize(static_cast<int>(w), static_cast<int>(h));
    platform_.overlay.setGeometry(screen);
    markDirty();
    render();
    platform_.overlay.show();
    return {};
}

void application::freeBitmap() {
    bits.clear();
    bits.shrink_to_fit();
}

void application::markDirty() {
    dirty = true;
    fullRender_ = true;
}

void application::markStrokeDirty() {
    dirty = true;
}

// True exactly when `setMode` leaves the overlay not click-through: a drawing tool is selected,
// the notebook is hidden and this PC is not a participant.
bool application::drawingModeFill() const {
    return mode != ink::Tool::Mouse && !features.notebook.visible() &&
           features.shared.role() != sharedview::Role::Participant;
}

void application::renderArea(const Rect& area) {
    // `area` must lie within the drawing, because rows are indexed as y × Width with no bounds
    // check.
    const int w = drawing.Width;
    // While a stroke is in progress, `growing_` composites it over the finished drawing. Otherwise
    // the finished pixels are copied row by row.
    if (current)
        growing_.composite(bits, drawing.Pixels, boxOf(area));
    else
        for (int y = area.top; y < area.bottom; ++y) {
            auto row = static_cast<std::size_t>(y) * w;
            std::copy(drawing.Pixels.begin() + row + area.left,
                      drawing.Pixels.begin() + row + area.right, bits.begin() + row + area.left);
        }
    // The selection is painted only on full renders with a drawing tool and no stroke in progress.
    if (mode != ink::Tool::Mouse && !current && fullRender_) drawing.paintSelection(bits);
    if (drawingModeFill()) {
        for (int y = area.top; y < area.bottom; ++y) {
            auto* row = bits.data() + static_cast<std::size_t>(y) * w;
            for (int x = area.left; x < area.right; ++x)
                if (row[x] == 0) row[x] = kNearTransparent;
        }
    }
}

// Only what changed is shown again: the whole overlay after edits, else the
// pixels that new points of the stroke in progress cover and the area of a
// stroke that was finished or dropped since the last frame.
void application::render() {
    // Nothing is drawn before the first `resize`, or while the bitmap and the drawing differ in
    // size.
    if (bits.empty() || drawing.Pixels.size() != bits.size()) return;
    const int w = drawing.Width, h = drawing.Height;
    const Rect full{0, 0, w, h};
    Rect changed = pendingArea_;
    pendingArea_ = {};
    // `update` returns the pixels covered by points added since the last frame.
    if (current) changed = changed.united(rectOf(growing_.update(*current, w, h)));
    if (fullRender_) changed = full;
    changed = changed.intersected(full);
    if (!changed.empty()) {
        renderArea(changed);
        // If showing the frame fails, the program falls back to mouse mode, a click-through and
        // hidden overlay, and a status telling the user to restart.
        if (!platform_.overlay.present(bits, w, h, changed)) {
            mode = ink::Tool::Mouse;
            registerDrawingHotkeys(false);
            makeClickThrough(true);
            platform_.overlay.hide();
            statusText("Disegno non disponibile. Chiudi e riapri Scribolta.");
        }
    }
    // Both flags are cleared even when nothing changed, so the next frame starts from new changes
    // only.
    dirty = false;
    fullRender_ = false;
}

void application::makeClickThrough(bool on) {
    platform_.overlay.setClickThrough(on);
}

void application::registerDrawingHotkeys(bool on) {
    // The old set is unregistered first, so two calls with true do not register it twice.
    // Registration failures are ignored.
    if (drawingHotkeys_)
        for (const auto& h : kDrawingHotkeys) platform_.hotkeys.unregisterHotkey(idOf(h.id));
    drawingHotkeys_ = on;
    if (!on) return;
    for (const auto& h : kDrawingHotkeys)
        (void)platform_.hotkeys.registerHotkey(idOf(h.id), h.modifiers, h.key);
}

// ---- modes and visibility ----

void application::setMode(ink::Tool tool) {
    // Any text drag is committed and any open text note is discarded before the tool changes.
    if (features.text.textDragActive())
        features.text.finishTextDrag(drawing, textnotes::DragEnd::Commit);
    features.text.finishText(textnotes::EditorEnd::Discard);
    dropCurrent();
    platform_.overlay.releaseMouse();
    mode = tool;
    if (tool == ink::Tool::Mouse) {
        drawing.selected = 0;
        features.notebook.clearNotebookSelection();
    }
    // The negation of `drawingModeFill`: input passes through in mouse mode, over the notebook and
    // for a participant.
    bool through = tool == ink::Tool::Mouse || features.notebook.visible() ||
                   features.shared.role() == sharedview::Role::Participant;
    makeClickThrough(through);
    platform_.overlay.setCrossCursor(tool != ink::Tool::Mouse);
    if (features.shared.panelRunning()) features.shared.betaSetTool(tool);
    // Each of the four tool buttons is checked only when its tool is the new one, so the Text tool
    // leaves all four unchecked.
    for (CommandId id :
         {CommandId::Mouse, CommandId::Chalk, CommandId::Highlighter, CommandId::Arrow})
        platform_.toolbar.setChecked(toolbar::idOf(id),
                                     toolbar::toolOfButton(toolbar::idOf(id)) == tool);
    registerDrawingHotkeys(tool != ink::Tool::Mouse);
    markDirty();
    render();
    raise();
    refreshStatus();
}

void application::raise() {
    // The toolbar is raised after the overlay so it stays above the ink, but only while it is
    // shown.
    platform_.overlay.raise();
    if (visible) platform_.toolbar.raise();
}

void application::show() {
    auto& bar = platform_.toolbar;
    visible = true;
    bar.show();
    Rect r = bar.rect();
    bool onMonitor = false;
    // A toolbar that overlaps no monitor is moved to (40, 40) so it can be reached.
    for (const auto& m : platform_.screens.monitors())
        onMonitor = onMonitor || m.bounds.intersects(r);
    if (!onMonitor) bar.move({40, 40});
    keepBarVisible();
    raise();
    refreshStatus();
}

void application::hide() {
    // Hiding closes the notebook, returns to the mouse and saves.
    if (features.notebook.visible()) features.notebook.closeNotebook();
    setMode(ink::Tool::Mouse);
    visible = false;
    platform_.toolbar.hide();
    save();
}

void application::setPrivate(bool on) {
    isPrivate = on;
    // X11 has no way to keep one window out of screen captures, so the
    // exclusion is never confirmed and the status tells the user to hide
    // the toolbar instead.
    captureOK = false;
    // The Private button's check mark follows `on`.
    platform_.toolbar.setChecked(toolbar::idOf(CommandId::Private), on);
    refreshStatus();
    save();
}

void application::statusText(std::string_view text) {
    if (!platform_.toolbar.exists()) return;
    platform_.toolbar.setTitle("Scribolta · " + std::string(text));
}

void application::refreshStatus() {
    // Status precedence: a drawing tool first, then private mode with a confirmed exclusion, then
    // private mode without one, and otherwise the bar showing in captures.
    repaintBar();
    if (mode != ink::Tool::Mouse)
        statusText("Disegna tenendo premuto il mouse · Esc torna al mouse");
    else if (isPrivate && captureOK)
        statusText("Ctrl+Alt+G: barra · esclusione cattura attiva");
    else if (isPrivate)
        statusText("Ctrl+Alt+G: barra · nascondi la barra per condividere");
    else
        statusText("Ctrl+Alt+G: barra · barra visibile nella cattura");
}

// ---- edit commands ----

// Every edit first cancels a text drag; while the notebook is shown the edit
// goes to its page instead of the desktop ink.
bool application::editNotebookInstead(notebook::NotebookEdit edit) {
    // Unlike `inkEditCommand`, an edit cancels a text drag rather than committing it.
    if (features.text.textDragActive()) {
        features.text.finishTextDrag(drawing, textnotes::DragEnd::Cancel);
        markDirty();
    }
    if (!features.notebook.visible()) return false;
    features.notebook.notebookEdit(edit);
    return true;
}

void application::clear() {
    if (editNotebookInstead(notebook::NotebookEdit::Clear)) return;
    dropCurrent();
    platform_.overlay.releaseMouse();
    // When the session handles Clear, the local drawing and its selection stay as they are.
    if (features.shared.betaCommand(sharedview::BetaCommand::Clear)) return;
    drawing.selected = 0;
    drawing.Clear();
    markDirty();
    render();
}

void application::undo() {
    if (editNotebookInstead(notebook::NotebookEdit::Undo)) return;
    // With a stroke in progress, undo only drops that stroke; nothing that was already drawn is
    // undone.
    if (current) {
        dropCurrent();
        platform_.overlay.releaseMouse();
    } else {
        platform_.overlay.releaseMouse();
        if (!features.shared.betaCommand(sharedview::BetaCommand::Undo)) drawing.Undo();
    }
    markDirty();
    render();
}

void application::redo() {
    if (editNotebookInstead(notebook::NotebookEdit::Redo)) return;
    dropCurrent();
    platform_.overlay.releaseMouse();
    if (!features.shared.betaCommand(sharedview::BetaCommand::Redo)) drawing.Redo();
    markDirty();
    render();
}

void application::deleteLast() {
    if (editNotebookInstead(notebook::NotebookEdit::DeleteSelection)) return;
    if (current) {
        dropCurrent();
    } else {
        platform_.overlay.releaseMouse();
        // In a session this goes to `betaCommand` as an Undo, and the local selection is deleted
        // only when `betaCommand` returns false.
        if (!features.shared.betaCommand(sharedview::BetaCommand::Undo)) drawing.DeleteSelection();
    }
    markDirty();
    render();
}

// Select all, copy, cut and paste work on the notebook's page while it is
// shown. A session shares the desktop ink, which the clipboard then leaves
// alone.
void application::inkEditCommand(inkclip::EditCommand command) {
    if (features.text.textDragActive()) {
        features.text.finishTextDrag(drawing, textnotes::DragEnd::Commit);
        markDirty();
    }
    const bool onPage = features.notebook.visible();
    // The branches are tried in order: a stroke in progress, a session on the desktop, the
    // notebook's page, and otherwise the desktop ink.
    if (current) {
        // Nothing happens while a stroke is being drawn.
    } else if (inSession() && !onPage) {
        statusText("Copia, taglia e incolla: disponibili sul desktop personale e nel quaderno");
    } else if (ink::Drawing* page = onPage ? features.notebook.shownPage() : nullptr) {
        if (features.clipboard.inkEditCommand(command, *page, *this) == inkclip::Edited::Yes)
            features.notebook.noteChanged();
    } else if (!onPage) {
        if (features.clipboard.inkEditCommand(command, drawing, *this) == inkclip::Edited::Yes)
            markDirty();
    }
    // The frame is drawn only when a branch above, or the text drag ended before them, marked it
    // dirty.
    if (dirty) render();
}

// ---- saving the screen ----

void application::beginSaving() {
    // Records the bar's visibility and the tool so `endSaving` can restore both.
    saving = true;
    barShownBeforeSave_ = visible;
    toolBeforeSave_ = mode;
}

void application::commitCurrentStroke() {
    // Finishes the stroke as a release would, but without adding a final point.
    if (!current) return;
    ink::Stroke done = std::move(*current);
    current.reset();
    finishStroke(std::move(done));
    render();
    platform_.overlay.releaseMouse();
}

void application::returnToMouse() {
    setMode(ink::Tool::Mouse);
}

void application::hideToolbar() {
    platform_.toolbar.hide();
}

void application::clearVisibleInk() {
    drawing.ClearVisible();
    markDirty();
    render();
}

void application::endSaving() {
    // Runs only once per `beginSaving`; it restores the tool and shows the bar again if it had
    // been shown.
    if (!saving) return;
    saving = false;
    setMode(toolBeforeSave_);
    if (barShownBeforeSave_) show();
}

void application::saveScreenOrPage() {
    // The notebook's page comes first, then a participant's shared view, then the desktop screen.
    if (features.notebook.visible())
        features.notebook.saveNotebookPNG();
    else if (features.shared.role() == sharedview::Role::Participant)
        features.shared.betaSaveSharedPNG();  // a participant's screen shows another PC
    else
        features.capture.saveScreenPNG(*this);
}

// ---- text notes on the notebook's page ----

bool application::startPageTextDrag(ink::Drawing& page, ink::Point at) {
    // These forward to the text feature with the notebook's page as the target, so notes land on
    // the page instead of the desktop ink.
    return features.text.startTextDrag(page, at, textnotes::NoteTarget::Page);
}

void application::updatePageTextDrag(ink::Drawing& page, ink::Point at) {
    features.text.updateTextDrag(page, at);
}

void application::finishPageTextDrag(ink::Drawing& page, bool cancel) {
    features.text.finishTextDrag(page,
                                 cancel ? textnotes::DragEnd::Cancel : textnotes::DragEnd::Commit);
}

bool application::pageTextDragActive() const {
    return features.text.textDragActive();
}

void application::beginPageText(ink::Point at) {
    features.text.beginText(at, textnotes::NoteTarget::Page);
}

void application::finishPageText() {
    // Ends with Insert and keeps the note, while `setMode` ends an open note with Discard.
    features.text.finishText(textnotes::EditorEnd::Insert);
}

}  // namespace scribolta::shell
