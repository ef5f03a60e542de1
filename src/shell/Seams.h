#pragma once
// Entry points into desktop features that are not built yet: text notes,
// content tracking, screen hooks, PNG capture, the notebook, the ink
// clipboard, the shared view, the meeting link and the studio. The toolbar
// and the overlay already call them where those features belong; for now
// each does nothing (or reports that nothing was taken).

#include <string>
#include <string_view>

#include "base/Error.h"
#include "ink/Stroke.h"

namespace scribolta::shell {

class application;

// Text notes.
bool startTextDrag(application& app, double x, double y);
void updateTextDrag(application& app, double x, double y);
void finishTextDrag(application& app, bool cancel);
bool textDragActive(const application& app);
void beginText(application& app, double x, double y);
void finishText(application& app, bool insert);

// Start-up extras: marker font, editor and notebook windows, notebook load.
Result<void> initExtras(application& app);

// Content tracking and the screen hooks.
void attachScreenStroke(application& app, ink::Stroke& stroke);
void trackingTick(application& app);
void screenNavigation(application& app);
void applyTracking(application& app, std::int64_t generation);
void installScreenHooks(application& app);
void removeScreenHooks(application& app);
void clipboardChanged(application& app);
void forwardWheel(application& app, int x, int y, int delta, bool horizontal);

// Screen capture to PNG.
void saveScreenPNG(application& app);

// The notebook.
void toggleNotebook(application& app);
void closeNotebook(application& app);
void saveNotebook(application& app);
enum class NotebookEdit { Clear, Undo, Redo, DeleteSelection };
void notebookEdit(application& app, NotebookEdit edit);
void clearNotebookSelection(application& app);

// Ink clipboard and edit commands (select all, copy, cut, paste).
void inkEditCommand(application& app, int hotkeyId);

// The shared view and the session panel.
Result<void> startBeta(application& app);
void closeBeta(application& app);
void betaTick(application& app);
void betaStartStroke(application& app);
void betaProgressStroke(application& app);
bool betaCommitStroke(application& app, const ink::Stroke& stroke);
bool betaCommand(application& app, std::string_view kind);
void betaSetTool(application& app, std::string_view name);
void betaStopHosting(application& app);
void openSessionPanel(application& app);
void showHelp(application& app);
void switchLook(application& app);

// The meeting link and the studio.
void acceptTeamsLink(application& app, const std::string& link);
void openStudio(application& app, bool aiPage);

}  // namespace scribolta::shell
