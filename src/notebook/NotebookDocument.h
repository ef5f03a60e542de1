#pragma once
// The notebook's pages and their file "notebook.json": one compact JSON
// object {"Version":1,"Page":n,"Pages":[...]}, each page the list of its
// strokes, an empty page written as null.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/JsonFields.h"
#include "ink/Stroke.h"

namespace scribolta::notebook {

inline constexpr std::size_t kNotebookMaxBytes = 33'554'432;  // 32 MiB, read and write
inline constexpr std::size_t kNotebookMaxPages = 200;
inline constexpr int kPageWidth = 1200;
inline constexpr int kPageHeight = 800;
inline constexpr std::int64_t kMaxMaskWidth = 2000;
inline constexpr std::int64_t kMaxMaskHeight = 1000;
inline constexpr const char* kNotebookFileName = "notebook.json";

// One page: its strokes in drawing order. A page without strokes is written
// as null; null and [] both read as an empty page.
struct notebookPage {
    std::vector<ink::Stroke> Strokes;
    bool operator==(const notebookPage&) const = default;
};

struct notebookDocument {
    std::int64_t Version = 0;  // 1 in every file we write; missing reads as 0
    std::int64_t Page = 0;     // the current page, 0-based
    std::vector<notebookPage> Pages;

    bool operator==(const notebookDocument&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("Version", &notebookDocument::Version),
                          json::field("Page", &notebookDocument::Page),
                          json::field("Pages", &notebookDocument::Pages, json::NullIfEmpty)};
    }
};

// The document with Version 1, Page 0 and one empty page.
notebookDocument defaultNotebook();

// The file's bytes, or "notebook full (32 MB); export pages before adding
// more" beyond the limit.
Result<std::string> encodeNotebook(const notebookDocument& doc);

// Errors: "notebook exceeds 32 MB", the JSON decoder's error, "unsupported
// notebook" (a Version other than 1, no page or more than 200) and "invalid
// text coverage" (a mask that does not match its size). Page is clamped into
// the pages.
Result<notebookDocument> decodeNotebook(std::string_view bytes);

// The JSON of each page as last encoded, so that a save encodes again only
// the pages that changed: an entry is dropped (left empty) whenever its
// page may have changed.
struct notebookPageCache {
    std::vector<std::string> pages;
    void forget(std::size_t page) {
        if (page < pages.size()) pages[page].clear();
    }
    void forgetAll() { pages.clear(); }
};

// The same bytes as encodeNotebook, encoding only the pages the cache lacks.
Result<std::string> encodeNotebook(const notebookDocument& doc, notebookPageCache& cache);

// Encodes and replaces the file through path + ".tmp" (0600), flushed to
// disk before the rename, so that a crash leaves the old file or the new one.
Result<void> writeNotebook(const std::string& path, const notebookDocument& doc);
Result<void> writeNotebook(const std::string& path, const notebookDocument& doc,
                           notebookPageCache& cache);

}  // namespace scribolta::notebook

namespace scribolta::json {

template <>
struct Codec<notebook::notebookPage> {
    static void write(Writer& w, const notebook::notebookPage& page);
    static Result<void> read(Value v, notebook::notebookPage& page, const ReadOptions& opt);
    static bool isEmpty(const notebook::notebookPage& page) { return page.Strokes.empty(); }
};

}  // namespace scribolta::json
