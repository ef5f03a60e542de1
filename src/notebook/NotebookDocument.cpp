/*
 * Turns a notebook document into JSON bytes and back, checks what it reads, and writes the result
 * to disk. Each page goes through its own codec, which writes an empty page as null.
 * encodeNotebook builds the outer object by hand so that each page's JSON can come from the
 * caller's cache, and it encodes only the entries that are empty. decodeNotebook applies the size,
 * version and page-count limits, clamps the current page, and checks every stroke's mask.
 * writeNotebook runs encodeNotebook and then replaces the file.
 */
#include "notebook/NotebookDocument.h"

#include <algorithm>

#include "base/Files.h"
#include "base/JsonMapping.h"

namespace scribolta::json {

void Codec<notebook::notebookPage>::write(Writer& w, const notebook::notebookPage& page) {
    if (page.Strokes.empty())
        w.null();
    else
        Codec<std::vector<ink::Stroke>>::write(w, page.Strokes);
}

Result<void> Codec<notebook::notebookPage>::read(Value v, notebook::notebookPage& page,
                                                 const ReadOptions& opt) {
    // Reading goes entirely through the stroke-list codec; decodeNotebook checks mask sizes
    // afterwards.
    return Codec<std::vector<ink::Stroke>>::read(v, page.Strokes, opt);
}

}  // namespace scribolta::json

namespace scribolta::notebook {

namespace {

bool maskMatches(const ink::Stroke& s) {
    // Dimensions are range-checked before they are multiplied, so the product is at most 2000 ×
    // 1000 = 2,000,000. For example, width 10 and height 3 need exactly 30 mask entries.
    if (s.MaskWidth < 0 || s.MaskHeight < 0 || s.MaskWidth > kMaxMaskWidth ||
        s.MaskHeight > kMaxMaskHeight)
        return false;
    return static_cast<std::uint64_t>(s.MaskWidth * s.MaskHeight) == s.Mask.size();
}

}  // namespace

notebookDocument defaultNotebook() {
    notebookDocument doc;
    doc.Version = 1;
    doc.Pages.emplace_back();
    return doc;
}

Result<std::string> encodeNotebook(const notebookDocument& doc) {
    // With an empty throwaway cache, every page is encoded.
    notebookPageCache none;
    return encodeNotebook(doc, none);
}

Result<std::string> encodeNotebook(const notebookDocument& doc, notebookPageCache& cache) {
    // New pages get empty entries and are encoded on first use; if there are fewer pages than
    // entries, the trailing entries are dropped.
    cache.pages.resize(doc.Pages.size());
    json::Writer w;
    w.beginObject();
    w.plainKey("Version");
    w.integer(doc.Version);
    w.plainKey("Page");
    w.integer(doc.Page);
    w.plainKey("Pages");
    if (doc.Pages.empty()) {
        w.null();
    } else {
        w.beginArray();
        for (std::size_t i = 0; i < doc.Pages.size(); ++i) {
            // An empty entry means the page is not cached. An empty page encodes as null, which is
            // not empty, so it is cached like any other page.
            if (cache.pages[i].empty()) {
                auto page = json::encode(doc.Pages[i]);
                if (!page) {
                    // A failed page clears the whole cache, so the next save encodes every page
                    // again.
                    cache.forgetAll();
                    return std::unexpected(page.error());
                }
                cache.pages[i] = std::move(*page);
            }
            w.raw(cache.pages[i]);
        }
        w.endArray();
    }
    w.endObject();
    std::string text = TRY(std::move(w).finish());
    // The limit is checked on the finished text, so pages encoded for a save rejected here stay
    // cached.
    if (text.size() > kNotebookMaxBytes)
        return failure("notebook full (32 MB); export pages before adding more");
    return text;
}

Result<notebookDocument> decodeNotebook(std::string_view bytes) {
    // The size is checked before parsing, so an oversized input is never decoded.
    if (bytes.size() > kNotebookMaxBytes) return failure("notebook exceeds 32 MB");
    notebookDocument doc = TRY(json::decode<notebookDocument>(bytes));
    if (doc.Version != 1 || doc.Pages.empty() || doc.Pages.size() > kNotebookMaxPages)
        return failure("unsupported notebook");
    // Pages is non-empty at this point, so the upper bound is at least 0. With 3 pages, Page 7
    // becomes 2 and Page −1 becomes 0.
    doc.Page =
        std::clamp<std::int64_t>(doc.Page, 0, static_cast<std::int64_t>(doc.Pages.size()) - 1);
    // A single bad stroke on any page rejects the whole file.
    for (const notebookPage& page : doc.Pages)
        for (const ink::Stroke& s : page.Strokes)
            if (!maskMatches(s)) return failure("invalid text coverage");
    return doc;
}

Result<void> writeNotebook(const std::string& path, const notebookDocument& doc) {
    notebookPageCache none;
    return writeNotebook(path, doc, none);
}

Result<void> writeNotebook(const std::string& path, const notebookDocument& doc,
                           notebookPageCache& cache) {
    std::string text = TRY(encodeNotebook(doc, cache));
    return replaceFile(path, text, FileSync::ToDisk);
}

}  // namespace scribolta::notebook
