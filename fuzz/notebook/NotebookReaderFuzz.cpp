// Any bytes as notebook.json: an error, or a notebook within every limit
// whose current page loads and paints; what was read writes back and reads
// the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ink/StrokeRasterizer.h"
#include "notebook/NotebookDocument.h"

using namespace scribolta::notebook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = decodeNotebook(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    if (doc->Version != 1 || doc->Pages.empty() || doc->Pages.size() > kNotebookMaxPages ||
        doc->Page < 0 || doc->Page >= static_cast<std::int64_t>(doc->Pages.size()))
        std::abort();
    for (const auto& page : doc->Pages)
        for (const auto& s : page.Strokes)
            if (static_cast<std::uint64_t>(s.MaskWidth) *
                    static_cast<std::uint64_t>(s.MaskHeight) !=
                s.Mask.size())
                std::abort();

    // Numbers that JSON holds but our writer cannot (none today) would fail
    // here instead of writing a file that no longer reads.
    if (const auto text = encodeNotebook(*doc)) {
        const auto back = decodeNotebook(*text);
        if (!back || *back != *doc) std::abort();
    }

    std::vector<std::uint32_t> pixels(31 * 19, 0);
    for (const auto& s : doc->Pages[static_cast<std::size_t>(doc->Page)].Strokes)
        scribolta::ink::paintStroke(pixels, 31, 19, s);
    return 0;
}
