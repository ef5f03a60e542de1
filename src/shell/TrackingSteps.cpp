// The steps of the desktop that content tracking borrows.
#include "shell/Application.h"

namespace scribolta::shell {

bool application::trackingOff() const {
    const auto role = features.shared.role();
    return features.notebook.visible() || role == sharedview::Role::Participant ||
           (role == sharedview::Role::Hosting && !features.shared.autoClear());
}

bool application::inkBusy() const {
    return current.has_value() || features.text.textDragActive() || features.text.editorOpen();
}

void application::fullRepaint() {
    drawing.repaint();
    markDirty();
    render();
}

// A screenshot caught the visible ink: it goes as one undo step, so that
// the next drawing starts on a clean screen. Hidden tracked ink stays.
void application::clearAfterScreenCapture() {
    if (features.notebook.visible() || features.shared.role() == sharedview::Role::Participant)
        return;
    if (features.shared.role() == sharedview::Role::Hosting) {
        clear();
        return;
    }
    drawing.ClearVisible();
    markDirty();
    render();
}

}  // namespace scribolta::shell
