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

    // What the studio's screenshot reads. The shell already has these for
    // screen saving and tracking; its overrides there serve here too.
    virtual void commitCurrentStroke() {}
    virtual bool notebookShown() const { return false; }
    virtual ink::Drawing& desktopDrawing();
    // The one-line status in the toolbar's title.
    virtual void showStatus(std::string_view /*text*/) {}
};

// The desktop tool for a panel's tool name; Chalk for a name it does not know.
ink::Tool deskToolNamed(std::string_view name);

// Points the panel's tool, notebook and theme callbacks at the desk, each
// as a job posted to the UI thread; the desk is looked up when the job runs.
void wireDeskCallbacks(collab::Options& options, std::function<void(JobQueue::Job)> post,
                       std::function<SharedDesk*()> desk);

}  // namespace scribolta::sharedview
