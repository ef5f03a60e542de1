#pragma once
// Text notes on the desktop: the editor window that types a note, and
// dragging a note that is already on the screen. The shell calls these from
// the overlay's input; the default does nothing, so without the feature a
// click of the Text tool is simply ignored. The notes take over the desktop
// while the editor is open, so the shell lends them those steps through
// `TextDesk`.

#include "base/Error.h"
#include "ink/Drawing.h"
#include "ink/Point.h"
#include "ink/Stroke.h"

namespace scribolta::textnotes {

enum class DragEnd { Commit, Cancel };
enum class EditorEnd { Insert, Discard };
// Where a note goes: the desktop overlay, or the notebook's page shown.
enum class NoteTarget { Desktop, Page };

// What notes need from the desktop.
class TextDesk {
  public:
    virtual ~TextDesk() = default;
    // The drawing hotkeys go away, so that the editor gets every key, and
    // the overlay lets clicks through; returnToTool() restores both.
    virtual void enterTextEditor() = 0;
    virtual void returnToTool(ink::Tool tool) = 0;
    virtual ink::Tool currentTool() const = 0;
    virtual int screenDpi() const = 0;
    virtual double currentInkSize() const = 0;
    // The palette colour, or the presenter's session colour while hosting.
    virtual ink::InkColor inkColor() const = 0;
    // The palette colour alone: notes on the notebook's page.
    virtual ink::InkColor paletteColor() const = 0;
    virtual void attachScreenStroke(ink::Stroke& stroke) = 0;
    // True when the session took the stroke (this PC presents one).
    virtual bool betaCommitStroke(const ink::Stroke& stroke) = 0;
    // Adds a finished note to the desktop drawing and shows it.
    virtual void addToDesktop(ink::Stroke note) = 0;
    // Adds a finished note to the notebook's page shown and reports the
    // change.
    virtual void addToPage(ink::Stroke note) = 0;
    // Whether this PC may move the note: not a participant's note while
    // presenting.
    virtual bool mayMoveNote(const ink::Stroke& note) const = 0;
    virtual bool hostingSession() const = 0;
    // Brings the toolbar (or the notebook when it is shown) to the front.
    virtual void bringForward() = 0;
};

class TextNotes {
  public:
    virtual ~TextNotes() = default;

    // Prepares the editor; an error ends start-up. `desk` outlives the
    // feature's use of it.
    [[nodiscard]] virtual Result<void> start(TextDesk& /*desk*/) { return {}; }

    // Starts dragging the text note of `drawing` under `at`; false when no
    // note is hit there. On the desktop the overlay takes the mouse; the
    // notebook's window takes it for its page.
    virtual bool startTextDrag(ink::Drawing& /*drawing*/, ink::Point /*at*/,
                               NoteTarget = NoteTarget::Desktop) {
        return false;
    }
    virtual void updateTextDrag(ink::Drawing& /*drawing*/, ink::Point /*at*/) {}
    virtual void finishTextDrag(ink::Drawing& /*drawing*/, DragEnd) {}
    virtual bool textDragActive() const { return false; }
    virtual bool editorOpen() const { return false; }

    // Opens the editor for a new note at `at`: overlay pixels on the
    // desktop, page units on the notebook's page.
    virtual void beginText(ink::Point /*at*/, NoteTarget = NoteTarget::Desktop) {}
    // Closes an open editor, inserting its text or not.
    virtual void finishText(EditorEnd) {}
};

}  // namespace scribolta::textnotes
