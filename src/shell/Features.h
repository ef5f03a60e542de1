#pragma once
// The desktop features the shell calls, one interface each, handed to the
// application at start. Every interface does nothing by default, so a
// program built without a feature still runs; DefaultFeatures holds one
// such do-nothing instance of each.

#include "capture/ScreenCapture.h"
#include "inkclip/EditCommands.h"
#include "notebook/Notebook.h"
#include "sharedview/SharedView.h"
#include "textnotes/TextNotes.h"
#include "tracking/Tracking.h"

namespace scribolta::shell {

struct Features {
    textnotes::TextNotes& text;
    inkclip::EditCommands& clipboard;
    tracking::Tracking& tracking;
    capture::ScreenCapture& capture;
    notebook::Notebook& notebook;
    sharedview::SharedView& shared;
};

struct DefaultFeatures {
    textnotes::TextNotes text;
    inkclip::EditCommands clipboard;
    tracking::Tracking tracking;
    capture::ScreenCapture capture;
    notebook::Notebook notebook;
    sharedview::SharedView shared;

    Features features() { return {text, clipboard, tracking, capture, notebook, shared}; }
};

}  // namespace scribolta::shell
