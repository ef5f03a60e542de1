// The steps of the desktop that the session panel's choices take.
#include "shell/Application.h"

namespace scribolta::shell {

void application::toggleNotebook() {
    features.notebook.toggleNotebook();
}

// The panel already keeps the look it chose; only the toolbar follows.
void application::applyLook(sharedview::Look look) {
    flat = look == sharedview::Look::Classic;
    compact = false;
    layoutStrip();
}

void application::dropStrokeInProgress() {
    dropCurrent();
    platform_.overlay.releaseMouse();
}

void application::redrawOverlay() {
    markDirty();
    render();
}

void application::hostingStarted() {
    dropCurrent();
    setMode(ink::Tool::Mouse);
}

// The session's last ink stays on the overlay as local ink that one undo
// brings back after it is cleared.
void application::hostingStopped() {
    dropCurrent();
    drawing.selected = 0;
    drawing.Clear();
    markDirty();
    setMode(ink::Tool::Mouse);
}

// A participant's screen shows another PC's monitor: the overlay steps aside
// unless the notebook needs it.
void application::participationChanged(bool participant) {
    if (participant && !features.notebook.visible()) {
        platform_.overlay.hide();
        makeClickThrough(true);
    } else if (visible) {
        platform_.overlay.show();
        makeClickThrough(mode == ink::Tool::Mouse || features.notebook.visible());
    }
    markDirty();
    render();
}

}  // namespace scribolta::shell
