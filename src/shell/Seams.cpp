#include "shell/Seams.h"

#include "shell/Application.h"

namespace scribolta::shell {

// FIXME: text notes (the editor window, marker lettering, dragging notes).
bool startTextDrag(application&, double, double) { return false; }
void updateTextDrag(application&, double, double) {}
void finishTextDrag(application&, bool) {}
bool textDragActive(const application&) { return false; }
void beginText(application&, double, double) {}
void finishText(application&, bool) {}

// FIXME: the marker font, the editor and notebook windows and the notebook's
// load come with text notes and the notebook.
Result<void> initExtras(application&) { return {}; }

// FIXME: content tracking binds strokes to windows and follows scrolling.
void attachScreenStroke(application&, ink::Stroke&) {}
void trackingTick(application&) {}
void screenNavigation(application&) {}
void applyTracking(application&, std::int64_t) {}
// FIXME: the input hooks and the screenshot-clipboard watch.
void installScreenHooks(application&) {}
void removeScreenHooks(application&) {}
void clipboardChanged(application&) {}
void forwardWheel(application&, int, int, int, bool) {}

// FIXME: saving the screen with its ink as PNG.
void saveScreenPNG(application&) {}

// FIXME: the squared-paper notebook.
void toggleNotebook(application&) {}
void closeNotebook(application& app) { app.note.visible = false; }
void saveNotebook(application&) {}
void notebookEdit(application&, NotebookEdit) {}
void clearNotebookSelection(application&) {}

// FIXME: the ink clipboard (select all, copy, cut, paste).
void inkEditCommand(application&, int) {}

// FIXME: the shared view: session panel, strokes and marks, frames, help.
Result<void> startBeta(application&) { return {}; }
void closeBeta(application&) {}
void betaTick(application&) {}
void betaStartStroke(application&) {}
void betaProgressStroke(application&) {}
bool betaCommitStroke(application&, const ink::Stroke&) { return false; }
bool betaCommand(application&, std::string_view) { return false; }
void betaSetTool(application&, std::string_view) {}
void betaStopHosting(application& app) { app.beta.hosting = false; }
void openSessionPanel(application&) {}
void showHelp(application&) {}
// FIXME: the pencil-case look; until it exists the classic bar stays.
void switchLook(application&) {}

// FIXME: the meeting relay's PC link and the projects studio.
void acceptTeamsLink(application&, const std::string&) {}
void openStudio(application&, bool) {}

}  // namespace scribolta::shell
