#pragma once
// The notebook in memory and its saving: all pages in `doc`, the current one
// also as the editable `drawing`. Changes are written at the first timer
// tick more than 700 ms after the last successful write; a file that could
// not be read at start-up is never overwritten in that run.

#include <cstdint>
#include <optional>
#include <string>

#include "ink/Drawing.h"
#include "notebook/NotebookDocument.h"

namespace scribolta::notebook {

inline constexpr std::int64_t kAutosaveDelayMs = 700;

struct notebookState {
    bool visible = false;
    bool pending = false;       // changes not yet written
    bool damaged = false;       // the file was there but unreadable: keep it
    std::int64_t lastSave = 0;  // Unix milliseconds of the last successful write
    std::string saveError;
    ink::Drawing drawing;                // the current page, 1200 × 800
    std::optional<ink::Stroke> current;  // the stroke being drawn on the page
    notebookDocument doc = defaultNotebook();
    // Pages leave it only through storeNotePage and loadNotebook, which
    // tell it; appended pages are encoded when first seen.
    notebookPageCache encoded;
};

// "notebook.json" in the user data folder.
Result<std::string> notebookPath();

// Fills doc from the file at path: a missing file leaves one empty page
// without a word; a file that is there but cannot be read or decoded sets
// `damaged` and `saveError`. Then loads the current page.
void loadNotebook(notebookState& note, const std::string& path);
// Rebuilds the drawing from doc.Pages[doc.Page], without history.
void loadNotePage(notebookState& note);
// doc.Pages[doc.Page] becomes a copy of the drawing's strokes. Every change
// of a page goes through here.
void storeNotePage(notebookState& note);

enum class TextDrag : bool { Idle, Active };
// Writes pending changes to path unless a stroke or a text drag is under
// way or the file is damaged. True when the file was written.
bool saveNotebook(notebookState& note, const std::string& path, std::int64_t nowMillis,
                  TextDrag drag = TextDrag::Idle);
// Whether the timer should save now.
bool autosaveDue(const notebookState& note, std::int64_t nowMillis);

}  // namespace scribolta::notebook
