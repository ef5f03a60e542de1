/*
 * Runs the notebook window. start loads the file into note_, or keeps an in-memory notebook when
 * there is no user folder. Mouse events build a stroke in note_.current, and the stroke is added
 * to the drawing on release or discarded when capture is lost. Page buttons copy the drawing back
 * into doc before switching pages. Each change goes through noteChanged, which marks the notebook
 * pending and updates the title. Every save goes through saveAt, which either records the folder
 * error or calls saveNotebook with the current text-drag state; autosave uses the same path once
 * it is due. desk_ is set only by start, so its uses are guarded.
 */
#include "notebook/SquaredNotebook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "capture/Screenshot.h"
#include "ink/StrokeRasterizer.h"
#include "notebook/Canvas.h"
#include "notebook/PagePixels.h"

namespace scribolta::notebook {

namespace {

constexpr std::string_view kMessageTitle = "ScriboltaBeta";
// Left 80, top 260, right 1000, bottom 960, which gives a 920 × 700 window.
constexpr platform::Rect kWindowRect{80, 260, 80 + 920, 260 + 700};

struct ButtonPlace {
    NotebookButton id;
    const char* text;
    int x;
    int width;
};

// Buttons sit left to right on one row; for example, Previous covers x 12 to 90 and Next covers x
// 96 to 158.
constexpr ButtonPlace kButtons[] = {
    {NotebookButton::Previous, "Previous", 12, 78},
    {NotebookButton::Next, "Next", 96, 62},
    {NotebookButton::NewPage, "New page", 164, 84},
    {NotebookButton::SavePNG, "Save PNG", 254, 84},
    {NotebookButton::Undo, "Undo", 344, 56},
    {NotebookButton::Redo, "Redo", 406, 56},
    {NotebookButton::Text, "Text", 468, 52},
    {NotebookButton::BackToScreen, "Back to screen", 526, 114},
};
constexpr int kButtonTop = 10;
constexpr int kButtonHeight = 30;

}  // namespace

Result<void> SquaredNotebook::start(NotebookDesk& desk) {
    desk_ = &desk;
    // Without a user folder the notebook works in memory and every save
    // says why it cannot write.
    if (auto path = notebookPath()) {
        path_ = *path;
        loadNotebook(note_, path_);
    } else {
        folderError_ = path.error().text();
        // note_.doc starts as defaultNotebook(), so page 0 exists to load.
        loadNotePage(note_);
    }
    return {};
}

void SquaredNotebook::tell(const std::string& text) {
    shell_.tell(kMessageTitle, text);
}

bool SquaredNotebook::createWindow() {
    // Buttons are added only after the window exists; on failure the caller reports it and the
    // notebook stays hidden.
    if (!window_.create(kWindowRect, "Notebook · Scribolta", *this)) return false;
    for (const ButtonPlace& b : kButtons)
        window_.addButton(static_cast<int>(b.id), b.text,
                          {b.x, kButtonTop, b.x + b.width, kButtonTop + kButtonHeight});
    return true;
}

void SquaredNotebook::toggleNotebook() {
    if (note_.visible) {
        closeNotebook();
        return;
    }
    // The window is created lazily on the first open and reused after that.
    if (!window_.exists() && !createWindow()) {
        tell("Could not open notebook.");
        return;
    }
    note_.visible = true;
    window_.show();
    updateNoteTitle();
    if (desk_) desk_->selectTool(ink::Tool::Pencil);
    window_.bringToFront();
    if (desk_) desk_->restackWindows();
    // A stored error, such as a file that could not be read at start-up, is shown again each time
    // the notebook opens.
    if (!note_.saveError.empty()) tell(note_.saveError);
}

void SquaredNotebook::closeNotebook() {
    if (desk_) desk_->finishPageText();
    // The stroke being drawn is committed rather than lost, so that the save below includes it.
    if (note_.current) {
        note_.drawing.Add(std::move(*note_.current));
        note_.current.reset();
        note_.pending = true;
        window_.releaseMouse();
    }
    saveNow();
    // If saving failed with changes still pending, the window stays open. A damaged file reaches
    // this case: saveNotebook stops early, pending stays true and saveError still holds the read
    // error.
    if (note_.pending && !note_.saveError.empty()) {
        tell("Notebook not saved: " + note_.saveError +
             "\nKeep Scribolta open and export the page as PNG.");
        return;
    }
    note_.visible = false;
    window_.hide();
    if (desk_) desk_->selectTool(ink::Tool::Mouse);
}

void SquaredNotebook::saveNow() {
    saveAt(clock_.unixMillis());
}

void SquaredNotebook::saveAt(std::int64_t nowMillis) {
    if (path_.empty()) {
        // Without a folder, the error is recorded only when there is something to save.
        if (note_.pending) note_.saveError = folderError_;
    } else {
        // While a text drag is active, saveNotebook declines to write and the changes stay
        // pending.
        const bool dragging = desk_ && desk_->pageTextDragActive();
        notebook::saveNotebook(note_, path_, nowMillis,
                               dragging ? TextDrag::Active : TextDrag::Idle);
    }
    updateNoteTitle();
}

void SquaredNotebook::saveNotebook() {
    saveNow();
}

void SquaredNotebook::autosave(std::int64_t nowMillis) {
    if (autosaveDue(note_, nowMillis)) saveAt(nowMillis);
}

void SquaredNotebook::notePage(int delta, bool newPage) {
    // An active text drag is finished first, so that its result is on the drawing before the page
    // is stored.
    if (desk_ && desk_->pageTextDragActive()) {
        desk_->finishPageTextDrag(note_.drawing, false);
        window_.releaseMouse();
    }
    // While a stroke is under way, the page does not change.
    if (note_.current) return;
    if (desk_) desk_->finishPageText();
    // Copies the drawing into doc and drops that page's cache entry before the page index moves.
    storeNotePage(note_);
    auto& pages = note_.doc.Pages;
    if (newPage) {
        if (pages.size() >= kNotebookMaxPages) {
            tell("Maximum 200 pages.");
            return;
        }
        pages.emplace_back();
        note_.doc.Page = static_cast<std::int64_t>(pages.size()) - 1;
    } else {
        // Previous on page 0 clamps to 0; the page is still reloaded, marked pending and saved.
        note_.doc.Page = std::clamp<std::int64_t>(note_.doc.Page + delta, 0,
                                                  static_cast<std::int64_t>(pages.size()) - 1);
    }
    loadNotePage(note_);
    noteChanged();
    saveNow();
}

void SquaredNotebook::notebookEdit(NotebookEdit edit) {
    // An in-progress stroke is discarded, not added, before the edit is applied.
    if (note_.current) {
        note_.current.reset();
        window_.releaseMouse();
    }
    auto& d = note_.drawing;
    switch (edit) {
        case NotebookEdit::Clear:
            d.selected = 0;
            d.Clear();
            break;
        case NotebookEdit::Undo:
            d.Undo();
            break;
        case NotebookEdit::Redo:
            d.Redo();
            break;
        case NotebookEdit::DeleteSelection:
            d.DeleteSelection();
            break;
    }
    // Every edit marks the notebook pending, even an undo that had nothing to undo.
    noteChanged();
}

void SquaredNotebook::clearNotebookSelection() {
    note_.drawing.selected = 0;
    if (window_.exists()) window_.invalidate();
}

void SquaredNotebook::noteChanged() {
    note_.pending = true;
    if (window_.exists()) window_.invalidate();
    updateNoteTitle();
}

void SquaredNotebook::updateNoteTitle() {
    if (!window_.exists()) return;
    // A save error takes precedence over the pending state in the title.
    std::string status = !note_.saveError.empty() ? "SAVE ERROR: " + note_.saveError
                         : note_.pending          ? std::string("Saving…")
                                                  : std::string("Saved locally");
    char head[64];
    // Page is 0-based, so Page 0 of 3 pages shows "Page 1 / 3".
    std::snprintf(head, sizeof head, "Notebook · Page %lld / %zu · ",
                  static_cast<long long>(note_.doc.Page + 1), note_.doc.Pages.size());
    window_.setTitle(head + status);
}

// The export blocks the toolbar's commands like a screen save, and keeps
// the drawing hotkeys off while the dialog is open.
void SquaredNotebook::saveNotebookPNG() {
    // Only one export or screen save runs at a time; the flag is cleared again at the end.
    if (!desk_ || desk_->screenSaveRunning()) return;
    desk_->setScreenSaveRunning(true);
    // Commits the stroke in progress so that the exported page contains it.
    if (note_.current) {
        note_.drawing.Add(std::move(*note_.current));
        note_.current.reset();
        window_.releaseMouse();
        noteChanged();
    }
    desk_->pauseDrawingHotkeys();
    const ink::Tool remembered = desk_->currentTool();
    // A lambda, so that each early return on error still reaches the tool restore and the flag
    // reset below.
    auto exportPage = [&] {
        Bytes png;
        // The PNG is encoded before the dialog opens, so an encoding error is reported without
        // asking for a path.
        auto pixels = notebookPagePixels(note_.drawing);
        if (auto encoded = capture::encodeScreenshotPNG(png, pixels, kPageWidth, kPageHeight);
            !encoded) {
            tell(encoded.error().text());
            return;
        }
        auto path = capture::choosePNGPath(dialog_, platform::DialogOwner::Notebook,
                                           std::chrono::system_clock::to_time_t(clock_.now()));
        if (!path) {
            tell(path.error().text());
            return;
        }
        // An empty path is treated as a cancel, and no message is shown.
        if (path->empty()) return;
        if (auto written = capture::writePNGFile(*path, png); !written) {
            tell(written.error().text());
            return;
        }
        tell("Notebook page saved to:\n" + *path);
    };
    exportPage();
    desk_->selectTool(remembered);
    desk_->setScreenSaveRunning(false);
}

// ---- the window ----

ink::Point SquaredNotebook::pointOnPage(platform::Point p) const {
    return pagePoint(noteCanvas(window_.clientSize()), p);
}

ink::Point SquaredNotebook::pagePointAt(int screenX, int screenY) const {
    // Screen coordinates become client coordinates by subtracting the client origin, then page
    // coordinates.
    const platform::Point origin = window_.clientOrigin();
    return pointOnPage({screenX - origin.x, screenY - origin.y});
}

void SquaredNotebook::notebookButton(int id) {
    // Buttons are ignored while an export or screen save runs.
    if (desk_ && desk_->screenSaveRunning()) return;
    switch (static_cast<NotebookButton>(id)) {
        case NotebookButton::Previous:
            notePage(-1, false);
            break;
        case NotebookButton::Next:
            notePage(1, false);
            break;
        case NotebookButton::NewPage:
            notePage(0, true);
            break;
        case NotebookButton::SavePNG:
            saveNotebookPNG();
            break;
        case NotebookButton::Undo:
            notebookEdit(NotebookEdit::Undo);
            break;
        case NotebookButton::Redo:
            notebookEdit(NotebookEdit::Redo);
            break;
        case NotebookButton::Text:
            if (desk_) desk_->selectTool(ink::Tool::Text);
            break;
        case NotebookButton::BackToScreen:
            closeNotebook();
            break;
    }
}

void SquaredNotebook::notebookMouseDown(platform::Point p) {
    if (!desk_) return;
    const ink::Tool tool = desk_->currentTool();
    // With the Mouse tool, or outside the page canvas, a press does nothing.
    if (tool == ink::Tool::Mouse || !noteCanvas(window_.clientSize()).contains(p)) return;
    note_.drawing.selected = 0;
    const ink::Point at = pointOnPage(p);
    if (tool == ink::Tool::Text) {
        // The Text tool either starts dragging existing text, capturing the mouse, or begins new
        // text at the point.
        if (desk_->startPageTextDrag(note_.drawing, at))
            window_.captureMouse();
        else
            desk_->beginPageText(at);
        return;
    }
    ink::Stroke s;
    s.Tool = tool;
    s.Color = desk_->paletteColor();
    // The stroke width is the tool's base width scaled by the current ink size.
    s.Width = ink::toolBaseWidth(tool) * desk_->currentInkSize();
    s.Points.push_back(at);
    note_.current = std::move(s);
    window_.captureMouse();
    window_.invalidate();
}

void SquaredNotebook::notebookMouseMove(platform::Point p, bool leftDown) {
    if (desk_ && desk_->pageTextDragActive()) {
        desk_->updatePageTextDrag(note_.drawing, pointOnPage(p));
        window_.invalidate();
        return;
    }
    if (!note_.current || !leftDown) return;
    auto& points = note_.current->Points;
    // An arrow keeps its start and its end.
    if (note_.current->Tool == ink::Tool::Arrow && points.size() >= 2)
        points[1] = pointOnPage(p);
    else
        points.push_back(pointOnPage(p));
    window_.invalidate();
}

void SquaredNotebook::notebookMouseUp(platform::Point) {
    // A text drag in progress takes priority over strokes until the button is released.
    if (desk_ && desk_->pageTextDragActive()) {
        desk_->finishPageTextDrag(note_.drawing, false);
        window_.releaseMouse();
        noteChanged();
        return;
    }
    if (!note_.current) return;
    note_.drawing.Add(std::move(*note_.current));
    note_.current.reset();
    window_.releaseMouse();
    noteChanged();
}

void SquaredNotebook::notebookCaptureLost() {
    if (desk_ && desk_->pageTextDragActive()) {
        desk_->finishPageTextDrag(note_.drawing, true);
        window_.invalidate();
        return;
    }
    // When capture is lost, the stroke is dropped, not added, and nothing is marked pending.
    if (!note_.current) return;
    note_.current.reset();
    window_.invalidate();
}

void SquaredNotebook::paintNotebook(platform::Painter& painter, platform::Size client) {
    std::vector<std::uint32_t> pixels;
    if (note_.current) {
        // The stroke is painted on a copy, so the drawing's raster stays unchanged until the
        // stroke is added.
        std::vector<std::uint32_t> ink = note_.drawing.Pixels;
        ink::paintStroke(ink, note_.drawing.Width, note_.drawing.Height, *note_.current);
        pixels = notebookPagePixels(ink);
    } else {
        pixels = notebookPagePixels(note_.drawing);
        // The selection is drawn only when no stroke is under way and the tool is not Mouse.
        if (desk_ && desk_->currentTool() != ink::Tool::Mouse) note_.drawing.paintSelection(pixels);
    }
    painter.image(noteCanvas(client), pixels, kPageWidth, kPageHeight);
}

}  // namespace scribolta::notebook
