#pragma once
// What the session panel's choices change on the desktop: the tool, the
// notebook and the toolbar's look. The shell lends it; it is called on the
// UI thread only, from jobs of the queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "collab/WebApp.h"
#include "ink/Drawing.h"
#include "ink/Stroke.h"
#include "sharedview/JobQueue.h"

namespace scribolta::sharedview {

enum class Look : bool { Classic, Case };

class SharedDesk {
  public:
    virtual ~SharedDesk() = default;
    virtual void selectTool(ink::Tool tool) = 0;
    virtual void toggleNotebook() = 0;
    // Leaves the compact toolbar and lays the toolbar out in the look.
    virtual void applyLook(Look look) = 0;

    // What the studio's screenshot reads (with the overlay's drawing below).
    // The shell already has these for screen saving; its overrides there
    // serve here too.
    virtual void commitCurrentStroke() {}
    virtual bool notebookShown() const { return false; }

    // ---- what the stroke exchange borrows; a desk without an overlay
    // lends nothing ----
    virtual ink::Drawing* overlayDrawing() { return nullptr; }
    virtual std::int32_t overlayLeft() const { return 0; }
    virtual std::int32_t overlayTop() const { return 0; }
    // The stroke being drawn, or none.
    virtual const ink::Stroke* strokeInProgress() const { return nullptr; }
    // Drops the stroke being drawn and releases the mouse.
    virtual void dropStrokeInProgress() {}
    virtual bool noteDragActive() const { return false; }
    virtual void attachScreenStroke(ink::Stroke& /*stroke*/) {}
    virtual void showStatus(std::string_view /*text*/) {}
    // Marks the whole overlay for painting and shows it.
    virtual void redrawOverlay() {}
    // Hosting begins: no stroke in progress, the Mouse tool.
    virtual void hostingStarted() {}
    // Hosting ended: the session's ink stays as one undoable removal, the
    // Mouse tool.
    virtual void hostingStopped() {}
    // This PC began or stopped taking part in a colleague's session.
    virtual void participationChanged(bool /*participant*/) {}
    virtual bool screenSaveRunning() const { return false; }
    virtual void setScreenSaveRunning(bool /*on*/) {}
    virtual int screenDpi() const { return 96; }
};

// The desktop tool for a panel's tool name; Chalk for a name it does not know.
ink::Tool deskToolNamed(std::string_view name);

// Points the panel's tool, notebook and theme callbacks at the desk, each
// as a job posted to the UI thread; the desk is looked up when the job runs.
void wireDeskCallbacks(collab::Options& options, std::function<void(JobQueue::Job)> post,
                       std::function<SharedDesk*()> desk);

}  // namespace scribolta::sharedview
