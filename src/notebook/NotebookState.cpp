#include "notebook/NotebookState.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/Files.h"

namespace scribolta::notebook {

namespace {

constexpr std::string_view kReadErrorPrefix = "Could not read notebook. Original file kept: ";

void markDamaged(notebookState& note, const std::string& reason) {
    note.damaged = true;
    note.saveError = std::string(kReadErrorPrefix) + reason;
}

// The file's bytes; nullopt with no error when there is no file.
Result<std::optional<std::string>> readNotebookFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return fileError("stat", path, errno);
    }
    // Too large is the decoder's own error; reading it all would only fill
    // the memory.
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > kNotebookMaxBytes)
        return failure("notebook exceeds 32 MB");
    Bytes bytes = TRY(readFile(path, kNotebookMaxBytes + 1));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Result<std::string> notebookPath() {
    std::string dir = TRY(userDir());
    return dir + "/" + kNotebookFileName;
}

void loadNotebook(notebookState& note, const std::string& path) {
    note.doc = defaultNotebook();
    note.encoded.forgetAll();
    // Only a missing file means a new notebook: anything else that is there
    // and cannot be read is kept, or the next save would replace it.
    auto text = readNotebookFile(path);
    if (!text) {
        markDamaged(note, text.error().text());
    } else if (*text) {
        auto doc = decodeNotebook(**text);
        if (doc)
            note.doc = std::move(*doc);
        else
            markDamaged(note, doc.error().text());
    }
    loadNotePage(note);
}

void loadNotePage(notebookState& note) {
    note.drawing = ink::Drawing{};
    note.drawing.Resize(kPageWidth, kPageHeight);
    note.drawing.Strokes = note.doc.Pages[static_cast<std::size_t>(note.doc.Page)].Strokes;
    note.drawing.repaint();
}

void storeNotePage(notebookState& note) {
    const auto page = static_cast<std::size_t>(note.doc.Page);
    note.doc.Pages[page].Strokes = note.drawing.Strokes;
    note.encoded.forget(page);
}

bool saveNotebook(notebookState& note, const std::string& path, std::int64_t nowMillis,
                  TextDrag drag) {
    if (note.doc.Pages.empty() || !note.pending || note.current || drag == TextDrag::Active)
        return false;
    storeNotePage(note);
    if (note.damaged) return false;
    if (auto dir = ensurePrivateDir(std::filesystem::path(path).parent_path().string()); !dir) {
        note.saveError = dir.error().text();
        return false;
    }
    if (auto written = writeNotebook(path, note.doc, note.encoded); !written) {
        note.saveError = written.error().text();
        return false;
    }
    note.saveError.clear();
    note.pending = false;
    note.lastSave = nowMillis;
    return true;
}

bool autosaveDue(const notebookState& note, std::int64_t nowMillis) {
    return note.pending && nowMillis - note.lastSave > kAutosaveDelayMs;
}

}  // namespace scribolta::notebook
