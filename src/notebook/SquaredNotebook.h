/*
 * Declares SquaredNotebook, which serves the desk through the Notebook interface and receives
 * window events privately through NotebookEvents. The window, dialog, shell and clock are stored
 * as references, so they must outlive the object. All notebook data lives in note_, and desk_
 * stays null until start. The button enum values are the ids given to the window, and
 * notebookButton casts them back.
 */
#pragma once
// The notebook feature: its window with eight buttons, drawing on the page
// with the toolbar's tools, page changes, PNG export of the page, and the
// saving of notebook.json.

#include <string>

#include "base/Clock.h"
#include "notebook/Notebook.h"
#include "notebook/NotebookState.h"
#include "platform/CapturePorts.h"
#include "platform/NotebookWindow.h"
#include "platform/Ports.h"

namespace scribolta::notebook {

// These values double as the window's button ids, so each must stay unique.
enum class NotebookButton : int {
    Previous = 300,
    Next = 301,
    NewPage = 302,
    SavePNG = 303,
    Undo = 304,
    Redo = 305,
    Text = 306,
    BackToScreen = 307,
};

// The event handlers are private, so only the window, through NotebookEvents, calls them.
class SquaredNotebook final : public Notebook, private platform::NotebookEvents {
  public:
    SquaredNotebook(platform::NotebookWindow& window, platform::SaveDialog& dialog,
                    platform::Shell& shell, const Clock& clock)
        : window_(window), dialog_(dialog), shell_(shell), clock_(clock) {}

    Result<void> start(NotebookDesk& desk) override;
    bool visible() const override { return note_.visible; }
    void toggleNotebook() override;
    void closeNotebook() override;
    void raiseNotebook() override {
        if (note_.visible) window_.bringToFront();
    }
    void saveNotebook() override;
    void autosave(std::int64_t nowMillis) override;
    void notebookEdit(NotebookEdit edit) override;
    void clearNotebookSelection() override;
    // Null while the notebook is hidden.
    ink::Drawing* shownPage() override { return note_.visible ? &note_.drawing : nullptr; }
    ink::Point pagePointAt(int screenX, int screenY) const override;
    void noteChanged() override;
    void saveNotebookPNG() override;

    void notePage(int delta, bool newPage);
    void updateNoteTitle();
    // Gives read-only access to the notebook state, for example to check pending or saveError.
    const notebookState& state() const { return note_; }

  private:
    // ---- the window's events ----
    void notebookButton(int id) override;
    void notebookMouseDown(platform::Point p) override;
    void notebookMouseMove(platform::Point p, bool leftDown) override;
    void notebookMouseUp(platform::Point p) override;
    void notebookCaptureLost() override;
    void notebookCloseRequested() override { closeNotebook(); }
    void paintNotebook(platform::Painter& painter, platform::Size client) override;

    bool createWindow();
    void tell(const std::string& text);
    void saveNow();
    void saveAt(std::int64_t nowMillis);
    ink::Point pointOnPage(platform::Point p) const;

    platform::NotebookWindow& window_;
    platform::SaveDialog& dialog_;
    platform::Shell& shell_;
    const Clock& clock_;
    // Null until start; every use checks it first.
    NotebookDesk* desk_ = nullptr;
    std::string path_;  // empty when there is no user folder
    // Error text from notebookPath, copied into saveError at each save attempt while changes are
    // pending.
    std::string folderError_;
    notebookState note_;
};

}  // namespace scribolta::notebook
