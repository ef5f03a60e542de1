#pragma once
// Text notes on the desktop: the editor window that types a note, and
// dragging a note that is already on the screen. The shell calls these from
// the overlay's input; the default does nothing, so without the feature a
// click of the Text tool is simply ignored.

#include "base/Error.h"
#include "ink/Drawing.h"
#include "ink/Point.h"

namespace scribolta::textnotes {

enum class DragEnd { Commit, Cancel };
enum class EditorEnd { Insert, Discard };

class TextNotes {
  public:
    virtual ~TextNotes() = default;

    // Loads the marker lettering and prepares the editor window; an error
    // ends start-up.
    [[nodiscard]] virtual Result<void> start() { return {}; }

    // Starts dragging the text note of `drawing` under `at`; false when no
    // note is hit there.
    virtual bool startTextDrag(ink::Drawing& /*drawing*/, ink::Point /*at*/) { return false; }
    virtual void updateTextDrag(ink::Drawing& /*drawing*/, ink::Point /*at*/) {}
    virtual void finishTextDrag(ink::Drawing& /*drawing*/, DragEnd) {}
    virtual bool textDragActive() const { return false; }

    // Opens the editor for a new note at `at`, in overlay pixels.
    virtual void beginText(ink::Point /*at*/) {}
    // Closes an open editor, inserting its text or not.
    virtual void finishText(EditorEnd) {}
};

}  // namespace scribolta::textnotes
