#pragma once
// The squared-paper notebook: its window, its pages and their file. The
// shell shows and hides it, sends it the edit commands while it is shown and
// lets it save from the timer. The default never shows.

#include <cstdint>

#include "base/Error.h"
#include "ink/Drawing.h"
#include "ink/Point.h"
#include "ink/Stroke.h"

namespace scribolta::notebook {

enum class NotebookEdit : std::uint8_t { Clear, Undo, Redo, DeleteSelection };

// What the notebook needs from the desktop: the toolbar's tool, colour and
// size that draw on the page, the screen-save flag and the text notes.
class NotebookDesk {
  public:
    virtual ~NotebookDesk() = default;
    virtual ink::Tool currentTool() const = 0;
    virtual ink::InkColor paletteColor() const = 0;
    virtual double currentInkSize() const = 0;
    // Selects a tool as the toolbar does (and registers the drawing hotkeys
    // again for a drawing tool).
    virtual void selectTool(ink::Tool tool) = 0;
    virtual void pauseDrawingHotkeys() = 0;
    virtual void restackWindows() = 0;
    virtual bool screenSaveRunning() const = 0;
    virtual void setScreenSaveRunning(bool on) = 0;
    // Text notes on the page, in page units.
    virtual bool startPageTextDrag(ink::Drawing& page, ink::Point at) = 0;
    virtual void updatePageTextDrag(ink::Drawing& page, ink::Point at) = 0;
    virtual void finishPageTextDrag(ink::Drawing& page, bool cancel) = 0;
    virtual bool pageTextDragActive() const = 0;
    virtual void beginPageText(ink::Point at) = 0;
    virtual void finishPageText() = 0;
};

class Notebook {
  public:
    virtual ~Notebook() = default;

    // Loads the notebook's file and prepares its window; an error ends
    // start-up.
    [[nodiscard]] virtual Result<void> start(NotebookDesk&) { return {}; }

    virtual bool visible() const { return false; }
    virtual void toggleNotebook() {}
    virtual void closeNotebook() {}
    // Brings the notebook's window to the front while it is shown.
    virtual void raiseNotebook() {}
    // Writes unsaved changes now.
    virtual void saveNotebook() {}
    // Runs from the timer: saves when changes wait and the last save is old
    // enough.
    virtual void autosave(std::int64_t /*nowMillis*/) {}
    virtual void notebookEdit(NotebookEdit) {}
    virtual void clearNotebookSelection() {}
    // The drawing of the page shown, which the ink clipboard edits; null
    // while the notebook is hidden.
    virtual ink::Drawing* shownPage() { return nullptr; }
    // A screen position in units of the page shown (a paste lands there).
    virtual ink::Point pagePointAt(int /*screenX*/, int /*screenY*/) const { return {}; }
    // The shown page was edited from outside: show it again and save later.
    virtual void noteChanged() {}
    // Exports the shown page as PNG (the screen-save command while the
    // notebook is shown).
    virtual void saveNotebookPNG() {}
};

}  // namespace scribolta::notebook
