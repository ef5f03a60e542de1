#pragma once
// The desktop side of a shared session: the session panel, the presenter's
// strokes sent to the session and the colleagues' marks drawn back, the
// meeting link and the projects studio that the panel's servers carry. The
// default runs no panel and takes part in no session.

#include <cstdint>
#include <string>

#include "base/Error.h"
#include "ink/Stroke.h"
#include "sharedview/SharedDesk.h"

namespace scribolta::sharedview {

enum class Role : std::uint8_t { None, Hosting, Participant };
// Edits that go to the session instead of the desktop drawing while this PC
// presents one.
enum class BetaCommand : std::uint8_t { Clear, Undo, Redo };
enum class StudioPage : bool { Projects, AI };

class SharedView {
  public:
    virtual ~SharedView() = default;

    // The desktop that the panel's choices act on, lent before startBeta.
    virtual void attachDesk(SharedDesk& /*desk*/) {}
    // Starts the panel and the studio servers; an error ends the program.
    [[nodiscard]] virtual Result<void> startBeta() { return {}; }
    // Stops any session and the servers.
    virtual void closeBeta() {}
    // Runs from the 33 ms timer; the feature keeps its own period.
    virtual void betaTick(std::int64_t /*nowMillis*/) {}

    virtual Role role() const { return Role::None; }
    // Whether the presenter's ink is cleared automatically (tracking then
    // keeps it on its content).
    virtual bool autoClear() const { return false; }
    virtual bool panelRunning() const { return false; }
    // Members of the shared state while presenting.
    virtual int memberCount() const { return 0; }
    // The presenter's session colour, which replaces the palette while
    // presenting.
    virtual ink::InkColor hostColor() const { return {}; }

    // The stroke in progress: started (it may get a mark id), grown, and
    // finished. True from the commit when the session took the stroke; the
    // desktop drawing then follows the session instead of adding it.
    virtual void betaStartStroke(ink::Stroke& /*stroke*/) {}
    virtual void betaProgressStroke(const ink::Stroke& /*stroke*/) {}
    virtual bool betaCommitStroke(const ink::Stroke& /*stroke*/) { return false; }
    // Whether the presenter drew the session mark a stroke shows; a
    // colleague's mark stays where its author put it.
    virtual bool hostDrewMark(const std::string& /*collabId*/) const { return true; }
    // True when the command went to the session.
    virtual bool betaCommand(BetaCommand) { return false; }
    virtual void betaSetTool(ink::Tool) {}
    virtual void betaStopHosting() {}
    // A participant saves the presenter's shared screen with its marks.
    virtual void betaSaveSharedPNG() {}

    virtual void openSessionPanel() {}
    virtual void showHelp() {}
    // Remembers the toolbar's look with the panel's settings.
    virtual void rememberLook(Look) {}
    virtual void acceptTeamsLink(const std::string& /*link*/) {}
    virtual void openStudio(StudioPage) {}
};

// The tool names the session panel knows.
constexpr const char* sessionToolName(ink::Tool tool) {
    switch (tool) {
        case ink::Tool::Mouse:
            return "pointer";
        case ink::Tool::Highlighter:
            return "highlight";
        case ink::Tool::Arrow:
            return "arrow";
        case ink::Tool::Pencil:
            return "pencil";
        case ink::Tool::Marker:
            return "marker";
        case ink::Tool::Brush:
            return "brush";
        case ink::Tool::Eraser:
            return "eraser";
        case ink::Tool::Text:
            return "text";
        default:
            return "pen";  // Chalk and Pen
    }
}

}  // namespace scribolta::sharedview
