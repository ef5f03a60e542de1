// The steps of the desktop that text notes and the ink clipboard borrow.
#include "shell/Application.h"

namespace scribolta::shell {

// ---- text notes ----

void application::enterTextEditor() {
    // While the text editor has the keyboard, the drawing hotkeys are released and the overlay
    // lets clicks through.
    registerDrawingHotkeys(false);
    makeClickThrough(true);
}

void application::returnToTool(ink::Tool tool) {
    setMode(tool);
}

void application::attachScreenStroke(ink::Stroke& stroke) {
    features.tracking.attachScreenStroke(stroke);
}

bool application::betaCommitStroke(const ink::Stroke& stroke) {
    return features.shared.betaCommitStroke(stroke);
}

void application::addToDesktop(ink::Stroke note) {
    drawing.Add(std::move(note));
    markDirty();
}

void application::addToPage(ink::Stroke note) {
    ink::Drawing* page = features.notebook.shownPage();
    // With no notebook page shown, the note is dropped.
    if (!page) return;
    page->Add(std::move(note));
    features.notebook.noteChanged();
}

bool application::hostingSession() const {
    return features.shared.role() == sharedview::Role::Hosting;
}

bool application::mayMoveNote(const ink::Stroke& note) const {
    // While hosting, a note may move only if it has no CollabID or it is a mark the host drew.
    return !hostingSession() || note.CollabID.empty() ||
           features.shared.hostDrewMark(note.CollabID);
}

void application::bringForward() {
    if (features.notebook.visible())
        features.notebook.raiseNotebook();
    else
        platform_.toolbar.raise();
}

// ---- the ink clipboard ----

ink::Point application::pastePoint() {
    const platform::Point p = platform_.screens.cursorPosition();
    if (features.notebook.visible()) return features.notebook.pagePointAt(p.x, p.y);
    // Converts the screen cursor into overlay coordinates: a cursor at (500, 300) with left 100
    // and top 0 gives the point (400, 300).
    return {static_cast<double>(p.x - left), static_cast<double>(p.y - top)};
}

void application::attachPasted(ink::Stroke& stroke) {
    // Strokes pasted onto a notebook page are not tied to screen content.
    if (!features.notebook.visible()) features.tracking.attachScreenStroke(stroke);
}

}  // namespace scribolta::shell
