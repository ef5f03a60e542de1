#pragma once
// The squared-paper notebook: its window, its pages and their file. The
// shell shows and hides it, sends it the edit commands while it is shown and
// lets it save from the timer. The default never shows.

#include <cstdint>

#include "base/Error.h"
#include "ink/Drawing.h"

namespace scribolta::notebook {

enum class NotebookEdit : std::uint8_t { Clear, Undo, Redo, DeleteSelection };

class Notebook {
  public:
    virtual ~Notebook() = default;

    // Loads the notebook's file and prepares its window; an error ends
    // start-up.
    [[nodiscard]] virtual Result<void> start() { return {}; }

    virtual bool visible() const { return false; }
    virtual void toggleNotebook() {}
    virtual void closeNotebook() {}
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
    // The shown page was edited from outside: show it again and save later.
    virtual void noteChanged() {}
};

}  // namespace scribolta::notebook
