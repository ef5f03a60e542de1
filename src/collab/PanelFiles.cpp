#include "collab/PanelFiles.h"

#include <array>

#include "base/Base64.h"

namespace scribolta::collab {

namespace {

// FIXME: the panel page proper (app.js, style.css, the logo and the marker
// font) replaces this stand-in.
constexpr std::string_view indexHtml =
    "<!doctype html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
    "<title>Scribolta</title></head><body><p>Scribolta</p></body></html>\n";

const std::array<PanelFile, 1>& files() {
    static const std::array<PanelFile, 1> table{
        PanelFile{"/index.html", "text/html; charset=utf-8", asBytes(indexHtml)}};
    return table;
}

}  // namespace

const PanelFile* findPanelFile(std::string_view path) {
    for (const PanelFile& file : files())
        if (file.path == path) return &file;
    return nullptr;
}

}  // namespace scribolta::collab
